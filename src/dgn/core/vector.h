#pragma once

// Points, segments and the small stateless vector and angle helpers that every element kind draws with.
//
// The constants are the library's own truncated values (a full turn of 6.283185307, not 2 pi): stored files and the
// sweeps of arcs that were written with them compare against exactly these numbers, so they must not be "improved".

#include <cstdint>
#include <optional>

namespace mbx::dgn {

struct Point2d {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point2d&, const Point2d&) = default;
};

struct Point3d {
  double x = 0;
  double y = 0;
  double z = 0;
  friend bool operator==(const Point3d&, const Point3d&) = default;
};

struct Segment2d {
  Point2d start;
  Point2d end;
};

struct Segment3d {
  Point3d start;
  Point3d end;
};

inline constexpr double kTolerance = 1e-11;
inline constexpr double kMeetingTolerance = 1e-6;
inline constexpr double kFullTurn = 6.283185307;
inline constexpr double kQuarterTurn = 1.570796327;
inline constexpr double kDegreesPerRadian = 57.29577951471995;
inline constexpr double kRadiansPerDegree = 0.017453292519444445;

double Distance2d(const Point2d& a, const Point2d& b);
double Distance3d(const Point3d& a, const Point3d& b);
double VectorLength3d(const Point3d& v);
double DotProduct3d(const Point3d& a, const Point3d& b);
Point3d CrossProduct3d(const Point3d& a, const Point3d& b);
/// Scales `v` to unit length; false (and `v` unchanged) when it is shorter than the tolerance.
bool NormalizeVector3d(Point3d& v);
/// (b - a) / |b - a|; a and b must differ.
Point2d UnitDirection2d(const Point2d& a, const Point2d& b);
Point2d PolarPoint2d(double cx, double cy, double angle, double radius);
Point2d PointAlongDirection2d(double px, double py, double dx, double dy, double t);
/// Turns (x, y) counter-clockwise by `angle`, in place.
void RotateVector2d(double angle, double& x, double& y);
Point3d Point2dTo3d(const Point2d& p);
Point2d Point3dTo2d(const Point3d& p);

bool IsNearZero(double x);
bool IsNearEqual(double a, double b);
bool PointsNearEqual2d(const Point2d& p, const Point2d& q);
bool PointsNearEqual3d(const Point3d& p, const Point3d& q);
/// Half away from zero.
double RoundToMultiple(double x, double step);
/// The greatest integer not above x, clamped to the 32-bit range.
std::int32_t FloorToInt(double x);
double FloorToMultiple(double x, double step);

Point2d PointOnSegment2d(const Segment2d& segment, double t);
Point3d PointOnSegment3d(const Segment3d& segment, double t);
/// Parameter of `p` along the segment, measured on its dominant axis. The segment must have a length.
double SegmentParameter2d(const Segment2d& segment, const Point2d& p);
double SegmentParameter3d(const Segment3d& segment, const Point3d& p);
/// Distance to the infinite line; `side` gets -1 when p lies to its left, +1 otherwise.
double DistancePointToLine2d(const Segment2d& segment, const Point2d& p, double* side = nullptr);
Point2d FootOfPerpendicular2d(const Segment2d& segment, const Point2d& p);
/// Meeting point of the two infinite lines, or none when they are parallel.
std::optional<Point2d> IntersectLines2d(const Segment2d& a, const Segment2d& b);
double ClosestApproachParameter3d(const Segment3d& a, const Segment3d& b);
std::optional<Point3d> IntersectLines3d(const Segment3d& a, const Segment3d& b);

}  // namespace mbx::dgn
