#pragma once
// The DWG and DXF side of CadEntity: one entity of a drawing database bound to the common property record.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cad/cad_entity.h"
#include "kit/model/database.h"

namespace mbx::cad {

/// The adapter base. On import it is attached to an entity of the database and loads the record from it; on export
/// it starts empty, and a kind adapter's SetFromGeometry creates the entity in the owner block (model space) and
/// stores the record into it. An entity of a kind without an adapter of its own is represented by this class, with
/// its common properties and no geometry.
///
/// The adapter shares ownership of the database, so the entity it points at lives as long as the adapter does even
/// when the drawing is deleted first.
class CadDwgEntity : public CadEntity {
 public:
  CadDwgEntity();

  void Attach(kit::Entity* entity, std::shared_ptr<kit::Database> database, kit::BlockRecord* owner);
  /// Attaches an entity that the adapter keeps: one the import made of an entity that the database carries as tags,
  /// whose own kind, `kindName`, the adapter gives as its Class.
  void AttachOwned(std::unique_ptr<kit::Entity> entity, std::string kindName, std::shared_ptr<kit::Database> database,
                   kit::BlockRecord* owner);
  void SetKitObjects(std::shared_ptr<kit::Database> database, kit::BlockRecord* owner);
  kit::Entity* KitEntity() const { return entity_; }
  const std::shared_ptr<kit::Database>& Database() const { return database_; }
  kit::BlockRecord* Owner() const { return owner_; }

  std::string GetTypeName() const override;
  bool LoadProperties() override;
  void StoreProperties(std::int32_t typeCode, bool writeExtendedData) override;
  bool StoreNewEntity(const geo::Geometry& point, const CadTextProperties& text) override;
  bool SetFromGeometry(const geo::Geometry&, const CadTextProperties*, const CadFeatureRow*) override { return false; }
  bool ToGeometry(geo::Geometry&, const ShapeOffset*) override { return false; }
  bool GetInsertionPoint(geo::Geometry&, const ShapeOffset*) override { return false; }
  bool GetFirstChild(std::unique_ptr<CadEntity>&, const ShapeOffset*) override { return false; }
  bool GetNextChild(std::unique_ptr<CadEntity>&, const ShapeOffset*) override { return false; }
  bool GetTextProperties(CadTextProperties&) override { return false; }
  bool GetAttributeInfo(CadAttributeInfo&) override { return false; }
  bool SetAttributeInfo(const CadAttributeInfo&, bool) override { return false; }
  bool CountComponents() override { return false; }
  bool GetGeometryFlag() const override { return false; }
  bool GetOriginPoint(geo::Geometry&) override { return false; }

  /// Adds an empty linetype of that name unless the drawing has one; true when it then has one.
  bool EnsureLinetype(std::string_view name);
  /// Gives the attached entity a true colour (0xRRGGBB).
  void SetTrueColor(std::uint32_t rgb);

  /// X and Y of the host point; its Z when the geometry is Z-aware and the point has one, else the elevation.
  kit::Point3 HostPointToKit(const geo::Point& p, bool zAware) const;

 protected:
  /// Creates an entity of the kind in the owner block, on layer "0", makes it this adapter's entity and stores the
  /// record into it. Null without a database or owner.
  template <class T>
  T* AppendNew(std::int32_t typeCode) {
    if (!database_ || !owner_) return nullptr;
    return static_cast<T*>(AppendEntity(std::make_unique<T>(), typeCode));
  }
  kit::Entity* AppendEntity(std::unique_ptr<kit::Entity> entity, std::int32_t typeCode);
  template <class T>
  T* Kit() const {
    return kit::As<T>(entity_);
  }

  std::shared_ptr<kit::Database> database_;
  kit::BlockRecord* owner_ = nullptr;
  kit::Entity* entity_ = nullptr;
  std::unique_ptr<kit::Entity> ownEntity_;  // set by AttachOwned, with the name of its kind
  std::string ownKind_;
};

/// The host point of a kit point, plus the offset.
/// A layer or linetype name as DWG and DXF allow it: each of < > / \ " : ; ? * | = ` and every control character
/// becomes "_", and the name is cut to 254 characters, as the layer fields hold them, and trimmed. Layers and the
/// entities on them take their names through this one rule, so that both name one layer.
std::string DwgSymbolName(std::string_view name);
/// Adds an empty linetype of that name when the drawing has none; false only when it cannot.
bool EnsureLinetype(kit::Database& database, std::string_view name);

geo::Point SetHostPointFromKit(const kit::Point3& p, const ShapeOffset* offset);
/// X and Y of a kit point plus the offset; Z is the offset's, or 0.
geo::Point SetHostPoint2d(const kit::Point2& p, const ShapeOffset* offset);

/// Turns a path built in an entity's object coordinates into world coordinates. The usual normal leaves it as it is;
/// the opposite normal mirrors it in X, arcs reversed; a tilted plane has its curves densified (arcs cannot leave
/// the plane of the host's paths) and every vertex carried into the world.
geo::Path OcsPathToWorld(geo::Path path, const kit::Vector3& normal);
/// The Z in the world of a point given in an entity's own plane: the Elevation of an entity whose shape is carried
/// into the world (`OcsPathToWorld`), so that the field and the shape give one height (about the reversed normal, an
/// elevation of 7 lies at -7). On a tilted plane, where heights vary, it is the height of that point.
double WorldHeight(const kit::Point3& ocs, const kit::Vector3& normal);
/// True when the normal is (0, 0, 1) to within rounding.
bool IsDefaultNormal(const kit::Vector3& normal);
/// True when the normal is (0, 0, -1) to within rounding.
bool IsReversedNormal(const kit::Vector3& normal);
/// Adds the offset to every vertex of the path (curve centres and controls too).
void ShiftPath(geo::Path& path, const ShapeOffset* offset);
/// Makes `g` the Z-aware point `p`, keeping its spatial reference. False when `g` is neither a point nor of no type.
bool SetPoint(geo::Geometry& g, const geo::Point& p);
/// True for the geometries that line work can be appended to: a polyline, a polygon, or one of no type yet.
bool IsLineWorkTarget(const geo::Geometry& g);
/// Appends the paths to `g` as Z-aware parts; a geometry of no type becomes a polyline. Empty paths are dropped.
/// False when `g` is not a polyline or polygon.
bool AppendParts(geo::Geometry& g, std::vector<geo::Path> paths);
/// `AppendParts` of one path.
bool AppendPart(geo::Geometry& g, geo::Path path);
/// Removes segments whose ends coincide in X and Y. Only a path with two such neighbouring vertices is rebuilt: a
/// segment with distinct ends always has a length, whatever its curve.
void DropEmptySegments(geo::Path& path);

}  // namespace mbx::cad
