#pragma once
// One drawing object (a line, a text, a block reference, a DGN element) seen through one interface whatever the file
// format: a common property record, and conversion to host geometry on import and from it on export.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cad/cad_records.h"
#include "host/core/variant.h"
#include "host/geometry/geometry.h"

namespace mbx::cad {

class CadDrawing;
namespace geo = host::geometry;

/// What import adds to every coordinate an entity produces (the placement of a block's children).
struct ShapeOffset {
  double x = 0, y = 0, z = 0;
};

/// The kind of shape the staging import asks `CadEntity::MakeShape` for, numbered as host geometry types.
enum class ShapeKind : int { Point = 1, Area = 4, LineWork = 13 };

/// The field values of the feature being exported, as the writers of attributes read them.
class CadFeatureRow {
 public:
  virtual ~CadFeatureRow() = default;
  /// The value of the first field whose name contains `text` (case-blind), or nullopt when there is none.
  virtual std::optional<host::Variant> ValueOfFieldContaining(std::string_view text) const = 0;
};

/// The abstract entity. Whoever creates one deletes it. The record changes only through its setters, the family's
/// `LoadProperties` and `MakeShape` (spatial reference, elevation). Numeric fields get their start values from the
/// family's constructor.
class CadEntity {
 public:
  virtual ~CadEntity() = default;
  CadEntity(const CadEntity&) = delete;
  CadEntity& operator=(const CadEntity&) = delete;

  // Type.
  bool IsUnknownType() const;
  virtual std::string GetTypeName() const = 0;
  std::int32_t GetType() const { return type_; }
  void SetType(std::int32_t type) { type_ = type; }
  void SetDrawing(CadDrawing* drawing) { drawing_ = drawing; }
  CadDrawing* GetDrawing() const { return drawing_; }
  /// Inserts and proxies, whose children the import walks.
  virtual bool IsComplex() const;
  /// Attributes, which belong to an insert.
  virtual bool IsComponent() const;
  /// The owning drawing's code of the trimmed name; 0 without a drawing.
  void SetTypeByName(std::string_view name);

  // The property record.
  void SetColor(std::int16_t v) { color_ = v; }
  std::int16_t GetColor() const { return color_; }
  void SetFillColor(std::int16_t v) { fillColor_ = v; }
  std::int16_t GetFillColor() const { return fillColor_; }
  void SetElevation(double v) { elevation_ = v; }
  double GetElevation() const { return elevation_; }
  void SetGGroup(std::int16_t v) { graphicGroup_ = v; }
  std::int16_t GetGGroup() const { return graphicGroup_; }
  std::int16_t GetLayerZeroColor() const { return layerColor_; }
  void SetLineWt(std::int16_t v) { lineWeight_ = v; }
  std::int16_t GetLineWt() const { return lineWeight_; }
  /// Stored as given, white space included.
  void SetHandle(std::string_view v) { handle_ = v; }
  const std::string& GetHandle() const { return handle_; }
  void SetLinetype(std::string_view v) { linetype_ = Trimmed(v); }
  const std::string& GetLinetype() const { return linetype_; }
  void SetLineStyle(std::string_view v) { SetLinetype(v); }
  const std::string& GetLineStyle() const { return linetype_; }
  void SetLTScale(double v) { linetypeScale_ = v; }
  double GetLTScale() const { return linetypeScale_; }
  void SetModelIndex(std::int32_t v) { modelIndex_ = v; }
  std::int32_t GetModelIndex() const { return modelIndex_; }
  void SetCadModel(std::string_view v) { modelName_ = Trimmed(v); }
  const std::string& GetCadModel() const { return modelName_; }
  void SetWidth(double v) { width_ = v; }
  double GetWidth() const { return width_; }
  void SetCadAngle(double v) { angle_ = v; }
  double GetCadAngle() const { return angle_; }
  void SetExtX(double v) { extrusion_[0] = v; }
  double GetExtX() const { return extrusion_[0]; }
  void SetExtY(double v) { extrusion_[1] = v; }
  double GetExtY() const { return extrusion_[1]; }
  void SetExtZ(double v) { extrusion_[2] = v; }
  double GetExtZ() const { return extrusion_[2]; }
  /// An exact zero (either sign) leaves the scale as it was; anything else, NaN included, is stored.
  void SetScaleX(double v) {
    if (v != 0.0) scale_[0] = v;
  }
  double GetScaleX() const { return scale_[0]; }
  void SetScaleY(double v) {
    if (v != 0.0) scale_[1] = v;
  }
  double GetScaleY() const { return scale_[1]; }
  void SetScaleZ(double v) {
    if (v != 0.0) scale_[2] = v;
  }
  double GetScaleZ() const { return scale_[2]; }
  struct Quaternion {
    double w = 0, x = 0, y = 0, z = 0;
  };
  Quaternion GetQrot() const { return rotation_; }
  void SetQrot(const Quaternion& q) { rotation_ = q; }
  void SetThickness(double v) { thickness_ = v; }
  double GetThickness() const { return thickness_; }
  void SetLayer(std::string_view v) { layer_ = Trimmed(v); }
  const std::string& GetLayer() const { return layer_; }
  void SetLevel(std::int32_t v) { level_ = v; }
  std::int32_t GetLevel() const { return level_; }
  void SetRefName(std::string_view v) { refName_ = Trimmed(v); }
  const std::string& GetRefName() const { return refName_; }
  void SetClass(std::string_view v) { class_ = Trimmed(v); }
  /// The kind that the exported feature's row names ("MText"), as it stands; empty when it names none.
  void SetRowKind(std::string_view v) { rowKind_ = Trimmed(v); }
  const std::string& GetClass() const { return class_; }
  void SetXDList(std::string_view v) { xdList_ = Trimmed(v); }
  const std::string& GetXDList() const { return xdList_; }
  bool GetSpecialFlag() const { return specialFlag_; }
  const geo::SpatialReference& GetSpatialReference() const { return spatialReference_; }

