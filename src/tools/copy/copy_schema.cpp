/*
 * Builds the field list of a copy's output from a field mapping and records where each mapped
 * field lands. Positions are settled while the list is filled and names are corrected afterwards
 * in place, so the recorded indexes stay right through a renaming.
 */
#include "tools/copy/copy_schema.h"

namespace mbx::tools::copy {

using host::framework::FieldNameStore;
using host::geodata::Field;
using host::geodata::FieldType;
using host::geodata::WorkspaceKind;

// Any kind other than a folder or a file geodatabase falls under the general database rules.
FieldNameStore NameStoreOf(WorkspaceKind kind) {
  switch (kind) {
    case WorkspaceKind::Folder:
      return FieldNameStore::Folder;
    case WorkspaceKind::FileGeodatabase:
      return FieldNameStore::FileDatabase;
    default:
      return FieldNameStore::Database;
  }
}

namespace {

// A Double of precision 6 and scale 2 comes out with precision 38 and scale 2. One of precision 8,
// one with scale 0 and any Single pass unchanged.
Field Widened(Field field) {
  const bool real = field.type == FieldType::Single || field.type == FieldType::Double;
  if (real && field.precision > field.scale && field.scale > 0 && field.type == FieldType::Double &&
      field.precision < 8) {
    field.precision = 38;
  }
  return field;
}

}  // namespace

OutputSchema BuildOutputSchema(const host::framework::FieldMapping& mapping,
                               const std::optional<host::geodata::GeometryDef>& shape, WorkspaceKind store,
                               std::vector<host::framework::FieldNameChange>* changes) {
  std::vector<Field> fields;
  Field oid;
  oid.name = "OID";
  oid.type = FieldType::ObjectId;
  oid.nullable = false;
  oid.editable = false;
  oid.required = true;
  fields.push_back(std::move(oid));
  if (shape) {
    Field shapeField;
    shapeField.name = "Shape";
    shapeField.type = FieldType::Geometry;
    shapeField.nullable = true;
    shapeField.required = true;
    shapeField.geometryDef = *shape;
    fields.push_back(std::move(shapeField));
  }

  OutputSchema schema;
  for (const host::framework::FieldMap& map : mapping.Maps()) {
    const FieldType type = map.output.type;
    if (type == FieldType::ObjectId || type == FieldType::Geometry) {
      // A dropped map still gets an entry, so that entry i of mapTargets always belongs to map i.
      schema.mapTargets.emplace_back(std::nullopt);
      continue;
    }
    Field field = Widened(map.output);
    field.nullable = true;
    field.required = false;
    field.editable = true;
    // The size before the field is appended is the index it will have: 2 for the first mapped
    // field when there is a shape, 1 when there is none.
    schema.mapTargets.emplace_back(fields.size());
    fields.push_back(std::move(field));
  }

  std::vector<std::string> names;
  names.reserve(fields.size());
  for (const Field& field : fields) names.push_back(field.name);
  // OID and Shape are checked in the same list as the mapped names. The answer is read back by
  // position, so it must follow the order of fields.
  const std::vector<std::string> checked = host::framework::FieldChecker(NameStoreOf(store)).Check(names, changes);
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i].name = checked[i];
  schema.fields = host::geodata::Fields(std::move(fields));
  return schema;
}

}  // namespace mbx::tools::copy
