/*
 * Builds transformed copies of entities and breaks inserts, dimensions and proxies into their
 * parts. TransformedCopy handles circles, arcs and ellipses first, because their shape may need
 * new axes or another kind, and clones everything else before editing the clone in place. World
 * coordinates go straight through the matrix, while coordinates in an object coordinate system
 * (OCS) go through a PlaneMap, which has to be built from the old normal before that normal is
 * overwritten. Explode looks up the block and runs TransformedCopy on its entities once per cell
 * of the insert. The source entity and the database are read but not changed.
 */
#include <numbers>

#include "kit/model/entity_geometry.h"
#include "kit/model/proxy_graphics.h"

namespace mbx::kit {

namespace {

/// An ellipse given by a centre and two conjugate semi-diameters u, v (c + u cos t + v sin t), as principal axes:
/// returns the major axis, the ratio and the parameter shift s such that the point at t lies at parameter t - s.
struct PrincipalAxes {
  Vector3 major;
  double ratio = 1;
  double shift = 0;
};

// The squared length of u cos t + v sin t varies with 2t, so half the atan2 angle gives the
// parameter where it peaks. For u = (1,0,0) and v = (0,2,0), atan2(0, -3) is pi, so t0 is pi/2,
// the major axis is (0,2,0), the ratio 0.5 and the shift pi/2.
PrincipalAxes Principal(const Vector3& u, const Vector3& v) {
  const double t0 = 0.5 * std::atan2(2 * u.Dot(v), u.Dot(u) - v.Dot(v));
  Vector3 a = u * std::cos(t0) + v * std::sin(t0);
  Vector3 b = u * -std::sin(t0) + v * std::cos(t0);
  PrincipalAxes out{a, 1, t0};
  // The angle already favours the longer axis, so this matters when rounding decides between
  // nearly equal lengths. The b axis lies a quarter turn further on, hence the extra pi/2 in the
  // shift.
  if (b.Length() > a.Length()) {
    out.major = b;
    out.shift = t0 + std::numbers::pi / 2;
    std::swap(a, b);
  }
  // A zero major axis would divide by zero, so a figure shrunk to a point gets ratio 1.
  out.ratio = a.Length() > 0 ? std::min(1.0, b.Length() / a.Length()) : 1;
  return out;
}

// Copies only the Entity base, so the fields of the concrete type still have to be set by the
// caller. The base assignment brings the source's kind along, and kind must then be set back to
// match T, or later casts by kind would pick the wrong type.
template <class T>
void CopyCommon(const Entity& from, T& to) {
  static_cast<Entity&>(to) = from;
  to.kind = T::kKind;
}

/// A planar entity's frame after the transform: new normal, and how a point in the old OCS lands in the new OCS.
struct PlaneMap {
  Vector3 normal;
  Matrix3d toNewOcs;
  double scale = 1;  // in-plane length factor, when uniform
  bool mirrored = false;
};

// The cross product of the mapped OCS axes gives the new normal, which stays perpendicular to the
// plane even under a non-uniform scale, where mapping the old normal as a direction could tilt it.
PlaneMap MapPlane(const Vector3& normal, const Matrix3d& m) {
  const Matrix3d ocs = Matrix3d::FromOcs(normal);
  const Vector3 u = m.ApplyLinear(ocs.ApplyLinear({1, 0, 0}));
  const Vector3 v = m.ApplyLinear(ocs.ApplyLinear({0, 1, 0}));
  PlaneMap out;
  out.normal = u.Cross(v).Normalised();
  // A plane flattened to a line or point has no normal; the z axis stands in so that the new OCS
  // is still defined.
  if (out.normal.Length() == 0) out.normal = kZAxis;
  const Matrix3d newOcs = Matrix3d::FromOcs(out.normal);
  // New OCS is orthonormal: its inverse is its transpose.
  Matrix3d inv;
  inv.m = {newOcs.m[0], newOcs.m[3], newOcs.m[6], newOcs.m[1], newOcs.m[4],
           newOcs.m[7], newOcs.m[2], newOcs.m[5], newOcs.m[8]};
  // Read right to left: old OCS to world, the transform, then world to the new OCS. The
  // translation of m is included, so points need Apply and directions ApplyLinear.
  out.toNewOcs = inv * m * ocs;
  // The square root of the area factor: a plane stretched by 2 one way and 8 the other gives 4. It
  // serves sizes that have a single value for both directions.
  out.scale = std::sqrt(std::abs(u.Cross(v).Length()));
  out.mirrored = m.Determinant() < 0;
  return out;
}

double AngleOf(const Vector3& v) { return std::atan2(v.y, v.x); }

// Maps the centre and two perpendicular radius vectors, then chooses the kind from their images:
// equal and perpendicular gives a circle or arc, anything else an ellipse. The flag full also
// selects the cast that reads the thickness, so it must be true for a Circle and false for an Arc.
// A radius of 5 scaled by 2 in x and 1 in y gives lengths 10 and 5, hence an ellipse.
std::unique_ptr<Entity> CircularCopy(const Entity& e, const Point3& center, double radius, const Vector3& normal,
                                     double start, double end, bool full, const Matrix3d& m) {
  const Matrix3d ocs = Matrix3d::FromOcs(normal);
  const Point3 c = m.Apply(ocs.Apply(center));
  const Vector3 u = m.ApplyLinear(ocs.ApplyLinear({radius, 0, 0}));
  const Vector3 v = m.ApplyLinear(ocs.ApplyLinear({0, radius, 0}));
  // The tolerance is relative for large radii and absolute below length 1, so rounding in a plain
  // rotation does not turn a circle into an ellipse.
  const bool round = std::abs(u.Length() - v.Length()) <= 1e-10 * std::max(1.0, u.Length()) &&
                     std::abs(u.Dot(v)) <= 1e-10 * std::max(1.0, u.Dot(u));
  const Vector3 n = u.Cross(v).Normalised();
  if (round) {
    const Vector3 localU = WorldToOcs(u, n);
    // The new OCS picks its x axis from the normal alone, so the old zero direction usually lands
    // at some other angle, and arc angles must be moved by it. A quarter turn about z gives rot =
    // pi/2, and an arc from 0 to pi/2 becomes pi/2 to pi.
    const double rot = AngleOf(localU);
    if (full) {
      auto out = std::make_unique<Circle>();
      CopyCommon(e, *out);
      out->thickness = static_cast<const Circle&>(e).thickness;
      out->center = WorldToOcs(c, n), out->radius = u.Length(), out->normal = n;
      return out;
    }
    auto out = std::make_unique<Arc>();
    CopyCommon(e, *out);
    out->thickness = static_cast<const Arc&>(e).thickness;
    out->center = WorldToOcs(c, n), out->radius = u.Length(), out->normal = n;
    out->startAngle = start + rot, out->endAngle = end + rot;
    return out;
  }
  auto out = std::make_unique<Ellipse>();
  CopyCommon(e, *out);
  const PrincipalAxes axes = Principal(u, v);
  // An ellipse keeps its centre and major axis in world coordinates, unlike the circle and arc
  // above, whose centres go back through WorldToOcs.
  out->center = c, out->majorAxis = axes.major, out->ratio = axes.ratio, out->normal = n;
  // A closed curve has no ends to preserve and takes the plain range from 0 to 2 pi. An open one
  // subtracts the shift, because its parameters now count from the new major axis.
  out->startParam = full ? 0 : start - axes.shift;
  out->endParam = full ? 2 * std::numbers::pi : end - axes.shift;
  return out;
}

// Maps the unit vectors along and across the baseline to measure the stretch each way. Unrotated
// text scaled by 3 in x and 2 in y gets twice the height and 1.5 times the width factor, which
// together make it three times as wide.
void MapText(TextData& t, const Matrix3d& m) {
  const PlaneMap map = MapPlane(t.normal, m);
  const Vector3 dir = map.toNewOcs.ApplyLinear({std::cos(t.rotation), std::sin(t.rotation), 0});
  const Vector3 up = map.toNewOcs.ApplyLinear({-std::sin(t.rotation), std::cos(t.rotation), 0});
  t.insertion = map.toNewOcs.Apply(t.insertion);
  t.alignment = map.toNewOcs.Apply(t.alignment);
  t.rotation = AngleOf(dir);
  t.height *= up.Length();
  // Text flattened across its baseline has no usable ratio, so its width factor is left as it was.
  if (up.Length() > 0) t.widthFactor *= dir.Length() / up.Length();
  t.normal = map.normal;
}

// The points share one elevation, and a plane maps to a plane, so they also share the new one. The
// old z must stay in use until the loop ends, since each point is mapped from the old plane. An
// empty list leaves the elevation unchanged.
void MapPoints2(std::vector<Point2>& pts, double& z, const PlaneMap& map) {
  double newZ = z;
  for (Point2& p : pts) {
    const Point3 q = map.toNewOcs.Apply({p.x, p.y, z});
    p = {q.x, q.y};
    newZ = q.z;
  }
  z = newZ;
}

}  // namespace

std::unique_ptr<Entity> TransformedCopy(const Entity& entity, const Matrix3d& m) {
  switch (entity.kind) {
    case EntityKind::Circle: {
      const auto& c = static_cast<const Circle&>(entity);
      return CircularCopy(c, c.center, c.radius, c.normal, 0, 2 * std::numbers::pi, true, m);
    }
    case EntityKind::Arc: {
      const auto& a = static_cast<const Arc&>(entity);
      return CircularCopy(a, a.center, a.radius, a.normal, a.startAngle, a.endAngle, false, m);
    }
    case EntityKind::Ellipse: {
      auto out = std::make_unique<Ellipse>(static_cast<const Ellipse&>(entity));
      // The minor axis is not stored, so it is rebuilt from the normal, major axis and ratio. This
      // has to happen before any of the three is replaced below.
      const Vector3 minor = out->normal.Normalised().Cross(out->majorAxis) * out->ratio;
      const Vector3 u = m.ApplyLinear(out->majorAxis), v = m.ApplyLinear(minor);
      const PrincipalAxes axes = Principal(u, v);
      out->center = m.Apply(out->center);
      out->majorAxis = axes.major, out->ratio = axes.ratio, out->normal = u.Cross(v).Normalised();
      // A closed ellipse keeps its parameters; the small margin lets a range that misses 2 pi by
      // rounding still count as closed.
      const bool full = std::abs(out->endParam - out->startParam) >= 2 * std::numbers::pi - 1e-12;
      if (!full) out->startParam -= axes.shift, out->endParam -= axes.shift;
      return out;
    }
    default:
      break;
  }
  std::unique_ptr<Entity> copy = entity.Clone();
  switch (copy->kind) {
    // Positions take the translation through Apply; directions and tangents go through
    // ApplyLinear, since moving an entity must not change where it points.
    case EntityKind::Line: {
      auto& l = static_cast<Line&>(*copy);
      l.start = m.Apply(l.start), l.end = m.Apply(l.end);
      l.normal = m.ApplyLinear(l.normal).Normalised();
      break;
    }
    case EntityKind::Point: {
      auto& p = static_cast<PointEntity&>(*copy);
      p.position = m.Apply(p.position);
      p.normal = m.ApplyLinear(p.normal).Normalised();
      break;
    }
    case EntityKind::Spline: {
      auto& s = static_cast<Spline&>(*copy);
      for (Point3& p : s.controlPoints) p = m.Apply(p);
      for (Point3& p : s.fitPoints) p = m.Apply(p);
      s.startTangent = m.ApplyLinear(s.startTangent), s.endTangent = m.ApplyLinear(s.endTangent);
      s.normal = m.ApplyLinear(s.normal).Normalised();
      break;
    }
    case EntityKind::Text:
      MapText(static_cast<Text&>(*copy).text, m);
      break;
    case EntityKind::Attrib:
      MapText(static_cast<Attrib&>(*copy).text, m);
      break;
    case EntityKind::AttDef:
      MapText(static_cast<AttDef&>(*copy).text, m);
      break;
    case EntityKind::MText: {
      auto& t = static_cast<MText&>(*copy);
      // A zero x direction means none was given, so the OCS x axis of the normal is used. Both
      // axes are made unit length first, so that the lengths of their images are pure stretch
      // factors for the width and height.
      const Vector3 x = t.xDirection.Length() > 0 ? t.xDirection : OcsXAxis(t.normal);
      const Vector3 y = t.normal.Normalised().Cross(x.Normalised());
      const Vector3 newX = m.ApplyLinear(x.Normalised()), newY = m.ApplyLinear(y);
      t.insertion = m.Apply(t.insertion);
      t.height *= newY.Length();
      t.referenceWidth *= newX.Length();
      t.normal = newX.Cross(newY).Normalised();
      t.xDirection = newX.Normalised();
      break;
    }
    case EntityKind::Shape: {
      auto& s = static_cast<Shape&>(*copy);
      const PlaneMap map = MapPlane(s.normal, m);
      const Vector3 dir = map.toNewOcs.ApplyLinear({std::cos(s.rotation), std::sin(s.rotation), 0});
      s.insertion = map.toNewOcs.Apply(s.insertion), s.rotation = AngleOf(dir), s.size *= map.scale;
      s.normal = map.normal;
      break;
    }
    case EntityKind::Insert: {
      auto& i = static_cast<Insert&>(*copy);
      const PlaneMap map = MapPlane(i.normal, m);
      // The insert's own rotated axes are measured, not the OCS axes, because its scales and
      // spacings run along them. Stretching an unrotated insert by 2 in x doubles both its x scale
      // and its column spacing.
      const Vector3 x = map.toNewOcs.ApplyLinear({std::cos(i.rotation), std::sin(i.rotation), 0});
      const Vector3 y = map.toNewOcs.ApplyLinear({-std::sin(i.rotation), std::cos(i.rotation), 0});
      i.insertion = map.toNewOcs.Apply(i.insertion);
      i.rotation = AngleOf(x);
      i.scale.x *= x.Length(), i.scale.y *= y.Length() * (map.mirrored ? -1 : 1);
      i.scale.z *= m.ApplyLinear(i.normal).Length();
      i.columnSpacing *= x.Length(), i.rowSpacing *= y.Length();
      i.normal = map.normal;
      // Attributes hold their own placement, not one relative to the insert, so each needs the
      // whole transform as well.
      for (Attrib& a : i.attributes) MapText(a.text, m);
      break;
    }
    case EntityKind::LwPolyline: {
      auto& p = static_cast<LwPolyline&>(*copy);
      const PlaneMap map = MapPlane(p.normal, m);
      MapPoints2(p.points, p.elevation, map);
      if (map.mirrored) {
        for (double& b : p.bulges) b = -b;
      }
      for (auto& w : p.widths) w.start *= map.scale, w.end *= map.scale;
      p.constantWidth *= map.scale;
      p.normal = map.normal;
      break;
    }
    case EntityKind::Polyline: {
      auto& p = static_cast<Polyline&>(*copy);
      // These variants store world vertices, whereas a plain polyline stores OCS vertices at a
      // common elevation and needs the plane map.
      if (p.flags & (Polyline::Is3d | Polyline::Is3dMesh | Polyline::IsPolyface)) {
        for (Vertex& v : p.vertices) v.position = m.Apply(v.position);
      } else {
        const PlaneMap map = MapPlane(p.normal, m);
        double z = p.elevation.z;
        for (Vertex& v : p.vertices) {
          const Point3 q = map.toNewOcs.Apply({v.position.x, v.position.y, p.elevation.z});
          v.position = {q.x, q.y, q.z};
          z = q.z;
          if (map.mirrored) v.bulge = -v.bulge;
          v.startWidth *= map.scale, v.endWidth *= map.scale;
        }
        p.elevation.z = z;
        p.normal = map.normal;
      }
      break;
    }
    case EntityKind::MLine: {
      auto& ml = static_cast<MLine&>(*copy);
      ml.start = m.Apply(ml.start);
      for (auto& s : ml.segments) {
        s.position = m.Apply(s.position);
        s.direction = m.ApplyLinear(s.direction).Normalised(), s.miter = m.ApplyLinear(s.miter).Normalised();
      }
      ml.scale *= m.UniformScaleFactor();
      ml.normal = m.ApplyLinear(ml.normal).Normalised();
      break;
    }
    case EntityKind::Dimension: {
      auto& d = static_cast<Dimension&>(*copy);
      // The definition points are in world coordinates, but the text midpoint is in the OCS and
      // goes through the plane map below.
      for (Point3* p : {&d.definitionPoint, &d.point13, &d.point14, &d.point15, &d.point16}) *p = m.Apply(*p);
      const PlaneMap map = MapPlane(d.normal, m);
      d.textMidpoint = map.toNewOcs.Apply(d.textMidpoint);
      d.normal = map.normal;
      break;
    }
    case EntityKind::Hatch: {
      auto& h = static_cast<Hatch&>(*copy);
      const PlaneMap map = MapPlane(h.normal, m);
      const double z = h.elevation.z;
      auto p2 = [&](Point2& p) {
        const Point3 q = map.toNewOcs.Apply({p.x, p.y, z});
        p = {q.x, q.y};
      };
      // The major axis is an offset from the centre, so the translation must stay out of it.
      auto v2 = [&](Point2& p) {
        const Point3 q = map.toNewOcs.ApplyLinear({p.x, p.y, 0});
        p = {q.x, q.y};
      };
      const double rot = AngleOf(map.toNewOcs.ApplyLinear({1, 0, 0}));
      for (HatchLoop& loop : h.loops) {
        for (Point2& p : loop.points) p2(p);
        if (map.mirrored) {
          for (double& b : loop.bulges) b = -b;
        }
        for (HatchEdge& edge : loop.edges) {
          std::visit(
              [&](auto& g) {
                using T = std::decay_t<decltype(g)>;
                if constexpr (std::is_same_v<T, HatchLineEdge>) {
                  p2(g.start), p2(g.end);
                } else if constexpr (std::is_same_v<T, HatchArcEdge>) {
                  p2(g.center), g.radius *= map.scale, g.startAngle += rot, g.endAngle += rot;
                  if (map.mirrored) g.counterClockwise = !g.counterClockwise;
                } else if constexpr (std::is_same_v<T, HatchEllipseEdge>) {
                  p2(g.center), v2(g.majorAxis);
                  if (map.mirrored) g.counterClockwise = !g.counterClockwise;
                } else {
                  for (Point2& p : g.controlPoints) p2(p);
                  for (Point2& p : g.fitPoints) p2(p);
                }
              },
              edge);
        }
      }
      // Any point of the hatch plane yields the new elevation, so this also works for a hatch
      // without loops.
      h.elevation.z = map.toNewOcs.Apply({0, 0, z}).z;
      h.normal = map.normal;
      break;
    }
    // Face corners are world points with no normal to update; solids and traces below keep theirs
    // in the OCS.
    case EntityKind::Face3d:
      for (Point3& p : static_cast<Face3d&>(*copy).corners) p = m.Apply(p);
      break;
    case EntityKind::Solid:
    case EntityKind::Trace: {
      auto& corners =
          copy->kind == EntityKind::Solid ? static_cast<Solid&>(*copy).corners : static_cast<Trace&>(*copy).corners;
      Vector3& normal =
          copy->kind == EntityKind::Solid ? static_cast<Solid&>(*copy).normal : static_cast<Trace&>(*copy).normal;
      const PlaneMap map = MapPlane(normal, m);
      for (Point3& p : corners) p = map.toNewOcs.Apply(p);
      normal = map.normal;
      break;
    }
    case EntityKind::Leader: {
      auto& l = static_cast<Leader&>(*copy);
      for (Point3& p : l.vertices) p = m.Apply(p);
      l.normal = m.ApplyLinear(l.normal).Normalised();
      l.horizontalDirection = m.ApplyLinear(l.horizontalDirection).Normalised();
      break;
    }
    case EntityKind::Ray: {
      auto& r = static_cast<Ray&>(*copy);
      r.base = m.Apply(r.base), r.direction = m.ApplyLinear(r.direction).Normalised();
      // Normalised returns a zero vector unchanged, so this catches a direction that the matrix
      // has flattened to nothing.
      if (r.direction.Length() == 0) return nullptr;
      break;
    }
    case EntityKind::XLine: {
      auto& r = static_cast<XLine&>(*copy);
      r.base = m.Apply(r.base), r.direction = m.ApplyLinear(r.direction).Normalised();
      if (r.direction.Length() == 0) return nullptr;
      break;
    }
    case EntityKind::Image: {
      auto& im = static_cast<Image&>(*copy);
      im.insertion = m.Apply(im.insertion), im.uVector = m.ApplyLinear(im.uVector);
      im.vVector = m.ApplyLinear(im.vVector);
      break;
    }
    case EntityKind::Ole2Frame: {
      auto& o = static_cast<Ole2Frame&>(*copy);
      o.upperLeft = m.Apply(o.upperLeft), o.lowerRight = m.Apply(o.lowerRight);
      break;
    }
    default:
      break;  // proxies and unknown entities keep their data as they are
  }
  return copy;
}

// Works one level deep: an insert inside the block comes out as a single transformed Insert, not
// as its contents. A missing block gives an empty result.
std::vector<std::unique_ptr<Entity>> Explode(const Entity& entity, const Database& db, ExplodeLimits limits) {
  std::vector<std::unique_ptr<Entity>> out;
  if (const auto* proxy = As<Proxy>(&entity)) return DecodeProxyGraphics(*proxy);
  if (const auto* dim = As<Dimension>(&entity)) {
    if (const BlockRecord* block = db.blocks.Find(dim->blockName)) {
      for (const auto& e : block->entities) {
        if (out.size() >= limits.maxEntities) break;
        out.push_back(e->Clone());
      }
    }
    return out;
  }
  const auto* insert = As<Insert>(&entity);
  if (!insert) return out;
  const BlockRecord* block = db.blocks.Find(insert->blockName);
  if (!block) return out;
  // A count of zero or less still means one cell, so a plain insert is not lost.
  const int rows = std::max<int>(1, insert->rowCount), cols = std::max<int>(1, insert->columnCount);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const Matrix3d m = insert->BlockTransform(block->basePoint, r, c);
      for (const auto& e : block->entities) {
        if (e->erased) continue;
        if (const auto* def = As<AttDef>(e.get()); def && !def->IsConstant()) continue;
        // Reaching the limit ends all remaining cells and returns what has been gathered so far.
        if (out.size() >= limits.maxEntities) return out;
        if (auto copy = TransformedCopy(*e, m)) {
          // The same block entity is copied once per cell, so keeping its handle would give
          // several entities one identity.
          copy->handle = {};
          copy->owner = {};
          out.push_back(std::move(copy));
        }
      }
    }
  }
  return out;
}

}  // namespace mbx::kit
