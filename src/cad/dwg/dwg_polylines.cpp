// Lightweight, 2-D and 3-D polylines.
#include <algorithm>
#include <cmath>

#include "cad/dwg/dwg_adapters.h"
#include "cad/dwg/export_walk.h"
#include "host/geometry/operations.h"

namespace mbx::cad {

namespace {

struct PlanarVertex {
  double x = 0, y = 0, bulge = 0;
};

/// Vertices and bulges of one exported part in the plane. A full circle becomes two half circles, since one bulge
/// cannot describe a whole turn; curves other than circular arcs become chords.
std::vector<PlanarVertex> PlanarVertices(const geo::Path& part, double tolerance, bool& closed) {
  std::vector<PlanarVertex> vertices;
  for (std::size_t i = 0; i < part.SegmentCount(); ++i) {
    const auto s = part.Segment(i);
    if (s.kind == geo::SegmentKind::CircularArc) {
      const auto& arc = std::get<geo::CircularArc>(*s.curve);
      if (std::fabs(arc.centralAngle) >= 2 * M_PI - 1e-12) {
        const double half = arc.centralAngle / 2;
        const double bulge = BulgeOfAngle(half);
        vertices.push_back({s.from->x, s.from->y, bulge});
        vertices.push_back({2 * arc.centre.x - s.from->x, 2 * arc.centre.y - s.from->y, bulge});
      } else {
        vertices.push_back({s.from->x, s.from->y, BulgeOfAngle(arc.centralAngle)});
      }
    } else if (s.curve) {
      for (const auto& p : DensifiedFromPoints(s, tolerance)) vertices.push_back({p.x, p.y, 0.0});
    } else {
      vertices.push_back({s.from->x, s.from->y, 0.0});
    }
  }
  const auto& end = part.End();
  // A part that ends where it starts (in X and Y, whatever its height) closes the entity instead of repeating its
  // first vertex.
  closed = !vertices.empty() && std::hypot(end.x - vertices[0].x, end.y - vertices[0].y) <= 1e-10;
  if (!closed) vertices.push_back({end.x, end.y, 0.0});
  return vertices;
}

/// The elevation of an exported part: its own height where the shape has one (a ring at 5 stays at 5 whatever the
/// row's Elevation says), else the record's. A plane entity holds one height, that of the part's first vertex.
double PartElevation(const geo::Path& part, bool zAware, double elevation) {
  const double z = part.IsEmpty() ? std::nan("") : part.Start().z;
  return zAware && !std::isnan(z) ? z : elevation;
}

/// The used vertices of a 2-D or 3-D polyline: spline frame control points are passed over, since the fitted
/// vertices already trace the curve they define.
std::vector<const kit::Vertex*> UsedVertices(const kit::Polyline& polyline) {
  std::vector<const kit::Vertex*> used;
  for (const auto& v : polyline.vertices) {
    if (!(v.flags & kit::Vertex::SplineFrame)) used.push_back(&v);
  }
  return used;
}

/// Whether the heights of a part's vertices differ: a plane entity holds one height, so such a part is written as
/// a 3D polyline.
bool HeightsVary(const geo::Path& part, bool zAware) {
  if (!zAware || part.IsEmpty()) return false;
  const double first = part.Start().z;
  return std::ranges::any_of(
      part.Vertices(), [&](const geo::Point& p) { return !std::isnan(p.z) && (std::isnan(first) || p.z != first); });
}

/// Fills a new 3D polyline from a part, every curve densified; a part that ends where it starts closes it.
void Fill3dPolyline(kit::Polyline& p, const geo::Path& part, double tolerance, bool zAware,
                    const CadDwgEntity& adapter) {
  p.flags |= kit::Polyline::Is3d;
  std::vector<kit::Point3> points;
  for (std::size_t i = 0; i < part.SegmentCount(); ++i) {
    const auto s = part.Segment(i);
    if (s.curve) {
      for (const auto& q : DensifiedFromPoints(s, tolerance)) points.push_back(adapter.HostPointToKit(q, zAware));
    } else {
      points.push_back(adapter.HostPointToKit(*s.from, zAware));
    }
  }
  const auto end = adapter.HostPointToKit(part.End(), zAware);
  if (!points.empty() && (end - points.front()).Length() <= 1e-10) {
    p.flags |= kit::Polyline::Closed;
  } else {
    points.push_back(end);
  }
  for (const auto& q : points) {
    kit::Vertex vertex;
    vertex.position = q;
    vertex.flags = kit::Vertex::Polyline3d;
    p.vertices.push_back(vertex);
  }
}

}  // namespace

bool CadDwgPolyline::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* p = Kit<kit::LwPolyline>()) {
    thickness_ = p->thickness;
    const kit::Point2 first = p->points.empty() ? kit::Point2{} : p->points.front();
    elevation_ = WorldHeight({first.x, first.y, p->elevation}, p->normal);
  }
  type_ = kCode;
  return true;
}

