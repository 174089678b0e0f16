// Lines, points, arcs, circles, ellipses, rays and construction lines.
#include <cmath>

#include "cad/dwg/dwg_adapters.h"
#include "cad/dwg/export_walk.h"

namespace mbx::cad {

namespace {

// About 1.4e-14 above the double nearest to two pi, so an arc that crosses angle zero gets a sweep
// longer by that much. Changing it changes the end points of such arcs.
constexpr double kTwoPiTruncated = 6.2831853071796;  // the arc's full turn, as drawings have always been read
// Equals two pi in double precision. The same value closes a full ellipse on import and on export,
// so the two must stay alike.
constexpr double kEllipseTurn = 6.2831853071795862;

/// A counter-clockwise arc in the plane of `normal`, from `start` to `start + sweep` (radians), in world coordinates.
geo::Path PlanarArc(const kit::Point3& centre, double radius, double start, double sweep, const kit::Vector3& normal) {
  // The arc is built flat in its own plane, so `centre` must be in the entity's coordinates and
  // not in the world's; only the finished path is turned by the normal. With centre (10, 0),
  // radius 5 and start pi/2, the first vertex is (10, 5).
  geo::Path path;
  path.AddVertex({centre.x + radius * std::cos(start), centre.y + radius * std::sin(start), centre.z});
  // Takes the radius and start from the vertex added just before, so that vertex has to come
  // first.
  path.AddArcByAngle({centre.x, centre.y}, sweep, centre.z);
  return OcsPathToWorld(std::move(path), normal);
}

}  // namespace

bool CadDwgLine::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* line = Kit<kit::Line>()) thickness_ = line->thickness;
  // Assigned after the base load, so the code of this kind stands whatever that load leaves in
  // type_.
  type_ = kCode;
  return true;
}

bool CadDwgLine::ToGeometry(geo::Geometry& g, const ShapeOffset* offset) {
  const auto* line = Kit<kit::Line>();
  // The target is checked before anything is built, so a geometry of an unsuitable type is left as
  // it was.
  if (!line || !IsLineWorkTarget(g)) return false;
  geo::Path path({SetHostPointFromKit(line->start, nullptr), SetHostPointFromKit(line->end, nullptr)});
  // The ends were converted with a null offset because the shift happens here, once for the whole
  // path. Passing the offset above as well would move the line twice.
  ShiftPath(path, offset);
  return AppendParts(g, {std::move(path)});
}

bool CadDwgLine::SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) {
  const bool zAware = g.HasZ();
  const bool walked = ForEachSegment(g, [&](const geo::SegmentView& s) {
    const auto from = HostPointToKit(*s.from, zAware), to = HostPointToKit(*s.to, zAware);
    if (auto* line = AppendNew<kit::Line>(kCode)) {
      line->start = from;
      line->end = to;
      line->thickness = thickness_;
    }
  });
  // `walked` tells whether the shape had line work, not whether lines were appended: a null from
  // AppendNew is passed over in the walk.
  return walked || Refuse("its shape has no line work");
}

bool CadDwgPoint::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* point = Kit<kit::PointEntity>()) {
    angle_ = point->xAxisAngle;
    thickness_ = point->thickness;
  }
  type_ = kCode;
  return true;
}

// The position goes out in drawing coordinates; the offset is not applied.
bool CadDwgPoint::GetInsertionPoint(geo::Geometry& point, const ShapeOffset*) {
  const auto* p = Kit<kit::PointEntity>();
  if (!p) return false;
  return SetPoint(point, SetHostPointFromKit(p->position, nullptr));
}

bool CadDwgPoint::SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) {
  const auto points = ExportPoints(g);
  // An empty multipoint is accepted and writes nothing; any other shape that yields no points is
  // refused.
  if (points.empty() && g.Type() != geo::GeometryType::Multipoint) return Refuse("its shape is not a point");
  for (const auto& p : points) {
    const auto position = HostPointToKit(p, g.HasZ());
    if (auto* entity = AppendNew<kit::PointEntity>(kCode)) {
      // Only a single point takes the adapter's thickness; those of a multipoint keep the default
      // of a new entity.
      if (g.Type() == geo::GeometryType::Point) entity->thickness = thickness_;
      entity->position = position;
    }
  }
  return true;
}

