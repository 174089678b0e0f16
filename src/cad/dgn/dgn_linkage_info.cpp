// An element's linkages as staging records: the kind named by its user-data id, its numbers and its description.
#include <array>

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

}  // namespace

void FillLinkageInfo(const dgn::DgnLinkage& linkage, CadLinkageInfo& info) {
  info = CadLinkageInfo{};
  std::string lastLine;
  linkage.Dump([&lastLine](const char* line) {
    if (line != nullptr) lastLine = line;
  });
  info.value = lastLine;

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
