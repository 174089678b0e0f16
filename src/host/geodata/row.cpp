/*
 * Keeps one Variant slot per field beside the shape, reaches slots by field name and resets the
 * row for reuse.
 */
#include "host/geodata/row.h"

#include "host/geodata/geodata_error.h"

namespace mbx::host::geodata {

Row::Row(std::shared_ptr<const Fields> fields) : fields_(std::move(fields)) {
  values_.assign(fields_->Count(), Variant::Null());
}

void Row::SetObjectId(std::int64_t id) {
  objectId_ = id;
  // The id is held twice, in objectId_ and in slot 0; a row without fields has no slot 0 to fill.
  if (!values_.empty()) values_[0] = Variant(id);
}

void Row::SetValue(std::string_view name, Variant value) {
  const int index = fields_->FindField(name);
  if (index < 0) throw GeodataError(Status::InvalidArgument, "There is no field " + std::string(name));
  values_[static_cast<std::size_t>(index)] = std::move(value);
}

const Variant& Row::Value(std::string_view name) const {
  const int index = fields_->FindField(name);
  if (index < 0) throw GeodataError(Status::InvalidArgument, "There is no field " + std::string(name));
  return values_[static_cast<std::size_t>(index)];
}

void Row::Clear() {
  objectId_ = -1;
  // assign overwrites in place when the capacity suffices, so clearing a reused row needs no new
  // vector storage.
  values_.assign(fields_->Count(), Variant::Null());
  ClearShape();
}

}  // namespace mbx::host::geodata
