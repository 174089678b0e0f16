/*
 * Opens, creates and deletes GDAL vector stores and manages the tables, feature datasets and
 * domains inside them. Open checks the path, creates the store if asked and leaves the actual
 * opening to Reopen, which replaces the one dataset handle that the other methods work on. Tables
 * handed out are remembered in tables_ and shared between callers. Feature datasets follow the
 * kind of store: a GeoPackage records them as metadata, a file geodatabase has them as groups, a
 * folder has none. Writes can be bracketed by BeginWrite and CommitWrite or RollbackWrite, and
 * failures surface as GeodataError with GDAL's cause attached.
 */
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "base/number_text.h"
#include "host/geodata/gdal_support.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/ogr_store.h"
#include "host/geodata/ogr_table.h"
#include "host/geodata/ogr_types.h"

namespace mbx::host::geodata {
namespace {

// kDatasetsKey is an item on the whole dataset, a JSON object from feature dataset name to WKT;
// kMemberKey is an item on a layer and names the feature dataset it belongs to. Both are stored in
// GeoPackages, so under other keys the feature datasets of existing files would no longer be
// found.
constexpr const char* kDatasetsKey = "MBX_FEATURE_DATASETS";
constexpr const char* kMemberKey = "MBX_FEATURE_DATASET";

void CloseDataset(GDALDataset* dataset) {
  if (dataset) GDALClose(GDALDataset::ToHandle(dataset));
}

// The driver that claims `extension` in its metadata, preferring one that can create.
GDALDriver* DriverForExtension(const std::string& extension) {
  EnsureGdalRegistered();
  GDALDriverManager* manager = GetGDALDriverManager();
  GDALDriver* found = nullptr;
  for (int i = 0; i < manager->GetDriverCount(); ++i) {
    GDALDriver* driver = manager->GetDriver(i);
    if (!driver->GetMetadataItem(GDAL_DCAP_VECTOR)) continue;
    const char* list = driver->GetMetadataItem(GDAL_DMD_EXTENSIONS);
    if (!list) list = driver->GetMetadataItem(GDAL_DMD_EXTENSION);
    if (!list) continue;
    const CPLStringList extensions(CSLTokenizeString(list));
    bool claims = false;
    for (int k = 0; k < extensions.size(); ++k) claims = claims || EQUAL(extensions[k], extension.c_str());
    if (!claims) continue;
    // The first driver that can create wins at once. One that only reads is remembered and
    // returned if the loop finds nothing better; null means that no vector driver claims the
    // extension.
    if (driver->GetMetadataItem(GDAL_DCAP_CREATE)) return driver;
    if (!found) found = driver;
  }
  return found;
}

std::string ExtensionOf(WorkspaceKind kind) {
  switch (kind) {
    case WorkspaceKind::GeoPackage:
      return "gpkg";
    case WorkspaceKind::FileGeodatabase:
      return "gdb";
    case WorkspaceKind::Folder:
      return "shp";
    default:
      return "";
  }
}

// The files a folder geodatabase is made of: "gdb", "timestamps", the tables' "a0000000N.*" files and lock files.
bool IsFolderGeodatabaseFile(const std::filesystem::directory_entry& entry) {
  if (!entry.is_regular_file()) return false;
  const std::string name = entry.path().filename().string();
  if (name == "gdb" || name == "timestamps" || name.ends_with(".lock")) return true;
  // In "a00000001.gdbtable" the letter is at 0, the eight hex digits at 1 to 8 and the dot at 9.
  // The length is tested first so that index 9 exists.
  if (name.size() < 10 || name[0] != 'a' || name[9] != '.') return false;
  return std::all_of(name.begin() + 1, name.begin() + 9,
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

// Returns nothing when the path may be deleted, otherwise a clause that DeleteWorkspace puts after
// "Cannot delete ...:". The tests grow stricter: extension, file or folder, each entry of a
// geodatabase folder, and last whether the matching GDAL driver really opens it. One foreign file
// or subfolder is enough to refuse, because deletion removes the folder with all it holds.
std::optional<std::string> WhyWorkspaceIsNotDeletable(const FileSystemPath& path) {
  const std::string extension = path.Extension();
  const bool gpkg = EqualsNoCase(extension, "gpkg"), gdb = EqualsNoCase(extension, "gdb");
  if (!gpkg && !gdb) return "it is neither a GeoPackage nor a folder geodatabase";
  if (gpkg && !path.IsFile()) return "it is no file, so no GeoPackage";
  if (gdb && !path.IsDirectory()) return "it is no folder, so no folder geodatabase";
  if (gdb) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.Text(), error)) {
      if (!IsFolderGeodatabaseFile(entry))
        return "it holds " + entry.path().filename().string() + ", which no folder geodatabase holds";
    }
    // A folder that cannot be read gives an iterator already at its end, so the loop above runs
    // zero times. Without this test it would look like an empty folder.
    if (error) return "its folder cannot be read (" + error.message() + ")";
  }
  EnsureGdalRegistered();
  GdalErrorScope errors;
  const std::string driverName = DriverForExtension(gpkg ? "gpkg" : "gdb")->GetDescription();
  const std::array<const char*, 2> drivers = {driverName.c_str(), nullptr};
  GDALDataset* opened = GDALDataset::Open(path.Text().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers.data());
  if (!opened) return std::string(gpkg ? "it is no GeoPackage" : "it is no folder geodatabase") + errors.Cause();
  CloseDataset(opened);
  return std::nullopt;
}

// Runs the full check itself, so no caller can skip it. The workspace should be closed beforehand,
// as nothing here closes an open handle.
void DeleteWorkspace(const FileSystemPath& path) {
  if (auto cause = WhyWorkspaceIsNotDeletable(path))
    throw GeodataError(Status::InvalidArgument, "Cannot delete " + path.Text() + ": " + *cause);
  std::error_code error;
  if (path.IsDirectory()) {
    std::filesystem::remove_all(path.Text(), error);
  } else {
    std::filesystem::remove(path.Text(), error);
    // What SQLite may leave beside a GeoPackage belongs to it.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      // A code of its own, because a successful remove clears the one it is given and would wipe
      // out a failure on the main file before it is tested below.
      std::error_code ignored;
      std::filesystem::remove(path.Text() + suffix, ignored);
    }
  }
  if (error) throw GeodataError(Status::Fail, "Cannot delete " + path.Text() + ": " + error.message());
}

