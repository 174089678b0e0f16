/*
 * Measures the bounding boxes of entities and blocks, and fits the drawing's extents and active
 * view to them. ExtentsWalk::Of switches on the entity's kind; inserts and dimensions go on to the
 * contents of their blocks, which lead back to Of one level deeper. Curves contribute their end
 * points and the points where a world coordinate peaks, while text is only estimated from its
 * length. The walk caches block contents, so one instance serves a single pass over a drawing that
 * does not change meanwhile.
 */
#include "kit/model/entity_geometry.h"

#include <algorithm>
#include <map>
#include <numbers>
#include <tuple>

#include "kit/model/proxy_graphics.h"

namespace mbx::kit {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// fmod keeps the sign of its argument, so a negative remainder is lifted by one turn: -90 degrees
// becomes 270.
double NormaliseAngle(double a) {
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}

/// Adds the points of c + u cos t + v sin t for t from start to end (counter-clockwise), with the extreme points of
/// each coordinate that the sweep passes.
void AddEllipticArc(Extents3d& ext, const Point3& c, const Vector3& u, const Vector3& v, double start, double end) {
  // Wrapping makes an arc across zero come out right: from 350 to 10 degrees is -340, which
  // becomes a sweep of 20.
  double sweep = NormaliseAngle(end - start);
  // Angles a whole number of turns apart wrap to zero but mean the full curve. Equal angles keep a
  // sweep of zero.
  if (sweep == 0 && end != start) sweep = kTwoPi;
  // A difference of more than one turn would wrap to a part of it, and one a rounding error short
  // of a turn should still count as full.
  if (std::abs(end - start) >= kTwoPi - 1e-12) sweep = kTwoPi;
  auto at = [&](double t) { return c + u * std::cos(t) + v * std::sin(t); };
  ext.Add(at(start));
  ext.Add(at(start + sweep));
  const double uc[3] = {u.x, u.y, u.z}, vc[3] = {v.x, v.y, v.z};
  for (int i = 0; i < 3; ++i) {
    // Along one axis the curve is a cosine wave that peaks at atan2(v, u) and bottoms out half a
    // turn later. Taking each world axis by itself makes this hold for tilted ellipses too.
    const double t0 = std::atan2(vc[i], uc[i]);
    for (double t : {t0, t0 + std::numbers::pi}) {
      // The angle is measured from the start of the arc. On a unit circle from 45 to 135 degrees,
      // the top at 90 lies 45 into a sweep of 90 and is added; the right side at 0 wraps to 315
      // and is not.
      if (NormaliseAngle(t - start) <= sweep) ext.Add(at(t));
    }
  }
}

/// The object coordinate system of one entity, built once for all its vertices. For the world's Z axis, with positive
/// zeros, FromOcs gives exactly the identity, which is taken as it stands; a negative zero in the normal changes the
/// signs of zeros in the matrix, and through them the angles of arcs' extreme points, so it goes the long way.
Matrix3d EntityOcs(const Vector3& normal) {
  // The comparison treats -0.0 as equal to 0.0, so the signs need their own test.
  const bool worldZ = normal == kZAxis && !std::signbit(normal.x) && !std::signbit(normal.y);
  return worldZ ? Matrix3d::Identity() : Matrix3d::FromOcs(normal);
}

/// Adds the segment from a to b, bent by the bulge. `addEnd` false leaves b out, for a caller that adds it next
/// anyway or has added it already: adding a point the extents hold changes nothing, whatever came between.
void AddBulgeSegment(Extents3d& ext, Point2 a, Point2 b, double bulge, double z, const Matrix3d& ocs, bool addEnd) {
  ext.Add(ocs.Apply({a.x, a.y, z}));
  if (addEnd) ext.Add(ocs.Apply({b.x, b.y, z}));
  if (bulge == 0 || !std::isfinite(bulge)) return;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double chord = std::hypot(dx, dy);
  // Coinciding ends have no direction, and the divisions by the chord below need one.
  if (chord == 0) return;
  // The bulge is the tangent of a quarter of the arc's angle, so a bulge of 1 gives a half circle
  // whose radius is half the chord.
  const double theta = 4 * std::atan(bulge);
  const double radius = chord / (2 * std::sin(std::abs(theta) / 2));
  // The sign follows the bulge, and it flips once the arc exceeds a half circle, since the centre
  // then lies on the other side of the chord. A quarter circle over a chord of 2 has radius 1.414
  // and offset 1.
  const double sagittaOffset = (chord / 2) / std::tan(theta / 2);  // signed distance of the centre from the chord
  const Point2 mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
  const Point2 centre{mid.x - dy / chord * sagittaOffset, mid.y + dx / chord * sagittaOffset};
  double start = std::atan2(a.y - centre.y, a.x - centre.x);
  double end = std::atan2(b.y - centre.y, b.x - centre.x);
  // A negative bulge runs clockwise from a to b, which is the same arc counter-clockwise from b to
  // a, the direction AddEllipticArc expects.
  if (bulge < 0) std::swap(start, end);
  const Point3 c = ocs.Apply({centre.x, centre.y, z});
  AddEllipticArc(ext, c, ocs.ApplyLinear({radius, 0, 0}), ocs.ApplyLinear({0, radius, 0}), start, end);
}

void AddTextBox(Extents3d& ext, const TextData& t) {
  const Matrix3d ocs = Matrix3d::FromOcs(t.normal);
  // An estimate without font metrics: each element of the string counts as 0.6 of the height. Five
  // of them at height 2 and width factor 1 make a width of 6.
  const double width = t.height * t.widthFactor * 0.6 * static_cast<double>(std::max<std::size_t>(1, t.value.size()));
  const Matrix3d place = ocs * Matrix3d::Translation(t.insertion) * Matrix3d::RotationZ(t.rotation);
  if (t.value.empty()) return;
  for (Point3 p : {Point3{0, 0, 0}, Point3{width, 0, 0}, Point3{0, t.height, 0}, Point3{width, t.height, 0}}) {
    ext.Add(place.Apply(p));
  }
  // Justified text also counts its alignment point, because the box above starts at the insertion
  // point whatever the justification.
  if (t.horizontal != 0 || t.vertical != 0) ext.Add(ocs.Apply(t.alignment));
}

/// One measuring pass over a drawing. The extents of a block's own entities, before an insert places them, are worked
/// out once per nesting depth and kept: blocks ten levels deep that each insert the next ten times cost ten blocks'
/// entities, not ten billion.
class ExtentsWalk {
 public:
  explicit ExtentsWalk(const Database& db) : db_(db) {}
  Extents3d Of(const Entity& e, int depth);