bool CadDwgArc::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  type_ = kCode;
  if (const auto* arc = Kit<kit::Arc>()) thickness_ = arc->thickness;
  return true;
}

bool CadDwgArc::ToGeometry(geo::Geometry& g, const ShapeOffset*) {
  const auto* arc = Kit<kit::Arc>();
  // An arc of no positive radius has no shape; the import counts it with those that gave none.
  if (!arc || !IsLineWorkTarget(g) || !(arc->radius > 0)) return false;
  const double s = arc->startAngle, e = arc->endAngle;
  // The arc runs counter-clockwise, so an end below the start means that it passes zero. From 350
  // to 10 degrees s - e is 5.934, which leaves a sweep of 0.349, or 20 degrees. Equal angles give
  // 0, not a full turn.
  const double sweep = s <= e ? e - s : kTwoPiTruncated - (s - e);
  return AppendParts(g, {PlanarArc(arc->center, arc->radius, s, sweep, arc->normal)});
}

bool CadDwgArc::SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) {
  const bool zAware = g.HasZ();
  bool wrote = false;
  // Arcs are joined first, so that a circle held as two halves reaches the full-turn test below as
  // one arc.
  const bool walked = ForEachSegment(WithJoinedArcs(g), [&](const geo::SegmentView& s) {
    const auto* arc = s.curve ? std::get_if<geo::CircularArc>(s.curve) : nullptr;
    if (!arc) return;
    const double radius = std::hypot(s.from->x - arc->centre.x, s.from->y - arc->centre.y);
    // The arc's centre is planar, so the height comes from the segment's start vertex.
    geo::Point centre{arc->centre.x, arc->centre.y, s.from->z};
    const double fromAngle = std::atan2(s.from->y - arc->centre.y, s.from->x - arc->centre.x);
    // The central angle is signed, positive for counter-clockwise, so this may fall below -pi or
    // above pi. It is not wrapped: from 170 degrees through 40 the end is 210.
    const double toAngle = fromAngle + arc->centralAngle;
    if (std::fabs(std::fabs(arc->centralAngle) - 2 * M_PI) < 1e-14 || arc->centralAngle == 0.0) {
      // An arc of zero sweep enters this branch together with full turns and must leave here, or
      // it would be written as a whole circle.
      if (std::fabs(arc->centralAngle) < 1e-14) return;
      // Written with the code of Circle, since kCode here is that of Arc.
      if (auto* circle = AppendNew<kit::Circle>(static_cast<std::int32_t>(DwgType::Circle))) {
        circle->center = HostPointToKit(centre, zAware);
        circle->radius = radius;
        circle->thickness = thickness_;
        wrote = true;
      }
      return;
    }
    if (auto* out = AppendNew<kit::Arc>(kCode)) {
      wrote = true;
      out->thickness = thickness_;
      out->center = HostPointToKit(centre, zAware);
      out->radius = radius;
      // A drawing's arc runs counter-clockwise from start to end, so a clockwise one swaps its
      // ends. From 90 degrees through -90, toAngle is 0 and the arc is stored as 0 to 90.
      out->startAngle = arc->centralAngle > 0 ? fromAngle : toAngle;
      out->endAngle = arc->centralAngle > 0 ? toAngle : fromAngle;
    }
  });
  if (!walked) return Refuse("its shape has no line work");
  return wrote || Refuse("its shape holds no circular arc");
}

bool CadDwgCircle::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* circle = Kit<kit::Circle>()) thickness_ = circle->thickness;
  type_ = kCode;
  return true;
}

