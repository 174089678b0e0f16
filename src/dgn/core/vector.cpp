/*
 * Plane and space geometry on plain points and segments, with no state kept between calls. A
 * segment mostly stands for its infinite line, with a parameter that is 0 at the start and 1 at
 * the end and is not clamped to that range. The space intersection joins the pieces: it finds
 * where the first line comes closest to the second by a planar foot of perpendicular, then
 * measures that point back on the second line to see whether the two really meet. Tolerances are
 * absolute and do not scale with the size of the drawing.
 */
#include "dgn/core/vector.h"

#include <cmath>
#include <limits>

#include "dgn/core/rotation.h"

namespace mbx::dgn {

double Distance2d(const Point2d& a, const Point2d& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

double Distance3d(const Point3d& a, const Point3d& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

double VectorLength3d(const Point3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

double DotProduct3d(const Point3d& a, const Point3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The order of the arguments sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapped it
// gives (0,0,-1).
Point3d CrossProduct3d(const Point3d& a, const Point3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool NormalizeVector3d(Point3d& v) {
  const double length = VectorLength3d(v);
  if (length < kTolerance) return false;
  const double scale = 1.0 / length;
  v = {v.x * scale, v.y * scale, v.z * scale};
  return true;
}

Point2d UnitDirection2d(const Point2d& a, const Point2d& b) {
  const double d = Distance2d(a, b);
  return {(b.x - a.x) / d, (b.y - a.y) / d};
}

Point2d PolarPoint2d(double cx, double cy, double angle, double radius) {
  return {cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
}

Point2d PointAlongDirection2d(double px, double py, double dx, double dy, double t) {
  return {px + t * dx, py + t * dy};
}

void RotateVector2d(double angle, double& x, double& y) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // Held apart because the line for y still needs the old x.
  const double rx = x * c - y * s;
  y = x * s + y * c;
  x = rx;
}

Point3d Point2dTo3d(const Point2d& p) { return {p.x, p.y, 0}; }
Point2d Point3dTo2d(const Point3d& p) { return {p.x, p.y}; }

bool IsNearZero(double x) { return std::fabs(x) < kTolerance; }
bool IsNearEqual(double a, double b) { return std::fabs(a - b) < kTolerance; }
bool PointsNearEqual2d(const Point2d& p, const Point2d& q) { return IsNearEqual(p.x, q.x) && IsNearEqual(p.y, q.y); }
bool PointsNearEqual3d(const Point3d& p, const Point3d& q) {
  return IsNearEqual(p.x, q.x) && IsNearEqual(p.y, q.y) && IsNearEqual(p.z, q.z);
}

double RoundToMultiple(double x, double step) {
  const double sign = x < 0 ? -1.0 : 1.0;
  // Rounding the magnitude and restoring the sign keeps halves symmetric: -2.5 with step 1 becomes
  // trunc(3.0), so -3.
  return sign * std::trunc(std::fabs(x) / step + 0.5) * step;
}

std::int32_t FloorToInt(double x) {
  const double f = std::floor(x);
  // Written as a negated comparison so that NaN also lands here and never reaches the cast, which
  // would be undefined for it.
  if (!(f >= std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (f > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(f);
}

// Goes down for negatives too: -7 with step 5 gives -1.4, then -2, then -10. The quotient passes
// through the 32-bit clamp of FloorToInt.
double FloorToMultiple(double x, double step) { return FloorToInt(x / step) * step; }

Point2d PointOnSegment2d(const Segment2d& s, double t) {
  return {s.start.x + t * (s.end.x - s.start.x), s.start.y + t * (s.end.y - s.start.y)};
}

Point3d PointOnSegment3d(const Segment3d& s, double t) {
  return {s.start.x + t * (s.end.x - s.start.x), s.start.y + t * (s.end.y - s.start.y),
          s.start.z + t * (s.end.z - s.start.z)};
}

double SegmentParameter2d(const Segment2d& s, const Point2d& p) {
  const double dx = s.end.x - s.start.x;
  const double dy = s.end.y - s.start.y;
  // Dividing by the longer extent keeps a vertical or horizontal segment from dividing by zero.
  return std::fabs(dx) > std::fabs(dy) ? (p.x - s.start.x) / dx : (p.y - s.start.y) / dy;
}

double SegmentParameter3d(const Segment3d& s, const Point3d& p) {
  const double dx = s.end.x - s.start.x;
  const double dy = s.end.y - s.start.y;
  const double dz = s.end.z - s.start.z;
  const double ax = std::fabs(dx);
  const double ay = std::fabs(dy);
  const double az = std::fabs(dz);
  if (az >= ay && az >= ax) return (p.z - s.start.z) / dz;
  // Z was not the largest here, so this only settles x against y; a tie between them goes to y.
  const bool useX = az < ay ? ax > ay : ax > az;
  return useX ? (p.x - s.start.x) / dx : (p.y - s.start.y) / dy;
}

double DistancePointToLine2d(const Segment2d& s, const Point2d& p, double* side) {
  const double ux = s.end.x - s.start.x;
  const double uy = s.end.y - s.start.y;
  const double dx = p.x - s.start.x;
  const double dy = p.y - s.start.y;
  const double uu = ux * ux + uy * uy;
  // A segment without length has no sides: the distance is to its start, and the caller's side
  // value stays untouched.
  if (uu == 0) return Distance2d(p, s.start);
  if (side != nullptr) *side = (uy * dx - ux * dy) < 0 ? -1.0 : 1.0;
  const double ud = ux * dx + uy * dy;
  // Pythagoras: the squared offset less its squared projection on the line. Rounding can push this
  // just below zero for a point on the line, hence the floor before the root.
  return std::sqrt(std::fmax(0.0, dx * dx + dy * dy - ud * ud / uu));
}

Point2d FootOfPerpendicular2d(const Segment2d& s, const Point2d& p) {
  // Axis-parallel lines are answered first, because the general formula divides by both the slope
  // and the run.
  if (std::fabs(s.start.x - s.end.x) < kTolerance) return {s.start.x, p.y};
  if (std::fabs(s.start.y - s.end.y) < kTolerance) return {p.x, s.start.y};
  const double m = (s.start.y - s.end.y) / (s.start.x - s.end.x);
  // Where the line crosses its perpendicular through p: for (0,0)-(2,2) and p (2,0), m is 1 and x
  // is 2 / 2 = 1.
  const double x = (m * s.start.x + p.x / m + p.y - s.start.y) / (m + 1 / m);
  const double y = s.start.y + (x - s.start.x) * (s.end.y - s.start.y) / (s.end.x - s.start.x);
  return {x, y};
}

std::optional<Point2d> IntersectLines2d(const Segment2d& a, const Segment2d& b) {
  const double dax = a.end.x - a.start.x;
  const double day = a.end.y - a.start.y;
  const double dbx = b.end.x - b.start.x;
  const double dby = b.end.y - b.start.y;
  const double det = dby * dax - dbx * day;
  if (std::fabs(det) < kTolerance) return std::nullopt;
  // For (0,0)-(2,0) and (1,-1)-(1,1), det is 4 and t is 2 / 4, which gives (1,0).
  const double t = (dbx * (a.start.y - b.start.y) - dby * (a.start.x - b.start.x)) / det;
  return Point2d{a.start.x + t * dax, a.start.y + t * day};
}

// Moves b's start to the origin and turns b onto the z axis. Seen along that axis b is a single
// point, so the nearest place on a is the foot of the perpendicular from (0,0).
double ClosestApproachParameter3d(const Segment3d& a, const Segment3d& b) {
  Point3d v{b.end.x - b.start.x, b.end.y - b.start.y, b.end.z - b.start.z};
  const double turnZ = -std::atan2(v.y, v.x);
  Matrix4 turn = MatrixSetIdentity();
  MatrixRotateZ(turn, turnZ);
  // The angle about Y below is taken from v after this turn, when v has no y part left.
  MatrixTransformPoint3d(turn, v);
  Matrix4 frame = MatrixSetIdentity();
  MatrixTranslate(frame, -b.start.x, -b.start.y, -b.start.z);
  MatrixRotateZ(frame, turnZ);
  MatrixRotateY(frame, -std::atan2(v.x, v.z));
  Point3d a1 = a.start;
  Point3d a2 = a.end;
  MatrixTransformPoint3d(frame, a1);
  MatrixTransformPoint3d(frame, a2);
  const Segment2d plane{{a1.x, a1.y}, {a2.x, a2.y}};
  const Point2d foot = FootOfPerpendicular2d(plane, {0, 0});
  const double dx = a2.x - a1.x;
  const double dy = a2.y - a1.y;
  if (std::fabs(dy) > std::fabs(dx)) return (foot.y - a1.y) / dy;
  // Here a also looks like a point, being parallel to b or without length; its start is as near as
  // any other place.
  if (std::fabs(dx) < kTolerance) return 0;
  return (foot.x - a1.x) / dx;
}

std::optional<Point3d> IntersectLines3d(const Segment3d& a, const Segment3d& b) {
  const double t = ClosestApproachParameter3d(a, b);
  const Point3d p = PointOnSegment3d(a, t);
  // Must come before SegmentParameter3d, which would divide zero by zero for such a segment.
  if (b.start == b.end) {
    if (a.end == b.start) return a.end;
    return std::nullopt;
  }
  const double s = SegmentParameter3d(b, p);
  const Point3d q = PointOnSegment3d(b, s);
  // Skew lines pass each other at a distance, so p counts only when b's line comes within the
  // meeting tolerance of it. For coinciding lines t is 0 and the answer is a's start.
  if (Distance3d(p, q) < kMeetingTolerance) return p;
  return std::nullopt;
}

}  // namespace mbx::dgn
