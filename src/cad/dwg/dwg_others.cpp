// Dimensions, faces, leaders, multilines, embedded objects, proxies, images, shapes, solids and traces.
#include <cmath>

#include "cad/dwg/dwg_adapters.h"
#include "kit/model/entity_geometry.h"
#include "kit/model/proxy_graphics.h"

namespace mbx::cad {

namespace {

/// One path through the points in order, each plus the offset when given.
geo::Path PathThrough(std::initializer_list<kit::Point3> points, const ShapeOffset* offset) {
  // Nothing is closed here: a caller that wants a ring repeats its first point at the end of the
  // list.
  geo::Path path;
  for (const auto& p : points) path.AddVertex(SetHostPointFromKit(p, offset));
  return path;
}

}  // namespace

// The rotation and text come straight from the dimension, while the height is worked out from the
// text midpoint and the normal, because the stored midpoint is not in world coordinates. If the
// entity is no kit::Dimension, the call still succeeds and these fields and type_ keep what they
// had.
bool CadDwgDimension::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* d = Kit<kit::Dimension>()) {
    angle_ = d->textRotation;
    refName_ = d->text;
    type_ = kCode;
    elevation_ = WorldHeight(d->textMidpoint, d->normal);
  }
  return true;
}

bool CadDwgDimension::GetInsertionPoint(geo::Geometry& point, const ShapeOffset*) {
  const auto* d = Kit<kit::Dimension>();
  if (!d) return false;
  // The text point is held in the dimension's own coordinate system, its height included.
  return SetPoint(point, SetHostPointFromKit(kit::OcsToWorld(d->textMidpoint, d->normal), nullptr));
}

bool CadDwgFace::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (Kit<kit::Face3d>()) type_ = kCode;
  return true;
}

// The first corner is given again at the end, so the four edges make a closed ring of five
// vertices. The corners are used as stored, with no turn through a normal as FourCornerOutline
// needs, and the caller's offset is not applied.
bool CadDwgFace::ToGeometry(geo::Geometry& g, const ShapeOffset*) {
  const auto* f = Kit<kit::Face3d>();
  if (!f || !IsLineWorkTarget(g)) return false;
  const auto& c = f->corners;
  return AppendPart(g, PathThrough({c[0], c[1], c[2], c[3], c[0]}, nullptr));
}

bool CadDwgLeader::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  type_ = kCode;
  return true;
}

// The vertices become one open path in their stored order, each shifted by the offset when there
// is one. The target is tested first, so a geometry that cannot take line work is left untouched.
bool CadDwgLeader::ToGeometry(geo::Geometry& g, const ShapeOffset* offset) {
  const auto* leader = Kit<kit::Leader>();
  if (!leader || !IsLineWorkTarget(g)) return false;
  geo::Path path;
  for (const auto& v : leader->vertices) path.AddVertex(SetHostPointFromKit(v, offset));
  return AppendPart(g, std::move(path));
}

bool CadDwgMline::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* m = Kit<kit::MLine>()) {
    // Only the first scale slot is used for a multiline; SetFromGeometry writes the same slot back
    // to the new entity.
    scale_[0] = m->scale;
    type_ = kCode;
    linetype_ = m->styleName;
  }
  return true;
}

// The result is the line through the segment positions alone; the parallel lines that the style
// would draw beside it are not built.
bool CadDwgMline::ToGeometry(geo::Geometry& g, const ShapeOffset* offset) {
  const auto* m = Kit<kit::MLine>();
  if (!m || !IsLineWorkTarget(g)) return false;
  geo::Path path;
  for (const auto& s : m->segments) path.AddVertex(SetHostPointFromKit(s.position, offset));
  // A closed multiline runs back to its first vertex.
  if (m->IsClosed() && path.VertexCount() > 1) path.AddVertex(path.Start());
  return AppendPart(g, std::move(path));
}