bool CadDwgCircle::ToGeometry(geo::Geometry& g, const ShapeOffset*) {
  const auto* circle = Kit<kit::Circle>();
  // A circle of no positive radius has no shape (a negative one is no circle of its size).
  if (!circle || !IsLineWorkTarget(g) || !(circle->radius > 0)) return false;
  auto path = geo::Path::Circle({circle->center.x, circle->center.y}, circle->radius, true, circle->center.z);
  // Like an arc, the circle is built in its own plane and then turned to the world by its normal.
  return AppendParts(g, {OcsPathToWorld(std::move(path), circle->normal)});
}

bool CadDwgCircle::SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) {
  const bool zAware = g.HasZ();
  bool wrote = false;
  // One circle per arc: the two halves in which a store holds a circle are one arc again.
  const bool walked = ForEachSegment(WithJoinedArcs(g), [&](const geo::SegmentView& s) {
    const auto* arc = s.curve ? std::get_if<geo::CircularArc>(s.curve) : nullptr;
    if (!arc) return;
    // The sweep is not looked at: a quarter arc also gives the whole circle on which it lies.
    if (auto* circle = AppendNew<kit::Circle>(kCode)) {
      circle->center = HostPointToKit({arc->centre.x, arc->centre.y, s.from->z}, zAware);
      circle->radius = std::hypot(s.from->x - arc->centre.x, s.from->y - arc->centre.y);
      circle->thickness = thickness_;
      wrote = true;
    }
  });
  // Writing nothing is no success, though a part with only straight sides is no error of the walk.
  if (!walked) return Refuse("its shape has no line work");
  return wrote || Refuse("its shape holds no circular arc");
}

bool CadDwgEllipse::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  type_ = kCode;
  return true;
}

bool CadDwgEllipse::ToGeometry(geo::Geometry& g, const ShapeOffset*) {
  // The centre and major axis are used as world coordinates, so unlike arcs and circles the result
  // is not passed through OcsPathToWorld.
  const auto* e = Kit<kit::Ellipse>();
  if (!e || !IsLineWorkTarget(g)) return false;
  const double a = e->majorAxis.Length();
  if (a == 0.0) return false;
  // Works for parameters that pass zero and for full ellipses. From 3pi/2 to pi/2 it gives pi;
  // from 0 to 2pi it gives 4pi, cut back to 2pi. Equal parameters give exactly one turn, a full
  // ellipse, where an arc would give nothing.
  double sweep = kEllipseTurn - e->startParam + e->endParam;
  if (sweep > kEllipseTurn) sweep -= kEllipseTurn;
  const kit::Vector3 normal = e->normal.Normalised();
  // The normal has unit length, so the cross product keeps the major axis's length and the ratio
  // scales it. With normal Z, major axis (4, 0, 0) and ratio 0.5, the minor axis is (0, 2, 0).
  const kit::Vector3 minor = normal.Cross(e->majorAxis) * e->ratio;
  geo::Path path;
  if (IsDefaultNormal(normal) || IsReversedNormal(normal)) {
    // About the reversed normal the parameters run clockwise in the plan view.
    const bool ccw = IsDefaultNormal(normal);
    geo::EllipticArc arc;
    arc.centre = {e->center.x, e->center.y};
    arc.semiMajor = a;
    arc.minorRatio = e->ratio;
    arc.rotation = std::atan2(e->majorAxis.y, e->majorAxis.x);
    arc.fromParameter = ccw ? e->startParam : -e->startParam;
    arc.toParameter = ccw ? e->startParam + sweep : -(e->startParam + sweep);
    arc.counterClockwise = ccw;
    // The ends come from the 3D axes and must agree with the parameters set above. About the
    // reversed normal the minor axis is turned over too: in the example above, parameter pi/2 lies
    // at (0, -2) from the centre, which is where -pi/2 puts it in plan.
    const auto from = e->center + e->majorAxis * std::cos(e->startParam) + minor * std::sin(e->startParam);
    const double endParam = e->startParam + sweep;
    const auto to = e->center + e->majorAxis * std::cos(endParam) + minor * std::sin(endParam);
    path.AddVertex({from.x, from.y, e->center.z});
    path.AddEllipticArc(arc, {to.x, to.y, e->center.z});
  } else {
    // A tilted ellipse is no ellipse arc in plan with one height, so it becomes vertices that each
    // have their own Z. The last argument follows the size: a semi-major axis of 100 gives 0.001.
    for (const auto& p : SampleEllipse3d(e->center, e->majorAxis, minor, e->startParam, sweep, a * 1e-5)) {
      path.AddVertex({p.x, p.y, p.z});
    }
  }
  return AppendParts(g, {std::move(path)});
}