  // Linkages: none, unless the family has them.
  virtual bool GetFirstLinkage(CadLinkageInfo&) { return false; }
  virtual bool GetNextLinkage(CadLinkageInfo&) { return false; }

  /// Fills `g`, an empty geometry from the staging import, with the entity's point, area or line work. Takes the
  /// geometry's spatial reference, takes an elevation from the result when the record's is 0, and completes missing
  /// Z values with the offset's z.
  bool MakeShape(ShapeKind kind, geo::Geometry& g, const ShapeOffset* offset);

  // What each family supplies.
  virtual bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties* text, const CadFeatureRow* row) = 0;
  virtual bool GetFirstChild(std::unique_ptr<CadEntity>& child, const ShapeOffset* offset) = 0;
  virtual bool GetNextChild(std::unique_ptr<CadEntity>& child, const ShapeOffset* offset) = 0;
  virtual bool LoadProperties() = 0;
  virtual bool GetGeometryFlag() const = 0;
  virtual bool CountComponents() = 0;
  virtual bool GetTextProperties(CadTextProperties& text) = 0;
  virtual bool GetAttributeInfo(CadAttributeInfo& info) = 0;
  virtual bool SetAttributeInfo(const CadAttributeInfo& info, bool flag) = 0;
  virtual bool StoreNewEntity(const geo::Geometry& point, const CadTextProperties& text) = 0;
  /// Line work; the offset is added to every coordinate.
  virtual bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) = 0;
  /// The insertion or anchor point.
  virtual bool GetInsertionPoint(geo::Geometry& point, const ShapeOffset* offset) = 0;
  virtual bool GetOriginPoint(geo::Geometry& point) = 0;
  /// Writes the record into the engine object just made by `SetFromGeometry`.
  virtual void StoreProperties(std::int32_t typeCode, bool writeExtendedData) = 0;
  /// The area of a hatch; other kinds have none.
  virtual bool GetAreaGeometry(geo::Geometry& g, const ShapeOffset* offset);

  // Geometry helpers shared by the adapters.
  /// Appends lines and arcs through the points: bulge i (the tangent of a quarter of the signed central angle)
  /// bends the segment from point i to point i + 1.
  static void MakePathFromBulges(std::span<const geo::Point> points, std::span<const double> bulges, geo::Path& path);
  /// Completes missing Z values of a Z-aware geometry: interpolated along each part, `z` where nothing is known.
  static void SetConstantZ(geo::Geometry* g, double z);
  static void SetZIfGeometry(geo::Geometry* g, double z) { SetConstantZ(g, z); }
  /// Makes a new geometry Z-aware and gives it the entity's spatial reference.
  void PrepareGeometry(geo::Geometry& g) const;
  /// A new, prepared geometry of the type.
  geo::Geometry CreateGeometry(geo::GeometryType type) const;
  struct Tolerance {
    double span = 0, tolerance = 0;
  };
  /// The densify tolerance of export: 0.0001 times the larger side of the envelope.
  static Tolerance GetGeometryTolerance(const geo::Geometry& g);

  /// Why the last `SetFromGeometry` or `StoreNewEntity` that answered false wrote nothing, in a few words for the
  /// export's warning ("its shape holds no circular arc"); empty when the family gave no reason.
  const std::string& ExportRefusal() const { return refusal_; }
  /// What the last `SetFromGeometry` or `StoreNewEntity` wrote otherwise than the feature gives it, or made up, one
  /// cause each in a few words for the export's warning ("the seed drawing is 2D, ..."); empty when nothing was.
  const std::vector<std::string>& ExportNotices() const { return notices_; }

 protected:
  CadEntity() = default;
  /// Records why nothing is written; false, for `return Refuse(...)`.
  bool Refuse(std::string_view why) {
    refusal_ = why;
    return false;
  }
  /// Records what the export changed or made up in writing the feature; the feature is still written.
  void Notice(std::string why) {
    if (std::ranges::find(notices_, why) == notices_.end()) notices_.push_back(std::move(why));
  }

  geo::SpatialReference spatialReference_;
  std::int32_t modelIndex_ = 0;
  std::string modelName_;
  CadDrawing* drawing_ = nullptr;
  std::int32_t type_ = 0;
  std::string layer_;
  std::int32_t level_ = 0;
  std::int16_t color_ = 0;
  std::int16_t layerColor_ = 0;
  std::int16_t fillColor_ = 0;
  std::int16_t lineWeight_ = 0;
  std::string handle_;
  std::int16_t graphicGroup_ = 0;
  std::string refName_;
  std::string class_;
  std::string linetype_;
  double linetypeScale_ = 0;
  double width_ = 0;
  double angle_ = 0;
  double extrusion_[3] = {0, 0, 0};
  double scale_[3] = {0, 0, 0};
  Quaternion rotation_;
  double thickness_ = 0;
  double elevation_ = 0;
  std::string xdList_;
  bool specialFlag_ = false;
  std::string refusal_;
  std::vector<std::string> notices_;
  std::string rowKind_;
};

/// The segment from `from` to `to` bent by `bulge`, as a circular arc; nullopt for a straight one (bulge 0 or NaN,
/// or coincident ends).
std::optional<geo::CircularArc> ArcFromBulge(host::WKSPoint from, host::WKSPoint to, double bulge);
/// The bulge of a circular arc of this central angle.
inline double BulgeOfAngle(double centralAngle) { return std::tan(centralAngle / 4.0); }

}  // namespace mbx::cad
