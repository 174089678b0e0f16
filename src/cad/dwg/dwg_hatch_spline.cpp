// Hatches, whose loops become the rings of an area, and splines.
#include <cmath>

#include "cad/curve_subdivision.h"
#include "cad/dwg/dwg_adapters.h"
#include "host/geometry/operations.h"

namespace mbx::cad {

namespace {

constexpr double kTurnTruncated = 6.283185307;

geo::Point At(const kit::Point2& p, double z) { return {p.x, p.y, z}; }

/// Joins `to` to the end of the path with `segment`, bridging a gap with a line.
template <class AddSegment>
void Continue(geo::Path& path, const geo::Point& from, AddSegment add) {
  if (path.IsEmpty() || !path.End().SameXY(from)) path.AddVertex(from);
  add();
}

void AddPolylineLoop(const kit::HatchLoop& loop, double z, geo::Path& path) {
  if (loop.points.size() < 2) return;
  std::vector<geo::Point> points;
  for (const auto& p : loop.points) points.push_back(At(p, z));
  if (loop.closed) points.push_back(points.front());
  CadEntity::MakePathFromBulges(points, loop.bulges, path);
}

void AddArcEdge(const kit::HatchArcEdge& e, double z, geo::Path& path) {
  // Angles of a clockwise edge are stored mirrored: the edge runs clockwise from -start to -end.
  const double a = e.counterClockwise ? e.startAngle : -e.startAngle;
  const double b = e.counterClockwise ? e.endAngle : -e.endAngle;
  const host::WKSPoint c{e.center.x, e.center.y};
  const geo::Point from{c.x + e.radius * std::cos(a), c.y + e.radius * std::sin(a), z};
  double sweep;
  if (e.counterClockwise) {
    sweep = a <= b ? b - a : kTurnTruncated - (a - b);
  } else {
    sweep = a >= b ? -(a - b) : -(kTurnTruncated - (b - a));
  }
  if (std::fabs(e.endAngle - e.startAngle) >= 2 * M_PI - 1e-9) {
    // A whole circle (a round hole) is built from its centre, as two half circles.
    const double half = e.counterClockwise ? M_PI : -M_PI;
    Continue(path, from, [&] {
      path.AddArcByAngle(c, half, z);
      path.AddArcByAngle(c, half, z);
    });
    return;
  }
  Continue(path, from, [&] { path.AddArcByAngle(c, sweep, z); });
}

void AddEllipseEdge(const kit::HatchEllipseEdge& e, double z, geo::Path& path) {
  const double a = std::hypot(e.majorAxis.x, e.majorAxis.y);
  if (a == 0.0) return;
  geo::EllipticArc arc;
  arc.centre = {e.center.x, e.center.y};
  arc.semiMajor = a;
  arc.minorRatio = e.ratio;
  arc.rotation = std::atan2(e.majorAxis.y, e.majorAxis.x);
  double sweep = kTurnTruncated - e.startAngle + e.endAngle;
  if (sweep > kTurnTruncated) sweep -= kTurnTruncated;
  if (e.counterClockwise) {
    arc.fromParameter = e.startAngle;
    arc.toParameter = e.startAngle + sweep;
  } else {
    arc.fromParameter = -e.startAngle;
    arc.toParameter = -(e.startAngle + sweep);
  }
  arc.counterClockwise = e.counterClockwise;
  const auto from = arc.PointAt(arc.fromParameter), to = arc.PointAt(arc.toParameter);
  Continue(path, {from.x, from.y, z}, [&] { path.AddEllipticArc(arc, {to.x, to.y, z}); });
}

void AddSplineEdge(const kit::HatchSplineEdge& e, double z, geo::Path& path) {
  std::vector<SplinePoint> controls;
  for (const auto& p : e.controlPoints) controls.push_back({p.x, p.y, z});
  auto samples = SampleSpline(e.degree, controls, e.knots, e.weights);
  if (samples.empty() && e.fitPoints.size() > 1) {
    for (const auto& p : e.fitPoints) samples.push_back({p.x, p.y, z});
  }
  if (samples.empty()) return;
  Continue(path, {samples.front().x, samples.front().y, z}, [&] {
    for (std::size_t i = 1; i < samples.size(); ++i) path.AddVertex({samples[i].x, samples[i].y, z});
  });
}

}  // namespace

bool CadDwgHatch::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  const auto* h = Kit<kit::Hatch>();
  if (!h) return false;
  refName_ = h->patternName;
  type_ = kCode;
  // The height of the area's first vertex in the world, as for every entity drawn in its own plane.
  const auto rings = Loops(nullptr);
  elevation_ = rings.empty() ? WorldHeight({0, 0, h->elevation.z}, h->normal) : rings.front().Start().z;
  return true;
}

