#include "dgn/elements/factory_table.h"

#include <array>
#include <cstring>
#include <functional>

#include "dgn/core/level_entry.h"
#include "dgn/core/model_header.h"
#include "dgn/core/session.h"
#include "dgn/elements/cell_header.h"
#include "dgn/elements/complex_chain.h"
#include "dgn/elements/conic_elements.h"
#include "dgn/elements/control_elements.h"
#include "dgn/elements/linear_elements.h"
#include "dgn/elements/seed.h"
#include "dgn/elements/shared_cell.h"
#include "dgn/elements/text_element.h"
#include "dgn/elements/text_node.h"
#include "dgn/elements/unknown_element.h"
#include "dgn/elements/view_elements.h"

namespace mbx::dgn::elements {

namespace {

using Make = std::unique_ptr<DgnElement> (*)();

template <class Kind>
std::unique_ptr<DgnElement> MakeKind() {
  return std::make_unique<Kind>();
}

/// One entry per factory code (the type for 2D records, type + 1000 for 3D ones). Codes whose kind depends on the
/// level field or a signature are resolved in MakeV8 before the table is asked.
struct Entry {
  std::uint32_t code;
  Make make;
};

constexpr std::array kV8Table = {
    Entry{2, &MakeKind<DgnCellHeader2d>},
    Entry{1002, &MakeKind<DgnCellHeader3d>},
    Entry{3, &MakeKind<DgnLine2d>},
    Entry{1003, &MakeKind<DgnLine3d>},
    Entry{4, &MakeKind<DgnLineString2d>},
    Entry{1004, &MakeKind<DgnLineString3d>},
    Entry{5, &MakeKind<DgnGroupData>},
    Entry{1005, &MakeKind<DgnGroupData>},
    Entry{6, &MakeKind<DgnShape2d>},
    Entry{1006, &MakeKind<DgnShape3d>},
    Entry{11, &MakeKind<DgnCurve2d>},
    Entry{1011, &MakeKind<DgnCurve3d>},
    Entry{12, &MakeKind<DgnComplexString>},
    Entry{1012, &MakeKind<DgnComplexString>},
    Entry{14, &MakeKind<DgnComplexShape>},
    Entry{1014, &MakeKind<DgnComplexShape>},
    Entry{15, &MakeKind<DgnEllipse2d>},
    Entry{1015, &MakeKind<DgnEllipse3d>},
    Entry{16, &MakeKind<DgnArc2d>},
    Entry{1016, &MakeKind<DgnArc3d>},
    Entry{17, &MakeKind<DgnText2d>},
    Entry{1017, &MakeKind<DgnText3d>},
    Entry{7, &MakeKind<DgnTextNode2d>},
    Entry{1007, &MakeKind<DgnTextNode3d>},
    Entry{9, &MakeKind<DgnFileHeader>},
    Entry{1009, &MakeKind<DgnFileHeader>},
    Entry{34, &MakeKind<DgnSharedCellDefinition>},
    Entry{1034, &MakeKind<DgnSharedCellDefinition>},
    Entry{35, &MakeKind<DgnSharedCellInstance>},
    Entry{1035, &MakeKind<DgnSharedCellInstance>},
    Entry{57, &MakeKind<DgnType57AppData>},
    Entry{1057, &MakeKind<DgnType57AppData>},
    Entry{96, &MakeKind<DgnTableHeader>},
    Entry{1096, &MakeKind<DgnTableHeader>},
    Entry{97, &MakeKind<DgnViewGroup>},
    Entry{1097, &MakeKind<DgnViewGroup>},
    Entry{98, &MakeKind<DgnViewSpec>},
    Entry{1098, &MakeKind<DgnViewSpec>},
    Entry{99, &MakeKind<DgnLevelMask>},
    Entry{1099, &MakeKind<DgnLevelMask>},
};

/// The V7 cases by type, for a 2D and a 3D file.
struct V7Entry {
  std::uint32_t type;
  Make make2d;
  Make make3d;
};

constexpr std::array kV7Table = {
    V7Entry{2, &MakeKind<DgnCellHeader2d>, &MakeKind<DgnCellHeader3d>},
    V7Entry{3, &MakeKind<DgnLine2d>, &MakeKind<DgnLine3d>},
    V7Entry{4, &MakeKind<DgnLineString2d>, &MakeKind<DgnLineString3d>},
    V7Entry{6, &MakeKind<DgnShape2d>, &MakeKind<DgnShape3d>},
    V7Entry{9, &MakeKind<DgnFileHeader>, &MakeKind<DgnFileHeader>},
    V7Entry{17, &MakeKind<DgnText2d>, &MakeKind<DgnText3d>},
    V7Entry{11, &MakeKind<DgnCurve2d>, &MakeKind<DgnCurve3d>},
    V7Entry{12, &MakeKind<DgnComplexString>, &MakeKind<DgnComplexString>},
    V7Entry{14, &MakeKind<DgnComplexShape>, &MakeKind<DgnComplexShape>},
    V7Entry{15, &MakeKind<DgnEllipse2d>, &MakeKind<DgnEllipse3d>},
    V7Entry{16, &MakeKind<DgnArc2d>, &MakeKind<DgnArc3d>},
    V7Entry{57, &MakeKind<DgnType57AppData>, &MakeKind<DgnType57AppData>},
    V7Entry{99, &MakeKind<DgnLevelMask>, &MakeKind<DgnLevelMask>},
};

class StandardFactory final : public ElementFactory {
 public:
  std::unique_ptr<DgnElement> MakeV8(std::uint32_t code, std::uint32_t level,
                                     std::span<const std::uint8_t>) const override {
    const std::uint32_t type = code % 1000;
    if (code < 2000 && type == 95) {
      switch (level) {
        case 1:
          return std::make_unique<DgnLevelEntry>();
        case 2:
          return std::make_unique<DgnFontTableEntry>();
        case 7:
          return std::make_unique<DgnLineStyleNameEntry>();
        case 8:
          return std::make_unique<DgnLineStyleDefEntry>();
        default:
          return std::make_unique<DgnTableEntry>();
      }
    }
    if (code < 2000 && type == 66) {
      if (level == DgnModelHeader::kLevel) return std::make_unique<DgnModelHeader>();
      return std::make_unique<DgnApplicationData>();
    }
    for (const Entry& entry : kV8Table) {
      if (entry.code == code) return entry.make();
    }
    return std::make_unique<DgnUnknownElement>();
  }

