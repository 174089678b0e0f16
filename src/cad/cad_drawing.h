#pragma once
// The one abstract view of a CAD drawing file that the conversion tools work with.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/cad_entity.h"
#include "cad/color_tables.h"
#include "host/core/envelope.h"
#include "host/geometry/geometry.h"

namespace mbx::cad {

/// A drawing's extent: minimum and maximum x, y and z.
struct DrawingExtent {
  double min[3] = {1e20, 1e20, 1e20};
  double max[3] = {-1e20, -1e20, -1e20};
  bool IsValid() const { return max[0] >= min[0] && max[1] >= min[1] && max[2] >= min[2]; }
  /// A point of which a coordinate is not finite adds nothing: it lies nowhere.
  void Add(double x, double y, double z);
  /// Adds an entity's own extent and, when `entities` is set, keeps it there.
  void AddEntity(const DrawingExtent& entity);
  /// Where each entity lies, for a caller that looks at more than the whole (the import fits its storage grid to
  /// where most entities are, so that one far-off entity does not coarsen it for all); null keeps none.
  std::vector<DrawingExtent>* entities = nullptr;
};

/// A drawing of one format. Operations report success as a bool and never throw: failures of the format library
/// are caught inside open, create and save and leave the drawing not open. Entities and layer records handed out
/// belong to the caller.
class CadDrawing {
 public:
  virtual ~CadDrawing() = default;
  CadDrawing(const CadDrawing&) = delete;
  CadDrawing& operator=(const CadDrawing&) = delete;

  virtual std::unique_ptr<CadDrawing> Clone() const = 0;
  virtual bool IsOpen() const { return open_; }
  virtual bool Open(const std::filesystem::path& path, bool readOnly) = 0;
  virtual void Close() = 0;
  virtual bool SaveDrawingAs(const std::filesystem::path& path) = 0;
  virtual std::string GetVersion() const = 0;
  virtual void SetVersion(std::string_view version) = 0;
  /// Reads `source` in a temporary drawing of the same kind and writes it to `target`; this drawing is untouched.
  virtual bool OpenAndSaveAs(const std::filesystem::path& target, const std::filesystem::path& source) = 0;
  virtual bool CreateNew(const std::filesystem::path& path) = 0;
  virtual bool Create() = 0;
  /// A new adapter of the type code, bound to this drawing, for writing.
  virtual bool CreateEntityByKind(std::int32_t typeCode, std::unique_ptr<CadEntity>& out) = 0;
  virtual bool CreateLayer(std::unique_ptr<CadLayerRecord>& out) = 0;
  virtual bool GetFirstEntity(std::unique_ptr<CadEntity>& out) = 0;
  virtual bool GetNextEntity(std::unique_ptr<CadEntity>& out) = 0;
  virtual bool GetFirstLayer(std::unique_ptr<CadLayerRecord>& out) = 0;
  virtual bool GetNextLayer(std::unique_ptr<CadLayerRecord>& out) = 0;
  /// How many entities the drawing's layouts hold, which the entity walk of model space does not visit.
  virtual std::size_t PaperSpaceEntityCount() const { return 0; }
  /// The extent as an envelope with its z range (each bound below 1e-10 in magnitude read as 0).
  virtual bool GetExtent(host::WKSEnvelope& envelope, double& zMin, double& zMax) = 0;
  /// The extent as the format computes it, with each entity's own where `extent.entities` asks for them.
  virtual bool GetExtent(DrawingExtent& extent) = 0;
  /// Appends the extent's rectangle, counter-clockwise from its minimum corner at the minimum z, to `g`.
  virtual bool GetDrawingExtent(host::geometry::Geometry& g) = 0;
  virtual bool ColorIndexToRgb(std::int16_t index, std::uint32_t& rgb) const = 0;
  virtual bool AddLayer(CadLayerRecord& record) = 0;
  virtual std::int32_t TypeNameToCode(std::string_view name) const = 0;
  virtual std::int32_t GeometryTypeToEntityType(const host::geometry::Geometry* g) const = 0;

  bool SaveToOwnPath() { return SaveDrawingAs(std::filesystem::path(path_)); }
  const std::filesystem::path& GetPath() const { return path_; }
  const std::string& GetFormat() const { return format_; }
  void SetFormat(std::string_view format) { format_ = format; }
  bool GetOpenFlag() const { return open_; }
  /// Why the last open, create or save failed, in words ("No space left on device"); empty when it did not.
  const std::string& LastError() const { return lastError_; }
  /// What the last open or save did not carry whole, one sentence each (objects kept only as their bits, kinds left
  /// out of a version that cannot hold them), for the caller to report; empty when nothing was left behind.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  std::int32_t EntityCount() const { return entityCount_; }

 protected:
  CadDrawing() = default;
  std::string format_;
  std::filesystem::path path_;
  bool open_ = false;
  std::int32_t entityCount_ = 0;
  std::string lastError_;
  std::vector<std::string> warnings_;

 private:
  friend class CadDrawingAccess;  // gives a drawing that could not be read by any reader the first reader's cause
};

// The translations both drawing kinds share, with the palette or table of their format.
bool ColorIndexToRgbIn(const std::array<Rgb, 256>& palette, std::int16_t index, std::uint32_t& rgb);
/// The host geometry type that decides the entity kind: a polyline or polygon of one part of one segment counts as
/// that segment's kind (13 line, 14 circular arc, 15 Bézier, 16 elliptic arc).
int EffectiveGeometryType(const host::geometry::Geometry* g);
std::int32_t DwgEntityTypeOfGeometry(const host::geometry::Geometry* g);
std::int32_t DgnEntityTypeOfGeometry(const host::geometry::Geometry* g);
bool ExtentToEnvelope(DrawingExtent& extent, host::WKSEnvelope& envelope, double& zMin, double& zMax);
/// Appends the rectangle as one closed part of four lines at the minimum z (read as 0 below 1e-10).
bool AppendExtentRectangle(const DrawingExtent& extent, host::geometry::Geometry& g);

}  // namespace mbx::cad
