#pragma once

// A linear distance as a user gives it: a number, and the unit it is counted in ("1 Centimeters"), or a bare number
// in the units of the coordinate system that the distance applies to.

#include <optional>
#include <string>
#include <string_view>

#include "host/geometry/spatial_reference.h"

namespace mbx::host::framework {

struct LinearDistance {
  double value = 0;
  /// The unit's length in metres; nullopt for a bare number, which counts in the coordinate system's units.
  std::optional<double> metresPerUnit;
  /// Decimal degrees, an angle: a metre's worth on a sphere of the earth's size where the system is projected.
  bool degrees = false;
};

/// "0.5", "1 Centimeters", "2.5 feet": a number and, after a blank, one of the units of LinearUnitNames (case
/// ignored). Nothing for any other text.
std::optional<LinearDistance> ParseLinearDistance(std::string_view text);

/// The units a distance may name, for messages and help.
std::string LinearUnitNames();

/// The distance in the units of `reference`. A unit named in a geographic system is converted to degrees at the
/// equator's length of a degree; in a system whose units are unknown it is taken as metres.
double DistanceInUnitsOf(const LinearDistance& distance, const geometry::SpatialReference& reference);

}  // namespace mbx::host::framework