 private:
  /// What a reference at `depth` measures of `block`: its entities one level deeper; for an insert without the
  /// attribute definitions that its attributes stand for.
  Extents3d Contents(const BlockRecord& block, int depth, bool forInsert);
  Extents3d InsertExtents(const Insert& insert, int depth);

  const Database& db_;
  // The depth belongs to the key because the nesting limit cuts off more of a block the deeper it
  // is met; the flag belongs to it because attribute definitions count in one case and not in the
  // other.
  std::map<std::tuple<const BlockRecord*, int, bool>, Extents3d> contents_;
};

Extents3d ExtentsWalk::Contents(const BlockRecord& block, int depth, bool forInsert) {
  const auto key = std::make_tuple(&block, depth, forInsert);
  if (auto found = contents_.find(key); found != contents_.end()) return found->second;
  Extents3d inner;
  for (const auto& child : block.entities) {
    // Constant definitions stay in, as no attribute of the insert stands for them.
    if (forInsert && child->kind == EntityKind::AttDef && !static_cast<const AttDef&>(*child).IsConstant()) continue;
    inner.Add(Of(*child, depth + 1));
  }
  // Stored only once the recursion is done. A block that inserts itself is therefore stopped by
  // the depth limit, not by the cache.
  contents_.emplace(key, inner);
  return inner;
}

Extents3d ExtentsWalk::InsertExtents(const Insert& insert, int depth) {
  Extents3d out;
  const BlockRecord* block = db_.blocks.Find(insert.blockName);
  // The limit ends cyclic references; beyond it, as for a missing block, the insert measures as
  // empty.
  if (!block || depth > 16) return out;
  const Extents3d inner = Contents(*block, depth, true);
  // Attributes carry their own placement, so they skip the block transform, and they count even
  // when the block is empty.
  for (const Attrib& a : insert.attributes) out.Add(Of(a, depth + 1));
  if (!inner.IsValid()) return out;
  // Zero or negative counts act as one cell, and the upper bound caps absurd values.
  const int rows = std::clamp<int>(insert.rowCount, 1, 1 << 15), cols = std::clamp<int>(insert.columnCount, 1, 1 << 15);
  const Point3 lo = inner.Min(), hi = inner.Max();
  // The cells form a grid: its corner cells bound the rest.
  for (int r : {0, rows - 1}) {
    for (int c : {0, cols - 1}) {
      const Matrix3d m = insert.BlockTransform(block->basePoint, r, c);
      // The three bits of i pick the low or high side of each axis: 5 is high x, low y, high z.
      // All eight corners are needed since a rotation can make any of them the outermost, and the
      // resulting box may be larger than the contents.
      for (int i = 0; i < 8; ++i) {
        out.Add(m.Apply({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}));
      }
    }
  }
  return out;
}

// The static casts below trust that the kind matches the concrete type.
Extents3d ExtentsWalk::Of(const Entity& e, int depth) {
  Extents3d ext;
  switch (e.kind) {
    case EntityKind::Line: {
      const auto& l = static_cast<const Line&>(e);
      ext.Add(l.start), ext.Add(l.end);
      break;
    }
    case EntityKind::Point:
      ext.Add(static_cast<const PointEntity&>(e).position);
      break;
    case EntityKind::Circle: {
      const auto& c = static_cast<const Circle&>(e);
      const Matrix3d ocs = Matrix3d::FromOcs(c.normal);
      AddEllipticArc(ext, ocs.Apply(c.center), ocs.ApplyLinear({c.radius, 0, 0}), ocs.ApplyLinear({0, c.radius, 0}), 0,
                     kTwoPi);
      break;
    }
    case EntityKind::Arc: {
      const auto& c = static_cast<const Arc&>(e);
      const Matrix3d ocs = Matrix3d::FromOcs(c.normal);
      AddEllipticArc(ext, ocs.Apply(c.center), ocs.ApplyLinear({c.radius, 0, 0}), ocs.ApplyLinear({0, c.radius, 0}),
                     c.startAngle, c.endAngle);
      break;
    }
    case EntityKind::Ellipse: {
      const auto& el = static_cast<const Ellipse&>(e);
      const Vector3 minor = el.normal.Normalised().Cross(el.majorAxis) * el.ratio;
      AddEllipticArc(ext, el.center, el.majorAxis, minor, el.startParam, el.endParam);
      break;
    }
    case EntityKind::Spline: {
      const auto& s = static_cast<const Spline&>(e);
      // The box of the control points may be larger than the curve. Fit points are used only when
      // there are no control points.
      for (const Point3& p : s.controlPoints.empty() ? s.fitPoints : s.controlPoints) ext.Add(p);
      break;
    }
    case EntityKind::Text:
      AddTextBox(ext, static_cast<const Text&>(e).text);
      break;
    case EntityKind::Attrib: {
      const auto& a = static_cast<const Attrib&>(e);
      if (!(a.flags & 1)) AddTextBox(ext, a.text);
      break;
    }
    case EntityKind::AttDef:
      AddTextBox(ext, static_cast<const AttDef&>(e).text);
      break;
    case EntityKind::MText: {
      const auto& m = static_cast<const MText&>(e);
      if (m.value.empty()) break;
      ext.Add(m.insertion);
      // A zero direction cannot be normalised, so the X axis derived from the normal takes its
      // place.
      Vector3 x = m.xDirection.Length() > 0 ? m.xDirection.Normalised() : OcsXAxis(m.normal);
      const Vector3 y = m.normal.Normalised().Cross(x);
      const double w = m.referenceWidth > 0 ? m.referenceWidth : m.height * 0.6 * static_cast<double>(m.value.size());
      // Attachments 1 to 9 run row by row from the top left. For 6, col is 2 and row is 1, so the
      // corner lies a full width to the left of the insertion point and half a height above it.
      const int col = (m.attachment - 1) % 3, row = (m.attachment - 1) / 3;
      const Point3 topLeft = m.insertion - x * (w * col / 2.0) + y * (m.height * row / 2.0);
      ext.Add(topLeft), ext.Add(topLeft + x * w), ext.Add(topLeft - y * m.height),
          ext.Add(topLeft + x * w - y * m.height);
      break;
    }
    case EntityKind::Insert:
      ext = InsertExtents(static_cast<const Insert&>(e), depth);
      break;
    case EntityKind::LwPolyline: {
      const auto& p = static_cast<const LwPolyline&>(e);
      const Matrix3d ocs = EntityOcs(p.normal);
      const std::size_t n = p.points.size();
      for (std::size_t i = 0; i < n; ++i) {
        const bool last = i + 1 == n;
        // The last vertex of an open polyline starts no segment, so its bulge is ignored.
        if (last && !p.IsClosed()) {
          ext.Add(OcsToWorld({p.points[i].x, p.points[i].y, p.elevation}, p.normal));
          break;
        }
        // The end of a straight segment is the start of the next one; the closing segment ends at the first point.
        const bool endStartsNext = i + 2 < n || (p.IsClosed() && i + 2 == n);
        const double bulge = p.Bulge(i);
        // The closing segment never adds its end, which is the first point and already counted. A
        // bent segment before it does, at the cost of a repeated point.
        AddBulgeSegment(ext, p.points[i], p.points[last ? 0 : i + 1], bulge, p.elevation, ocs,
                        !last && !(endStartsNext && bulge == 0));
      }
      break;
    }
    case EntityKind::Polyline: {
      const auto& p = static_cast<const Polyline&>(e);
      // Only the planar kind stores its vertices in object coordinates at a common elevation; the
      // others are taken as world points.
      const bool planar = !(p.flags & (Polyline::Is3d | Polyline::Is3dMesh | Polyline::IsPolyface));
      const Matrix3d ocs = planar ? EntityOcs(p.normal) : Matrix3d::Identity();
      const std::size_t n = p.vertices.size();
      for (std::size_t i = 0; i < n; ++i) {
        const Vertex& v = p.vertices[i];
        if (v.flags & Vertex::PolyfaceMesh && !(v.flags & Vertex::Mesh)) continue;  // a face record
        if (!planar) {
          ext.Add(v.position);
        } else if (i + 1 < n || p.IsClosed()) {
          const Vertex& w = p.vertices[i + 1 < n ? i + 1 : 0];
          AddBulgeSegment(ext, {v.position.x, v.position.y}, {w.position.x, w.position.y}, v.bulge, p.elevation.z, ocs,
                          true);
        } else {
          ext.Add(OcsToWorld({v.position.x, v.position.y, p.elevation.z}, p.normal));
        }
      }
      break;
    }
    case EntityKind::MLine:
      for (const auto& s : static_cast<const MLine&>(e).segments) ext.Add(s.position);
      break;
    case EntityKind::Dimension: {
      const auto& d = static_cast<const Dimension&>(e);
      if (const BlockRecord* block = db_.blocks.Find(d.blockName); block && depth <= 16) {
        // The contents are added without a transform, so the dimension's block is taken to be
        // drawn in place.
        ext.Add(Contents(*block, depth, false));
      }
      ext.Add(d.definitionPoint);
      break;
    }
    case EntityKind::Hatch: {
      const auto& h = static_cast<const Hatch&>(e);
      const Matrix3d ocs = Matrix3d::FromOcs(h.normal);
      const double z = h.elevation.z;
      for (const HatchLoop& loop : h.loops) {
        for (const Point2& p : loop.points) ext.Add(ocs.Apply({p.x, p.y, z}));
        for (const HatchEdge& edge : loop.edges) {
          std::visit(
              [&](const auto& g) {
                using T = std::decay_t<decltype(g)>;
                if constexpr (std::is_same_v<T, HatchLineEdge>) {
                  ext.Add(ocs.Apply({g.start.x, g.start.y, z})), ext.Add(ocs.Apply({g.end.x, g.end.y, z}));
                } else if constexpr (std::is_same_v<T, HatchArcEdge>) {
                  // A clockwise edge is turned into a counter-clockwise one by negating and
                  // swapping its angles: 30 to 90 degrees becomes -90 to -30.
                  const double s = g.counterClockwise ? g.startAngle : -g.endAngle;
                  const double t = g.counterClockwise ? g.endAngle : -g.startAngle;
                  AddEllipticArc(ext, ocs.Apply({g.center.x, g.center.y, z}), ocs.ApplyLinear({g.radius, 0, 0}),
                                 ocs.ApplyLinear({0, g.radius, 0}), s, t);
                } else if constexpr (std::is_same_v<T, HatchEllipseEdge>) {
                  const Vector3 major = ocs.ApplyLinear({g.majorAxis.x, g.majorAxis.y, 0});
                  // The minor axis is the major one turned left by a quarter and scaled: (4, 0) at
                  // ratio 0.5 gives (0, 2).
                  const Vector3 minor = ocs.ApplyLinear({-g.majorAxis.y * g.ratio, g.majorAxis.x * g.ratio, 0});
                  // The whole ellipse is measured, so the box may exceed the part an edge uses.
                  AddEllipticArc(ext, ocs.Apply({g.center.x, g.center.y, z}), major, minor, 0, kTwoPi);
                } else {
                  // Any further edge type added to the variant lands here and has to offer
                  // controlPoints.
                  for (const Point2& p : g.controlPoints) ext.Add(ocs.Apply({p.x, p.y, z}));
                }
              },
              edge);
        }
      }
      break;
    }
    case EntityKind::Face3d:
      for (const Point3& p : static_cast<const Face3d&>(e).corners) ext.Add(p);
      break;
    case EntityKind::Solid:
      for (const Point3& p : static_cast<const Solid&>(e).corners)
        ext.Add(OcsToWorld(p, static_cast<const Solid&>(e).normal));
      break;
    case EntityKind::Trace:
      for (const Point3& p : static_cast<const Trace&>(e).corners)
        ext.Add(OcsToWorld(p, static_cast<const Trace&>(e).normal));
      break;
    case EntityKind::Leader:
      for (const Point3& p : static_cast<const Leader&>(e).vertices) ext.Add(p);
      break;
    case EntityKind::Ray:
      // A ray has no far end, so only its base point can count.
      ext.Add(static_cast<const Ray&>(e).base);
      break;
    case EntityKind::XLine:
      ext.Add(static_cast<const XLine&>(e).base);
      break;
    case EntityKind::Shape: {
      const auto& s = static_cast<const Shape&>(e);
      ext.Add(OcsToWorld(s.insertion, s.normal));
      break;
    }
    case EntityKind::Image: {
      const auto& im = static_cast<const Image&>(e);
      // The two vectors span one unit of the image size each, so the products are its full edges.
      const Vector3 u = im.uVector * im.size.x, v = im.vVector * im.size.y;
      ext.Add(im.insertion), ext.Add(im.insertion + u), ext.Add(im.insertion + v), ext.Add(im.insertion + u + v);
      break;
    }
    case EntityKind::Ole2Frame: {
      const auto& o = static_cast<const Ole2Frame&>(e);
      ext.Add(o.upperLeft), ext.Add(o.lowerRight);
      break;
    }
    case EntityKind::Proxy:
      for (const auto& part : DecodeProxyGraphics(static_cast<const Proxy&>(e))) ext.Add(Of(*part, depth + 1));
      break;
    case EntityKind::Unknown:
      break;
  }
  return ext;
}

}  // namespace

