#pragma once
// Cutting a straight segment to an axis-aligned box, for code that draws or rasterises line work.
#include <optional>

namespace mbx {

/// The part of the segment a + t (b - a), t in [0, 1], that lies in the box [xMin, xMax] × [yMin, yMax], as its
/// parameters (Liang and Barsky); nothing when no part of it lies inside. A segment along an edge is inside.
struct SegmentPart {
  double enter = 0;
  double leave = 1;
};
std::optional<SegmentPart> ClipSegmentToBox(double ax, double ay, double bx, double by, double xMin, double yMin,
                                            double xMax, double yMax);

}  // namespace mbx
