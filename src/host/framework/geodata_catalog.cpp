#include "host/framework/geodata_catalog.h"

#include <algorithm>
#include <filesystem>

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

class GeodataCatalog final : public DatasetCatalog {
 public:
  std::optional<DatasetDescription> Describe(std::string_view catalogPath) const override {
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
};

}  // namespace

std::shared_ptr<const DatasetCatalog> MakeGeodataCatalog() { return std::make_shared<GeodataCatalog>(); }

}  // namespace mbx::host::framework
