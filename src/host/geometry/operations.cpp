/*
 * Repairs, smooths and queries whole geometries in place or by value. Ring nesting is the core:
 * rings are flattened to outlines, each is tested against the others, and the number of rings
 * around it decides between exterior and hole. Orientation is built on that grouping, while the
 * point test applies the same even-odd idea by toggling once per ring. The Z functions work on
 * runs of vertices and ignore how segments curve between them.
 */
#include "host/geometry/operations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "host/geometry/even_odd.h"

namespace mbx::host::geometry {
namespace {

// A tolerance for densifying a ring before point tests: fine enough that nesting cannot be misjudged for rings
// that do not touch.
double TestDeviation(const Path& ring) {
  // Scales with the ring: a box of 300 by 400 has a diagonal of 500 and gets 0.005. The floor
  // keeps the tolerance positive for a ring shrunk to a point.
  const WKSEnvelope box = ring.Envelope();
  return std::max(std::hypot(box.Width(), box.Height()) * 1e-5, 1e-12);
}

// Crossing-number test on straight vertices. Points on the boundary answer `onBoundary`.
bool InsideRing(std::span<const Point> ring, WKSPoint p, bool onBoundary) {
  const std::size_t n = ring.size();
  // Too few vertices enclose nothing, so even a point on them answers false.
  if (n < 3) return false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Point& a = ring[i];
    const Point& b = ring[j];
    // Near zero when the point is on the edge's infinite line; the range checks that follow
    // confine it to the edge itself.
    const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (std::fabs(cross) <= 1e-12 * (std::fabs(b.x - a.x) + std::fabs(b.y - a.y)) && p.x >= std::min(a.x, b.x) &&
        p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y))
      return onBoundary;
  }
  return EvenOddInside(ring, p.x, p.y);
}

template <class F>
void ForEachCoordinateRun(Geometry& geometry, F f) {
  // All loose points form one run, and each part forms its own, so nothing is carried from one
  // part to the next.
  if (!geometry.MutablePoints().empty()) f(std::span<Point>(geometry.MutablePoints()));
  for (Path& p : geometry.MutableParts()) f(p.MutableVertices());
}

}  // namespace

std::vector<std::vector<std::size_t>> GroupRingsByNesting(std::span<const Path> rings) {
  const std::size_t n = rings.size();
  std::vector<Path> outlines;
  outlines.reserve(n);
  std::vector<double> areas(n);
  std::vector<WKSEnvelope> boxes(n);
  for (std::size_t i = 0; i < n; ++i) {
    outlines.push_back(rings[i].Densified(TestDeviation(rings[i])));
    // Measured on the outline, with the sign dropped because the input orientation is not trusted
    // yet.
    areas[i] = std::fabs(outlines.back().SignedArea());
    boxes[i] = rings[i].Envelope();
  }
  // Ring i lies in ring j when a vertex of i that is not on j's boundary is inside j.
  auto contains = [&](std::size_t j, std::size_t i) {
    // Demanding a strictly larger area means two identical rings do not contain each other, so
    // both end up as exteriors. It also spares most pairs the vertex tests.
    if (areas[j] <= areas[i] || !boxes[j].Contains(boxes[i])) return false;
    for (const Point& v : outlines[i].Vertices()) {
      const bool in = InsideRing(outlines[j].Vertices(), v.XY(), false);
      const bool inOrOn = InsideRing(outlines[j].Vertices(), v.XY(), true);
      // The two answers differ just for a vertex on the boundary, which says nothing about
      // nesting; the first vertex off it decides.
      if (in == inOrOn) return in;
    }
    return false;
  };
  std::vector<int> depth(n, 0);
  std::vector<std::vector<std::size_t>> containers(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (i != j && contains(j, i)) containers[i].push_back(j);
  // Three concentric rings, from the outside in, get depths 0, 1 and 2: exterior, hole, and an
  // exterior of its own.
  for (std::size_t i = 0; i < n; ++i) depth[i] = static_cast<int>(containers[i].size());

  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> groupOf(n, std::numeric_limits<std::size_t>::max());
  // Exteriors claim their groups in a pass of their own, so a hole listed ahead of its exterior
  // still finds the group.
  for (std::size_t i = 0; i < n; ++i) {
    if (depth[i] % 2 == 0) {
      groupOf[i] = groups.size();
      groups.push_back({i});
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (depth[i] % 2 == 0) continue;
    // The hole belongs to the containing exterior one level up: the smallest exterior that contains it. Rings that
    // cross each other nest no depth consistently; a hole that no exterior contains then is an exterior itself.
    std::optional<std::size_t> parent;
    for (std::size_t j : containers[i])
      if (depth[j] % 2 == 0 && (!parent || areas[j] < areas[*parent])) parent = j;
    if (parent) {
      groups[groupOf[*parent]].push_back(i);
    } else {
      groups.push_back({i});
    }
  }
  return groups;
}

void CloseAndOrientRings(Geometry& polygon) {
  std::vector<Path>& rings = polygon.MutableParts();
  for (Path& ring : rings) ring.Close();
  const auto groups = GroupRingsByNesting(rings);
  std::vector<Path> ordered;
  ordered.reserve(rings.size());
  for (const auto& group : groups) {
    for (std::size_t k = 0; k < group.size(); ++k) {
      // Moving out is possible because each ring index occurs in exactly one group.
      Path ring = std::move(rings[group[k]]);
      // Negative signed area means clockwise with y pointing up.
      const bool clockwise = ring.SignedArea() < 0;
      if ((k == 0) != clockwise) ring.Reverse();  // exteriors clockwise, holes counter-clockwise
      ordered.push_back(std::move(ring));
    }
  }
  rings = std::move(ordered);
}

void DropZeroLengthSegments(Geometry& geometry) {
  std::vector<Path>& parts = geometry.MutableParts();
  for (Path& p : parts) p.DropZeroLengthSegments();
  // Runs after the segments are dropped, since that is what can leave a part with a single vertex.
  std::erase_if(parts, [](const Path& p) { return p.VertexCount() < 2; });
}

void SmoothWithBeziers(Geometry& geometry) {
  for (Path& path : geometry.MutableParts()) {
    if (path.HasCurves() || path.VertexCount() < 3) continue;
    const auto v = path.Vertices();
    const std::size_t n = v.size();
    // A path A, B, A repeats its start but has no ring to wrap around, so it is treated as open.
    const bool closed = path.IsClosed() && n > 3;
    // Neighbour of vertex i in a direction, wrapping around a closed path past its repeated end vertex.
    auto at = [&](std::ptrdiff_t i) -> const Point& {
      const auto count = static_cast<std::ptrdiff_t>(n);
      if (closed) {
        // The last vertex repeats the first, so the period is n - 1: with five vertices, index -1
        // maps to 3 and index 5 to 1.
        const std::ptrdiff_t ring = count - 1;
        return v[static_cast<std::size_t>(((i % ring) + ring) % ring)];
      }
      // At an open end the missing neighbour is the end vertex itself.
      return v[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, count - 1))];
    };
    Path smooth;
    smooth.AddVertex(v[0]);
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const auto k = static_cast<std::ptrdiff_t>(i);
      const Point& p0 = at(k - 1);
      const Point& p1 = v[i];
      const Point& p2 = v[i + 1];
      const Point& p3 = at(k + 2);
      // Each control point is a sixth of the neighbours' difference away from its vertex, which
      // gives adjoining curves the same tangent. With p0 (0, 0), p1 (3, 0) and p2 (6, 3), the
      // first control point is (4, 0.5).
      const BezierCurve curve{{p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6},
                              {p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6}};
      smooth.AddBezier(curve, p2);
    }
    // Assigned last, because `v` and the points from `at` refer to the old vertices.
    path = std::move(smooth);
  }
}

