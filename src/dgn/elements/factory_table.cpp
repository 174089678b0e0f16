/*
 * Turns the type number of a record into a new, empty element object of the matching kind. Two
 * constant tables, one for V8 codes and one for V7 types, pair each number with a small creating
 * function; kinds that also depend on the level or on a signature are picked by code that runs
 * before the table search. A number that matches nothing yields a DgnUnknownElement, so a lookup
 * always returns an object. The core reaches all this through the ElementFactory interface, once
 * DgnLibraryInit has installed the single factory.
 */
#include "dgn/elements/factory_table.h"

#include <array>
#include <cstring>
#include <functional>

#include "dgn/core/level_entry.h"
#include "dgn/core/model_header.h"
#include "dgn/core/session.h"
#include "dgn/elements/bspline_components.h"
#include "dgn/elements/bspline_curve.h"
#include "dgn/elements/bspline_surface.h"
#include "dgn/elements/cell_header.h"
#include "dgn/elements/complex_chain.h"
#include "dgn/elements/cone_element.h"
#include "dgn/elements/conic_elements.h"
#include "dgn/elements/control_elements.h"
#include "dgn/elements/dimension_element.h"
#include "dgn/elements/linear_elements.h"
#include "dgn/elements/matrix_elements.h"
#include "dgn/elements/mesh_header.h"
#include "dgn/elements/multiline.h"
#include "dgn/elements/opaque_conic.h"
#include "dgn/elements/point_string.h"
#include "dgn/elements/raster_element.h"
#include "dgn/elements/raster_element_reference.h"
#include "dgn/elements/reference_attachment.h"
#include "dgn/elements/seed.h"
#include "dgn/elements/shared_cell.h"
#include "dgn/elements/store_elements.h"
#include "dgn/elements/surface_headers.h"
#include "dgn/elements/tag_element.h"
#include "dgn/elements/tag_set_definition.h"
#include "dgn/elements/text_element.h"
#include "dgn/elements/text_node.h"
#include "dgn/elements/unknown_element.h"
#include "dgn/elements/view_elements.h"