// Writes one MLine per part. The adapter moves on to each new entity in turn, so after a shape of
// three parts entity_ points at the third. Heights are taken from the shape only when it has Z.
bool CadDwgMline::SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) {
  if (!database_) return false;
  if (g.Parts().empty()) return Refuse("its shape has no line work");
  const bool zAware = g.HasZ();
  for (const auto& part : g.Parts()) {
    if (part.VertexCount() < 1) return Refuse("a part of its shape is empty");
    if (!database_ || !owner_) return false;
    auto& entity = database_->Append(*owner_, std::make_unique<kit::MLine>());
    // entity_ must point at the new MLine before the cast below reads it back and the vertices are
    // filled in.
    entity_ = &entity;
    StoreProperties(kCode, true);
    auto* m = kit::As<kit::MLine>(entity_);
    m->styleName = "Standard";
    m->scale = scale_[0];
    for (const auto& v : part.Vertices()) {
      kit::MLine::Segment segment;
      segment.position = HostPointToKit(v, zAware);
      m->segments.push_back(segment);
    }
    // The start point repeats the first segment's position, so it can be set only after the
    // segments are in.
    if (!m->segments.empty()) m->start = m->segments.front().position;
    // Directions and miters along the path, so the multiline draws as its vertices say.
    for (std::size_t i = 0; i < m->segments.size(); ++i) {
      // For vertices (0,0) and (3,4) the first direction is (0.6, 0.8) and its miter, a quarter
      // turn to the left, is (-0.8, 0.6). The last vertex has no successor, so next is the vertex
      // itself and the difference is zero.
      const auto& here = m->segments[i].position;
      const auto& next = i + 1 < m->segments.size() ? m->segments[i + 1].position : here;
      auto direction = (next - here).Normalised();
      // A zero direction, at the last vertex or where two vertices coincide, takes over the one
      // before it. This works because the loop runs forwards and the previous segment is already
      // settled.
      if (direction.Length() == 0 && i > 0) direction = m->segments[i - 1].direction;
      // With nothing to inherit, as for a part of one vertex, the direction falls back to the X
      // axis, so the miter below is not made from a zero vector.
      if (direction.Length() == 0) direction = {1, 0, 0};
      m->segments[i].direction = direction;
      m->segments[i].miter = kit::Vector3{-direction.y, direction.x, 0}.Normalised();
    }
  }
  return true;
}

bool CadDwgOle2Frame::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (Kit<kit::Ole2Frame>()) type_ = kCode;
  return true;
}

// The entity stores two opposite corners and the other two are put together from them. With the
// upper left at (0,10) and the lower right at (20,0), c2 is (20,10) and c3 is (0,0). The ring
// starts at the lower left and runs lower right, upper right, upper left and back.
bool CadDwgOle2Frame::ToGeometry(geo::Geometry& g, const ShapeOffset*) {
  const auto* f = Kit<kit::Ole2Frame>();
  if (!f || !IsLineWorkTarget(g)) return false;
  // Corners 1 to 4: upper left, upper right, lower left, lower right.
  const kit::Point3 c1 = f->upperLeft, c4 = f->lowerRight;
  const kit::Point3 c2{c4.x, c1.y, c1.z}, c3{c1.x, c4.y, c4.z};
  return AppendPart(g, PathThrough({c3, c4, c2, c1, c3}, nullptr));
}

bool CadDwgProxyEntity::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* p = Kit<kit::Proxy>()) {
    refName_ = p->dxfName;
    type_ = kCode;
  }
  return true;
}

// The place of a proxy is the middle of its extents: a box from (0,0,0) to (10,4,2) gives (5,2,1).
// The database is required because the extents are computed with it.
bool CadDwgProxyEntity::GetInsertionPoint(geo::Geometry& point, const ShapeOffset*) {
  const auto* p = Kit<kit::Proxy>();
  if (!p || !database_) return false;
  const auto extents = kit::EntityExtents(*p, *database_);
  // A proxy without a picture has no place; the origin would be a made-up one.
  if (!extents.IsValid()) return false;
  const auto& lo = extents.Min();
  const auto& hi = extents.Max();
  return SetPoint(point, {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2});
}

// Decodes the proxy's picture afresh and starts again from its first piece, so it has to be called
// before GetNextChild. A picture with no pieces ends in false, through the bounds test there.
bool CadDwgProxyEntity::GetFirstChild(std::unique_ptr<CadEntity>& child, const ShapeOffset* offset) {
  const auto* p = Kit<kit::Proxy>();
  if (!p) return false;
  children_ = kit::DecodeProxyGraphics(*p);
  next_ = 0;
  return GetNextChild(child, offset);
}