// For names of tables and columns in SQL. Inner quotes are doubled: a"b becomes "a""b".
std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// For text values in SQL, with single quotes doubled: it's becomes 'it''s'.
std::string QuoteLiteral(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Opens nothing: dataset_ stays null until Reopen has run, which Open does before it hands the
// workspace out.
OgrWorkspace::OgrWorkspace(FileSystemPath path, WorkspaceKind kind, bool readOnly)
    : path_(std::move(path)), kind_(kind), readOnly_(readOnly), dataset_(nullptr, CloseDataset) {}

OgrWorkspace::~OgrWorkspace() {
  // A write that was begun but not ended is undone here, while the handle is still open; dataset_
  // closes it after this body.
  if (inTransaction_) {
    GdalErrorScope errors;
    dataset_->RollbackTransaction();
  }
}

// GeoPackages and read-only sources must be files, the other kinds folders; something else at the
// path is refused rather than overwritten. A missing store is created only with CreateIfMissing,
// and a read-only source is not created even then. The handle from Create is closed again, so new
// and existing stores both come to Reopen with their final flags.
std::shared_ptr<OgrWorkspace> OgrWorkspace::Open(const FileSystemPath& path, WorkspaceKind kind, OpenMode mode) {
  EnsureGdalRegistered();
  GdalErrorScope errors;
  const bool exists =
      kind == WorkspaceKind::GeoPackage || kind == WorkspaceKind::ReadOnlySource ? path.IsFile() : path.IsDirectory();
  const bool readOnly = mode == OpenMode::ReadOnly || kind == WorkspaceKind::ReadOnlySource;
  GDALDriver* driver = kind == WorkspaceKind::ReadOnlySource ? nullptr : DriverForExtension(ExtensionOf(kind));
  if (kind != WorkspaceKind::ReadOnlySource && !driver)
    throw GeodataError(Status::ClassNotAvailable, "No driver can write " + path.Text());
  if (!exists) {
    if (path.Exists())
      throw GeodataError(Status::InvalidArgument,
                         path.Text() + " exists but is not a " + ExtensionOf(kind) + " workspace");
    if (mode != OpenMode::CreateIfMissing || readOnly)
      throw GeodataError(Status::FileNotFound, path.Text() + " does not exist");
    GDALDataset* created = driver->Create(path.Text().c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!created) throw GeodataError(Status::Fail, "Unable to create " + path.Text() + errors.Cause());
    CloseDataset(created);
  }
  auto workspace = std::shared_ptr<OgrWorkspace>(new OgrWorkspace(path, kind, readOnly));
  workspace->Reopen();
  return workspace;
}

void OgrWorkspace::Reopen() {
  GdalErrorScope errors;
  // The old handle is closed before the file is opened again, so its pending changes are out and
  // its locks released. The table cache goes with it, or OpenTable would hand out tables made for
  // the closed handle. pendingDatasets_ is kept, as the file does not know those names yet.
  dataset_.reset();
  tables_.clear();
  std::array<const char*, 2> drivers = {nullptr, nullptr};
  std::string driverName;
  if (kind_ != WorkspaceKind::ReadOnlySource) {
    driverName = DriverForExtension(ExtensionOf(kind_))->GetDescription();
    drivers[0] = driverName.c_str();
  }
  // The driver list ends with a null entry. For a read-only source it stays empty and null is
  // passed instead, which lets GDAL try all its drivers.
  const unsigned flags = GDAL_OF_VECTOR | (readOnly_ ? GDAL_OF_READONLY : GDAL_OF_UPDATE);
  GDALDataset* opened = GDALDataset::Open(path_.Text().c_str(), flags, drivers[0] ? drivers.data() : nullptr);
  if (!opened && kind_ == WorkspaceKind::Folder && path_.IsDirectory()) {
    // A folder without shapefiles yet is an empty workspace, which only creation opens.
    CPLErrorReset();
    opened = DriverForExtension("shp")->Create(path_.Text().c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  }
  if (!opened) throw GeodataError(Status::Fail, "Unable to open " + path_.Text() + errors.Cause());
  dataset_.reset(opened);
  inTransaction_ = false;
}

NameRules OgrWorkspace::GetNameRules() const {
  switch (kind_) {
    case WorkspaceKind::Folder:
      return {10, 240, true};
    default:
      return {64, 160, false};
  }
}

void OgrWorkspace::RequireWritable() const {
  if (readOnly_) throw GeodataError(Status::AccessDenied, path_.Text() + " is open read-only");
}

// Compares names without regard to case and returns null if there is no match. The layer belongs
// to dataset_, so the pointer must not be used after Reopen or after the layer is deleted.
OGRLayer* OgrWorkspace::FindLayer(std::string_view name) const {
  for (int i = 0; i < dataset_->GetLayerCount(); ++i) {
    OGRLayer* layer = dataset_->GetLayer(i);
    if (EqualsNoCase(layer->GetName(), name)) return layer;
  }
  return nullptr;
}

// True means that this call started the transaction and its caller has to end it. False means that
// one is already running, which its starter will end, or that the store has none and writes take
// effect directly. A refused start is remembered in transactional_, so later calls do not try
// again.
bool OgrWorkspace::BeginWrite() {
  if (inTransaction_ || !transactional_) return false;
  GdalErrorScope errors;
  // A .gdb has no transactions of its own; GDAL emulates them with a copy of the tables, which a failed write
  // restores.
  const int force = kind_ == WorkspaceKind::FileGeodatabase ? TRUE : FALSE;
  if (dataset_->StartTransaction(force) != OGRERR_NONE) {
    transactional_ = false;  // the store has no transactions (shapefiles, .gdb)
    return false;
  }
  inTransaction_ = true;
  return true;
}

void OgrWorkspace::CommitWrite() {
  GdalErrorScope errors;
  // Cleared before the commit is tried, so that after a failure the destructor does not roll back
  // a second time and a new BeginWrite is possible.
  inTransaction_ = false;
  if (dataset_->CommitTransaction() != OGRERR_NONE || errors.Failed())
    throw GeodataError(Status::Fail, "Unable to write to " + path_.Text() + errors.Cause());
}

// A rollback that fails raises no error here, and the workspace counts as outside a transaction
// either way.
void OgrWorkspace::RollbackWrite() {
  GdalErrorScope errors;
  inTransaction_ = false;
  dataset_->RollbackTransaction();
}

void OgrWorkspace::ExecuteStatement(const std::string& sql) {
  GdalErrorScope errors;
  OGRLayer* result = dataset_->ExecuteSQL(sql.c_str(), nullptr, nullptr);
  // A statement without rows gives a null result, and so does a failed one; the error scope is
  // what tells them apart. A result that does exist has to go back to the dataset that made it.
  if (result) dataset_->ReleaseResultSet(result);
  if (errors.Failed()) throw GeodataError(Status::Fail, "Unable to update " + path_.Text() + errors.Cause());
}

// Returns one string per row, its columns joined by the unit separator \x1f. A row of a, null and
// b gives a, two separators and b, so null and empty text look alike to the caller. The result is
// released before the error check, so a throw does not leave it behind.
std::vector<std::string> OgrWorkspace::QueryTexts(const std::string& sql) {
  GdalErrorScope errors;
  std::vector<std::string> texts;
  OGRLayer* result = dataset_->ExecuteSQL(sql.c_str(), nullptr, nullptr);
  if (result) {
    for (auto& feature : *result) {
      std::string row;
      for (int i = 0; i < feature->GetFieldCount(); ++i) {
        if (i) row += '\x1f';
        row += feature->IsFieldSetAndNotNull(i) ? feature->GetFieldAsString(i) : "";
      }
      texts.push_back(std::move(row));
    }
    dataset_->ReleaseResultSet(result);
  }
  if (errors.Failed()) throw GeodataError(Status::Fail, "Unable to read " + path_.Text() + errors.Cause());
  return texts;
}

std::string OgrWorkspace::LayerMetadata(std::string_view table, const char* key) const {
  OGRLayer* layer = FindLayer(table);
  if (!layer) return {};
  const char* value = layer->GetMetadataItem(key);
  return value ? value : "";
}

// NOLINTNEXTLINE(readability-make-member-function-const): it writes the file
void OgrWorkspace::SetLayerMetadata(std::string_view table, const char* key, const std::string& value) {
  RequireWritable();
  OGRLayer* layer = FindLayer(table);
  if (!layer) throw GeodataError(Status::FileNotFound, "There is no table " + std::string(table));
  GdalErrorScope errors;
  if (layer->SetMetadataItem(key, value.c_str()) != CE_None || errors.Failed())
    throw GeodataError(Status::Fail, "Unable to describe " + std::string(table) + errors.Cause());
}

std::map<std::string, std::string, NoCaseLess> OgrWorkspace::GeoPackageDatasets() {
  std::map<std::string, std::string, NoCaseLess> datasets;
  const char* text = dataset_->GetMetadataItem(kDatasetsKey);
  if (!text || !*text) return datasets;
  // Parsing with exceptions turned off gives a discarded value for malformed text. That is no
  // object, so damaged metadata reads as no feature datasets; entries that are not strings are
  // skipped one by one.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return datasets;
  for (const auto& [name, wkt] : json.items())
    if (wkt.is_string()) datasets[name] = wkt.get<std::string>();
  return datasets;
}

// Replaces the whole record, so callers read the map, change it and pass all of it back. Starting
// from an explicit object makes an empty map come out as {} rather than null.
void OgrWorkspace::StoreGeoPackageDatasets(const std::map<std::string, std::string, NoCaseLess>& datasets) {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [name, wkt] : datasets) json[name] = wkt;
  GdalErrorScope errors;
  if (dataset_->SetMetadataItem(kDatasetsKey, json.dump().c_str()) != CE_None || errors.Failed())
    throw GeodataError(Status::Fail, "Unable to record the feature datasets of " + path_.Text() + errors.Cause());
}

// A GeoPackage answers from the layer's metadata; a .gdb is searched group by group. Datasets
// calls this for each layer, so listing a large .gdb repeats that search per table. An empty
// result means the table stands outside any feature dataset.
std::string OgrWorkspace::DatasetOf(std::string_view table) {
  if (kind_ == WorkspaceKind::GeoPackage) return LayerMetadata(table, kMemberKey);
  if (kind_ != WorkspaceKind::FileGeodatabase) return {};
  auto root = dataset_->GetRootGroup();
  if (!root) return {};
  for (const std::string& group : root->GetGroupNames()) {
    auto sub = root->OpenGroup(group);
    if (!sub) continue;
    for (const std::string& layer : sub->GetVectorLayerNames())
      if (EqualsNoCase(layer, table)) return group;
  }
  return {};
}

std::vector<DatasetEntry> OgrWorkspace::Datasets() {
  std::vector<DatasetEntry> entries;
  for (int i = 0; i < dataset_->GetLayerCount(); ++i) {
    OGRLayer* layer = dataset_->GetLayer(i);
    const bool spatial = layer->GetLayerDefn()->GetGeomFieldCount() > 0;
    entries.push_back(
        {layer->GetName(), spatial ? DatasetKind::FeatureClass : DatasetKind::Table, DatasetOf(layer->GetName())});
  }
  for (const std::string& name : FeatureDatasets()) entries.push_back({name, DatasetKind::FeatureDataset, ""});
  return entries;
}

std::vector<std::string> OgrWorkspace::FeatureDatasets() {
  std::vector<std::string> names;
  if (kind_ == WorkspaceKind::GeoPackage) {
    for (const auto& [name, wkt] : GeoPackageDatasets()) names.push_back(name);
  } else if (kind_ == WorkspaceKind::FileGeodatabase) {
    if (auto root = dataset_->GetRootGroup()) names = root->GetGroupNames();
    // Feature datasets created here but still without a class are unknown to the .gdb. They are
    // added unless the store lists the same name in any case.
    for (const auto& pending : pendingDatasets_) {
      const std::string& name = pending.first;
      if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return EqualsNoCase(n, name); }))
        names.push_back(name);
    }
  }
  return names;
}

