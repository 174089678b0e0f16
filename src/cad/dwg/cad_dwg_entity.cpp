/*
 * Carries the common properties of one drawing entity between the database and the adapter's
 * record, and supplies the geometry helpers for paths and points. On import an adapter is attached
 * first, and LoadProperties then copies the entity into the record. On export the record is filled
 * first, and AppendEntity puts a new entity into the owner block before StoreProperties writes the
 * record to it. The free functions turn paths from an entity's own plane into world coordinates,
 * shift them by an offset and append them to a host geometry.
 */
#include "cad/dwg/cad_dwg_entity.h"

#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/utf8.h"
#include "cad/dwg/dwg_adapters.h"
#include "cad/dwg/xdata_conversion.h"
#include "cad/type_names.h"

namespace mbx::cad {

namespace {

/// The groups as setting them one after another leaves them: a later group of an application (case-blind) takes the
/// earlier one's place, an empty one removes it. One pass, for an "XDList" may name tens of thousands of applications.
std::vector<kit::XData> MergedByApplication(std::vector<kit::XData> groups) {
  // Slots keep the order of first appearance, and slotOf maps a folded name to its slot. Groups
  // "A", "B", "a" come out as the last group followed by "B".
  std::vector<std::optional<kit::XData>> slots;
  std::unordered_map<std::string, std::size_t> slotOf;
  for (kit::XData& group : groups) {
    std::string key = FoldCase(group.application);
    if (auto found = slotOf.find(key); found != slotOf.end()) {
      if (group.items.empty()) {
        slots[found->second].reset();
        // With the name forgotten too, a later non-empty group of the application gets a new slot
        // at the end: A, B, empty A, A comes out as B, A.
        slotOf.erase(found);
      } else {
        slots[found->second] = std::move(group);
      }
    } else if (!group.items.empty()) {
      slotOf.emplace(std::move(key), slots.size());
      slots.push_back(std::move(group));
    }
  }
  std::vector<kit::XData> merged;
  merged.reserve(slotOf.size());
  for (auto& slot : slots) {
    if (slot) merged.push_back(std::move(*slot));
  }
  return merged;
}

}  // namespace

CadDwgEntity::CadDwgEntity() {
  // 256 is the highest index StoreProperties accepts, so an adapter whose colour is never set
  // still writes one.
  color_ = 256;
  lineWeight_ = -1;
  linetypeScale_ = 1.0;
  extrusion_[2] = 1.0;
  scale_[0] = scale_[1] = scale_[2] = 1.0;
}

void CadDwgEntity::Attach(kit::Entity* entity, std::shared_ptr<kit::Database> database, kit::BlockRecord* owner) {
  entity_ = entity;
  database_ = std::move(database);
  owner_ = owner;
}

void CadDwgEntity::AttachOwned(std::unique_ptr<kit::Entity> entity, std::string kindName,
                               std::shared_ptr<kit::Database> database, kit::BlockRecord* owner) {
  // The member must hold the entity before Attach is given its raw pointer. A non-null ownEntity_
  // is also what makes LoadProperties report ownKind_ as the class.
  ownEntity_ = std::move(entity);
  ownKind_ = std::move(kindName);
  Attach(ownEntity_.get(), std::move(database), owner);
}

void CadDwgEntity::SetKitObjects(std::shared_ptr<kit::Database> database, kit::BlockRecord* owner) {
  database_ = std::move(database);
  owner_ = owner;
}

// Needs both a database and an owner and does not check for them; AppendNew does. The database
// takes the entity, and the adapter keeps only a pointer to it.
kit::Entity* CadDwgEntity::AppendEntity(std::unique_ptr<kit::Entity> entity, std::int32_t typeCode) {
  auto& appended = database_->Append(*owner_, std::move(entity));
  // Set before StoreProperties, which leaves the layer alone when the record names none, so such
  // an entity stays on "0".
  appended.layer = std::string(1, '0');
  entity_ = &appended;
  StoreProperties(typeCode, true);
  return &appended;
}

std::string CadDwgEntity::GetTypeName() const { return DwgTypeName(type_); }

bool CadDwgEntity::LoadProperties() {
  if (!entity_) return false;
  color_ = entity_->color.index;
  linetypeScale_ = entity_->linetypeScale;
  elevation_ = 0.0;
  handle_ = entity_->handle.Hex();
  SetLayer(entity_->layer);  // trimmed, as the layer record names it
  if (database_) {
    // A layer that is not in the table leaves layerColor_ at its previous value.
    if (const auto* layer = database_->layers.Find(entity_->layer)) layerColor_ = layer->color.index;
  }
  linetype_ = entity_->linetype;
  lineWeight_ = entity_->lineWeight;
  class_.clear();
  // An entity of a kind that has no adapter of its own says which kind it is: "REGION", "ACAD_TABLE"; so does one
  // that the import read from its tags as the kind it derives from ("ARC_DIMENSION" as a dimension).
  if (ownEntity_ != nullptr) {
    class_ = ownKind_;
  } else if (type_ == 0) {
    const auto* unknown = kit::As<kit::UnknownEntity>(entity_);
    class_ = unknown != nullptr ? unknown->dxfName : kit::EntityKindName(entity_->kind);
  }
  xdList_.clear();
  if (const auto* xdata = entity_->XDataList(); xdata && !xdata->empty()) xdList_ = EntityXDataToDocument(*xdata);
  return true;
}

// Values the record cannot supply leave the entity as it is: an empty layer name, or a colour
// index outside 1 to 256. Line weight and linetype scale are written unconditionally.
void CadDwgEntity::StoreProperties(std::int32_t, bool writeExtendedData) {
  if (!database_ || !entity_) return;
  if (!layer_.empty()) entity_->layer = DwgSymbolName(layer_);
  if (color_ >= 1 && color_ <= 256) entity_->color = kit::Color::Index(color_);
  // The name is assigned only once the table holds a linetype record for it, so this step never
  // leaves the entity naming a linetype the drawing lacks.
  if (const std::string linetype = DwgSymbolName(linetype_); !linetype.empty() && EnsureLinetype(linetype)) {
    entity_->linetype = linetype;
  }
  entity_->lineWeight = lineWeight_;
  entity_->linetypeScale = linetypeScale_;
  if (writeExtendedData && !xdList_.empty()) {
    auto xdata = DocumentToXData(xdList_, database_.get());
    // A list that converts to no groups keeps the extended data already on the entity; otherwise
    // the merged groups replace all of it.
    if (!xdata.empty()) entity_->Extras().xdata = MergedByApplication(std::move(xdata));
  }
}

bool CadDwgEntity::EnsureLinetype(std::string_view name) { return database_ && cad::EnsureLinetype(*database_, name); }

bool EnsureLinetype(kit::Database& database, std::string_view name) {
  if (database.linetypes.Has(name)) return true;
  auto record = std::make_unique<kit::Linetype>();
  record->name = std::string(name);
  record->owner = database.linetypes.table.handle;
  database.linetypes.Add(std::move(record));
  return database.linetypes.Has(name);
}

std::string DwgSymbolName(std::string_view name) {
  std::string legal(name);
  for (char& c : legal) {
    // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would pass
    // the control character test, turning each into "_".
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string_view(R"(<>/\":;?*|=`)").find(c) != std::string_view::npos) c = '_';
  }
  // Trimming comes after the cut, so a blank that the cut leaves at the end goes too. A trailing
  // tab has already become "_" and stays: "A/B" plus a tab gives "A_B_".
  return Trimmed(FirstChars(legal, CadLayerRecord::kTextLimit));
}

