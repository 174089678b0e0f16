/*
 * Answers questions about an object's type number: its DXF name, whether it is an entity, and
 * whether a save builds it anew from the model. Numbers below 500 are looked up in fixed tables,
 * while those from 500 on depend on the class list of the file at hand, so the same number can
 * mean different things in two files. A separate table, searched by DXF name, supplies the class
 * details for a drawing being written.
 */
#include "kit/dwg/objects/types.h"

#include <array>

namespace mbx::kit::dwg {
namespace {

// The names are literals, so a view taken from an entry stays valid for the whole run.
struct Named {
  std::uint16_t type;
  std::string_view name;
};

// Several numbers share a name: 10 to 14 are all VERTEX and 20 to 26 all DIMENSION, so a name
// can't be turned back into one number. Numbers without an entry, such as 9, 54 and 75, have no
// name.
constexpr std::array kNames = std::to_array<Named>({
    {1, "TEXT"},
    {2, "ATTRIB"},
    {3, "ATTDEF"},
    {4, "BLOCK"},
    {5, "ENDBLK"},
    {6, "SEQEND"},
    {7, "INSERT"},
    {8, "INSERT"},
    {10, "VERTEX"},
    {11, "VERTEX"},
    {12, "VERTEX"},
    {13, "VERTEX"},
    {14, "VERTEX"},
    {15, "POLYLINE"},
    {16, "POLYLINE"},
    {17, "ARC"},
    {18, "CIRCLE"},
    {19, "LINE"},
    {20, "DIMENSION"},
    {21, "DIMENSION"},
    {22, "DIMENSION"},
    {23, "DIMENSION"},
    {24, "DIMENSION"},
    {25, "DIMENSION"},
    {26, "DIMENSION"},
    {27, "POINT"},
    {28, "3DFACE"},
    {29, "POLYLINE"},
    {30, "POLYLINE"},
    {31, "SOLID"},
    {32, "TRACE"},
    {33, "SHAPE"},
    {34, "VIEWPORT"},
    {35, "ELLIPSE"},
    {36, "SPLINE"},
    {37, "REGION"},
    {38, "3DSOLID"},
    {39, "BODY"},
    {40, "RAY"},
    {41, "XLINE"},
    {42, "DICTIONARY"},
    {43, "OLEFRAME"},
    {44, "MTEXT"},
    {45, "LEADER"},
    {46, "TOLERANCE"},
    {47, "MLINE"},
    {48, "BLOCK_CONTROL"},
    {49, "BLOCK_RECORD"},
    {50, "LAYER_CONTROL"},
    {51, "LAYER"},
    {52, "STYLE_CONTROL"},
    {53, "STYLE"},
    {56, "LTYPE_CONTROL"},
    {57, "LTYPE"},
    {60, "VIEW_CONTROL"},
    {61, "VIEW"},
    {62, "UCS_CONTROL"},
    {63, "UCS"},
    {64, "VPORT_CONTROL"},
    {65, "VPORT"},
    {66, "APPID_CONTROL"},
    {67, "APPID"},
    {68, "DIMSTYLE_CONTROL"},
    {69, "DIMSTYLE"},
    {70, "VP_ENT_HDR_CONTROL"},
    {71, "VP_ENT_HDR"},
    {72, "GROUP"},
    {73, "MLINESTYLE"},
    {74, "OLE2FRAME"},
    {76, "LONG_TRANSACTION"},
    {77, "LWPOLYLINE"},
    {78, "HATCH"},
    {79, "XRECORD"},
    {80, "ACDBPLACEHOLDER"},
    {81, "VBA_PROJECT"},
    {82, "LAYOUT"},
    {498, "ACAD_PROXY_ENTITY"},
    {499, "ACAD_PROXY_OBJECT"},
});

// The first class with the number wins if it occurs twice. The pointer leads into the caller's
// vector and is valid only while that vector is unchanged.
const ClassDef* FindClass(std::uint16_t type, const std::vector<ClassDef>& classes) {
  for (const ClassDef& c : classes) {
    if (c.number == type) return &c;
  }
  return nullptr;
}

}  // namespace

// For numbers from 500 on, the view borrows the text of the class entry, so the class list must
// outlive it. An undeclared class and a fixed number without a name both give an empty view.
std::string_view TypeName(std::uint16_t type, const std::vector<ClassDef>& classes) {
  if (type >= 500) {
    const ClassDef* c = FindClass(type, classes);
    return c != nullptr ? std::string_view(c->dxfName) : std::string_view();
  }
  for (const Named& n : kNames) {
    if (n.type == type) return n.name;
  }
  return {};
}

// ReadObjectHead chooses the layout of the common data by this answer. A wrong one would make it
// read the wrong fields from that point on.
bool IsEntityType(std::uint16_t type, const std::vector<ClassDef>& classes) {
  if (type >= 500) {
    const ClassDef* c = FindClass(type, classes);
    // A number that no class declares counts as a plain object, so it is read without the common
    // entity data.
    return c != nullptr && c->itemClassId == 0x1F2;
  }
  // The first 47 numbers are entities except 42, the dictionary. The later ones are the OLE 2
  // frame (74), the lightweight polyline (77), the hatch (78) and the proxy entity (498); 499, the
  // proxy object, is not one.
  return (type >= 1 && type <= 47 && type != 42) || type == 74 || type == 77 || type == 78 ||
         type == static_cast<std::uint16_t>(ObjectType::ProxyEntity);
}

// The number is tried first, then the name, because a class type has no fixed number to list. A
// lightweight polyline stored as 77 is found by number; one stored under a class number such as
// 502 is found by its name. A type in neither list, such as HATCH, gives false.
bool RewrittenFromModel(std::uint16_t type, std::string_view name) {
  using enum ObjectType;
  static constexpr std::array kRewritten = {
      Text,
      Attrib,
      Block,
      EndBlk,
      SeqEnd,
      Insert,
      MInsert,
      Vertex2d,
      Vertex3d,
      VertexMesh,
      VertexPface,
      VertexPfaceFace,
      Polyline2d,
      Polyline3d,
      PolylinePface,
      PolylineMesh,
      Arc,
      Circle,
      Line,
      Point,
      Face3d,
      Solid,
      Trace,
      Ellipse,
      Spline,
      Ray,
      XLine,
      Dictionary,
      MText,
      AttDef,
      BlockControl,
      BlockHeader,
      LayerControl,
      Layer,
      StyleControl,
      Style,
      LinetypeControl,
      Linetype,
      ViewControl,
      UcsControl,
      VportControl,
      Vport,
      AppIdControl,
      AppId,
      DimStyleControl,
      DimStyle,
      VpEntHdrControl,
      VpEntHdr,
      MLineStyle,
      LwPolyline,
      // Dimensions and leaders find their styles, and shapes their shape files, in the model's tables.
      DimensionOrdinate,
      DimensionLinear,
      DimensionAligned,
      DimensionAngular3Pt,
      DimensionAngular2Ln,
      DimensionRadius,
      DimensionDiameter,
      Leader,
      Shape,
      Ole2Frame,
  };
  for (ObjectType t : kRewritten) {
    if (static_cast<std::uint16_t>(t) == type) return true;
  }
  // LAYOUT and ACDBPLACEHOLDER have the fixed numbers 82 and 80 but are matched here alone, so a
  // caller must pass the name even for fixed types.
  return name == "LWPOLYLINE" || name == "LAYOUT" || name == "ACDBPLACEHOLDER" || name == "ACDBDICTIONARYWDFLT" ||
         name == "IMAGE" || name == "IMAGEDEF" || name == "IMAGEDEF_REACTOR";
}

// The match is exact, including case. The result points into a static table, so callers may keep
// it and must not free it.
const KnownClass* FindKnownClass(std::string_view dxfName) {
  // Each row gives the DXF name, C++ class name, application, entity mark and flags, in the order
  // of KnownClass. Only HATCH, LWPOLYLINE and IMAGE are marked as entities; a new row needs the
  // mark that suits its kind.
  static constexpr KnownClass kKnown[] = {
      {"HATCH", "AcDbHatch", "ObjectDBX Classes", true, 0},
      {"LWPOLYLINE", "AcDbPolyline", "ObjectDBX Classes", true, 0},
      {"IMAGE", "AcDbRasterImage", "ISM", true, 2175},
      {"IMAGEDEF", "AcDbRasterImageDef", "ISM", false, 0},
      {"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", "ISM", false, 1},
      {"MATERIAL", "AcDbMaterial", "ObjectDBX Classes", false, 1153},
      {"DICTIONARYVAR", "AcDbDictionaryVar", "ObjectDBX Classes", false, 0},
      {"SCALE", "AcDbScale", "ObjectDBX Classes", false, 1153},
      {"MLEADERSTYLE", "AcDbMLeaderStyle", "ACDB_MLEADERSTYLE_CLASS", false, 4095},
      {"SUN", "AcDbSun", "SCENEOE", false, 1153},
      {"RASTERVARIABLES", "AcDbRasterVariables", "ISM", false, 0},
      {"SPATIAL_FILTER", "AcDbSpatialFilter", "ObjectDBX Classes", false, 0},
      {"VISUALSTYLE", "AcDbVisualStyle", "ObjectDBX Classes", false, 4095},
      {"TABLESTYLE", "AcDbTableStyle", "ObjectDBX Classes", false, 4095},
      {"CELLSTYLEMAP", "AcDbCellStyleMap", "ObjectDBX Classes", false, 1152},
      {"DATATABLE", "AcDbDataTable", "ObjectDBX Classes", false, 0},
      {"SORTENTSTABLE", "AcDbSortentsTable", "ObjectDBX Classes", false, 0},
      {"ACSH_HISTORY_CLASS", "AcDbShHistory", "ObjectDBX Classes", false, 1153},
      {"ACAD_EVALUATION_GRAPH", "AcDbEvalGraph", "ObjectDBX Classes", false, 1153},
      {"ACSH_SWEEP_CLASS", "AcDbShSweep", "ObjectDBX Classes", false, 1153},
      {"ACSH_CONE_CLASS", "AcDbShCone", "ObjectDBX Classes", false, 1153},
      {"ACSH_EXTRUSION_CLASS", "AcDbShExtrusion", "ObjectDBX Classes", false, 1153},
      {"ACSH_BOX_CLASS", "AcDbShBox", "ObjectDBX Classes", false, 1153},
      {"ACSH_WEDGE_CLASS", "AcDbShWedge", "ObjectDBX Classes", false, 1153},
      {"ACSH_SPHERE_CLASS", "AcDbShSphere", "ObjectDBX Classes", false, 1153},
      {"ACSH_CYLINDER_CLASS", "AcDbShCylinder", "ObjectDBX Classes", false, 1153},
      {"ACSH_TORUS_CLASS", "AcDbShTorus", "ObjectDBX Classes", false, 1153},
      {"ACSH_PYRAMID_CLASS", "AcDbShPyramid", "ObjectDBX Classes", false, 1153},
      {"ACSH_BREP_CLASS", "AcDbShBrep", "ObjectDBX Classes", false, 1153},
      {"ACSH_REVOLVE_CLASS", "AcDbShRevolve", "ObjectDBX Classes", false, 1153},
      {"ACSH_LOFT_CLASS", "AcDbShLoft", "ObjectDBX Classes", false, 1153},
      {"ACSH_FILLET_CLASS", "AcDbShFillet", "ObjectDBX Classes", false, 1153},
      {"ACSH_CHAMFER_CLASS", "AcDbShChamfer", "ObjectDBX Classes", false, 1153},
      {"ACSH_BOOLEAN_CLASS", "AcDbShBoolean", "ObjectDBX Classes", false, 1153},
  };
  // One side is a string_view, so this compares characters rather than pointers.
  for (const KnownClass& k : kKnown) {
    if (dxfName == k.dxfName) return &k;
  }
  return nullptr;
}

}  // namespace mbx::kit::dwg
