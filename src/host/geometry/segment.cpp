/*
 * Evaluates an elliptic arc's signed sweep and its points from the stored parameters.
 */
#include "host/geometry/segment.h"

#include <cmath>
#include <numbers>

namespace mbx::host::geometry {

double EllipticArc::Sweep() const {
  constexpr double kTurn = 2 * std::numbers::pi;
  // fmod keeps the sign of the difference, so one turn's correction suffices: from 0 to π/2
  // clockwise, π/2 becomes -3π/2.
  double sweep = std::fmod(toParameter - fromParameter, kTurn);
  if (counterClockwise) {
    if (sweep <= 0) sweep += kTurn;
  } else {
    if (sweep >= 0) sweep -= kTurn;
  }
  return sweep;
}

WKSPoint EllipticArc::PointAt(double parameter) const {
  const double a = semiMajor;
  const double b = semiMajor * minorRatio;
  const double c = std::cos(rotation);
  const double s = std::sin(rotation);
  const double u = a * std::cos(parameter);
  const double v = b * std::sin(parameter);
  return {centre.x + u * c - v * s, centre.y + u * s + v * c};
}

}  // namespace mbx::host::geometry
