/*
 * Narrows the parameter range [0, 1] of the segment against the four sides of the box in turn.
 */
#include "base/segment_clip.h"

#include <algorithm>
#include <array>

namespace mbx {

std::optional<SegmentPart> ClipSegmentToBox(double ax, double ay, double bx, double by, double xMin, double yMin,
                                            double xMax, double yMax) {
  SegmentPart part;
  const double dx = bx - ax;
  const double dy = by - ay;
  const std::array<double, 4> p = {-dx, dx, -dy, dy};
  const std::array<double, 4> q = {ax - xMin, xMax - ax, ay - yMin, yMax - ay};
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    // From (0, 0) to (10, 0) with x from 2 to 5, enter becomes 0.2 and leave 0.5.
    if (p[i] < 0) {
      part.enter = std::max(part.enter, t);
    } else {
      part.leave = std::min(part.leave, t);
    }
  }
  if (!(part.enter <= part.leave)) return std::nullopt;
  return part;
}

}  // namespace mbx
