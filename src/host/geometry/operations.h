#pragma once

// Operations on whole geometries that the tools ask of the host by name.

#include <optional>
#include <vector>

#include "host/geometry/geometry.h"

namespace mbx::host::geometry {

/// Ring indices grouped by even-odd nesting: each group is an exterior followed by the holes directly inside it. A
/// ring inside a hole starts a new group. Nesting is judged on the rings' densified outlines.
std::vector<std::vector<std::size_t>> GroupRingsByNesting(std::span<const Path> rings);

/// Closes open rings and orients them by even-odd nesting (exteriors clockwise, holes counter-clockwise), keeping
/// curves. The order of the rings becomes group by group.
void CloseAndOrientRings(Geometry& polygon);

/// Drops segments of zero length from every part; parts left with fewer than two vertices are removed.
void DropZeroLengthSegments(Geometry& geometry);

/// Replaces each path of straight segments with cubic Béziers through the same vertices, tangent at each vertex to
/// the line through its neighbours (closed paths wrap around). Paths that already hold curves are left as they are,
/// since they are no sampled outline.
void SmoothWithBeziers(Geometry& geometry);

/// Replaces NaN Z values: along each part, interpolated by distance between the nearest known Z values and carried
/// flat past the first and last; a part with no known Z gets `fallback`.
void InterpolateMissingZ(Geometry& geometry, double fallback = 0.0);
/// The smallest Z that is not NaN; nullopt when there is none.
std::optional<double> MinimumZ(const Geometry& geometry);

/// Whether a point lies inside a polygon by even-odd rule on its densified rings (boundary counts as inside).
bool ContainsPoint(const Geometry& polygon, WKSPoint point);

}  // namespace mbx::host::geometry