void InterpolateMissingZ(Geometry& geometry, double fallback) {
  ForEachCoordinateRun(geometry, [&](std::span<Point> run) {
    const std::size_t n = run.size();
    // Distance in the XY plane along the vertices; curved segments count by their chord.
    std::vector<double> along(n, 0.0);
    for (std::size_t i = 1; i < n; ++i)
      along[i] = along[i - 1] + std::hypot(run[i].x - run[i - 1].x, run[i].y - run[i - 1].y);
    // The value n stands for "no known Z yet".
    std::size_t previous = n;  // last known index
    for (std::size_t i = 0; i < n; ++i) {
      if (!run[i].HasZValue()) continue;
      if (previous == n) {
        for (std::size_t k = 0; k < i; ++k) run[k].z = run[i].z;
      } else {
        const double span = along[i] - along[previous];
        for (std::size_t k = previous + 1; k < i; ++k) {
          // Z 10 at distance 0 and Z 20 at distance 10 give 14 at distance 4. When the vertices
          // between coincide in XY, the distance is zero and the steps are spaced by index
          // instead.
          const double t = span > 0 ? (along[k] - along[previous]) / span
                                    : static_cast<double>(k - previous) / static_cast<double>(i - previous);
          run[k].z = run[previous].z + (run[i].z - run[previous].z) * t;
        }
      }
      previous = i;
    }
    // With no known Z the fallback fills the whole run; otherwise the last known value fills what
    // follows it.
    const double tail = previous == n ? fallback : run[previous].z;
    for (std::size_t k = previous == n ? 0 : previous + 1; k < n; ++k) run[k].z = tail;
  });
}

std::optional<double> MinimumZ(const Geometry& geometry) {
  std::optional<double> lowest;
  auto look = [&](std::span<const Point> run) {
    for (const Point& p : run)
      if (p.HasZValue() && (!lowest || p.z < *lowest)) lowest = p.z;
  };
  look(geometry.Points());
  for (const Path& p : geometry.Parts()) look(p.Vertices());
  return lowest;
}

bool ContainsPoint(const Geometry& polygon, WKSPoint point) {
  bool inside = false;
  for (const Path& ring : polygon.Parts()) {
    const Path outline = ring.Densified(TestDeviation(ring));
    const bool onOrIn = InsideRing(outline.Vertices(), point, true);
    // Returns at once, so the edge of a hole also counts as inside.
    if (onOrIn && !InsideRing(outline.Vertices(), point, false)) return true;  // on a boundary
    // A point in an exterior and in its hole toggles twice and ends up outside.
    if (onOrIn) inside = !inside;
  }
  return inside;
}

}  // namespace mbx::host::geometry