void OgrWorkspace::CreateFeatureDataset(std::string_view name, const geometry::SpatialReference& reference) {
  RequireWritable();
  if (!FileSystemPath::IsPlainName(name))
    throw GeodataError(Status::InvalidArgument, "Invalid feature dataset name \"" + std::string(name) + "\"");
  if (FindDataset(name)) throw GeodataError(kOutputExists, std::string(name) + " already exists in " + path_.Text());
  switch (kind_) {
    case WorkspaceKind::GeoPackage: {
      auto datasets = GeoPackageDatasets();
      datasets[std::string(name)] = reference.Wkt();
      StoreGeoPackageDatasets(datasets);
      return;
    }
    case WorkspaceKind::FileGeodatabase:
      // A .gdb gets a feature dataset together with its first class, so until CreateTable passes
      // the name as FEATURE_DATASET it exists in this object alone. GeoPackages record theirs at
      // once.
      pendingDatasets_[std::string(name)] = reference;
      return;
    default:
      throw GeodataError(Status::NotImplemented, "A folder holds no feature datasets");
  }
}

// A GeoPackage has the WKT on record, empty for an unknown system. In a .gdb a pending dataset
// still has its reference in memory; otherwise it is taken from the first feature class found in
// the dataset.
geometry::SpatialReference OgrWorkspace::FeatureDatasetReference(std::string_view name) {
  if (kind_ == WorkspaceKind::GeoPackage) {
    const auto datasets = GeoPackageDatasets();
    const auto it = datasets.find(name);
    if (it == datasets.end())
      throw GeodataError(Status::FileNotFound, "There is no feature dataset " + std::string(name));
    return it->second.empty() ? geometry::SpatialReference() : geometry::SpatialReference::FromDefinition(it->second);
  }
  if (const auto it = pendingDatasets_.find(name); it != pendingDatasets_.end()) return it->second;
  for (const DatasetEntry& entry : Datasets()) {
    if (entry.kind == DatasetKind::FeatureClass && EqualsNoCase(entry.featureDataset, name)) {
      const auto table = OpenTable(entry.name);
      return table->GetGeometryDef()->spatialReference;
    }
  }
  throw GeodataError(Status::FileNotFound, "There is no feature dataset " + std::string(name));
}