namespace mbx::dgn::elements {

namespace {

using Make = std::unique_ptr<DgnElement> (*)();

// Gives each kind a plain function with one common signature. A constructor has no address, but an
// instance of this template does, so the tables can be compile-time constants.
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

// The search takes the first match, so a code must appear once; the order of entries is otherwise
// free. Kinds with separate 2D and 3D classes need both codes to name the right twin, while kinds
// with one class list it twice. Surfaces, solids, cones and matrix data have a 3D code only: 1018
// makes a DgnSurfaceHeader, but 18 falls through to the unknown element.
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
    Entry{22, &MakeKind<DgnPointString2d>},
    Entry{1022, &MakeKind<DgnPointString3d>},
    Entry{33, &MakeKind<DgnDimension2d>},
    Entry{1033, &MakeKind<DgnDimension3d>},
    Entry{36, &MakeKind<DgnMultiline>},
    Entry{1036, &MakeKind<DgnMultiline>},
    Entry{1018, &MakeKind<DgnSurfaceHeader>},
    Entry{1019, &MakeKind<DgnSolidHeader>},
    Entry{1023, &MakeKind<DgnCone>},
    Entry{1101, &MakeKind<DgnMatrixHeader>},
    Entry{1102, &MakeKind<DgnMatrixIntData>},
    Entry{1103, &MakeKind<DgnMatrixDoubleData>},
    Entry{1105, &MakeKind<DgnMeshHeader>},
    Entry{38, &MakeKind<DgnStoreComponent>},
    Entry{1038, &MakeKind<DgnStoreComponent>},
    Entry{87, &MakeKind<DgnRasterHeader>},
    Entry{1087, &MakeKind<DgnRasterHeader>},
    Entry{88, &MakeKind<DgnRasterData>},
    Entry{1088, &MakeKind<DgnRasterData>},
    Entry{90, &MakeKind<DgnRasterRefHeader>},
    Entry{1090, &MakeKind<DgnRasterRefHeader>},
    Entry{91, &MakeKind<DgnRasterRefComponent>},
    Entry{1091, &MakeKind<DgnRasterRefComponent>},
    Entry{100, &MakeKind<DgnReferenceAttachment>},
    Entry{1100, &MakeKind<DgnReferenceAttachment>},
    Entry{37, &MakeKind<DgnAttributeTag2d>},
    Entry{1037, &MakeKind<DgnAttributeTag3d>},
    Entry{13, &MakeKind<DgnConic>},
    Entry{1013, &MakeKind<DgnConic>},
    Entry{21, &MakeKind<DgnBSplinePoles2d>},
    Entry{1021, &MakeKind<DgnBSplinePoles3d>},
    Entry{26, &MakeKind<DgnBSplineKnots>},
    Entry{1026, &MakeKind<DgnBSplineKnots>},
    Entry{28, &MakeKind<DgnBSplineWeights>},
    Entry{1028, &MakeKind<DgnBSplineWeights>},
    Entry{27, &MakeKind<DgnBSplineCurve>},
    Entry{1027, &MakeKind<DgnBSplineCurve>},
    Entry{1024, &MakeKind<DgnBSplineSurface>},
    // A boundary is a control element: its code follows the model's dimension, not a 3D bit of its own.
    Entry{25, &MakeKind<DgnBSplineBoundary>},
    Entry{1025, &MakeKind<DgnBSplineBoundary>},
};

/// The V7 cases by type, for a 2D and a 3D file.
struct V7Entry {
  // The bare type, without the 1000 that marks 3D in V8 codes; the dimension comes separately and
  // picks one of the two functions.
  std::uint32_t type;
  Make make2d;
  Make make3d;
};

// Both functions must be set in every entry, since the lookup calls the chosen one without a null
// check. Kinds with a single class repeat it. Unlike in the V8 table, types 18, 19, 23 and 24 are
// made for 2D files as well.
constexpr std::array kV7Table = {
    V7Entry{2, &MakeKind<DgnCellHeader2d>, &MakeKind<DgnCellHeader3d>},
    V7Entry{5, &MakeKind<DgnGroupData>, &MakeKind<DgnGroupData>},  // level 9 is an attachment, taken first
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
    V7Entry{34, &MakeKind<DgnSharedCellDefinition>, &MakeKind<DgnSharedCellDefinition>},
    V7Entry{35, &MakeKind<DgnSharedCellInstance>, &MakeKind<DgnSharedCellInstance>},
    V7Entry{57, &MakeKind<DgnType57AppData>, &MakeKind<DgnType57AppData>},
    V7Entry{99, &MakeKind<DgnLevelMask>, &MakeKind<DgnLevelMask>},
    V7Entry{22, &MakeKind<DgnPointString2d>, &MakeKind<DgnPointString3d>},
    V7Entry{33, &MakeKind<DgnDimension2d>, &MakeKind<DgnDimension3d>},
    V7Entry{36, &MakeKind<DgnMultiline>, &MakeKind<DgnMultiline>},
    V7Entry{18, &MakeKind<DgnSurfaceHeader>, &MakeKind<DgnSurfaceHeader>},
    V7Entry{19, &MakeKind<DgnSolidHeader>, &MakeKind<DgnSolidHeader>},
    V7Entry{23, &MakeKind<DgnCone>, &MakeKind<DgnCone>},
    V7Entry{87, &MakeKind<DgnRasterHeader>, &MakeKind<DgnRasterHeader>},
    V7Entry{88, &MakeKind<DgnRasterData>, &MakeKind<DgnRasterData>},
    V7Entry{90, &MakeKind<DgnRasterRefHeader>, &MakeKind<DgnRasterRefHeader>},
    V7Entry{91, &MakeKind<DgnRasterRefComponent>, &MakeKind<DgnRasterRefComponent>},
    V7Entry{37, &MakeKind<DgnAttributeTag2d>, &MakeKind<DgnAttributeTag3d>},
    V7Entry{21, &MakeKind<DgnBSplinePoles2d>, &MakeKind<DgnBSplinePoles3d>},
    V7Entry{26, &MakeKind<DgnBSplineKnots>, &MakeKind<DgnBSplineKnots>},
    V7Entry{28, &MakeKind<DgnBSplineWeights>, &MakeKind<DgnBSplineWeights>},
    V7Entry{27, &MakeKind<DgnBSplineCurve>, &MakeKind<DgnBSplineCurve>},
    V7Entry{24, &MakeKind<DgnBSplineSurface>, &MakeKind<DgnBSplineSurface>},
    V7Entry{25, &MakeKind<DgnBSplineBoundary>, &MakeKind<DgnBSplineBoundary>},
};

/// V7 tag set definitions are application elements (type 66) on this level.
constexpr std::uint32_t kV7TagSetLevel = 24;

// Holds no fields and has only const methods, so one instance can serve every caller.
class StandardFactory final : public ElementFactory {
 public:
  // The special types are tested first, then the table. `record` is looked at only for type 39,
  // and `level` only for types 95 and 66.
  std::unique_ptr<DgnElement> MakeV8(std::uint32_t code, std::uint32_t level,
                                     std::span<const std::uint8_t> record) const override {
    // The remainder folds both twins into one type, 39 and 1039 alike, but it would fold 2039 too.
    // The `code < 2000` tests below keep such codes out of the special cases; they go on to the
    // table and end as unknown.
    const std::uint32_t type = code % 1000;
    // A type-39 record signed "teSt" is a tag set definition, any other a store header.
    if (code < 2000 && type == 39) {
      // The signature fills bytes 44 to 47, so the length test must come first: a 47-byte record
      // is never compared and becomes a store header.
      if (record.size() >= 48 && std::memcmp(record.data() + 44, "teSt", 4) == 0) {
        return std::make_unique<DgnTagSetDefinition>();
      }
      return std::make_unique<DgnStoreHeader>();
    }
    // Type 95 covers several sorts of table entry, told apart by the level field alone. A level
    // not listed still gives a generic DgnTableEntry, not an unknown element.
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
    // A model header shares its type with application data and differs only by its level.
    if (code < 2000 && type == 66) {
      if (level == DgnModelHeader::kLevel) return std::make_unique<DgnModelHeader>();
      return std::make_unique<DgnApplicationData>();
    }
    // Types 39, 95 and 66 below code 2000 have already returned, so an entry for them in the table
    // would never be reached.
    for (const Entry& entry : kV8Table) {
      if (entry.code == code) return entry.make();
    }
    return std::make_unique<DgnUnknownElement>();
  }

