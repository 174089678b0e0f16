#pragma once

// Fields: the columns of a table or feature class.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/variant.h"
#include "host/geometry/geometry.h"
#include "host/geometry/spatial_reference.h"

namespace mbx::host::geodata {

/// Numbered as the host's field type codes. BigInteger is a 64-bit integer, which some stores cannot hold as such.
enum class FieldType : std::int8_t {
  SmallInteger = 0,
  Integer = 1,
  Single = 2,
  Double = 3,
  String = 4,
  Date = 5,
  ObjectId = 6,
  Geometry = 7,
  Blob = 8,
  Raster = 9,
  Guid = 10,
  GlobalId = 11,
  Xml = 12,
  BigInteger = 13,
};

/// The value kind that holds a field type's values (String -> Text, ObjectId -> Int32 or Int64 ...).
VariantType ValueTypeOf(FieldType type);
std::string_view FieldTypeName(FieldType type);

/// What a shape field holds.
struct GeometryDef {
  geometry::GeometryType type = geometry::GeometryType::Null;
  bool hasZ = false;
  bool hasM = false;
  geometry::SpatialReference spatialReference;
};

struct Field {
  std::string name;
  std::string alias;  ///< "" means the name
  FieldType type = FieldType::String;
  std::int32_t length = 0;  ///< text width in characters; 0 means unlimited
  std::int32_t precision = 0;
  std::int32_t scale = 0;
  bool dateOnly = false;  ///< a Date field that holds days without a time of day, as a GeoPackage DATE column
  bool nullable = true;
  bool required = false;
  bool editable = true;
  Variant defaultValue;
  std::string domain;                      ///< "" for none
  std::optional<GeometryDef> geometryDef;  ///< set for a Geometry field
};

/// An ordered field list with case-blind lookup. In a table the object id is field 0 and a feature class's shape is
/// field 1.
class Fields {
 public:
  Fields() = default;
  explicit Fields(std::vector<Field> fields) : fields_(std::move(fields)) {}

  std::size_t Count() const { return fields_.size(); }
  const Field& At(std::size_t index) const { return fields_.at(index); }
  Field& At(std::size_t index) { return fields_.at(index); }
  void Append(Field field) { fields_.push_back(std::move(field)); }
  /// The index of the field named `name` without regard to case; -1 when absent.
  int FindField(std::string_view name) const;

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  std::vector<Field> fields_;
};

/// Converts `value` for storage in `field`: Null stays Null (refused when the field is not nullable), the value is
/// changed to the field's type, and text longer than a non-zero width is refused, since no store enforces it.
/// Throws GeodataError naming the field and the value.
Variant ConvertForField(const Field& field, const Variant& value);
/// Whether ConvertForField would hand `value` back unchanged: a value of the field's own type, a text no longer in
/// bytes than the field is in characters. A writer of many rows stores such a value as it is, without a copy.
bool FitsFieldAsItIs(const Field& field, const Variant& value);

}  // namespace mbx::host::geodata
