#pragma once

// A row: one value per field, with the shape kept as a geometry beside the values.

#include <cstdint>
#include <memory>
#include <vector>

#include "host/core/variant.h"
#include "host/geodata/field.h"
#include "host/geometry/geometry.h"

namespace mbx::host::geodata {

/// Values indexed by field position, as the row's table lists them. The object id is also value 0; a shape field's
/// value slot stays Null and its geometry is Shape(). A cursor reuses one Row, so reading a million rows does not
/// allocate a million value vectors.
class Row {
 public:
  Row() = default;
  explicit Row(std::shared_ptr<const Fields> fields);

  const Fields& GetFields() const { return *fields_; }
  const std::shared_ptr<const Fields>& SharedFields() const { return fields_; }

  std::int64_t ObjectId() const { return objectId_; }
  void SetObjectId(std::int64_t id);

  std::size_t Count() const { return values_.size(); }
  const Variant& Value(std::size_t index) const { return values_.at(index); }
  /// The value at `index`, or Null past the row's values: a row made for fewer fields leaves the rest empty.
  const Variant& ValueOrNull(std::size_t index) const {
    static const Variant null = Variant::Null();
    return index < values_.size() ? values_[index] : null;
  }
  void SetValue(std::size_t index, Variant value) { values_.at(index) = std::move(value); }
  /// Sets the value of the field named `name` (case-blind); throws GeodataError when there is none.
  void SetValue(std::string_view name, Variant value);
  const Variant& Value(std::string_view name) const;

  bool HasShape() const { return hasShape_; }
  const geometry::Geometry& Shape() const { return shape_; }
  geometry::Geometry& MutableShape() { return shape_; }
  void SetShape(geometry::Geometry shape) {
    shape_ = std::move(shape);
    hasShape_ = true;
  }
  /// A null shape.
  void ClearShape() {
    shape_ = geometry::Geometry{};
    hasShape_ = false;
  }

  /// Every value Null, no shape, no id.
  void Clear();

 private:
  std::shared_ptr<const Fields> fields_ = std::make_shared<Fields>();
  std::int64_t objectId_ = -1;
  std::vector<Variant> values_;
  geometry::Geometry shape_;
  bool hasShape_ = false;
};

}  // namespace mbx::host::geodata
