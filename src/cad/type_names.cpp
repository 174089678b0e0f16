#include "cad/type_names.h"

#include "base/utf8.h"

namespace mbx::cad {

const std::array<std::string_view, kDwgTypeCount>& CadEntityTypeNames() {
  static const std::array<std::string_view, kDwgTypeCount> names = {"Unknown_0",
                                                                    "Line",
                                                                    "Point",
                                                                    "Circle",
                                                                    "Shape",
                                                                    "Ellipse",
                                                                    "Spline",
                                                                    "Text",
                                                                    "Arc",
                                                                    "Trace",
                                                                    "Region",
                                                                    "Solid",
                                                                    "Block",
                                                                    "End Block",
                                                                    "Insert",
                                                                    "AttDef",
                                                                    "Attribute",
                                                                    "SeqEnd",
                                                                    "Unknown_18",
                                                                    "3d Polyline",
                                                                    "Vertex",
                                                                    "Line 3D",
                                                                    "Face 3D",
                                                                    "Dimension",
                                                                    "Viewport",
                                                                    "Solid 3D",
                                                                    "Ray",
                                                                    "Xline",
                                                                    "MText",
                                                                    "Leader",
                                                                    "Tolerance",
                                                                    "MLine",
                                                                    "Object Dictionary",
                                                                    "Object MLineStyle",
                                                                    "Object Class",
                                                                    "Body",
                                                                    "LW Pline",
                                                                    "Hatch",
                                                                    "2d Polyline",
                                                                    "Unused",
                                                                    "Raster Image",
                                                                    "Ole Frame",
                                                                    "Proxy"};
  return names;
}

const std::array<std::string, kDgnTypeCount>& DgnElementTypeNames() {
  static const std::array<std::string, kDgnTypeCount> names = [] {
    std::array<std::string, kDgnTypeCount> table;
    for (int i = 0; i < kDgnTypeCount; ++i) table[static_cast<std::size_t>(i)] = "Unknown_" + std::to_string(i);
    const std::pair<int, const char*> named[] = {{1, "Cell Library Header"},
                                                 {2, "Cell Header"},
                                                 {3, "Line"},
                                                 {4, "Line String"},
                                                 {5, "Group Data"},
                                                 {6, "Polygon"},
                                                 {7, "Text Node"},
                                                 {9, "Design File Header"},
                                                 {10, "Level Symbology"},
                                                 {11, "Curve"},
                                                 {12, "Complex String"},
                                                 {13, "Conic"},
                                                 {14, "Complex Shape"},
                                                 {15, "Ellipse"},
                                                 {16, "Elliptical Arc"},
                                                 {17, "Text"},
                                                 {18, "Complex Surface"},
                                                 {19, "Complex Solid"},
                                                 {21, "B-Spline Pole"},
                                                 {22, "Point String"},
                                                 {23, "Circ Truncated Cone"},
                                                 {24, "B-Spline Surf (complex)"},
                                                 {25, "B-Spline Surf Boundary"},
                                                 {26, "B-Spline Knot"},
                                                 {27, "B-Spline Curve"},
                                                 {28, "B-Spline Weight Factor"},
                                                 {33, "Dimension"},
                                                 {34, "Shared Cell Definition"},
                                                 {35, "Shared Cell Instance"},
                                                 {36, "Multiline"},
                                                 {37, "Attribute"},
                                                 {38, "Smart Geometry"},
                                                 {39, "DgnStore Header"},
                                                 {66, "Microstation Application"},
                                                 {87, "Raster Header"},
                                                 {88, "Raster Component"},
                                                 {90, "Raster Reference Attachment"},
                                                 {91, "Raster Reference Component"},
                                                 {95, "Table Entry"},
                                                 {96, "Table Header"},
                                                 {97, "View Group"},
                                                 {98, "View Element"},
                                                 {99, "Level Mask"},
                                                 {100, "Reference Attach"},
                                                 {101, "Matrix Header"},
                                                 {102, "Matrix Int"},
                                                 {103, "Matrix Dbl"},
                                                 {105, "Mesh Header"},
                                                 {108, "Reference Override"}};
    for (const auto& [index, name] : named) table[static_cast<std::size_t>(index)] = name;
    return table;
  }();
  return names;
}

const std::array<std::string_view, 3>& CadFormatNames() {
  static const std::array<std::string_view, 3> names = {"DWG", "DXF", "DGN"};
  return names;
}

std::string DwgTypeName(std::int32_t code) {
  if (code < 0 || code >= kDwgTypeCount) return "Unknown";
  return std::string(CadEntityTypeNames()[static_cast<std::size_t>(code)]);
}

std::string DgnTypeName(std::int32_t code) {
  const std::int32_t type = code - kDgnTypeBase;
  if (type >= kDgnTypeCount) return "Unknown_" + std::to_string(type);
  if (type < 0 || type == 8 || type == 20) return "Unknown";
  return DgnElementTypeNames()[static_cast<std::size_t>(type)];
}

std::int32_t DwgTypeNameToCode(std::string_view name) {
  const auto& names = CadEntityTypeNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (EqualsNoCase(names[i], name)) return static_cast<std::int32_t>(i);
  }
  return 0;
}

std::int32_t DgnTypeNameToCode(std::string_view name) {
  const auto& names = DgnElementTypeNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // "Unknown_0" is the name of type 0 but means "no such name", as on the DWG side.
    if (EqualsNoCase(names[i], name)) return i == 0 ? 0 : static_cast<std::int32_t>(i) + kDgnTypeBase;
  }
  return 0;
}

}  // namespace mbx::cad
