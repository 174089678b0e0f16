#pragma once

// The stores that GDAL reaches: GeoPackage, .gdb, shapefile folders and read-only sources. One implementation with a
// few per-store rules, because the stores differ in what they keep, not in how rows are read and written.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "host/geodata/workspace.h"

class GDALDataset;
class OGRLayer;

namespace mbx::host::geodata {

class OgrTable;

class OgrWorkspace : public Workspace, public std::enable_shared_from_this<OgrWorkspace> {
 public:
  /// Opens (or creates) the store at `path`; throws GeodataError.
  static std::shared_ptr<OgrWorkspace> Open(const FileSystemPath& path, WorkspaceKind kind, OpenMode mode);
  ~OgrWorkspace() override;

  WorkspaceKind Kind() const override { return kind_; }
  const FileSystemPath& Path() const override { return path_; }
  bool IsReadOnly() const override { return readOnly_; }
  NameRules GetNameRules() const override;

  std::vector<DatasetEntry> Datasets() override;
  std::shared_ptr<Table> OpenTable(std::string_view name) override;
  std::shared_ptr<Table> CreateTable(std::string_view name, const Fields& fields,
                                     const CreateOptions& options) override;
  void DeleteDataset(std::string_view name, DatasetKind expected) override;

  std::vector<std::string> FeatureDatasets() override;
  void CreateFeatureDataset(std::string_view name, const geometry::SpatialReference& reference) override;
  geometry::SpatialReference FeatureDatasetReference(std::string_view name) override;

  std::vector<Domain> Domains() override;
  void AddDomain(const Domain& domain) override;

  // For tables and cursors.
  GDALDataset& Dataset() const { return *dataset_; }
  /// The layer called `name` (case-blind); null when there is none.
  OGRLayer* FindLayer(std::string_view name) const;
  /// Starts a write transaction unless one is open; true when this call started it.
  bool BeginWrite();
  void CommitWrite();
  void RollbackWrite();
  void RequireWritable() const;
  /// Runs a statement the store's SQL understands; throws GeodataError with the store's message.
  void ExecuteStatement(const std::string& sql);
  /// The first column of each row of a query.
  std::vector<std::string> QueryTexts(const std::string& sql);
  /// Which feature dataset a table belongs to ("" for none).
  std::string DatasetOf(std::string_view table);
  /// Layer metadata kept beside the table (GeoPackage).
  std::string LayerMetadata(std::string_view table, const char* key) const;
  // NOLINTNEXTLINE(readability-make-member-function-const): it writes the file
  void SetLayerMetadata(std::string_view table, const char* key, const std::string& value);

 private:
  OgrWorkspace(FileSystemPath path, WorkspaceKind kind, bool readOnly);
  void Reopen();
  std::map<std::string, std::string, NoCaseLess> GeoPackageDatasets();
  void StoreGeoPackageDatasets(const std::map<std::string, std::string, NoCaseLess>& datasets);

  FileSystemPath path_;
  WorkspaceKind kind_;
  bool readOnly_;
  std::unique_ptr<GDALDataset, void (*)(GDALDataset*)> dataset_;
  bool inTransaction_ = false;
  bool transactional_ = true;
  // Feature datasets of a .gdb that hold no class yet: the store creates a dataset with its first class.
  std::map<std::string, geometry::SpatialReference, NoCaseLess> pendingDatasets_;
  std::map<std::string, std::weak_ptr<OgrTable>, NoCaseLess> tables_;
};

/// Quotes an SQL identifier ("a""b") and a literal ('it''s').
std::string QuoteIdentifier(std::string_view name);
std::string QuoteLiteral(std::string_view text);
}  // namespace mbx::host::geodata
