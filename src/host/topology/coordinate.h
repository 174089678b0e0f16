#pragma once

// The plain coordinates and boxes that the topology engine computes with.

#include <algorithm>
#include <cmath>
#include <limits>

namespace mbx::host::topology {

struct Coordinate {
  double x = 0;
  double y = 0;
  friend bool operator==(const Coordinate&, const Coordinate&) = default;
};

struct Box {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();

  static Box Of(Coordinate a, Coordinate b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  void Include(Coordinate c) {
    minX = std::min(minX, c.x), minY = std::min(minY, c.y);
    maxX = std::max(maxX, c.x), maxY = std::max(maxY, c.y);
  }
  void Include(const Box& other) {
    minX = std::min(minX, other.minX), minY = std::min(minY, other.minY);
    maxX = std::max(maxX, other.maxX), maxY = std::max(maxY, other.maxY);
  }
  Box Expanded(double by) const { return {minX - by, minY - by, maxX + by, maxY + by}; }
  bool Intersects(const Box& other) const {
    return minX <= other.maxX && other.minX <= maxX && minY <= other.maxY && other.minY <= maxY;
  }
  bool Contains(Coordinate c) const { return c.x >= minX && c.x <= maxX && c.y >= minY && c.y <= maxY; }
};

/// The nearest single-precision value. The value passes through memory: GCC 12's vectoriser drops the narrowing of
/// two such conversions side by side (an x and its y) and hands back the double unchanged.
inline double RoundedToSingle(double value) {
  const volatile float narrowed = static_cast<float>(value);
  return static_cast<double>(narrowed);
}

inline double Distance(Coordinate a, Coordinate b) { return std::hypot(a.x - b.x, a.y - b.y); }

/// Distance from `p` to the segment from `a` to `b`, and the parameter of the closest point (0 at a, 1 at b).
inline double DistanceToSegment(Coordinate p, Coordinate a, Coordinate b, double* parameter = nullptr) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  double t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
  t = std::clamp(t, 0.0, 1.0);
  if (parameter != nullptr) {
    *parameter = t;
  }
  return Distance(p, {a.x + t * dx, a.y + t * dy});
}

}  // namespace mbx::host::topology
