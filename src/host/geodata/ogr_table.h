#pragma once

// A table or feature class of a GDAL store.

#include <memory>
#include <string>
#include <vector>

#include "host/geodata/ogr_store.h"

namespace mbx::host::geodata {

class OgrTable : public Table, public std::enable_shared_from_this<OgrTable> {
 public:
  OgrTable(std::shared_ptr<OgrWorkspace> workspace, std::string name);

  const std::string& Name() const override { return name_; }
  std::string FeatureDataset() const override { return featureDataset_; }
  Workspace& GetWorkspace() const override { return *workspace_; }
  const Fields& GetFields() const override { return *fields_; }
  const GeometryDef* GetGeometryDef() const override { return geometryDef_ ? &*geometryDef_ : nullptr; }

  SearchCursor Search(const QueryFilter& filter) override;
  InsertCursor Insert() override;
  UpdateCursor Update(const QueryFilter& filter) override;
  std::int64_t RowCount(const QueryFilter& filter) override;
  WKSEnvelope Extent() override;

  void AddField(const Field& field) override;
  void SetFieldAlias(std::string_view fieldName, std::string_view alias) override;
  std::vector<IndexDef> Indexes() override;
  void AddIndex(const IndexDef& index) override;
  void CreateSpatialIndex() override;
  bool HasSpatialIndex() override;
  Subtypes GetSubtypes() override;
  void SetSubtypes(const Subtypes& subtypes) override;

  // For cursors.
  OgrWorkspace& Store() const { return *workspace_; }
  OGRLayer& Layer() const;
  const std::shared_ptr<const Fields>& SharedFields() const { return fields_; }
  /// The layer's field index of each of our fields (-1 for the object id and the shape).
  const std::vector<int>& LayerFieldIndex() const { return layerField_; }
  /// The matching ids of a filter, ascending.
  std::vector<std::int64_t> MatchingIds(const QueryFilter& filter);
  /// Reads the schema again after a change.
  void Refresh();
  /// Claims sequential reading of the layer; a cursor whose claim is taken over fails instead of skipping rows.
  std::uint64_t ClaimReading() { return ++readingClaim_; }
  std::uint64_t ReadingClaim() const { return readingClaim_; }
  /// Keeps a bulk reader's connection to the file open while the table lives: opening one reads the file's whole
  /// schema, which a run of many small searches (one per output drawing) would otherwise pay each time.
  void KeepConnection(std::shared_ptr<void> connection) { connection_ = std::move(connection); }

 private:
  std::shared_ptr<OgrWorkspace> workspace_;
  std::string name_;
  std::string featureDataset_;
  std::shared_ptr<const Fields> fields_;
  std::optional<GeometryDef> geometryDef_;
  std::vector<int> layerField_;
  std::uint64_t readingClaim_ = 0;
  std::shared_ptr<void> connection_;
};

}  // namespace mbx::host::geodata