std::shared_ptr<Table> OgrWorkspace::OpenTable(std::string_view name) {
  // The cache holds weak references: a table owns its workspace through a shared pointer, and a
  // strong reference back would keep both alive for good. While someone uses a table, all callers
  // get the same object; once it has expired, a new one is made and takes over the entry.
  if (const auto it = tables_.find(name); it != tables_.end()) {
    if (auto table = it->second.lock()) return table;
  }
  OGRLayer* layer = name.empty() && kind_ == WorkspaceKind::ReadOnlySource && dataset_->GetLayerCount() > 0
                        ? dataset_->GetLayer(0)
                        : FindLayer(name);
  if (!layer)
    throw GeodataError(Status::FileNotFound, "There is no table " + std::string(name) + " in " + path_.Text());
  auto table = std::make_shared<OgrTable>(shared_from_this(), layer->GetName());
  tables_[layer->GetName()] = table;
  return table;
}

// Fields must come in a fixed order: the object id first, then the shape if there is one, then the
// attributes. The first two are made with the layer through its options and type, the rest one at
// a time by CreateField. Arguments are checked before CreateLayer, so a refused request leaves no
// trace in the store.
std::shared_ptr<Table> OgrWorkspace::CreateTable(std::string_view name, const Fields& fields,
                                                 const CreateOptions& options) {
  RequireWritable();
  const std::string tableName(name);
  if (!FileSystemPath::IsPlainName(tableName))
    throw GeodataError(Status::InvalidArgument, "Invalid table name \"" + tableName + "\"");
  if (FindDataset(tableName)) throw GeodataError(kOutputExists, tableName + " already exists in " + path_.Text());
  if (fields.Count() == 0 || fields.At(0).type != FieldType::ObjectId)
    throw GeodataError(Status::InvalidArgument, "The first field of " + tableName + " must be the object id");
  const bool spatial = fields.Count() > 1 && fields.At(1).type == FieldType::Geometry;
  const GeometryDef def = spatial && fields.At(1).geometryDef ? *fields.At(1).geometryDef : GeometryDef{};

  geometry::SpatialReference reference = def.spatialReference;
  if (!options.featureDataset.empty()) {
    const auto datasets = FeatureDatasets();
    if (std::none_of(datasets.begin(), datasets.end(),
                     [&](const std::string& n) { return EqualsNoCase(n, options.featureDataset); }))
      throw GeodataError(Status::FileNotFound, "There is no feature dataset " + options.featureDataset);
    if (kind_ == WorkspaceKind::Folder)
      throw GeodataError(Status::NotImplemented, "A folder holds no feature datasets");
  }

  CPLStringList layerOptions;
  if (kind_ != WorkspaceKind::Folder) layerOptions.SetNameValue("FID", fields.At(0).name.c_str());
  if (spatial && kind_ != WorkspaceKind::Folder) layerOptions.SetNameValue("GEOMETRY_NAME", fields.At(1).name.c_str());
  if (kind_ == WorkspaceKind::GeoPackage) {
    // Stated in both cases, because the GeoPackage driver builds a spatial index unless told not
    // to.
    layerOptions.SetNameValue("SPATIAL_INDEX", spatial && options.spatialIndex ? "YES" : "NO");
  } else if (kind_ == WorkspaceKind::FileGeodatabase) {
    if (spatial) {
      // Without an explicit grid the store snaps every coordinate to 0.0001. The grid is taken as given: whoever
      // set it fitted its origins and resolution to the data (the defaults count 2^52 steps from their origins).
      geometry::SpatialReference grid = reference;
      grid.SetDefaultPrecisions();
      auto number = [](double v) { return FormatShortest(v); };
      // A grid of a power of ten takes its scale whole: 1 / 1e-9 in doubles is not quite 1e9, and a z of 0 would
      // read back as 2e-16.
      auto scale = [&number](double resolution) {
        // Scale is steps per unit: a resolution of 0.0001 gives 10000. Scales below 1 are not
        // rounded, since a resolution of 4 gives 0.25, which would become 0.
        const double s = 1.0 / resolution;
        return number(s >= 1.0 ? std::round(s) : s);
      };
      layerOptions.SetNameValue("XORIGIN", number(grid.xy.origin).c_str());
      layerOptions.SetNameValue("YORIGIN", number(grid.xy.OriginY()).c_str());
      layerOptions.SetNameValue("XYSCALE", scale(grid.xy.resolution).c_str());
      layerOptions.SetNameValue("XYTOLERANCE", number(grid.xy.tolerance).c_str());
      layerOptions.SetNameValue("ZORIGIN", number(grid.z.origin).c_str());
      layerOptions.SetNameValue("ZSCALE", scale(grid.z.resolution).c_str());
      layerOptions.SetNameValue("ZTOLERANCE", number(grid.z.tolerance).c_str());
      layerOptions.SetNameValue("MORIGIN", number(grid.m.origin).c_str());
      layerOptions.SetNameValue("MSCALE", scale(grid.m.resolution).c_str());
      layerOptions.SetNameValue("MTOLERANCE", number(grid.m.tolerance).c_str());
    }
    if (!options.featureDataset.empty()) layerOptions.SetNameValue("FEATURE_DATASET", options.featureDataset.c_str());
  } else if (kind_ == WorkspaceKind::Folder) {
    // Text reaches GDAL as UTF-8, so with this encoding the bytes that SetOgrValue counts against
    // the column's width are the bytes stored.
    layerOptions.SetNameValue("ENCODING", "UTF-8");
  }

  GdalErrorScope errors;
  std::unique_ptr<OGRSpatialReference, void (*)(OGRSpatialReference*)> srs(nullptr, [](OGRSpatialReference* s) {
    if (s) s->Release();
  });
  if (spatial && !reference.IsUnknown()) {
    srs.reset(new OGRSpatialReference());
    // Coordinates are kept as x, y. Without this GDAL would follow the axis order of the
    // definition, which for many geographic systems puts latitude first.
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (srs->importFromWkt(reference.Wkt().c_str()) != OGRERR_NONE)
      throw GeodataError(Status::InvalidArgument, "The coordinate system of " + tableName + " cannot be stored");
  }
  const auto type = spatial ? static_cast<OGRwkbGeometryType>(OgrGeometryType(def, kind_)) : wkbNone;
  OGRLayer* layer = dataset_->CreateLayer(tableName.c_str(), srs.get(), type, layerOptions.List());
  if (!layer)
    throw GeodataError(Status::Fail, "Unable to create " + tableName + " in " + path_.Text() + errors.Cause());

  // Attribute fields; a failure removes the half-made class and reopens the store, whose cached schema would
  // otherwise still list it.
  try {
    for (std::size_t i = spatial ? 2 : 1; i < fields.Count(); ++i) {
      const Field& field = fields.At(i);
      if (field.type == FieldType::ObjectId || field.type == FieldType::Geometry)
        throw GeodataError(Status::InvalidArgument, "Field " + field.name + " repeats the object id or shape");
      OGRFieldDefn defn("", OFTString);
      FillOgrFieldDefinition(field, kind_, defn);
      // TRUE lets the driver adapt a definition it cannot take literally, for instance by
      // shortening a name for a .dbf, instead of failing.
      if (layer->CreateField(&defn, TRUE) != OGRERR_NONE)
        throw GeodataError(Status::Fail, "Unable to add field " + field.name + " to " + tableName + errors.Cause());
    }
    // Drivers may put off the actual creation. Forcing it here brings such failures up inside the
    // try, where the layer is still removed.
    if (layer->SyncToDisk() != OGRERR_NONE || errors.Failed())
      throw GeodataError(Status::Fail, "Unable to create " + tableName + " in " + path_.Text() + errors.Cause());
    if (kind_ == WorkspaceKind::GeoPackage && !options.featureDataset.empty())
      SetLayerMetadata(tableName, kMemberKey, options.featureDataset);
    if (kind_ == WorkspaceKind::FileGeodatabase) pendingDatasets_.erase(options.featureDataset);
  } catch (...) {
    // DeleteLayer needs an index, so the layer is looked up by its pointer. Reopen then makes
    // `layer` invalid, which is why nothing but the rethrow follows it.
    for (int i = 0; i < dataset_->GetLayerCount(); ++i) {
      if (dataset_->GetLayer(i) == layer) {
        GdalErrorScope quiet;
        dataset_->DeleteLayer(i);
        break;
      }
    }
    Reopen();
    throw;
  }
  auto table = std::make_shared<OgrTable>(shared_from_this(), layer->GetName());
  // The new table has read its schema back from the store, so a field that was dropped without an
  // error shows up as a difference in count.
  if (table->GetFields().Count() != fields.Count())
    throw GeodataError(Status::Fail, "The store did not keep every field of " + tableName);
  if (kind_ == WorkspaceKind::GeoPackage) {
    // Starts at 1 to include the shape, which does not pass through FillOgrFieldDefinition. Fields
    // are paired by position and addressed by the name the store gave them.
    for (std::size_t i = 1; i < fields.Count(); ++i)
      if (!fields.At(i).alias.empty() && fields.At(i).alias != fields.At(i).name)
        table->SetFieldAlias(table->GetFields().At(i).name, fields.At(i).alias);
  }
  tables_[layer->GetName()] = table;
  return table;
}

