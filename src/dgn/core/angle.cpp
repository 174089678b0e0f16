/*
 * Converts and normalises angles in radians and builds circular arcs from points. A chord with a
 * bulge is first turned into three points, those into a circle, and the circle into an arc by
 * measuring each point's angle from the centre. A failure to find the circle passes up unchanged
 * as an empty result. The functions keep no state.
 */
#include "dgn/core/angle.h"

#include <algorithm>
#include <cmath>

namespace mbx::dgn {

double RadiansToDegrees(double angle) { return angle * kDegreesPerRadian; }
double DegreesToRadians(double angle) { return angle * kRadiansPerDegree; }

double NormalizeAngle(double angle) {
  if (!std::isfinite(angle)) return 0;
  // Repeated addition for the angles drawings hold, so results match stored sweeps to the last bit; far-off angles
  // are first brought near by one remainder, which an endless loop would otherwise have to do turn by turn.
  if (std::fabs(angle) > 64 * kFullTurn) angle = std::fmod(angle, kFullTurn);
  while (angle < 0) angle += kFullTurn;
  while (angle > kFullTurn) angle -= kFullTurn;
  return angle;
}

double LineAngle2d(const Point2d& a, const Point2d& b) { return NormalizeAngle(std::atan2(b.y - a.y, b.x - a.x)); }

double LineAngle2dXY(double x1, double y1, double x2, double y2) {
  return NormalizeAngle(std::atan2(y2 - y1, x2 - x1));
}

std::optional<Arc2dParams> CircleThroughThreePoints(const Point2d& a, const Point2d& b, const Point2d& c) {
  Point2d p = a;
  Point2d q = b;
  Point2d r = c;
  // Both slopes are taken from p, so p must not share its x with q or r. When a and c are in line
  // vertically, b becomes p; when p and q still are, the third point does. For (0,0), (0,1), (1,0)
  // p becomes (1,0), and the centre comes out at (0.5, 0.5).
  if (std::fabs(a.x - c.x) < kTolerance) {
    p = b;
    q = a;
  }
  if (std::fabs(p.x - q.x) < kTolerance) std::swap(p, r);
  if (std::fabs(p.x - q.x) < kTolerance || std::fabs(p.x - r.x) < kTolerance) return std::nullopt;
  const double m1 = (q.y - p.y) / (q.x - p.x);
  const double m2 = (r.y - p.y) / (r.x - p.x);
  if (std::fabs(m2 - m1) < kTolerance) return std::nullopt;
  // Circumcentre from the two perpendicular bisectors.
  const double bx = q.x - p.x;
  const double by = q.y - p.y;
  const double cx = r.x - p.x;
  const double cy = r.y - p.y;
  const double d = 2 * (bx * cy - by * cx);
  if (std::fabs(d) < kTolerance * kTolerance) return std::nullopt;
  const double b2 = bx * bx + by * by;
  const double c2 = cx * cx + cy * cy;
  Arc2dParams circle;
  circle.centre = {p.x + (cy * b2 - by * c2) / d, p.y + (bx * c2 - cx * b2) / d};
  circle.primary = circle.secondary = Distance2d(circle.centre, p);
  circle.rotation = 0;
  return circle;
}

std::optional<Arc2dParams> ArcFromThreePoints2d(const Point2d& start, const Point2d& middle, const Point2d& end) {
  auto arc = CircleThroughThreePoints(start, middle, end);
  if (!arc) return std::nullopt;
  arc->start = LineAngle2d(arc->centre, start);
  double sweep = LineAngle2d(arc->centre, end) - arc->start;
  // The sweep is first taken counter-clockwise. If the middle point lies beyond the end that way,
  // the arc must run the other way round. From (1,0) through (0,-1) to (-1,0) the sweep is half a
  // turn and mid three quarters, so the sweep becomes minus half a turn.
  if (sweep <= 0) sweep += kFullTurn;
  double mid = LineAngle2d(arc->centre, middle) - arc->start;
  if (mid < 0) mid += kFullTurn;
  if (mid > sweep) sweep -= kFullTurn;
  arc->sweep = sweep;
  return arc;
}

std::optional<Arc2dParams> ArcFromChordAndBulge(const Point2d& p1, const Point2d& p2, double bulge) {
  // The middle point lies off the chord's centre, to the right of p1 to p2 for a positive bulge:
  // (0,0) to (2,0) with bulge 1 gives (1,-1). A bulge of 0 leaves three collinear points and so no
  // arc.
  const double sagitta = Distance2d(p1, p2) * bulge / 2;
  const double a = LineAngle2d(p1, p2) - kQuarterTurn;
  const Point2d middle{(p1.x + p2.x) / 2 + sagitta * std::cos(a), (p1.y + p2.y) / 2 + sagitta * std::sin(a)};
  return ArcFromThreePoints2d(p1, middle, p2);
}

int ArcSegmentCount(double radius, double tolerance) {
  if (radius < tolerance / 2 || std::fabs(radius) < kTolerance) return 0;
  const double r = std::sqrt(tolerance / (2 * radius));
  const double n = std::trunc(2.2214 / r - 0.1851 * r);
  // Clamped before the cast, because a zero tolerance makes n infinite. Radius 100 with tolerance
  // 1 gives 31 chords; radius 1 gives 3, raised to 8.
  return static_cast<int>(std::clamp(n, 8.0, 256.0));
}

}  // namespace mbx::dgn
