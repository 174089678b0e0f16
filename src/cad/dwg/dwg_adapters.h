/*
 * Puts one class per entity kind over CadDwgEntity, which holds the attached kit entity and the
 * shared properties. MakeDwgAdapter chooses the class, attaches the entity with its database and
 * block, and calls LoadProperties before handing the adapter out. An importer then asks for the
 * form the kind has: line work, an insertion point, an area, text or children. Export runs the
 * other way: SetFromGeometry reads a host shape and appends new kit entities, taking values such
 * as thickness, scale or block name from the same fields that LoadProperties fills.
 */
#pragma once
// The kind adapters of DWG and DXF entities: one class per entity kind, each converting its entity to host geometry
// on import and writing new entities from host geometry on export.
#include <cstdint>
#include <memory>
#include <vector>

#include "cad/dwg/cad_dwg_entity.h"
#include "cad/type_names.h"

namespace mbx::cad {

/// A kind adapter with its type code set.
template <DwgType Code>
class CadDwgKind : public CadDwgEntity {
 public:
  // Set at construction, so an adapter that is only written from, and never attached, already
  // carries its kind.
  CadDwgKind() { type_ = static_cast<std::int32_t>(Code); }

 protected:
  // The code handed to AppendNew on export and put back into type_ after the base load.
  // CadDwgAttribute inherits the value of Text through CadDwgText.
  static constexpr std::int32_t kCode = static_cast<std::int32_t>(Code);
};

// Export writes one line per segment, so an open path of four vertices becomes three lines. Only
// the two ends of a segment are used, so a curved one becomes its chord.
class CadDwgLine : public CadDwgKind<DwgType::Line> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) override;
};

// Has a position and no line work: import goes through GetInsertionPoint. Export writes one point
// entity for each point of a multipoint.
class CadDwgPoint : public CadDwgKind<DwgType::Point> {
 public:
  bool LoadProperties() override;
  bool GetInsertionPoint(geo::Geometry& point, const ShapeOffset* offset) override;
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) override;
};

// Export may also append circles: an arc of a full turn is written as a kit::Circle, since equal
// start and end angles would read back as a sweep of zero.
class CadDwgArc : public CadDwgKind<DwgType::Arc> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) override;
};

class CadDwgCircle : public CadDwgKind<DwgType::Circle> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) override;
};

// Stays a true elliptic arc while its normal points straight up or down; about a tilted normal it
// is sampled into vertices.
class CadDwgEllipse : public CadDwgKind<DwgType::Ellipse> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) override;
};

class CadDwgPolyline : public CadDwgKind<DwgType::LwPolyline> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) override;
};

// The kit keeps 2D and 3D polylines in one class. The factory picks this adapter when the entity
// is no mesh, no polyface and not 3D.
class CadDwg2dPolyline : public CadDwgKind<DwgType::Polyline2d> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) override;
};

// Chosen when Is3dPolyline holds. Meshes and polyfaces are sorted out before that test and get the
// plain CadDwgEntity.
class CadDwg3dPolyline : public CadDwgKind<DwgType::Polyline3d> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) override;
};

// Import prefers the fit points when there are at least two and otherwise samples the control
// points; export writes fit points only. A HELIX carried as tags arrives here too, as a
// kit::Spline made by the factory.
class CadDwgSpline : public CadDwgKind<DwgType::Spline> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) override;
};

/// Single-line text, and an attribute definition outside a block, which is one; also the base of attributes.
class CadDwgText : public CadDwgKind<DwgType::Text> {
 public:
  bool LoadProperties() override;
  bool GetTextProperties(CadTextProperties& text) override;
  bool GetInsertionPoint(geo::Geometry& point, const ShapeOffset* offset) override;
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties* text, const CadFeatureRow*) override;

 private:
  /// The text of the entity held, a text or an attribute definition; null for anything else.
  const kit::TextData* TextOf() const;
};

class CadDwgMText : public CadDwgKind<DwgType::MText> {
 public:
  bool LoadProperties() override;
  bool GetTextProperties(CadTextProperties& text) override;
  bool GetInsertionPoint(geo::Geometry& point, const ShapeOffset* offset) override;
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties* text, const CadFeatureRow*) override;
};

/// An attribute of a block reference, whose block names the attribute set.
class CadDwgAttribute : public CadDwgText {
 public:
  explicit CadDwgAttribute(const kit::Insert* owner);
  bool LoadProperties() override;
  bool GetTextProperties(CadTextProperties& text) override;
  bool GetAttributeInfo(CadAttributeInfo& info) override;
  bool GetInsertionPoint(geo::Geometry& point, const ShapeOffset* offset) override;

