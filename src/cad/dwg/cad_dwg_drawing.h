#pragma once
// DWG, DXF and binary DXF drawings over the drawing database.
#include <memory>
#include <vector>

#include "cad/drawing_base.h"
#include "cad/dwg/cad_dwg_entity.h"
#include "kit/model/database.h"

namespace mbx::cad {

/// A layer record filled from a layer of the database.
class CadDwgLayerRecord : public CadLayerRecord {
 public:
  CadDwgLayerRecord(const kit::Database& database, const kit::Layer* layer);
  /// Filled from the database's layer "0" when it has one.
  explicit CadDwgLayerRecord(const kit::Database& database);

 private:
  void LoadFromLayer(const kit::Database& database, const kit::Layer& layer);
};

/// A drawing held as a database. The walk hands out each model-space entity, and after a block reference its
/// attributes, as adapters that share the database, so an adapter stays valid after the drawing is gone.
class CadDwgDrawing final : public CadDrawingBase {
 public:
  CadDwgDrawing();
  /// A drawing over a database just read.
  explicit CadDwgDrawing(std::shared_ptr<kit::Database> database);
  /// A new drawing written to the path at once; `IsOpen` tells whether that worked.
  CadDwgDrawing(const std::filesystem::path& path, std::string_view format, std::string_view version);

  std::unique_ptr<CadDrawing> Clone() const override;
  bool Open(const std::filesystem::path& path, bool readOnly) override;
  void Close() override {}
  bool SaveDrawingAs(const std::filesystem::path& path) override;
  std::string GetVersion() const override;
  void SetVersion(std::string_view version) override;
  bool OpenAndSaveAs(const std::filesystem::path& target, const std::filesystem::path& source) override;
  bool CreateNew(const std::filesystem::path& path) override;
  bool Create() override;
  bool CreateEntityByKind(std::int32_t typeCode, std::unique_ptr<CadEntity>& out) override;
  bool CreateLayer(std::unique_ptr<CadLayerRecord>& out) override;
  bool GetFirstEntity(std::unique_ptr<CadEntity>& out) override;
  bool GetNextEntity(std::unique_ptr<CadEntity>& out) override;
  bool GetFirstLayer(std::unique_ptr<CadLayerRecord>& out) override;
  bool GetNextLayer(std::unique_ptr<CadLayerRecord>& out) override;
  std::size_t PaperSpaceEntityCount() const override;
  bool AddLayer(CadLayerRecord& record) override;

  const std::shared_ptr<kit::Database>& Database() const { return database_; }
  kit::Version VersionCode() const { return version_; }

 private:
  /// The model-space extents; false when no entity has any.
  bool ComputeExtent(DrawingExtent& box) override;

  struct Walk {
    std::size_t nextEntity = 0;
    const kit::Insert* currentInsert = nullptr;
    std::size_t nextAttribute = 0;
    std::size_t nextLayer = 0;
    bool started = false;
  };
  std::unique_ptr<CadEntity> Adapt(kit::Entity& entity);

  kit::Version version_ = kit::Version::AC1015;
  std::shared_ptr<kit::Database> database_;
  kit::BlockRecord* modelSpace_ = nullptr;
  std::shared_ptr<Walk> walk_ = std::make_shared<Walk>();  // shared with clones
};

}  // namespace mbx::cad
