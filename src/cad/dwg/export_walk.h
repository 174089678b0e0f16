#pragma once
// Walking host geometry on export: points, parts and segments, and the host curves as drawing values.
#include <functional>
#include <optional>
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
/// The geometry with each run of circular arcs that follow one another on one centre and radius, turning the same
/// way, joined into one arc (a full turn at most). Stores hold a full circle as two half circles, since three points
/// with equal ends do not fix one; a writer of one entity per arc reads them back as the one circle they were.
geo::Geometry WithJoinedArcs(const geo::Geometry& g);
/// The elliptic arc whose points a part of straight segments is, as a store gives back an ellipse it could only keep
/// as points: every vertex and the middle of every chord within `tolerance` of one ellipse, traced one way. Nothing
/// for fewer than six vertices, curves, or points that no ellipse holds.
std::optional<geo::EllipticArc> EllipticArcOfPoints(const geo::Path& part, double tolerance);
/// The points of a curve segment densified within the tolerance, at most 1000 pieces, its start point included and
/// its end point excluded.
std::vector<geo::Point> DensifiedFromPoints(const geo::SegmentView& segment, double tolerance);
/// Densifies points of an ellipse in space between two parameters (radians, counter-clockwise about the normal).
std::vector<kit::Point3> SampleEllipse3d(const kit::Point3& centre, const kit::Vector3& major,
                                         const kit::Vector3& minor, double from, double sweep, double tolerance);

}  // namespace mbx::cad
