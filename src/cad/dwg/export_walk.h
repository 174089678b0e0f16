#pragma once
// Walking host geometry on export: points, parts and segments, and the host curves as drawing values.
#include <functional>
#include <vector>

#include "cad/cad_entity.h"
#include "kit/model/geometry.h"

namespace mbx::cad {

/// The points of a point or multipoint geometry; empty for other types.
std::vector<geo::Point> ExportPoints(const geo::Geometry& g);
/// Calls `segment` for each segment of each part; `partStart` before a part's first segment. False when a part has
/// no segment (the walk stops there) or the geometry has no parts.
bool ForEachSegment(const geo::Geometry& g, const std::function<void(const geo::SegmentView&)>& segment,
                    const std::function<void(const geo::Path&)>& partStart = {});
/// The points of a curve segment densified within the tolerance, at most 1000 pieces, its start point included and
/// its end point excluded.
std::vector<geo::Point> DensifiedFromPoints(const geo::SegmentView& segment, double tolerance);
/// Densifies points of an ellipse in space between two parameters (radians, counter-clockwise about the normal).
std::vector<kit::Point3> SampleEllipse3d(const kit::Point3& centre, const kit::Vector3& major,
                                         const kit::Vector3& minor, double from, double sweep, double tolerance);

}  // namespace mbx::cad
