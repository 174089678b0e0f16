#pragma once

// Workspaces: the databases and folders that hold tables, and how catalog paths name what is in them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/file_system_path.h"
#include "host/geodata/field.h"
#include "host/geodata/schema.h"
#include "host/geodata/table.h"

namespace mbx::host::geodata {

enum class WorkspaceKind : std::uint8_t {
  GeoPackage,       ///< a single-file geodatabase, "city.gpkg"
  FileGeodatabase,  ///< a folder geodatabase, "city.gdb"
  Folder,           ///< shapefiles and .dbf tables in a directory
  ReadOnlySource,   ///< any other vector source GDAL reads
  Other,            ///< a workspace of another layer (a drawing's annotation)
};

enum class DatasetKind : std::uint8_t { Table, FeatureClass, FeatureDataset, Raster, Drawing, Coverage };

struct DatasetEntry {
  std::string name;
  DatasetKind kind = DatasetKind::Table;
  std::string featureDataset;  ///< "" for none
};

enum class OpenMode : std::uint8_t {
  ReadOnly,
  Update,
  CreateIfMissing,  ///< update, creating the database (or folder) first when it does not exist
};

/// Limits of a store's names, for the field checker.
struct NameRules {
  std::size_t maxFieldName = 64;
  std::size_t maxTableName = 160;
  bool folder = false;
};

struct CreateOptions {
  std::string featureDataset;        ///< "" for none
  std::string configurationKeyword;  ///< accepted; no store uses it
  bool spatialIndex = true;          ///< built at the end of the first insert cursor rather than row by row
};

/// A database or folder of tables. Inputs are opened read-only; writes go through cursors and are transactional.
class Workspace {
 public:
  virtual ~Workspace() = default;

  virtual WorkspaceKind Kind() const = 0;
  virtual const FileSystemPath& Path() const = 0;
  virtual bool IsReadOnly() const = 0;
  /// The directory test: shapefiles in a folder.
  bool IsFolder() const { return Kind() == WorkspaceKind::Folder; }
  virtual NameRules GetNameRules() const = 0;

  virtual std::vector<DatasetEntry> Datasets() = 0;
  /// The dataset called `name` (case-blind), searched in every feature dataset too.
  std::optional<DatasetEntry> FindDataset(std::string_view name);

  /// Throws GeodataError (FileNotFound) when there is no such table.
  virtual std::shared_ptr<Table> OpenTable(std::string_view name) = 0;
  /// `fields` must begin with the object id; a feature class has the shape second. Throws when the name exists.
  /// A store may rename a field it cannot hold under that name (a .gdb renames keywords, "SELECT" to "SELECT_", and
  /// keeps the asked-for name as the alias); the new table lists its fields in the order given, so the field asked
  /// for at position i is field i of the result.
  virtual std::shared_ptr<Table> CreateTable(std::string_view name, const Fields& fields,
                                             const CreateOptions& options = {}) = 0;
  /// Deletes the dataset only when it is of kind `expected`; anything else is refused, so a wrong guess about what
  /// a name holds cannot destroy data.
  virtual void DeleteDataset(std::string_view name, DatasetKind expected) = 0;

  virtual std::vector<std::string> FeatureDatasets() = 0;
  virtual void CreateFeatureDataset(std::string_view name, const geometry::SpatialReference& reference) = 0;
  virtual geometry::SpatialReference FeatureDatasetReference(std::string_view name) = 0;

  virtual std::vector<Domain> Domains() = 0;
  virtual void AddDomain(const Domain& domain) = 0;
};

/// "in_memory", the scratch workspace of a host that keeps several tools' data in one process. This library keeps
/// no data between runs, so a path in it is refused rather than written to a folder of that name.
inline constexpr std::string_view kInMemoryWorkspace = "in_memory";
inline constexpr std::string_view kInMemoryRefusal =
    "The in_memory workspace is not available: no data is kept between runs; name a folder, a .gpkg or a .gdb";
/// Whether a relative path starts with "in_memory" (any case).
bool NamesInMemoryWorkspace(const FileSystemPath& path);

/// Opens the workspace at `path`, choosing the store by extension (".gpkg", ".gdb", a directory, anything else GDAL
/// reads). Throws GeodataError: FileNotFound when it does not exist and may not be created, NotImplemented for
/// in_memory.
std::shared_ptr<Workspace> OpenWorkspace(const FileSystemPath& path, OpenMode mode);

/// Why the workspace at `path` may not be deleted whole, or nothing when it may: only a store that this library
/// writes is, a GeoPackage file or a folder geodatabase as GDAL's driver for its extension opens it, and a folder
/// geodatabase only while it holds nothing but the store's own files. A plain folder, another kind of file or a
/// geodatabase folder that someone put another file in is refused.
std::optional<std::string> WhyWorkspaceIsNotDeletable(const FileSystemPath& path);
/// Deletes that workspace. Throws GeodataError (InvalidArgument, with the cause) when it may not be deleted, and
/// then leaves it as it is.
void DeleteWorkspace(const FileSystemPath& path);

/// Another layer's workspaces (a drawing's annotation) join catalog paths through an opener: given a path, it returns
/// a workspace or null when the path is not its kind. Openers are tried before the built-in stores.
using WorkspaceOpener = std::function<std::shared_ptr<Workspace>(const FileSystemPath&, OpenMode)>;
void RegisterWorkspaceOpener(WorkspaceOpener opener);

}  // namespace mbx::host::geodata