bool CadDwgProxyEntity::GetNextChild(std::unique_ptr<CadEntity>& child, const ShapeOffset*) {
  if (!Kit<kit::Proxy>() || next_ >= children_.size()) return false;
  // The adapter is made from a reference to an entity held in children_, and the next call of
  // GetFirstChild replaces that list. next_ moves on here, so the same piece is not handed out
  // twice in one walk.
  auto adapter = MakeDwgAdapter(*children_[next_++], database_, owner_, nullptr);
  // A block reference found inside the picture is marked as nested before the caller sees it;
  // other kinds of child need no such mark.
  if (auto* reference = dynamic_cast<CadDwgBlockReference*>(adapter.get())) reference->SetNested(true);
  adapter->SetDrawing(drawing_);
  child = std::move(adapter);
  return true;
}

bool CadDwgRasterImage::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* image = Kit<kit::Image>()) {
    // The rotation is the direction of the pixel vector along a row: a uVector of (0, 0.5) gives
    // π/2, whatever its length.
    angle_ = std::atan2(image->uVector.y, image->uVector.x);
    type_ = kCode;
    if (database_ && image->imageDef) {
      // The file name belongs to a separate definition object, reached by handle. The type of the
      // reference is tested before the cast, since object is cast without a check of its own. When
      // any step finds nothing, refName_ stays as it was and the load still succeeds.
      const auto ref = database_->Find(image->imageDef);
      if (ref.object && ref.type == kit::ObjectRef::Type::Object) {
        if (const auto* def = kit::As<kit::ImageDef>(static_cast<const kit::DbObject*>(ref.object))) {
          refName_ = def->fileName;
        }
      }
    }
  }
  return true;
}

bool CadDwgRasterImage::ToGeometry(geo::Geometry& g, const ShapeOffset*) {
  const auto* image = Kit<kit::Image>();
  if (!image || !IsLineWorkTarget(g)) return false;
  // The frame spans the whole image: the vectors are of one pixel.
  const auto u = image->uVector * image->size.x, v = image->vVector * image->size.y;
  // With pixel vectors of 0.1 along X and Y, a size of 200 by 100 and an insertion at (5,5), the
  // ring runs (5,5), (25,5), (25,15), (5,15) and back.
  const auto o = image->insertion;
  return AppendPart(g, PathThrough({o, o + u, o + u + v, o + v, o}, nullptr));
}

bool CadDwgShape::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* s = Kit<kit::Shape>()) {
    thickness_ = s->thickness;
    angle_ = s->rotation;
    scale_[0] = s->widthFactor;
    type_ = kCode;
  }
  return true;
}

// The insertion is stored in the shape's own coordinate system, so it is turned to world
// coordinates through the normal first.
bool CadDwgShape::GetInsertionPoint(geo::Geometry& point, const ShapeOffset*) {
  const auto* s = Kit<kit::Shape>();
  if (!s) return false;
  return SetPoint(point, SetHostPointFromKit(kit::OcsToWorld(s->insertion, s->normal), nullptr));
}

bool CadDwgSolid::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* s = Kit<kit::Solid>()) thickness_ = s->thickness;
  // The type is set whether or not the entity turned out to be a kit::Solid; only the thickness
  // depends on it.
  type_ = kCode;
  return true;
}

bool CadDwgTrace::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* t = Kit<kit::Trace>()) thickness_ = t->thickness;
  type_ = kCode;
  return true;
}

namespace {
// The outline of a four-corner entity: its corners are stored in the order of a zigzag, so the outline runs through
// corners 0, 1, 3 and 2.
template <class Corners>
bool FourCornerOutline(const Corners* e, geo::Geometry& g) {
  if (!e || !IsLineWorkTarget(g)) return false;
  std::array<kit::Point3, 4> c;
  // All four corners are turned to world coordinates by the one normal before the outline is put
  // together. Corners (0,0), (4,0), (0,3), (4,3) give a rectangle in the order 0, 1, 3, 2; taken
  // as 0, 1, 2, 3 the outline would cross itself.
  for (std::size_t i = 0; i < 4; ++i) c[i] = kit::OcsToWorld(e->corners[i], e->normal);
  return AppendPart(g, PathThrough({c[0], c[1], c[3], c[2], c[0]}, nullptr));
}
}  // namespace

bool CadDwgTrace::ToGeometry(geo::Geometry& g, const ShapeOffset*) { return FourCornerOutline(Kit<kit::Trace>(), g); }

// A solid is the filled form of a trace, and the most common filled entity of older drawings: it takes the trace's
// outline, and so its area, rather than no shape at all.
bool CadDwgSolid::ToGeometry(geo::Geometry& g, const ShapeOffset*) { return FourCornerOutline(Kit<kit::Solid>(), g); }

}  // namespace mbx::cad
