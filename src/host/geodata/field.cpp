/*
 * Turns values into the form a field stores, and tells writers when that work can be skipped.
 * ValueTypeOf gives the value kind for a field type, and both ConvertForField and FitsFieldAsItIs
 * build on it, so a type added there changes both. ConvertForField either returns a value ready to
 * store or throws; FitsFieldAsItIs answers false whenever it cannot tell cheaply, which costs a
 * conversion but never skips a check.
 */
#include "host/geodata/field.h"

#include "base/utf8.h"
#include "host/geodata/geodata_error.h"

namespace mbx::host::geodata {

VariantType ValueTypeOf(FieldType type) {
  switch (type) {
    case FieldType::SmallInteger:
      return VariantType::Int16;
    case FieldType::Integer:
    case FieldType::ObjectId:
      return VariantType::Int32;
    case FieldType::BigInteger:
      return VariantType::Int64;
    case FieldType::Single:
      return VariantType::Single;
    case FieldType::Double:
      return VariantType::Double;
    case FieldType::Date:
      return VariantType::Date;
    case FieldType::Blob:
    case FieldType::Raster:
      return VariantType::Blob;
    case FieldType::Guid:
    case FieldType::GlobalId:
    case FieldType::String:
    case FieldType::Xml:
      return VariantType::Text;
    case FieldType::Geometry:
      // A shape travels in the row's shape, not among its values, so no value kind stands for it.
      return VariantType::Empty;
  }
  return VariantType::Empty;
}

std::string_view FieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::SmallInteger:
      return "short integer";
    case FieldType::Integer:
      return "long integer";
    case FieldType::Single:
      return "float";
    case FieldType::Double:
      return "double";
    case FieldType::String:
      return "text";
    case FieldType::Date:
      return "date";
    case FieldType::ObjectId:
      return "object id";
    case FieldType::Geometry:
      return "geometry";
    case FieldType::Blob:
      return "blob";
    case FieldType::Raster:
      return "raster";
    case FieldType::Guid:
      return "guid";
    case FieldType::GlobalId:
      return "global id";
    case FieldType::Xml:
      return "xml";
    case FieldType::BigInteger:
      return "big integer";
  }
  return "unknown";
}

int Fields::FindField(std::string_view name) const {
  // With duplicate names the first field wins.
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (EqualsNoCase(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

Variant ConvertForField(const Field& field, const Variant& value) {
  if (value.IsMissing()) {
    if (!field.nullable) throw GeodataError(Status::InvalidArgument, "Field " + field.name + " may not be null");
    return Variant::Null();
  }
  const VariantType target = ValueTypeOf(field.type);
  // Identifiers given as text are kept as their canonical braced text.
  if (field.type == FieldType::Guid || field.type == FieldType::GlobalId) {
    // A value that already holds a Guid is taken directly; anything else goes through its text,
    // and ToText then gives one spelling for both.
    const auto guid = value.Get<Guid>() ? std::optional<Guid>(*value.Get<Guid>())
                                        : Guid::Parse(value.AsText().value_or(std::string()));
    if (!guid)
      throw GeodataError(Status::InvalidArgument,
                         "Value \"" + value.ToDisplayText() + "\" is not a valid id for field " + field.name);
    return Variant(guid->ToText());
  }
  auto converted = value.ChangeType(target);
  if (!converted)
    throw GeodataError(Status::InvalidArgument, "Value \"" + value.ToDisplayText() + "\" cannot be converted to " +
                                                    std::string(FieldTypeName(field.type)) + " for field " +
                                                    field.name);
  // A 64-bit integer that a double cannot hold is refused rather than rounded.
  if (const auto* integer = value.Get<std::int64_t>();
      integer && (target == VariantType::Double || target == VariantType::Single)) {
    const double real = *converted->AsDouble();
    // The literal rounds up to 2^63, which no int64 holds, so the first test keeps the cast
    // defined. Then the round trip must give the same number: 16777217 in a Single field becomes
    // 16777216 and is refused.
    if (real >= 9223372036854775807.0 || static_cast<std::int64_t>(real) != *integer)
      throw GeodataError(Status::InvalidArgument, "The value " + std::to_string(*integer) + " of field " + field.name +
                                                      " cannot be stored exactly as a real number");
  }
  if (field.type == FieldType::String && field.length > 0) {
    const std::string& text = *converted->Get<std::string>();
    // Characters are counted, not bytes: "Zürich" takes 7 bytes in UTF-8 but fits a field of 6.
    if (CharacterCount(text) > static_cast<std::size_t>(field.length))
      throw GeodataError(Status::InvalidArgument, "Value \"" + text + "\" is longer than the " +
                                                      std::to_string(field.length) + " characters of field " +
                                                      field.name);
  }
  return *std::move(converted);
}

bool FitsFieldAsItIs(const Field& field, const Variant& value) {
  // Null has to meet the nullable check, and ids have to be respelled, so both go through
  // ConvertForField.
  if (value.IsMissing() || field.type == FieldType::Guid || field.type == FieldType::GlobalId) return false;
  if (value.Type() != ValueTypeOf(field.type)) return false;
  const auto* text = value.Get<std::string>();
  // Text never has more characters than bytes, so a byte count within the length proves the fit
  // without counting. "Zürich" in a field of 6 answers false here and is then accepted by
  // ConvertForField.
  return text == nullptr || field.length <= 0 || text->size() <= static_cast<std::size_t>(field.length);
}

}  // namespace mbx::host::geodata