Extents3d EntityExtents(const Entity& entity, const Database& db) { return ExtentsWalk(db).Of(entity, 0); }

Extents3d BlockExtents(const BlockRecord& block, const Database& db) {
  Extents3d ext;
  // One walk for the whole block lets its entities share the cached contents of the blocks they
  // insert.
  ExtentsWalk walk(db);
  for (const auto& e : block.entities) {
    if (!e->erased) ext.Add(walk.Of(*e, 0));
  }
  return ext;
}

void ZoomToExtents(Database& db) {
  const BlockRecord* model = db.ModelSpace();
  if (!model) return;
  const Extents3d ext = BlockExtents(*model, db);
  // An empty model leaves the header and the view as they were.
  if (!ext.IsValid()) return;
  db.SetHeaderPoint("$EXTMIN", ext.Min());
  db.SetHeaderPoint("$EXTMAX", ext.Max());
  if (ViewportRecord* active = db.viewports.Find("*Active")) {
    const double w = ext.Max().x - ext.Min().x, h = ext.Max().y - ext.Min().y;
    active->center = {(ext.Min().x + ext.Max().x) / 2, (ext.Min().y + ext.Max().y) / 2};
    const double aspect = active->aspectRatio > 0 ? active->aspectRatio : 1;
    // The view has to hold both directions, so the width is converted to the height it needs.
    // Extents of 200 by 50 at aspect 2 need 100, and the margin makes it 102. The tiny floor keeps
    // the height above zero for a single point.
    active->height = std::max({h, w / aspect, 1e-9}) * 1.02;
    // Looking straight down Z at the origin makes the view's axes match the X and Y that the
    // centre was computed from.
    active->viewDirection = kZAxis;
    active->target = {};
  }
}

}  // namespace mbx::kit
