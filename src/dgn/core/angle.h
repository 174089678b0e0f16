#pragma once

// Angle conversion and normalisation, and circular arcs built from points or from a chord and a bulge.

#include <optional>

#include "dgn/core/arc_stroke_params.h"
#include "dgn/core/vector.h"

namespace mbx::dgn {

double RadiansToDegrees(double angle);
double DegreesToRadians(double angle);
/// Brings an angle into [0, full turn]; a full turn itself stays. Infinite and NaN angles give 0, and very large ones
/// are reduced by division rather than by the endless repeated subtraction a plain loop would need.
double NormalizeAngle(double angle);
double LineAngle2d(const Point2d& a, const Point2d& b);
double LineAngle2dXY(double x1, double y1, double x2, double y2);

/// The circle through three points as an arc block without start and sweep (rotation 0); none when they are
/// collinear or placed so that no slope can be formed.
std::optional<Arc2dParams> CircleThroughThreePoints(const Point2d& a, const Point2d& b, const Point2d& c);
/// The arc from `start` through `middle` to `end`; its sweep is negative when it turns clockwise.
std::optional<Arc2dParams> ArcFromThreePoints2d(const Point2d& start, const Point2d& middle, const Point2d& end);
/// A bulge of 1 is a half circle turning counter-clockwise from p1 to p2; a negative bulge turns clockwise.
std::optional<Arc2dParams> ArcFromChordAndBulge(const Point2d& p1, const Point2d& p2, double bulge);
/// Chords for a full circle of `radius` within `tolerance`, from 8 to 256; 0 for a vanishing radius.
int ArcSegmentCount(double radius, double tolerance);

}  // namespace mbx::dgn
