#include "host/framework/geodata_catalog.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/table.h"

namespace mbx::host::framework {

namespace {

using geodata::DatasetKind;

std::optional<DataTypeKind> KindOf(DatasetKind kind) {
  switch (kind) {
    case DatasetKind::Table:
      return DataTypeKind::Table;
    case DatasetKind::FeatureClass:
      return DataTypeKind::FeatureClass;
    case DatasetKind::FeatureDataset:
      return DataTypeKind::FeatureDataset;
    case DatasetKind::Raster:
      return DataTypeKind::RasterDataset;
    case DatasetKind::Coverage:
      return DataTypeKind::Coverage;
    case DatasetKind::Drawing:
      return DataTypeKind::File;
  }
  return std::nullopt;
}

/// A feature layer takes a feature class, a table view a table or a feature class.
bool Satisfies(DatasetKind actual, const std::vector<DataTypeKind>& expected) {
  return std::any_of(expected.begin(), expected.end(), [actual](DataTypeKind kind) {
    switch (kind) {
      case DataTypeKind::FeatureClass:
      case DataTypeKind::FeatureLayer:
        return actual == DatasetKind::FeatureClass;
      case DataTypeKind::Table:
      case DataTypeKind::TableView:
        return actual == DatasetKind::Table || actual == DatasetKind::FeatureClass;
      case DataTypeKind::FeatureDataset:
        return actual == DatasetKind::FeatureDataset;
      case DataTypeKind::RasterDataset:
        return actual == DatasetKind::Raster;
      case DataTypeKind::Coverage:
        return actual == DatasetKind::Coverage;
      default:
        return false;
    }
  });
}

DatasetDescription DescribeTable(geodata::Table& table) {
  DatasetDescription description;
  const auto* shape = table.GetGeometryDef();
  description.kind = shape != nullptr ? DataTypeKind::FeatureClass : DataTypeKind::Table;
  if (shape != nullptr) description.geometryType = static_cast<int>(shape->type);
  for (const auto& field : table.GetFields()) {
    description.fields.push_back({field.name, field.alias, static_cast<int>(field.type)});
  }
  return description;
}

/// What a GeoPackage file is at one moment: its size and time, and SQLite's count of the transactions that changed
/// it, which every write in its rollback-journal mode raises. None for a file whose state these may not show: one
/// kept in write-ahead-log mode (its writes go to the log first), or one with a journal beside it (a write under way
/// or broken off).
struct FileStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time;
  std::array<char, 4> changeCounter{};
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const std::filesystem::path& file) {
  std::error_code error;
  FileStamp stamp;
  stamp.size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  stamp.time = std::filesystem::last_write_time(file, error);
  if (error) return std::nullopt;
  for (const char* beside : {"-wal", "-journal"}) {
    if (std::filesystem::exists(file.string() + beside, error) || error) return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::array<char, 28> header{};
  if (!in.read(header.data(), header.size())) return std::nullopt;
  constexpr std::size_t kWriteVersion = 18, kReadVersion = 19, kChangeCounter = 24;
  if (header[kWriteVersion] != 1 || header[kReadVersion] != 1) return std::nullopt;  // 2: write-ahead log
  std::copy_n(header.begin() + kChangeCounter, stamp.changeCounter.size(), stamp.changeCounter.begin());
  return stamp;
}

class GeodataCatalog final : public DatasetCatalog {
 public:
  /// A run asks about its inputs several times before it reads them (each validation of its values, then the run's
  /// own), and opening a GeoPackage costs more than most small runs do. So what a GeoPackage's dataset was found to
  /// be is kept, and given again while the file is as it was; a file changed since is read anew.
  std::optional<DatasetDescription> Describe(std::string_view catalogPath) const override {
    std::optional<FileStamp> stamp;
    std::string package;
    try {
      const auto location = geodata::ParseCatalogPath(FileSystemPath{std::string(catalogPath)});
      if (EqualsNoCase(location.workspace.Extension(), "gpkg")) {
        package = location.workspace.Text();
        stamp = StampOf(package);
      }
    } catch (const std::exception&) {
      stamp.reset();
    }
    if (stamp) {
      const std::scoped_lock lock(mutex_);
      for (const Remembered& known : remembered_) {
        if (known.catalogPath == catalogPath && known.stamp == *stamp) return known.description;
      }
    }
    std::optional<DatasetDescription> description = Read(catalogPath);
    // Kept only when the file did not change while it was read.
    if (stamp && StampOf(package) == stamp) {
      const std::scoped_lock lock(mutex_);
      std::erase_if(remembered_, [&](const Remembered& known) { return known.catalogPath == catalogPath; });
      if (remembered_.size() >= kRemembered) remembered_.erase(remembered_.begin());
      remembered_.push_back({std::string(catalogPath), *stamp, description});
    }
    return description;
  }

  Status Delete(std::string_view catalogPath, const std::vector<DataTypeKind>& expectedKinds) const override {
    try {
      const FileSystemPath path{std::string(catalogPath)};
      const auto location = geodata::ParseCatalogPath(path);
      if (location.name.empty()) {
        // A whole workspace only when one is what the caller writes, and only a store of the kind it writes.
        if (std::find(expectedKinds.begin(), expectedKinds.end(), DataTypeKind::Workspace) == expectedKinds.end())
          return Status::Fail;
        geodata::DeleteWorkspace(location.workspace);
        return Status::Ok;
      }
      const auto workspace = geodata::OpenWorkspace(location.workspace, geodata::OpenMode::Update);
      const auto entry = workspace->FindDataset(location.name);
      if (!entry) return Status::Ok;  // nothing to delete
      if (!Satisfies(entry->kind, expectedKinds)) return Status::Fail;
      workspace->DeleteDataset(location.name, entry->kind);
      return Status::Ok;
    } catch (const geodata::GeodataError& error) {
      return error.GetStatus();
    } catch (const std::exception&) {
      return Status::Fail;
    }
  }

  std::optional<std::string> CheckWhereClause(std::string_view catalogPath,
                                              std::string_view whereClause) const override {
    try {
      const auto table = geodata::OpenTableAt(FileSystemPath{std::string(catalogPath)});
      geodata::QueryFilter filter;
      filter.whereClause = std::string(whereClause);
      auto cursor = table->Search(filter);
      for ([[maybe_unused]] const auto& row : cursor) break;  // the store parses the clause on the first step
      return std::nullopt;
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
  }

 private:
  struct Remembered {
    std::string catalogPath;
    FileStamp stamp;
    std::optional<DatasetDescription> description;
  };
  static constexpr std::size_t kRemembered = 16;
  mutable std::mutex mutex_;
  mutable std::vector<Remembered> remembered_;

  static std::optional<DatasetDescription> Read(std::string_view catalogPath) {
    try {
      const FileSystemPath path{std::string(catalogPath)};
      const auto location = geodata::ParseCatalogPath(path);
      if (location.name.empty() && !location.featureDataset.empty()) {
        return DatasetDescription{DataTypeKind::FeatureDataset, 0, {}};
      }
      const auto workspace = geodata::OpenWorkspace(location.workspace, geodata::OpenMode::ReadOnly);
      if (location.name.empty()) {
        // A single-file source (a GeoJSON file, say) is its one table; every other workspace is a container.
        if (workspace->Kind() != geodata::WorkspaceKind::ReadOnlySource) {
          return DatasetDescription{DataTypeKind::Workspace, 0, {}};
        }
        return DescribeTable(*workspace->OpenTable(""));
      }
      const auto entry = workspace->FindDataset(location.name);
      if (!entry) return std::nullopt;
      if (entry->kind != DatasetKind::Table && entry->kind != DatasetKind::FeatureClass) {
        return DatasetDescription{KindOf(entry->kind).value_or(DataTypeKind::Table), 0, {}};
      }
      return DescribeTable(*workspace->OpenTable(location.name));
    } catch (const std::exception&) {
      return std::nullopt;  // nothing readable there
    }
  }
};

}  // namespace

std::shared_ptr<const DatasetCatalog> MakeGeodataCatalog() { return std::make_shared<GeodataCatalog>(); }

}  // namespace mbx::host::framework