  std::unique_ptr<DgnElement> MakeV7(std::uint32_t type, std::uint32_t, bool is3d) const override {
    for (const V7Entry& entry : kV7Table) {
      if (entry.type == type) return is3d ? entry.make3d() : entry.make2d();
    }
    return std::make_unique<DgnUnknownElement>();
  }

  std::unique_ptr<DgnElement> MakeUnknown() const override { return std::make_unique<DgnUnknownElement>(); }

  SeedBlocks MakeSeedBlocks(bool is3d) const override { return BuildSeedBlocks(is3d); }
  std::vector<std::uint8_t> MakeModelData(bool is3d) const override { return BuildModelData(is3d); }
  std::vector<std::uint8_t> MakeSeedRecords(bool is3d, std::uint32_t list) const override {
    return BuildSeedRecords(is3d, list);
  }
};

}  // namespace

const ElementFactory& StandardElementFactory() {
  static const StandardFactory factory;
  return factory;
}

}  // namespace mbx::dgn::elements

namespace mbx::dgn {

bool DgnLibraryInit(std::int32_t version, std::uint8_t flags) {
  const bool matches = DgnSessionInit(version, flags);
  InstallElementFactory(&elements::StandardElementFactory());
  return matches;
}

void DgnLibraryTerm() { DgnSessionTerm(); }

}  // namespace mbx::dgn