bool CadDwgEllipse::SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) {
  bool wrote = false;
  const bool zAware = g.HasZ();
  // Shared by both callbacks of the walk below; `from` supplies only the height.
  const auto write = [&](const geo::EllipticArc& arc, const geo::Point& from) {
    auto* e = AppendNew<kit::Ellipse>(kCode);
    if (!e) return;
    // Keep the centre's Z: an ellipse of a Z-aware feature stays at its height.
    e->center = HostPointToKit({arc.centre.x, arc.centre.y, from.z}, zAware);
    e->normal = kit::kZAxis;
    // Rebuilds the axis as a vector from length and rotation: length 4 turned by pi/2 gives (0, 4,
    // 0). The normal is set to Z, so the ellipse lies flat.
    e->majorAxis = {arc.semiMajor * std::cos(arc.rotation), arc.semiMajor * std::sin(arc.rotation), 0};
    e->ratio = arc.minorRatio;
    double start = arc.fromParameter, end = arc.toParameter;
    if (!arc.counterClockwise) std::swap(start, end);  // a drawing's ellipse always runs counter-clockwise
    // Equal parameters mean a closed ellipse, which is written as the span from 0 to one turn.
    if (start == end) {
      start = 0.0;
      end = kEllipseTurn;
    }
    e->startParam = start;
    e->endParam = end;
    wrote = true;
  };
  // Taken from the shape itself; it decides how closely a part's points must follow an ellipse to
  // be written as one.
  const double tolerance = GetGeometryTolerance(g).tolerance;
  const bool walked = ForEachSegment(
      g,
      [&](const geo::SegmentView& s) {
        if (const auto* arc = s.curve ? std::get_if<geo::EllipticArc>(s.curve) : nullptr) write(*arc, *s.from);
      },
      [&](const geo::Path& part) {
        // A store that holds no elliptic arc gives an ellipse back as its points: it is that ellipse again.
        if (auto arc = EllipticArcOfPoints(part, tolerance)) write(*arc, part.Start());
      });
  if (!walked) return Refuse("its shape has no line work");
  return wrote || Refuse("its shape holds no elliptic arc");
}

bool CadDwgRay::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  type_ = kCode;
  return true;
}

bool CadDwgRay::ToGeometry(geo::Geometry& g, const ShapeOffset* offset) {
  const auto* ray = Kit<kit::Ray>();
  // An endless ray has to become a finite line: base (1, 2) with direction (0, 1) gives the line
  // from (1, 2) to (1, 3).
  if (!ray || !IsLineWorkTarget(g)) return false;
  // The direction as stored: a unit vector gives one unit, and one of another length keeps that length.
  geo::Path path({SetHostPointFromKit(ray->base, nullptr), SetHostPointFromKit(ray->base + ray->direction, nullptr)});
  ShiftPath(path, offset);
  return AppendParts(g, {std::move(path)});
}

bool CadDwgXline::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  type_ = kCode;
  return true;
}

bool CadDwgXline::ToGeometry(geo::Geometry& g, const ShapeOffset* offset) {
  const auto* line = Kit<kit::XLine>();
  // Only the piece on the direction's side of the base point is given, the same as for a ray,
  // although a construction line runs both ways.
  if (!line || !IsLineWorkTarget(g)) return false;
  // The direction as stored: a unit vector gives one unit, and one of another length keeps that length.
  geo::Path path(
      {SetHostPointFromKit(line->base, nullptr), SetHostPointFromKit(line->base + line->direction, nullptr)});
  ShiftPath(path, offset);
  return AppendParts(g, {std::move(path)});
}

}  // namespace mbx::cad