std::vector<geo::Path> CadDwgHatch::Loops(const ShapeOffset* offset) const {
  std::vector<geo::Path> rings;
  const auto* h = Kit<kit::Hatch>();
  if (!h) return rings;
  const double z = h->elevation.z;
  for (const auto& loop : h->loops) {
    geo::Path path;
    if (loop.IsPolyline()) {
      AddPolylineLoop(loop, z, path);
    } else {
      for (const auto& edge : loop.edges) {
        if (const auto* line = std::get_if<kit::HatchLineEdge>(&edge)) {
          Continue(path, At(line->start, z), [&] { path.AddVertex(At(line->end, z)); });
        } else if (const auto* arc = std::get_if<kit::HatchArcEdge>(&edge)) {
          AddArcEdge(*arc, z, path);
        } else if (const auto* ellipse = std::get_if<kit::HatchEllipseEdge>(&edge)) {
          AddEllipseEdge(*ellipse, z, path);
        } else if (const auto* spline = std::get_if<kit::HatchSplineEdge>(&edge)) {
          AddSplineEdge(*spline, z, path);
        }
      }
    }
    if (path.VertexCount() < 2) continue;
    path = OcsPathToWorld(std::move(path), h->normal);
    if (offset) {
      const ShapeOffset flat{offset->x, offset->y, 0.0};  // the hatch's own elevation stands, not the offset's
      ShiftPath(path, &flat);
    }
    rings.push_back(std::move(path));
  }
  return rings;
}

// A hatch is an area: its loops are the rings of GetAreaGeometry, so giving them again as line work would count
// every boundary twice.
bool CadDwgHatch::ToGeometry(geo::Geometry&, const ShapeOffset*) { return false; }

bool CadDwgHatch::GetAreaGeometry(geo::Geometry& g, const ShapeOffset* offset) {
  const auto* h = Kit<kit::Hatch>();
  if (!h) return false;
  if (g.Type() != geo::GeometryType::Polygon && g.Type() != geo::GeometryType::Null) return false;
  if (h->loops.empty()) return false;
  auto reference = g.GetSpatialReference();
  geo::Geometry polygon(geo::GeometryType::Polygon);
  polygon.SetSpatialReference(std::move(reference));
  polygon.SetHasZ(true);
  for (auto& ring : Loops(offset)) polygon.MutableParts().push_back(std::move(ring));
  geo::CloseAndOrientRings(polygon);
  g = std::move(polygon);
  return true;
}

bool CadDwgSpline::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (Kit<kit::Spline>()) type_ = kCode;
  return true;
}

bool CadDwgSpline::ToGeometry(geo::Geometry& g, const ShapeOffset* offset) {
  const auto* s = Kit<kit::Spline>();
  if (!s || !IsLineWorkTarget(g)) return false;
  geo::Path path;
  if (s->fitPoints.size() > 1) {
    for (const auto& p : s->fitPoints) path.AddVertex(SetHostPointFromKit(p, offset));
    // A closed spline runs back to its first fit point.
    if ((s->flags & kit::Spline::Closed) && !path.Start().SameXY(path.End())) path.AddVertex(path.Start());
  } else {
    if (s->controlPoints.empty() || s->knots.empty()) return false;
    std::vector<SplinePoint> controls;
    for (const auto& p : s->controlPoints) controls.push_back({p.x, p.y, p.z});
    const auto samples = SampleSpline(s->degree, controls, s->knots, s->weights);
    if (samples.empty()) return false;
    for (const auto& p : samples) path.AddVertex({p.x, p.y, p.z});
  }
  std::vector<geo::Path> parts;
  parts.push_back(std::move(path));
  if (!AppendParts(g, std::move(parts))) return false;
  // Lines through fit points become the smooth curve through them; sampled curves are left as sampled.
  if (s->fitPoints.size() > 1) geo::SmoothWithBeziers(g);
  return true;
}

bool CadDwgSpline::SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) {
  bool wrote = false;
  const bool zAware = g.HasZ();
  for (const auto& part : g.Parts()) {
    if (part.VertexCount() < 2) continue;
    auto* s = AppendNew<kit::Spline>(kCode);
    if (!s) return wrote;
    wrote = true;
    // A curved part is written through points along it, so the fitted curve follows the curves, not their chords.
    const geo::Path points = part.HasCurves() ? part.Densified(GetGeometryTolerance(g).tolerance) : part;
    for (const auto& v : points.Vertices()) s->fitPoints.push_back(HostPointToKit(v, zAware));
  }
  return wrote || Refuse("its shape has no part of two vertices");
}

}  // namespace mbx::cad