bool CadDwgPolyline::ToGeometry(geo::Geometry& g, const ShapeOffset* offset) {
  const auto* p = Kit<kit::LwPolyline>();
  if (!p || !IsLineWorkTarget(g)) return false;
  if (p->points.empty()) return AppendParts(g, {});
  std::vector<geo::Point> points;
  points.reserve(p->points.size() + 1);
  for (const auto& v : p->points) points.push_back({v.x, v.y, p->elevation});
  if (p->IsClosed() && p->points.size() > 1) points.push_back(points.front());
  // Missing bulges are straight segments: a polyline without a bent one is its points as they stand.
  const bool straight = std::ranges::all_of(p->bulges, [](double b) { return b == 0.0; });
  geo::Path path;
  if (straight && points.size() >= 2) {
    path = geo::Path(std::move(points));
  } else {
    MakePathFromBulges(points, p->bulges, path);
  }
  path = OcsPathToWorld(std::move(path), p->normal);
  ShiftPath(path, offset);
  DropEmptySegments(path);
  return AppendPart(g, std::move(path));
}

bool CadDwgPolyline::SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) {
  if (!database_) return false;
  spatialReference_ = g.GetSpatialReference();
  const double tolerance = GetGeometryTolerance(g).tolerance;
  if (g.Parts().empty()) return Refuse("its shape has no line work");
  for (const auto& part : g.Parts()) {
    if (part.SegmentCount() == 0) return Refuse("a part of its shape is a single point");
    if (HeightsVary(part, g.HasZ())) {
      auto* p3 = AppendNew<kit::Polyline>(static_cast<std::int32_t>(DwgType::Polyline3d));
      if (!p3) return false;
      Fill3dPolyline(*p3, part, tolerance, true, *this);
      Notice("the heights of its vertices differ, so it is written as a 3D polyline");
      continue;
    }
    auto* p = AppendNew<kit::LwPolyline>(kCode);
    if (!p) return false;
    p->elevation = PartElevation(part, g.HasZ(), elevation_);
    p->thickness = thickness_;
    bool closed = false;
    const auto vertices = PlanarVertices(part, tolerance, closed);
    bool anyBulge = false;
    for (const auto& v : vertices) {
      p->points.push_back({v.x, v.y});
      p->bulges.push_back(v.bulge);
      anyBulge = anyBulge || v.bulge != 0.0;
    }
    if (!anyBulge) p->bulges.clear();
    if (closed) p->flags |= kit::LwPolyline::Closed;
  }
  return true;
}

bool CadDwg2dPolyline::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* p = Kit<kit::Polyline>()) {
    thickness_ = p->thickness;
    const auto used = UsedVertices(*p);
    const kit::Point3 first = used.empty() ? kit::Point3{} : used.front()->position;
    elevation_ = WorldHeight({first.x, first.y, p->elevation.z}, p->normal);
  }
  type_ = kCode;
  return true;
}

