#pragma once

// Geometry as well-known text, ISO flavour with curves (CIRCULARSTRING, COMPOUNDCURVE, CURVEPOLYGON, MULTICURVE,
// MULTISURFACE), for tests and messages. Elliptic arcs and Béziers have no text form and are written densified.

#include <string>
#include <string_view>

#include "host/geometry/geometry.h"

namespace mbx::host::geometry {

/// Numbers in their shortest exact form. Polygons group holes under the exterior that contains them.
std::string ToWkt(const Geometry& geometry, double maxDeviation = 1e-6);
/// Reads any of the forms ToWkt writes, plus Z, M and ZM variants. Rings are kept as written (no reorientation).
/// Throws GeometryError naming the position of the fault.
Geometry FromWkt(std::string_view text);

}  // namespace mbx::host::geometry