void CadDwgEntity::SetTrueColor(std::uint32_t rgb) {
  if (!entity_) return;
  entity_->color.rgb = rgb & 0xFFFFFFu;
}

kit::Point3 CadDwgEntity::HostPointToKit(const geo::Point& p, bool zAware) const {
  return {p.x, p.y, zAware && p.HasZValue() ? p.z : elevation_};
}

// Writes the text through a temporary adapter that shares this one's database and owner block. A
// box with positive width and height gives multi-line text, anything else a plain text. This
// adapter's own entity_ is not set.
bool CadDwgEntity::StoreNewEntity(const geo::Geometry& point, const CadTextProperties& text) {
  if (point.IsEmpty() || !drawing_) return false;
  const double angle = text.Number(CadTextProperties::Rotation);
  const double height = text.Number(CadTextProperties::BoxHeight);
  const auto& width = text[CadTextProperties::BoxWidth];
  std::unique_ptr<CadDwgEntity> adapter;
  if (!width.IsNull() && text.Number(CadTextProperties::BoxWidth) > 0 && height > 0) {
    adapter = std::make_unique<CadDwgMText>();
  } else {
    adapter = std::make_unique<CadDwgText>();
  }
  // Must come before SetFromGeometry, because AppendNew yields null without a database and an
  // owner.
  adapter->SetKitObjects(database_, owner_);
  adapter->SetDrawing(drawing_);
  adapter->SetColor(color_);
  adapter->SetLayer(layer_);
  adapter->SetCadAngle(angle);
  adapter->SetThickness(thickness_);
  adapter->SetWidth(width_);
  adapter->SetXDList(xdList_);
  const bool made = adapter->SetFromGeometry(point, &text, nullptr);
  // Done last because SetTrueColor does nothing until the adapter has an entity. An explicit
  // entity colour wins, and a text colour of 0 counts as none.
  if (made && text[CadTextProperties::EntityColor].IsNull() && text.color != 0) adapter->SetTrueColor(text.color);
  return made;
}