  // The level tests must precede the table, which has an entry for type 5: on level 9 it is an
  // attachment, on level 3 a DgnGroupData. Type 66 has no entry, so on levels other than 5 and 24
  // it becomes an unknown element, where V8 would give application data.
  std::unique_ptr<DgnElement> MakeV7(std::uint32_t type, std::uint32_t level, bool is3d) const override {
    // Attachments come as type 5 on level 9 or type 66 on level 5.
    if ((type == 5 && level == 9) || (type == 66 && level == 5)) return std::make_unique<DgnReferenceAttachment>();
    if (type == 66 && level == kV7TagSetLevel) return std::make_unique<DgnTagSetDefinition>();
    for (const V7Entry& entry : kV7Table) {
      // For type 3 this gives DgnLine3d in a 3D file and DgnLine2d in a 2D one.
      if (entry.type == type) return is3d ? entry.make3d() : entry.make2d();
    }
    return std::make_unique<DgnUnknownElement>();
  }

  std::unique_ptr<DgnElement> MakeUnknown() const override { return std::make_unique<DgnUnknownElement>(); }

  // The three seed calls only forward, so that a caller can get seed data through the interface
  // without including the element headers.
  SeedBlocks MakeSeedBlocks(bool is3d) const override { return BuildSeedBlocks(is3d); }
  std::vector<std::uint8_t> MakeModelData(bool is3d) const override { return BuildModelData(is3d); }
  std::vector<std::uint8_t> MakeSeedRecords(bool is3d, std::uint32_t list) const override {
    return BuildSeedRecords(is3d, list);
  }
};

}  // namespace

// The static is built on the first call and lasts until the program ends, so the address handed to
// the core stays valid across repeated openings and closings.
const ElementFactory& StandardElementFactory() {
  static const StandardFactory factory;
  return factory;
}

}  // namespace mbx::dgn::elements

namespace mbx::dgn {

// The answer is kept until the factory is installed, so a version mismatch does not skip the
// installation. Calling again installs the same pointer, which makes nested openings harmless in
// this respect.
bool DgnLibraryInit(std::int32_t version, std::uint8_t flags) {
  const bool matches = DgnSessionInit(version, flags);
  InstallElementFactory(&elements::StandardElementFactory());
  return matches;
}

// The factory is not taken out here; being a static object, it needs no release.
void DgnLibraryTerm() { DgnSessionTerm(); }

}  // namespace mbx::dgn
