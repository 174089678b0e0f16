#pragma once

// Geometry as ISO well-known binary, the form both the stores' libraries and GeoPackage blobs carry.

#include <cstdint>
#include <span>
#include <vector>

#include "host/geometry/geometry.h"

namespace mbx::host::geodata {

struct WkbOptions {
  /// Keep circular arcs as CIRCULARSTRING pieces; else every curve is densified.
  bool curves = true;
  /// Chord tolerance for curves that are densified.
  double maxDeviation = 1e-6;
};

/// Appends the little-endian ISO encoding. Lines and polygons are always written in their multi form
/// (MULTILINESTRING or MULTICURVE, MULTIPOLYGON or MULTISURFACE), the type a polyline or polygon column declares.
void AppendWkb(const geometry::Geometry& geometry, const WkbOptions& options, std::vector<std::uint8_t>& out);

/// Reads ISO, extended and 2.5D flavours in either byte order. Polygons come out with exteriors clockwise and holes
/// counter-clockwise. Throws GeometryError for truncated or unsupported input, naming the byte offset.
geometry::Geometry ReadWkb(std::span<const std::uint8_t> bytes);

}  // namespace mbx::host::geodata
