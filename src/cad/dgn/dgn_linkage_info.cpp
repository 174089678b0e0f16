// An element's linkages as staging records: the kind named by its user-data id, its numbers and its description.
#include "cad/dgn/cad_dgn_entity.h"
#include "dgn/core/linkage.h"

namespace mbx::cad {

namespace {

// How the numbers of a linkage kind are read into the record.
enum class LinkNumbers { Split, Whole, None };

struct LinkageKindName {
  std::uint16_t userDataId;
  std::string_view name;
  LinkNumbers numbers;
};

constexpr LinkageKindName kLinkageKinds[] = {
    {0, "DMRS", LinkNumbers::Split},
    {32, "Framme", LinkNumbers::Split},
    {6513, "XBase", LinkNumbers::Split},
    {14662, "Informix", LinkNumbers::Whole},
    {14664, "Informix", LinkNumbers::Whole},
    {14967, "INGRES", LinkNumbers::Split},
    {20312, "Sybase", LinkNumbers::Split},
    {22224, "Simple entity ID", LinkNumbers::None},
    {22226, "String Attribute", LinkNumbers::None},
    {24162, "ODBC", LinkNumbers::Split},
    {24721, "Oracle", LinkNumbers::Split},
    {29179, "RIS", LinkNumbers::Split},
    {32047, "Entity Link", LinkNumbers::None},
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