 private:
  // Borrowed, not owned: the block reference must outlive this adapter. NextChild passes the
  // insert its own adapter is attached to.
  const kit::Insert* owner_ = nullptr;
};

/// A block reference: its insertion point, its attributes and, as children, the entities of its block in world
/// coordinates (one level: nested references are not walked further).
class CadDwgBlockReference : public CadDwgKind<DwgType::Insert> {
 public:
  // Takes the name from the block table when the block is found, and the insert's own spelling
  // otherwise.
  bool LoadProperties() override;
  bool GetInsertionPoint(geo::Geometry& point, const ShapeOffset* offset) override;
  // Needs a database, an owner block and a non-empty refName_. Each point gives one insert; with a
  // row, attribute definitions whose tag matches a field become its attributes.
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow* row) override;
  // Explodes the insert afresh and replaces children_. Adapters handed out earlier may point into
  // the old list, so finish with them before calling this again.
  bool GetFirstChild(std::unique_ptr<CadEntity>& child, const ShapeOffset* offset) override;
  bool GetNextChild(std::unique_ptr<CadEntity>& child, const ShapeOffset* offset) override;
  /// Set on references made as children: their own children are not walked.
  void SetNested(bool nested) { nested_ = nested; }

 private:
  // Does not check the range: callers must make sure that next_ is below children_.size().
  // GetFirstChild does so by refusing an empty list, GetNextChild by comparing.
  bool NextChild(std::unique_ptr<CadEntity>& child);
  // Owns the exploded entities to which the child adapters are attached, so this adapter must
  // outlive its children.
  std::vector<std::unique_ptr<kit::Entity>> children_;
  std::size_t next_ = 0;
  bool nested_ = false;
};

class CadDwgHatch : public CadDwgKind<DwgType::Hatch> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
  bool GetAreaGeometry(geo::Geometry& g, const ShapeOffset* offset) override;

 private:
  // Shared by LoadProperties, which passes null to get the height, and GetAreaGeometry. Loops that
  // give fewer than two vertices are dropped, so there may be fewer rings than loops.
  std::vector<geo::Path> Loops(const ShapeOffset* offset) const;
};

// Also receives an ARC_DIMENSION carried as tags, which the factory first turns into a
// kit::Dimension.
class CadDwgDimension : public CadDwgKind<DwgType::Dimension> {
 public:
  bool LoadProperties() override;
  bool GetInsertionPoint(geo::Geometry& point, const ShapeOffset* offset) override;
};

class CadDwgFace : public CadDwgKind<DwgType::Face3d> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
};

class CadDwgLeader : public CadDwgKind<DwgType::Leader> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
};

class CadDwgMline : public CadDwgKind<DwgType::MLine> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) override;
};

class CadDwgOle2Frame : public CadDwgKind<DwgType::OleFrame> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
};

/// A proxy: its stored picture decoded into entities, walked as children.
class CadDwgProxyEntity : public CadDwgKind<DwgType::Proxy> {
 public:
  bool LoadProperties() override;
  bool GetInsertionPoint(geo::Geometry& point, const ShapeOffset* offset) override;
  bool GetFirstChild(std::unique_ptr<CadEntity>& child, const ShapeOffset* offset) override;
  bool GetNextChild(std::unique_ptr<CadEntity>& child, const ShapeOffset* offset) override;

 private:
  std::vector<std::unique_ptr<kit::Entity>> children_;
  std::size_t next_ = 0;
};

class CadDwgRasterImage : public CadDwgKind<DwgType::RasterImage> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
};

// Import gives a finite piece, from the base point to base plus direction.
class CadDwgRay : public CadDwgKind<DwgType::Ray> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
};

class CadDwgXline : public CadDwgKind<DwgType::Xline> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
};

class CadDwgShape : public CadDwgKind<DwgType::Shape> {
 public:
  bool LoadProperties() override;
  bool GetInsertionPoint(geo::Geometry& point, const ShapeOffset* offset) override;
};

class CadDwgSolid : public CadDwgKind<DwgType::Solid> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
};

// Has the same overrides as CadDwgSolid, but stays a class of its own so that its type code
// remains Trace.
class CadDwgTrace : public CadDwgKind<DwgType::Trace> {
 public:
  bool LoadProperties() override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
};

/// The adapter of an entity's kind, attached and loaded. `owner` is the block reference an attribute belongs to.
std::unique_ptr<CadDwgEntity> MakeDwgAdapter(kit::Entity& entity, const std::shared_ptr<kit::Database>& database,
                                             kit::BlockRecord* block, const kit::Insert* owner);

}  // namespace mbx::cad
