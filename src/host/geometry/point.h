#pragma once

// A vertex: X and Y, with Z and M that are NaN when missing.

#include <cmath>
#include <limits>

#include "host/core/envelope.h"

namespace mbx::host::geometry {

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

struct Point {
  double x = 0.0;
  double y = 0.0;
  double z = kNoValue;
  double m = kNoValue;

  WKSPoint XY() const { return {x, y}; }
  bool HasZValue() const { return !std::isnan(z); }
  bool HasMValue() const { return !std::isnan(m); }
  /// Same X and Y exactly; Z and M are not compared, which is what "a ring is closed" means.
  bool SameXY(const Point& other) const { return x == other.x && y == other.y; }
  /// Exact equality where NaN equals NaN, for tests and for "nothing changed".
  bool Identical(const Point& o) const {
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return x == o.x && y == o.y && same(z, o.z) && same(m, o.m);
  }
};

}  // namespace mbx::host::geometry
