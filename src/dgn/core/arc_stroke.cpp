/*
 * Turns ellipses and arcs into points by stepping round a circle, squashing it, then rotating and
 * moving each point into place. The public functions settle the sweep, start and chord count; the
 * 2D and 3D strokers share one stepping loop and differ only in how they place a point. A full
 * ellipse is handled as an arc from 0 over one full turn.
 */
#include "dgn/core/arc_stroke.h"

#include <algorithm>
#include <cmath>

namespace mbx::dgn {

namespace {

double BoundedSweep(double sweep) {
  if (!std::isfinite(sweep)) return kFullTurn;
  return std::clamp(sweep, -kFullTurn, kFullTurn);
}

unsigned EllipseChords(unsigned chords) {
  if (chords == 0) return kDefaultEllipseChords;
  return std::max(chords, 16u);
}

// Points of the circle of radius `a` from `start`, turned by `step` each time (repeated turning, as stored ranges
// were computed), squashed by b / a into the ellipse, handed to `emit` in the ellipse's own plane.
template <class Emit>
void StrokeInPlane(double a, double b, double start, double step, unsigned chords, Emit&& emit) {
  // A scale of 1 avoids dividing by a vanishing a; a vanishing b also gets it, so the points then
  // stay on the circle of radius a.
  const double k = (IsNearZero(a) || IsNearZero(b)) ? 1.0 : b / a;
  const double c = std::cos(step);
  const double s = std::sin(step);
  double x = a * std::cos(start);
  double y = a * std::sin(start);
  // The bound is inclusive, since n chords need n + 1 points. The last point is computed by
  // turning, not copied from the first, so rounding may part them slightly.
  for (unsigned i = 0; i <= chords; ++i) {
    emit(x, k * y);
    // The new x is held back because the next line still needs the old one.
    const double nx = x * c - y * s;
    y = y * c + x * s;
    x = nx;
  }
}

PointArray2d Stroke2d(double a, double b, double rotation, const Point2d& centre, double start, double step,
                      unsigned chords) {
  PointArray2d points;
  const double c = std::cos(rotation);
  const double s = std::sin(rotation);
  StrokeInPlane(a, b, start, step, chords, [&](double x, double y) {
    points.Append({x * c - y * s + centre.x, y * c + x * s + centre.y});
  });
  return points;
}

PointArray3d Stroke3d(double a, double b, const Quaternion& q, const Point3d& centre, double start, double step,
                      unsigned chords) {
  PointArray3d points;
  StrokeInPlane(a, b, start, step, chords, [&](double x, double y) {
    // The rotation is about the origin, so it has to come before the centre is added.
    Point3d p{x, y, 0};
    RotatePointByQuaternion(q, p);
    points.Append({p.x + centre.x, p.y + centre.y, p.z + centre.z});
  });
  return points;
}

}  // namespace

unsigned ArcChordCount(double sweep) {
  // The long factor is 1 / (2 pi), which turns radians into turns. A sweep of 3 gives 30.56, cut
  // to 30 chords; a sweep of 1 gives 10, raised to 16. Bounding first keeps the cast in range.
  const double n = std::trunc(std::fabs(BoundedSweep(sweep)) * 64 * 0.15915494309644432);
  return std::max(static_cast<unsigned>(n), 16u);
}

PointArray2d StrokeEllipse2d(const Ellipse2dParams& e, unsigned chords) {
  const unsigned n = EllipseChords(chords);
  return Stroke2d(e.primary, e.secondary, e.rotation, e.centre, 0, kFullTurn / n, n);
}

PointArray3d StrokeEllipse3d(const Ellipse3dParams& e, unsigned chords) {
  const unsigned n = EllipseChords(chords);
  return Stroke3d(e.primary, e.secondary, e.orientation, e.centre, 0, kFullTurn / n, n);
}

PointArray2d StrokeArc2d(const Arc2dParams& arc) {
  const double sweep = BoundedSweep(arc.sweep);
  const unsigned n = ArcChordCount(sweep);
  // A start that is not finite would spoil every point, so the arc begins at 0 instead. The step
  // keeps the sign of the sweep, so negative sweeps are walked clockwise.
  const double start = std::isfinite(arc.start) ? arc.start : 0;
  return Stroke2d(arc.primary, arc.secondary, arc.rotation, arc.centre, start, sweep / n, n);
}

PointArray3d StrokeArc3d(const Arc3dParams& arc) {
  const double sweep = BoundedSweep(arc.sweep);
  const unsigned n = ArcChordCount(sweep);
  const double start = std::isfinite(arc.start) ? arc.start : 0;
  return Stroke3d(arc.primary, arc.secondary, arc.orientation, arc.centre, start, sweep / n, n);
}

}  // namespace mbx::dgn