bool CadDwg2dPolyline::ToGeometry(geo::Geometry& g, const ShapeOffset* offset) {
  const auto* p = Kit<kit::Polyline>();
  if (!p || !IsLineWorkTarget(g)) return false;
  const auto used = UsedVertices(*p);
  std::vector<geo::Point> points;
  std::vector<double> bulges;
  points.reserve(used.size() + 1), bulges.reserve(used.size());
  for (const auto* v : used) {
    points.push_back({v->position.x, v->position.y, p->elevation.z});
    bulges.push_back(v->bulge);
  }
  // A closed polyline closes to its first used vertex: the first frame point of a spline-fit one is off the curve.
  if (p->IsClosed() && !points.empty()) points.push_back(points.front());
  geo::Path path;
  MakePathFromBulges(points, bulges, path);
  path = OcsPathToWorld(std::move(path), p->normal);
  ShiftPath(path, offset);
  DropEmptySegments(path);
  return AppendPart(g, std::move(path));
}

bool CadDwg2dPolyline::SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) {
  spatialReference_ = g.GetSpatialReference();
  const double tolerance = GetGeometryTolerance(g).tolerance;
  if (g.Parts().empty()) return Refuse("its shape has no line work");
  for (const auto& part : g.Parts()) {
    if (part.SegmentCount() == 0) return Refuse("a part of its shape is a single point");
    if (HeightsVary(part, g.HasZ())) {
      auto* p3 = AppendNew<kit::Polyline>(static_cast<std::int32_t>(DwgType::Polyline3d));
      if (!p3) return false;
      Fill3dPolyline(*p3, part, tolerance, true, *this);
      Notice("the heights of its vertices differ, so it is written as a 3D polyline");
      continue;
    }
    auto* p = AppendNew<kit::Polyline>(kCode);
    if (!p) return false;
    p->thickness = thickness_;
    p->elevation = {0, 0, PartElevation(part, g.HasZ(), elevation_)};
    bool closed = false;
    for (const auto& v : PlanarVertices(part, tolerance, closed)) {
      kit::Vertex vertex;
      vertex.position = {v.x, v.y, 0.0};
      vertex.bulge = v.bulge;
      p->vertices.push_back(vertex);
    }
    if (closed) p->flags |= kit::Polyline::Closed;
  }
  return true;
}

bool CadDwg3dPolyline::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  type_ = kCode;
  return true;
}

bool CadDwg3dPolyline::ToGeometry(geo::Geometry& g, const ShapeOffset* offset) {
  const auto* p = Kit<kit::Polyline>();
  if (!p || !IsLineWorkTarget(g)) return false;
  const auto used = UsedVertices(*p);
  geo::Path path;
  path.Reserve(used.size() + 1);
  // Only a vertex that repeats the last one in all three coordinates goes: a segment straight up has no length in
  // plan, but it is the whole of a pile axis.
  auto add = [&](const geo::Point& point) {
    if (path.IsEmpty() || !point.SameXY(path.End()) || point.z != path.End().z) path.AddVertex(point);
  };
  for (const auto* v : used) add(SetHostPointFromKit(v->position, offset));
  if (p->IsClosed() && !path.IsEmpty()) add(path.Start());
  return AppendPart(g, std::move(path));
}

bool CadDwg3dPolyline::SetFromGeometry(const geo::Geometry& g, const CadTextProperties*, const CadFeatureRow*) {
  spatialReference_ = g.GetSpatialReference();
  const double tolerance = GetGeometryTolerance(g).tolerance;
  const bool zAware = g.HasZ();
  if (g.Parts().empty()) return Refuse("its shape has no line work");
  for (const auto& part : g.Parts()) {
    if (part.SegmentCount() == 0) return Refuse("a part of its shape is a single point");
    auto* p = AppendNew<kit::Polyline>(kCode);
    if (!p) return false;
    Fill3dPolyline(*p, part, tolerance, zAware, *this);
  }
  return true;
}

}  // namespace mbx::cad
