#include "tools/cad/staging_schema.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/utf8.h"
#include "host/geodata/geodata_error.h"

namespace mbx::tools::cad {
namespace {

using host::geodata::Field;
using host::geodata::FieldType;
using host::geometry::GeometryType;
namespace names = mbx::cad;

const std::array<StagingClassDef, 7> kTables = {{
    {"Entity", &names::EntityFields},
    {"CadLayer", &names::CadLayerFields},
    {"Attrib", &names::AttribFields},
    {"XData", &names::XDataFields},
    {"XtrProp", &names::XtrPropFields},
    {"MSLink", &names::MSLinkFields},
    {"TxtProp", &names::TxtPropFields},
}};

const std::array<StagingClassDef, 4> kFeatureClasses = {{
    {"Area", &names::GeometryFields, GeometryType::Polygon},
    {"Line", &names::GeometryFields, GeometryType::Polyline},
    {"Point", &names::GeometryFields, GeometryType::Point},
    {"CadDoc", &names::CadDocFields, GeometryType::Polygon},
}};

constexpr std::string_view kKeyField = "EntID";

bool HasKeyField(const StagingClassDef& definition) {
  return std::ranges::any_of(definition.fields(), [](const auto& field) { return field.name == kKeyField; });
}

// SQLite index names are one namespace per file, so a GeoPackage names each table's index after the table too.
std::string KeyIndexName(const host::geodata::Workspace& workspace, std::string_view table) {
  if (workspace.Kind() == host::geodata::WorkspaceKind::GeoPackage) {
    return std::string(table) + "_" + std::string(kKeyField);
  }
  return std::string(kKeyField);
}

void AddKeyIndex(host::geodata::Workspace& workspace, host::geodata::Table& table, const StagingClassDef& definition) {
  if (!HasKeyField(definition)) return;
  table.AddIndex({KeyIndexName(workspace, definition.name), {std::string(kKeyField)}, false});
}

bool ClassExists(host::geodata::Workspace& workspace, std::string_view name) {
  return workspace.FindDataset(name).has_value();
}

void CreateClass(host::geodata::Workspace& workspace, const StagingClassDef& definition,
                 const host::geometry::SpatialReference& reference) {
  if (ClassExists(workspace, definition.name)) return;
  host::geodata::CreateOptions options;
  if (definition.IsFeatureClass()) options.featureDataset = std::string(kStagingDatasetName);
  std::shared_ptr<host::geodata::Table> table;
  try {
    table = workspace.CreateTable(definition.name, StagingFields(definition, reference), options);
    AddKeyIndex(workspace, *table, definition);
    if (definition.IsFeatureClass() && !table->HasSpatialIndex()) table->CreateSpatialIndex();
  } catch (const host::geodata::GeodataError& error) {
    throw host::geodata::GeodataError(
        error.GetStatus(), "Unable to create the staging class " + std::string(definition.name) + ": " + error.what());
  }
}

void EnsureStagingDataset(host::geodata::Workspace& workspace, const host::geometry::SpatialReference& reference) {
  for (const auto& existing : workspace.FeatureDatasets()) {
    if (EqualsNoCase(existing, kStagingDatasetName)) return;
  }
  workspace.CreateFeatureDataset(kStagingDatasetName, reference);
}

}  // namespace

std::span<const StagingClassDef> StagingTables() { return kTables; }
std::span<const StagingClassDef> StagingFeatureClasses() { return kFeatureClasses; }

host::geodata::Fields StagingFields(const StagingClassDef& definition,
                                    const host::geometry::SpatialReference& reference) {
  host::geodata::Fields fields;
  for (const auto& record : definition.fields()) {
    Field field;
    field.name = std::string(record.name);
    field.type = static_cast<FieldType>(static_cast<std::int32_t>(record.type));
    // Extended data and multiline text are stored whole: a cut document would not read back.
    const bool storedWhole = record.name == std::string_view("XDList") || record.name == std::string_view("TxtMemo");
    if (field.type == FieldType::String) field.length = storedWhole ? 0 : record.length;
    if (field.type == FieldType::ObjectId) field.nullable = false;
    if (field.type == FieldType::Geometry) {
      host::geodata::GeometryDef shape;
      shape.type = definition.geometryType;
      shape.hasZ = true;
      shape.spatialReference = reference;
      field.geometryDef = shape;
    }
    fields.Append(std::move(field));
  }
  return fields;
}

std::optional<host::geodata::WorkspaceKind> StagingStoreKind(const host::FileSystemPath& path) {
  const std::string extension = path.Extension();
  if (EqualsNoCase(extension, "gdb")) return host::geodata::WorkspaceKind::FileGeodatabase;
  if (EqualsNoCase(extension, "gpkg")) return host::geodata::WorkspaceKind::GeoPackage;
  return std::nullopt;
}

std::shared_ptr<host::geodata::Workspace> CreateStagingGeodatabase(const host::FileSystemPath& path,
                                                                   const host::geometry::SpatialReference& reference) {
  if (!StagingStoreKind(path)) {
    throw host::geodata::GeodataError(host::Status::InvalidArgument,
                                      path.Text() + " is no .gdb or .gpkg staging geodatabase");
  }
  // A domain the caller fitted to the drawings stands; what it left unset takes the defaults.
  host::geometry::SpatialReference completed = reference;
  completed.SetDefaultPrecisions();
  const auto open = [&path] { return host::geodata::OpenWorkspace(path, host::geodata::OpenMode::CreateIfMissing); };
  auto workspace = open();
  for (const auto& table : kTables) CreateClass(*workspace, table, completed);
  EnsureStagingDataset(*workspace, completed);
  for (const auto& featureClass : kFeatureClasses) {
    // The classes take the dataset's own reference: an existing dataset keeps the one it was made with. The
    // workspace is opened anew for each class, since a folder geodatabase lists a dataset made by its first class
    // only once it is read again.
    host::geometry::SpatialReference classReference = workspace->FeatureDatasetReference(kStagingDatasetName);
    // A store reads a class's system back without its grid; where the system is the one asked for, the fitted
    // grid stands for every class, not only the first.
    const bool same = classReference.IsUnknown() ? completed.IsUnknown() : classReference.IsEquivalentTo(completed);
    if (same) classReference = completed;
    CreateClass(*workspace, featureClass, classReference);
    workspace.reset();
    workspace = open();
  }
  return workspace;
}

}  // namespace mbx::tools::cad
