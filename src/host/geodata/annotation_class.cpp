/*
 * Keeps annotation classes as polygon feature classes in a GeoPackage. The settings of a class are
 * stored as JSON in the layer's metadata, and its annotation classes are also shown as subtypes of
 * the class id field when there are at least two. CreateAnnotationClass lays out the fields, makes
 * the table and writes the properties; ReadAnnotationProperties takes them back and so tells an
 * annotation layer from any other. Single annotations go into rows through SetAnnotationValues and
 * come out through GetAnnotationValues, which expect the fields laid out by AnnotationBaseFields.
 */
#include "host/geodata/annotation_class.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/ogr_store.h"

namespace mbx::host::geodata {

namespace {

namespace names = annotation_fields;

// The properties travel as layer metadata of the GeoPackage, so deleting the layer deletes them with it.
constexpr const char* kPropertiesKey = "MBX_ANNOTATION";

OgrWorkspace& AnnotationStore(Workspace& workspace) {
  auto* store = dynamic_cast<OgrWorkspace*>(&workspace);
  // Both tests are needed: the cast gives access to layer metadata, and the kind rules out other
  // formats that the same store class may open.
  if (!store || workspace.Kind() != WorkspaceKind::GeoPackage)
    throw GeodataError(Status::NotImplemented,
                       "Annotation classes cannot be stored in " + workspace.Path().Text() + ": use a .gpkg");
  return *store;
}

Field MakeField(std::string_view name, FieldType type, std::int32_t length = 0) {
  Field field;
  field.name = std::string(name);
  field.type = type;
  field.length = length;
  return field;
}

nlohmann::json ToJson(const AnnotationProperties& p) {
  nlohmann::json classes = nlohmann::json::array();
  for (const auto& c : p.classes) classes.push_back({{"id", c.id}, {"name", c.name}, {"expression", c.expression}});
  nlohmann::json symbols = nlohmann::json::array();
  // The look is parsed back from its text so that it is nested as JSON and not stored as a quoted
  // string; FromJson reverses this with dump().
  for (const auto& s : p.symbols)
    symbols.push_back({{"id", s.id}, {"name", s.name}, {"look", nlohmann::json::parse(ElementToText(s.look))}});
  return {{"featureType", p.featureType},
          {"referenceScale", p.referenceScale},
          {"units", p.units},
          {"requireSymbol", p.requireSymbol},
          {"autoCreate", p.autoCreate},
          {"autoUpdate", p.autoUpdate},
          {"linkedClass", p.linkedClass},
          {"classes", classes},
          {"symbols", symbols}};
}

// Reads exactly the keys that ToJson writes. A missing key or a wrong type throws, and
// ReadAnnotationProperties reports that as damage, so a key added to both functions would make
// layers stored without it unreadable unless it is read as optional.
AnnotationProperties FromJson(const nlohmann::json& json) {
  AnnotationProperties p;
  p.featureType = json.at("featureType").get<std::int32_t>();
  p.referenceScale = json.at("referenceScale").get<double>();
  p.units = json.at("units").get<std::string>();
  p.requireSymbol = json.at("requireSymbol").get<bool>();
  p.autoCreate = json.at("autoCreate").get<bool>();
  p.autoUpdate = json.at("autoUpdate").get<bool>();
  p.linkedClass = json.at("linkedClass").get<std::string>();
  for (const auto& c : json.at("classes"))
    p.classes.push_back(
        {c.at("id").get<std::int32_t>(), c.at("name").get<std::string>(), c.at("expression").get<std::string>()});
  for (const auto& s : json.at("symbols")) {
    auto look = ElementFromText(s.at("look").dump());
    if (!look) throw std::invalid_argument("symbol");
    p.symbols.push_back({s.at("id").get<std::int32_t>(), s.at("name").get<std::string>(), std::move(*look)});
  }
  return p;
}

Subtypes ClassSubtypes(const AnnotationProperties& properties) {
  Subtypes subtypes;
  // The empty field name returned here is the sign for WriteAnnotationProperties to leave the
  // subtypes alone.
  if (properties.classes.size() < 2) return subtypes;
  subtypes.fieldName = std::string(names::kClassId);
  for (const auto& c : properties.classes) subtypes.subtypes.push_back({c.id, c.name});
  if (!properties.classes.empty()) subtypes.defaultCode = properties.classes.front().id;
  return subtypes;
}

/// Gives Status its coded values, adding the domain to the workspace on its first annotation class.
void AddStatusDomain(Workspace& workspace, Fields& fields) {
  // Domains belong to the workspace, not to the layer, so a second annotation class finds the
  // domain in place and must not add it again.
  const auto domains = workspace.Domains();
  if (std::none_of(domains.begin(), domains.end(), [](const Domain& d) { return d.name == kAnnotationStatusDomain; })) {
    workspace.AddDomain(
        {.name = std::string(kAnnotationStatusDomain),
         .description = "Whether an annotation is placed",
         .fieldType = FieldType::SmallInteger,
         .kind = DomainKind::CodedValue,
         .codedValues = {{Variant(std::int16_t{0}), "Placed"}, {Variant(std::int16_t{1}), "Unplaced"}}});
  }
  // The fields must already hold Status, since the index is used without a check; the base fields
  // guarantee it.
  fields.At(static_cast<std::size_t>(fields.FindField(names::kStatus))).domain = std::string(kAnnotationStatusDomain);
}

// Tells a row of some other table apart from an annotation whose value is merely null: a missing
// field throws, a null value is returned as it is.
const Variant& Required(const Row& row, std::string_view name) {
  if (row.GetFields().FindField(name) < 0)
    throw GeodataError(Status::InvalidArgument, "The row has no field " + std::string(name) + ": it is no annotation");
  return row.Value(name);
}

}  // namespace

// The name must match exactly, including case. The pointer goes into the classes vector, so adding
// or removing a class may leave it dangling.
const AnnotationClass* AnnotationProperties::FindClass(std::string_view name) const {
  auto it = std::find_if(classes.begin(), classes.end(), [&](const AnnotationClass& c) { return c.name == name; });
  return it == classes.end() ? nullptr : &*it;
}

// One above the highest id, or 0 without classes. Ids 0, 1 and 4 give 5: gaps below the highest
// are not filled, so a new class does not take the id of one removed from between.
std::int32_t AnnotationProperties::NextClassId() const {
  std::int32_t next = 0;
  for (const auto& c : classes) next = std::max(next, c.id + 1);
  return next;
}

std::int32_t AnnotationProperties::NextSymbolId() const {
  std::int32_t next = 0;
  for (const auto& s : symbols) next = std::max(next, s.id + 1);
  return next;
}

// Every annotation layer starts with these fields in this order. Names and types must stay in step
// with AnnotationColumns and GetAnnotationValues, which find the fields by name.
Fields AnnotationBaseFields(const geometry::SpatialReference& reference) {
  Fields fields;
  Field id = MakeField(names::kObjectId, FieldType::ObjectId);
  id.nullable = false;
  id.required = true;
  id.editable = false;
  fields.Append(std::move(id));
  Field shape = MakeField(names::kShape, FieldType::Geometry);
  shape.geometryDef = GeometryDef{geometry::GeometryType::Polygon, false, false, reference};
  fields.Append(std::move(shape));
  fields.Append(MakeField(names::kClassId, FieldType::Integer));
  fields.Append(MakeField(names::kSymbolId, FieldType::Integer));
  fields.Append(MakeField(names::kStatus, FieldType::SmallInteger));
  fields.Append(MakeField(names::kLinkedId, FieldType::Integer));
  fields.Append(MakeField(names::kTextString, FieldType::String));
  fields.Append(MakeField(names::kFontName, FieldType::String, 255));
  fields.Append(MakeField(names::kFontSize, FieldType::Double));
  fields.Append(MakeField(names::kAngle, FieldType::Double));
  fields.Append(MakeField(names::kElement, FieldType::String));
  return fields;
}

// Prefers the first text field with "name" in its name, in any case, then the first text field,
// then the object id. With OBJECTID, Type and STREET_NAME, the last two being text, it gives
// STREET_NAME; without that field it gives Type. The result is empty when none of these exists.
std::string DefaultDisplayField(const Fields& fields) {
  const Field* firstText = nullptr;
  for (const Field& field : fields) {
    if (field.type != FieldType::String) continue;
    if (FoldCase(field.name).find("name") != std::string::npos) return field.name;
    if (firstText == nullptr) firstText = &field;
  }
  if (firstText != nullptr) return firstText->name;
  for (const Field& field : fields) {
    if (field.type == FieldType::ObjectId) return field.name;
  }
  return {};
}

// The same condition as AnnotationStore, as a question instead of an exception, for callers that
// want to know beforehand. The two must change together.
bool CanHoldAnnotation(const Workspace& workspace) {
  return workspace.Kind() == WorkspaceKind::GeoPackage && dynamic_cast<const OgrWorkspace*>(&workspace);
}

std::shared_ptr<Table> CreateAnnotationClass(Workspace& workspace, std::string_view name, const Fields& extraFields,
                                             const geometry::SpatialReference& reference,
                                             const AnnotationProperties& properties, const CreateOptions& options) {
  AnnotationStore(workspace);  // refused before anything is created
  Fields fields = AnnotationBaseFields(reference);
  AddStatusDomain(workspace, fields);
  for (const Field& extra : extraFields) {
    // Extra fields are appended as they are checked, so this also refuses an extra field that
    // repeats an earlier one.
    if (fields.FindField(extra.name) >= 0)
      throw GeodataError(Status::InvalidArgument, "The field " + extra.name + " is an annotation field already");
    fields.Append(extra);
  }
  auto table = workspace.CreateTable(name, fields, options);
  // The table exists from here on. Without its properties it would read as an ordinary polygon
  // layer, so a failed write removes it and passes the original error on.
  try {
    WriteAnnotationProperties(*table, properties);
  } catch (...) {
    workspace.DeleteDataset(name, DatasetKind::FeatureClass);  // no annotation class without its properties
    throw;
  }
  return table;
}

// Three outcomes: nullopt for a layer that carries no annotation properties or a store that cannot
// hold them, the properties, or an exception when there is metadata that cannot be read.
std::optional<AnnotationProperties> ReadAnnotationProperties(Table& table) {
  auto* store = dynamic_cast<OgrWorkspace*>(&table.GetWorkspace());
  if (!store || store->Kind() != WorkspaceKind::GeoPackage) return std::nullopt;
  const std::string text = store->LayerMetadata(table.Name(), kPropertiesKey);
  if (text.empty()) return std::nullopt;
  const auto json = nlohmann::json::parse(text, nullptr, false);
  try {
    // Text that is not JSON arrives here as a discarded value, which is no object either, so both
    // cases take the same way out.
    if (!json.is_object()) throw std::invalid_argument("not an object");
    return FromJson(json);
  } catch (const std::exception&) {
    throw GeodataError("The annotation properties of " + table.Name() + " are damaged");
  }
}

// Writes the metadata only. After a change to the list of classes use WriteAnnotationProperties,
// which brings the subtypes along.
void StoreAnnotationProperties(Table& table, const AnnotationProperties& properties) {
  AnnotationStore(table.GetWorkspace()).SetLayerMetadata(table.Name(), kPropertiesKey, ToJson(properties).dump());
}

void WriteAnnotationProperties(Table& table, const AnnotationProperties& properties) {
  StoreAnnotationProperties(table, properties);
  const Subtypes subtypes = ClassSubtypes(properties);
  if (!subtypes.fieldName.empty()) table.SetSubtypes(subtypes);  // a single class needs none
}

// Looks up the positions once, so that a loop over many rows does not search by name for each of
// them. They hold only for rows with the same field layout. A missing field throws here, before
// any row is touched.
AnnotationColumns::AnnotationColumns(const Fields& fields) {
  auto at = [&](std::string_view name) {
    const int index = fields.FindField(name);
    if (index < 0) throw GeodataError(Status::InvalidArgument, "There is no field " + std::string(name));
    return static_cast<std::size_t>(index);
  };
  classId = at(names::kClassId);
  symbolId = at(names::kSymbolId);
  status = at(names::kStatus);
  linkedId = at(names::kLinkedId);
  textString = at(names::kTextString);
  fontName = at(names::kFontName);
  fontSize = at(names::kFontSize);
  angle = at(names::kAngle);
  element = at(names::kElement);
}

// Resolves the columns anew on each call; for many rows build AnnotationColumns once and use the
// other overload.
void SetAnnotationValues(Row& row, const AnnotationFeature& feature) {
  SetAnnotationValues(row, feature, AnnotationColumns(row.GetFields()));
}

void SetAnnotationValues(Row& row, const AnnotationFeature& feature, const AnnotationColumns& columns) {
  row.SetValue(columns.classId, Variant(feature.classId));
  row.SetValue(columns.symbolId, Variant(feature.symbolId));
  row.SetValue(columns.status, Variant(feature.status));
  // The link is always cleared here, so a caller that links the annotation to a feature must set
  // it after this call.
  row.SetValue(columns.linkedId, Variant(Variant::NullValue{}));
  row.SetValue(columns.textString, Variant(feature.element.text));
  row.SetValue(columns.fontName, Variant(feature.element.fontName));
  row.SetValue(columns.fontSize, Variant(feature.element.size));
  row.SetValue(columns.angle, Variant(feature.element.angle));
  // The whole element is stored beside the single columns, which repeat some of its parts so that
  // they can be read and edited as plain fields.
  row.SetValue(columns.element, Variant(ElementToText(feature.element)));
  // A row may be reused for several annotations, so a missing shape must be cleared or the
  // previous one would stay.
  if (feature.shape)
    row.SetShape(*feature.shape);
  else
    row.ClearShape();
}

AnnotationFeature GetAnnotationValues(const Row& row) {
  AnnotationFeature feature;
  const Variant& element = Required(row, names::kElement);
  // A null element leaves the default one, which the columns below then fill in as far as they
  // have values.
  if (const auto* text = element.Get<std::string>()) {
    auto parsed = ElementFromText(*text);
    if (!parsed) throw GeodataError("The element of annotation " + std::to_string(row.ObjectId()) + " is damaged");
    feature.element = std::move(*parsed);
  }
  // Every number is read as a double, whatever integer width the column has; 32-bit and 16-bit
  // values survive that unchanged. A value that gives no number leaves the member at its default.
  auto number = [&](std::string_view name) -> std::optional<double> { return Required(row, name).AsDouble(); };
  if (auto v = number(names::kClassId)) feature.classId = static_cast<std::int32_t>(*v);
  if (auto v = number(names::kSymbolId)) feature.symbolId = static_cast<std::int32_t>(*v);
  if (auto v = number(names::kStatus)) feature.status = static_cast<std::int16_t>(*v);
  // From here the columns win over the stored element: if it says "Main St" and the text column
  // was edited to "High St", the result reads "High St". The element must therefore be parsed
  // first, or it would overwrite these values.
  if (const auto* text = Required(row, names::kTextString).Get<std::string>()) feature.element.text = *text;
  if (auto v = number(names::kFontSize)) feature.element.size = *v;
  if (auto v = number(names::kAngle)) feature.element.angle = *v;
  if (row.HasShape()) feature.shape = row.Shape();
  return feature;
}

}  // namespace mbx::host::geodata