geo::Point SetHostPointFromKit(const kit::Point3& p, const ShapeOffset* offset) {
  if (!offset) return {p.x, p.y, p.z};
  return {p.x + offset->x, p.y + offset->y, p.z + offset->z};
}

geo::Point SetHostPoint2d(const kit::Point2& p, const ShapeOffset* offset) {
  if (!offset) return {p.x, p.y, 0.0};
  return {p.x + offset->x, p.y + offset->y, offset->z};
}

double WorldHeight(const kit::Point3& ocs, const kit::Vector3& normal) {
  // A zero-length normal gives no direction to transform by, so it is treated as the usual one,
  // just as OcsPathToWorld does.
  if (IsDefaultNormal(normal) || normal.Length() == 0.0) return ocs.z;
  return kit::OcsToWorld(ocs, normal).z;
}

// Only the direction counts, not the length: (0, 0, 5) passes as well as (0, 0, 1).
bool IsDefaultNormal(const kit::Vector3& n) { return std::fabs(n.x) < 1e-12 && std::fabs(n.y) < 1e-12 && n.z > 0; }
bool IsReversedNormal(const kit::Vector3& n) { return std::fabs(n.x) < 1e-12 && std::fabs(n.y) < 1e-12 && n.z < 0; }

namespace {

host::WKSPoint Mirror(host::WKSPoint p) { return {-p.x, p.y}; }

// For the normal (0, 0, -1) the object axes map to the world as (-x, y, -z), so (3, 4, 7) becomes
// (-3, 4, -7). Curves survive as curves because the path's plane stays parallel to XY.
geo::Path MirrorX(const geo::Path& path) {
  geo::Path out;
  if (path.IsEmpty()) return out;
  auto mirrored = [](geo::Point p) {
    p.x = -p.x;
    if (p.HasZValue()) p.z = -p.z;
    return p;
  };
  out.AddVertex(mirrored(path.Start()));
  for (std::size_t i = 0; i < path.SegmentCount(); ++i) {
    const auto s = path.Segment(i);
    const geo::Point to = mirrored(*s.to);
    if (!s.curve) {
      out.AddVertex(to);
    } else if (const auto* arc = std::get_if<geo::CircularArc>(s.curve)) {
      // Mirroring reverses the sense of turning, so the signed angle changes sign while the
      // segment order stays the same.
      out.AddCircularArc({Mirror(arc->centre), -arc->centralAngle}, to);
    } else if (const auto* e = std::get_if<geo::EllipticArc>(s.curve)) {
      geo::EllipticArc m = *e;
      // The mirror image of the point at parameter t lies at parameter -t of the ellipse rotated by pi - r.
      m.centre = Mirror(e->centre);
      // For example, a rotation of 30 degrees becomes 150, parameters 0 to 90 become 0 to -90, and
      // a counter-clockwise arc becomes clockwise.
      m.rotation = M_PI - e->rotation;
      m.fromParameter = -e->fromParameter;
      m.toParameter = -e->toParameter;
      m.counterClockwise = !e->counterClockwise;
      out.AddEllipticArc(m, to);
    } else if (const auto* b = std::get_if<geo::BezierCurve>(s.curve)) {
      out.AddBezier({Mirror(b->control1), Mirror(b->control2)}, to);
    }
  }
  return out;
}

}  // namespace

geo::Path OcsPathToWorld(geo::Path path, const kit::Vector3& normal) {
  if (IsDefaultNormal(normal) || normal.Length() == 0.0) return path;
  if (IsReversedNormal(normal)) return MirrorX(path);
  const auto envelope = path.Envelope();
  // The chord tolerance scales with the larger side of the path: a span of 200 gives 0.002. A path
  // without extent falls back to 1e-6, so the tolerance is never zero.
  const double span = std::max(envelope.Width(), envelope.Height());
  // Finer than the export tolerance, so that the chords stay within it of the curve wherever they are compared.
  geo::Path flat = path.HasCurves() ? path.Densified(span > 0 ? span * 1e-5 : 1e-6) : std::move(path);
  for (auto& v : flat.MutableVertices()) {
    // A vertex without Z is taken to lie at 0 in the entity's plane, yet it still receives a world
    // Z, since a tilted plane gives its points different heights.
    const auto w = kit::OcsToWorld({v.x, v.y, v.HasZValue() ? v.z : 0.0}, normal);
    v.x = w.x;
    v.y = w.y;
    v.z = w.z;
  }
  return flat;
}