void OgrWorkspace::DeleteDataset(std::string_view name, DatasetKind expected) {
  RequireWritable();
  const auto entry = FindDataset(name);
  if (!entry)
    throw GeodataError(Status::FileNotFound, "There is no dataset " + std::string(name) + " in " + path_.Text());
  // The caller says what kind it means to delete, so a request for a table cannot take away a
  // feature dataset that bears the same name.
  if (entry->kind != expected) {
    auto kindName = [](DatasetKind k) {
      switch (k) {
        case DatasetKind::Table:
          return "a table";
        case DatasetKind::FeatureClass:
          return "a feature class";
        case DatasetKind::FeatureDataset:
          return "a feature dataset";
        default:
          return "another kind of dataset";
      }
    };
    throw GeodataError(Status::InvalidArgument, std::string(name) + " is " + kindName(entry->kind) + ", not " +
                                                    kindName(expected) + "; it was left as it is");
  }
  if (expected == DatasetKind::FeatureDataset) {
    // Feature datasets themselves are listed with an empty container, so only tables and feature
    // classes can match. One member is enough to refuse.
    for (const DatasetEntry& member : Datasets())
      if (EqualsNoCase(member.featureDataset, name))
        throw GeodataError(Status::AccessDenied, "The feature dataset " + std::string(name) + " is not empty");
    if (kind_ == WorkspaceKind::GeoPackage) {
      auto datasets = GeoPackageDatasets();
      datasets.erase(std::string(name));
      StoreGeoPackageDatasets(datasets);
    }
    pendingDatasets_.erase(std::string(name));
    return;
  }
  // The cache entry goes first, so that a table created later under this name is not answered with
  // the old object.
  tables_.erase(std::string(name));
  GdalErrorScope errors;
  for (int i = 0; i < dataset_->GetLayerCount(); ++i) {
    if (EqualsNoCase(dataset_->GetLayer(i)->GetName(), name)) {
      if (dataset_->DeleteLayer(i) != OGRERR_NONE)
        throw GeodataError(Status::Fail, "Unable to delete " + std::string(name) + errors.Cause());
      // Leaves at once, because deleting a layer shifts the indexes the loop counts with.
      return;
    }
  }
}

std::vector<Domain> OgrWorkspace::Domains() {
  std::vector<Domain> domains;
  for (const std::string& name : dataset_->GetFieldDomainNames()) {
    if (const OGRFieldDomain* domain = dataset_->GetFieldDomain(name)) domains.push_back(ToDomain(*domain));
  }
  return domains;
}

void OgrWorkspace::AddDomain(const Domain& domain) {
  RequireWritable();
  if (kind_ == WorkspaceKind::Folder) throw GeodataError(Status::NotImplemented, "A folder holds no domains");
  GdalErrorScope errors;
  std::string reason;
  // Ownership of the converted domain passes to GDAL. A refusal is explained in `reason`, which is
  // joined with any error that was logged.
  if (!dataset_->AddFieldDomain(ToOgrDomain(domain), reason))
    throw GeodataError(Status::Fail, "Unable to add the domain " + domain.name + ": " + reason + errors.Cause());
}

}  // namespace mbx::host::geodata
