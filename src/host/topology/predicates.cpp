/*
 * Finds on which side of a line a point lies and, from that, the counter-clockwise order of
 * directions around an origin. AngleLess compares half planes first and calls Orientation only
 * when both directions share one, so GEOS is reached just for turns that the error bound leaves
 * open.
 */
#include "host/topology/predicates.h"

#include <geos_c.h>

#include <cmath>
#include <stdexcept>

namespace mbx::host::topology {
namespace {

// Error bound of the floating-point 2x2 determinant (Shewchuk's ccwerrboundA).
constexpr double kOrientationErrorBound = 3.3306690738754716e-16;

GEOSContextHandle_t Native(const GeosContext& geos) { return static_cast<GEOSContextHandle_t>(geos.Handle()); }

// 0 for directions in the upper half plane from the positive x axis (inclusive) to the negative x axis (exclusive).
int HalfPlane(Coordinate origin, Coordinate p) {
  const double dy = p.y - origin.y;
  const double dx = p.x - origin.x;
  return (dy > 0 || (dy == 0 && dx > 0)) ? 0 : 1;
}

}  // namespace

GeosContext::GeosContext() : handle_(GEOS_init_r()) {
  if (handle_ == nullptr) {
    throw std::runtime_error("cannot start GEOS");
  }
}

GeosContext::~GeosContext() { GEOS_finish_r(Native(*this)); }

int Orientation(const GeosContext& geos, Coordinate a, Coordinate b, Coordinate c) {
  const double left = (b.x - a.x) * (c.y - a.y);
  const double right = (b.y - a.y) * (c.x - a.x);
  const double determinant = left - right;
  // The bound grows with the two products. When both are 0, as for a equal to b, neither strict
  // comparison holds and GEOS decides.
  const double bound = kOrientationErrorBound * (std::fabs(left) + std::fabs(right));
  if (determinant > bound) {
    return 1;
  }
  if (-determinant > bound) {
    return -1;
  }
  const int index = GEOSOrientationIndex_r(Native(geos), a.x, a.y, b.x, b.y, c.x, c.y);
  // GEOS returns 2 for an exception, which must not pass as a left turn.
  if (index == 2) {
    throw std::runtime_error("GEOS could not decide an orientation");
  }
  return index;
}

bool AngleLess(const GeosContext& geos, Coordinate origin, Coordinate p, Coordinate q) {
  const int halfP = HalfPlane(origin, p);
  const int halfQ = HalfPlane(origin, q);
  if (halfP != halfQ) {
    return halfP < halfQ;
  }
  // Directions in one half plane are less than 180 degrees apart, so the turn's sign orders them.
  // Equal directions give false both ways, as std::sort requires.
  return Orientation(geos, origin, p, q) > 0;
}

}  // namespace mbx::host::topology