// Builds a second path and replaces the original only at the end, because the loop reads segments
// from it throughout. Vertices without Z stay without one.
void ShiftPath(geo::Path& path, const ShapeOffset* offset) {
  if (!offset || path.IsEmpty()) return;
  geo::Path shifted;
  auto moved = [offset](geo::Point p) {
    p.x += offset->x;
    p.y += offset->y;
    if (p.HasZValue()) p.z += offset->z;
    return p;
  };
  auto movedXY = [offset](host::WKSPoint p) { return host::WKSPoint{p.x + offset->x, p.y + offset->y}; };
  shifted.AddVertex(moved(path.Start()));
  for (std::size_t i = 0; i < path.SegmentCount(); ++i) {
    const auto s = path.Segment(i);
    const geo::Point to = moved(*s.to);
    if (!s.curve) {
      shifted.AddVertex(to);
    } else if (const auto* arc = std::get_if<geo::CircularArc>(s.curve)) {
      // A shift changes neither angles nor radii, so only the centre moves.
      shifted.AddCircularArc({movedXY(arc->centre), arc->centralAngle}, to);
    } else if (const auto* e = std::get_if<geo::EllipticArc>(s.curve)) {
      geo::EllipticArc m = *e;
      m.centre = movedXY(e->centre);
      shifted.AddEllipticArc(m, to);
    } else if (const auto* b = std::get_if<geo::BezierCurve>(s.curve)) {
      shifted.AddBezier({movedXY(b->control1), movedXY(b->control2)}, to);
    }
  }
  path = std::move(shifted);
}

bool SetPoint(geo::Geometry& g, const geo::Point& p) {
  if (g.Type() != geo::GeometryType::Point && g.Type() != geo::GeometryType::Null) return false;
  // Taken out before g is overwritten, since the new point would otherwise lose it.
  auto reference = g.GetSpatialReference();
  g = geo::Geometry::MakePoint(p);
  g.SetSpatialReference(std::move(reference));
  g.SetHasZ(true);
  return true;
}

bool IsLineWorkTarget(const geo::Geometry& g) {
  return g.Type() == geo::GeometryType::Null || g.Type() == geo::GeometryType::Polyline ||
         g.Type() == geo::GeometryType::Polygon;
}

namespace {

// Gives an untyped geometry the polyline type, keeps an existing polyline or polygon with its
// parts, and refuses other types before changing anything.
bool PrepareLineWork(geo::Geometry& g) {
  if (g.Type() == geo::GeometryType::Null) {
    auto reference = g.GetSpatialReference();
    g = geo::Geometry(geo::GeometryType::Polyline);
    g.SetSpatialReference(std::move(reference));
  }
  if (g.Type() != geo::GeometryType::Polyline && g.Type() != geo::GeometryType::Polygon) return false;
  g.SetHasZ(true);
  return true;
}

}  // namespace

bool AppendParts(geo::Geometry& g, std::vector<geo::Path> paths) {
  if (!PrepareLineWork(g)) return false;
  for (auto& path : paths) {
    // A single vertex makes no line, so such paths are skipped as well as empty ones. The result
    // is still true when nothing was appended.
    if (path.VertexCount() >= 2) g.MutableParts().push_back(std::move(path));
  }
  return true;
}

bool AppendPart(geo::Geometry& g, geo::Path path) {
  if (!PrepareLineWork(g)) return false;
  if (path.VertexCount() >= 2) g.MutableParts().push_back(std::move(path));
  return true;
}

void DropEmptySegments(geo::Path& path) {
  const auto v = path.Vertices();
  // Comparing i + 1 with the size, rather than i with size minus 1, keeps the unsigned arithmetic
  // from wrapping on an empty path.
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    // Z is ignored, so a vertical step from (0, 0, 0) to (0, 0, 5) counts as coincident. One hit
    // is enough, as the call below works on the whole path.
    if (v[i].SameXY(v[i + 1])) {
      path.DropZeroLengthSegments();
      return;
    }
  }
}

}  // namespace mbx::cad
