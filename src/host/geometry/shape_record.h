#pragma once

// A geometry in the shapefile record layout (without the record header), for tools that hand geometry to engines
// that read that layout.

#include <cstdint>
#include <vector>

#include "host/geometry/geometry.h"

namespace mbx::host::geometry {

/// The record content: shape type, box, parts and points, then the Z and M ranges and arrays when kept. Curves are
/// densified within `maxDeviation`. Dropping Z or M writes the plain or M-only type. Little-endian doubles.
std::vector<std::uint8_t> ToShapeRecord(const Geometry& geometry, bool keepZ, bool keepM, double maxDeviation);

}  // namespace mbx::host::geometry
