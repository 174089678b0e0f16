#pragma once

// The even-odd test of a point against a ring, for any vertex type with `x` and `y`.

#include <cstddef>

namespace mbx::host::geometry {

/// Whether (x, y) lies inside `ring` by the even-odd rule: a ray from it towards +x crosses the ring's edges an odd
/// number of times. The ring may repeat its first vertex at the end or not. A point exactly on an edge may fall
/// either way, so a caller that must tell the boundary apart tests for it first. The rings of a polygon with holes,
/// or of several parts, are combined by counting how many contain the point.
template <class Ring>
bool EvenOddInside(const Ring& ring, double x, double y) {
  bool inside = false;
  const std::size_t n = ring.size();
  for (std::size_t i = 0, j = n == 0 ? 0 : n - 1; i < n; j = i++) {
    const auto& a = ring[i];
    const auto& b = ring[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

}  // namespace mbx::host::geometry
