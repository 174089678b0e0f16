#pragma once
// The names of entity kinds and DGN element types, which the staging field "CadType" carries between import and
// export, and the names of the drawing formats.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mbx::cad {

inline constexpr int kDwgTypeCount = 43;
inline constexpr int kDgnTypeCount = 109;
/// The entity type code of a DGN element type is the element type plus this.
inline constexpr int kDgnTypeBase = 255;

/// Entity type codes of DWG and DXF drawings, numbered as the staging schema stores them.
enum class DwgType : std::int32_t {
  Unknown = 0,
  Line = 1,
  Point = 2,
  Circle = 3,
  Shape = 4,
  Ellipse = 5,
  Spline = 6,
  Text = 7,
  Arc = 8,
  Trace = 9,
  Solid = 11,
  Insert = 14,
  AttDef = 15,
  Attribute = 16,
  Polyline3d = 19,
  Face3d = 22,
  Dimension = 23,
  Ray = 26,
  Xline = 27,
  MText = 28,
  Leader = 29,
  MLine = 31,
  LwPolyline = 36,
  Hatch = 37,
  Polyline2d = 38,
  RasterImage = 40,
  OleFrame = 41,
  Proxy = 42,
};

/// "Unknown_0", "Line", ... "Proxy", in code order.
const std::array<std::string_view, kDwgTypeCount>& CadEntityTypeNames();
/// The DGN element type names, 0 to 108; unnamed types are "Unknown_N".
const std::array<std::string, kDgnTypeCount>& DgnElementTypeNames();
/// "DWG", "DXF", "DGN".
const std::array<std::string_view, 3>& CadFormatNames();

/// The name of a DWG/DXF type code; 43 or more (and negative codes) give "Unknown".
std::string DwgTypeName(std::int32_t code);
/// The name of a DGN entity type code (element type + 255): types 8 and 20 give "Unknown", types above 108
/// "Unknown_N".
std::string DgnTypeName(std::int32_t code);
/// Case-blind lookup in the DWG table: the index, or 0 when no name matches.
std::int32_t DwgTypeNameToCode(std::string_view name);
/// Case-blind lookup in the DGN table: the element type + 255, or 0 when no name matches.
std::int32_t DgnTypeNameToCode(std::string_view name);

}  // namespace mbx::cad
