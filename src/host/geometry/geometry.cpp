/*
 * Builds geometry values and measures them by combining the results of their paths. The factories
 * derive Z and M awareness from the vertices, after which the flags stand on their own until a
 * setter changes them. Curves are left to the paths, so lengths, areas and envelopes follow the
 * true curve and not its chords.
 */
#include "host/geometry/geometry.h"

#include <algorithm>
#include <cmath>

namespace mbx::host::geometry {
namespace {

// One vertex with a Z is enough to make the whole geometry Z-aware; the others may stay NaN.
bool AnyZ(std::span<const Point> points) {
  return std::ranges::any_of(points, [](const Point& p) { return p.HasZValue(); });
}
bool AnyM(std::span<const Point> points) {
  return std::ranges::any_of(points, [](const Point& p) { return p.HasMValue(); });
}

}  // namespace

Geometry Geometry::MakePoint(const Point& point) {
  Geometry g(GeometryType::Point);
  g.points_.push_back(point);
  g.hasZ_ = point.HasZValue();
  g.hasM_ = point.HasMValue();
  return g;
}

Geometry Geometry::MakePolyline(std::vector<Path> paths) {
  Geometry g(GeometryType::Polyline);
  for (const Path& p : paths) {
    g.hasZ_ = g.hasZ_ || AnyZ(p.Vertices());
    g.hasM_ = g.hasM_ || AnyM(p.Vertices());
  }
  // Must follow the loop, which still reads the vertices of `paths`.
  g.parts_ = std::move(paths);
  return g;
}

// Rings are taken as given, neither closed nor reoriented here.
Geometry Geometry::MakePolygon(std::vector<Path> rings) {
  Geometry g = MakePolyline(std::move(rings));
  g.type_ = GeometryType::Polygon;
  return g;
}

void Geometry::SetAwareness(bool hasZ, bool hasM, double fill) {
  hasZ_ = hasZ;
  hasM_ = hasM;
  // Switching both off clears the flags but leaves the old values in the vertices.
  if (!hasZ && !hasM) return;
  auto complete = [&](Point& point) {
    if (hasZ && std::isnan(point.z)) point.z = fill;
    if (hasM && std::isnan(point.m)) point.m = fill;
  };
  for (Point& point : points_) complete(point);
  for (Path& part : parts_) {
    for (Point& point : part.MutableVertices()) complete(point);
  }
}

void Geometry::SetEmpty() {
  points_.clear();
  parts_.clear();
}

bool Geometry::HasCurves() const {
  return std::ranges::any_of(parts_, [](const Path& p) { return p.HasCurves(); });
}

WKSEnvelope Geometry::Envelope() const {
  WKSEnvelope box;
  for (const Point& p : points_) box.Expand(p.x, p.y);
  for (const Path& p : parts_) box.Union(p.Envelope());
  return box;
}

double Geometry::Length() const {
  double total = 0;
  for (const Path& p : parts_) total += p.Length();
  return total;
}

double Geometry::Area() const {
  if (type_ != GeometryType::Polygon) return 0;
  // Rings are signed by orientation; the sign of the largest ring tells which orientation marks an exterior.
  double largest = 0;
  double sum = 0;
  for (const Path& p : parts_) {
    const double a = p.SignedArea();
    sum += a;
    // A clockwise exterior of -100 with a hole of +20 sums to -80; the largest ring is negative,
    // so the result is 80.
    if (std::fabs(a) > std::fabs(largest)) largest = a;
  }
  return largest < 0 ? -sum : sum;
}

Geometry Geometry::Densified(double maxDeviation) const {
  // Copying first carries over type, awareness and spatial reference.
  Geometry g = *this;
  for (Path& p : g.parts_) p = p.Densified(maxDeviation);
  return g;
}

// Exact comparison, vertex by vertex and in order: the same ring started at another vertex is
// unequal. The spatial reference takes no part.
bool operator==(const Geometry& a, const Geometry& b) {
  if (a.type_ != b.type_ || a.hasZ_ != b.hasZ_ || a.hasM_ != b.hasM_ || a.points_.size() != b.points_.size() ||
      a.parts_.size() != b.parts_.size())
    return false;
  for (std::size_t i = 0; i < a.points_.size(); ++i)
    if (!a.points_[i].Identical(b.points_[i])) return false;
  for (std::size_t i = 0; i < a.parts_.size(); ++i) {
    const Path& pa = a.parts_[i];
    const Path& pb = b.parts_[i];
    if (pa.VertexCount() != pb.VertexCount() ||
        !std::equal(pa.Curves().begin(), pa.Curves().end(), pb.Curves().begin(), pb.Curves().end()))
      return false;
    for (std::size_t k = 0; k < pa.VertexCount(); ++k)
      if (!pa.Vertices()[k].Identical(pb.Vertices()[k])) return false;
  }
  return true;
}

}  // namespace mbx::host::geometry
