// An element's linkages as staging records: the kind named by its user-data id, its numbers and its description.
#include <array>
#include <charconv>

#include "cad/dgn/cad_dgn_entity.h"
#include "dgn/core/linkage.h"

namespace mbx::cad {

namespace {

// How the numbers of a linkage kind are read into the record.
enum class LinkNumbers { Split, Whole, None };

struct LinkageKindName {
  std::string_view name;
  std::uint16_t userDataId;
  LinkNumbers numbers;
};

constexpr std::array kLinkageKinds = {
    LinkageKindName{"DMRS", 0, LinkNumbers::Split},
    LinkageKindName{"Framme", 32, LinkNumbers::Split},
    LinkageKindName{"XBase", 6513, LinkNumbers::Split},
    LinkageKindName{"Informix", 14662, LinkNumbers::Whole},
    LinkageKindName{"Informix", 14664, LinkNumbers::Whole},
    LinkageKindName{"INGRES", 14967, LinkNumbers::Split},
    LinkageKindName{"Sybase", 20312, LinkNumbers::Split},
    LinkageKindName{"Simple entity ID", 22224, LinkNumbers::None},
    LinkageKindName{"String Attribute", 22226, LinkNumbers::None},
    LinkageKindName{"ODBC", 24162, LinkNumbers::Split},
    LinkageKindName{"Oracle", 24721, LinkNumbers::Split},
    LinkageKindName{"RIS", 29179, LinkNumbers::Split},
    LinkageKindName{"Entity Link", 32047, LinkNumbers::None},
};

void AppendInt(std::string& out, int value) {
  std::array<char, 16> digits{};
  auto* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

/// The numbers line of a database linkage, exactly as the linkage's dump ends: "<prefix>id = I, mslink = M,
/// ltype = T". The two kinds that carry almost every linkage of a drawing are written here directly, since going
/// through the dump formats a header line and a printf pattern for each of them only to keep the last line.
std::string NumbersLine(std::string_view prefix, std::uint16_t id, std::uint32_t mslink, std::uint8_t ltype) {
  std::string line(prefix);
  line += "id = ";
  AppendInt(line, id);
  line += ", mslink = ";
  AppendInt(line, static_cast<int>(mslink));
  line += ", ltype = ";
  AppendInt(line, ltype);
  return line;
}

/// The last line of the linkage's dump.
std::string LastDumpLine(const dgn::DgnLinkage& linkage) {
  if (const auto* dmrs = linkage.As<dgn::DgnDmrsLinkage>()) {
    return NumbersLine("DMRS attribute: ", dmrs->GetId(), dmrs->GetMslink(), dmrs->GetLtype());
  }
  if (const auto* db = linkage.As<dgn::DgnDbLinkLinkage>()) {
    return NumbersLine("    ", db->GetId(), db->GetMslink(), db->GetLtype());
  }
  std::string lastLine;
  linkage.Dump([&lastLine](const char* line) {
    if (line != nullptr) lastLine = line;
  });
  return lastLine;
}

}  // namespace

void FillLinkageInfo(const dgn::DgnLinkage& linkage, CadLinkageInfo& info) {
  info = CadLinkageInfo{};
  info.value = LastDumpLine(linkage);

  // A DMRS linkage has no user-data id of its own; the table knows it as 0.
  const std::uint16_t id = linkage.Kind() == dgn::LinkageKind::Dmrs ? 0 : linkage.GetUserDataId();
  const LinkageKindName* kind = nullptr;
  for (const LinkageKindName& k : kLinkageKinds) {
    if (k.userDataId == id) kind = &k;
  }
  if (kind == nullptr) return;
  info.dbType = std::string(kind->name);
  if (kind->numbers == LinkNumbers::None) return;

  std::uint16_t entity = 0;
  std::uint32_t mslink = 0;
  std::uint8_t linkType = 0;
  if (const auto* dmrs = linkage.As<dgn::DgnDmrsLinkage>()) {
    entity = dmrs->GetId();
    mslink = dmrs->GetMslink();
    linkType = dmrs->GetLtype();
  } else if (const auto* db = linkage.As<dgn::DgnDbLinkLinkage>()) {
    entity = db->GetId();
    mslink = db->GetMslink();
    linkType = db->GetLtype();
  } else {
    return;  // an id the table names but the library keeps as another kind: no numbers to read
  }
  info.catalogId = entity;
  info.linkType = linkType;
  if (kind->numbers == LinkNumbers::Whole) {
    info.link = static_cast<std::int32_t>(mslink);
    return;
  }
  info.link = static_cast<std::int32_t>(mslink & 0xFFFFu);
  info.link2 = static_cast<std::int32_t>(mslink) >> 16;
}

}  // namespace mbx::cad
