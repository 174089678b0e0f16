#pragma once

// Plain coordinate values shared by every layer: a point in the plane and an axis-aligned rectangle.

#include <algorithm>
#include <limits>

namespace mbx::host {

struct WKSPoint {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const WKSPoint&, const WKSPoint&) = default;
};

/// An axis-aligned rectangle. A default envelope is empty (min above max), so that Expand on it gives the first point
/// rather than a box that wrongly includes the origin.
struct WKSEnvelope {
  double xMin = std::numeric_limits<double>::infinity();
  double yMin = std::numeric_limits<double>::infinity();
  double xMax = -std::numeric_limits<double>::infinity();
  double yMax = -std::numeric_limits<double>::infinity();

  static WKSEnvelope Of(double x0, double y0, double x1, double y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  }
  bool IsEmpty() const { return !(xMin <= xMax && yMin <= yMax); }
  double Width() const { return IsEmpty() ? 0.0 : xMax - xMin; }
  double Height() const { return IsEmpty() ? 0.0 : yMax - yMin; }
  WKSPoint Centre() const { return {(xMin + xMax) / 2, (yMin + yMax) / 2}; }

  void Expand(double x, double y) {
    xMin = std::min(xMin, x);
    yMin = std::min(yMin, y);
    xMax = std::max(xMax, x);
    yMax = std::max(yMax, y);
  }
  void Expand(const WKSPoint& p) { Expand(p.x, p.y); }
  void Union(const WKSEnvelope& other) {
    if (other.IsEmpty()) return;
    Expand(other.xMin, other.yMin);
    Expand(other.xMax, other.yMax);
  }
  bool Intersects(const WKSEnvelope& o) const {
    return !IsEmpty() && !o.IsEmpty() && xMin <= o.xMax && o.xMin <= xMax && yMin <= o.yMax && o.yMin <= yMax;
  }
  bool Contains(double x, double y) const { return x >= xMin && x <= xMax && y >= yMin && y <= yMax; }
  bool Contains(const WKSEnvelope& o) const {
    return !o.IsEmpty() && Contains(o.xMin, o.yMin) && Contains(o.xMax, o.yMax);
  }
  friend bool operator==(const WKSEnvelope&, const WKSEnvelope&) = default;
};

}  // namespace mbx::host
