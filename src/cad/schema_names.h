#pragma once
// The vocabulary of class and field names that the staging schema, the CAD property fields and the extended-data
// document share, and the field tables of the staging classes in their order.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mbx::cad {

inline constexpr std::size_t kSchemaNameCount = 109;
/// The twelve class names first, then the field names ("Entity", "XData" and "MSLink" occur as both).
const std::array<std::string_view, kSchemaNameCount>& CadSchemaNames();

/// Numbered as the host's field types.
enum class FieldType : std::int32_t { Short = 0, Long = 1, Double = 3, Text = 4, ObjectId = 6, Geometry = 7 };

/// One field of a staging class. The ordinal is the 1-based position in its table, which is also where the row
/// writers find the field's column among the indexes looked up from the same table.
struct CadFieldDef {
  std::string_view name;
  std::int32_t length = 0;
  FieldType type = FieldType::Text;
  std::int32_t ordinal = 0;
};

const std::vector<CadFieldDef>& EntityFields();
const std::vector<CadFieldDef>& CadLayerFields();
const std::vector<CadFieldDef>& CadDocFields();
const std::vector<CadFieldDef>& TxtPropFields();
const std::vector<CadFieldDef>& XDataFields();
const std::vector<CadFieldDef>& XtrPropFields();
const std::vector<CadFieldDef>& MSLinkFields();
const std::vector<CadFieldDef>& AttribFields();
/// The one table of the feature classes "Area", "Line" and "Point".
const std::vector<CadFieldDef>& GeometryFields();

}  // namespace mbx::cad
