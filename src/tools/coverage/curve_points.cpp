#include "tools/coverage/curve_points.h"

namespace mbx::tools::coverage {

std::vector<CurveRun> CurveRuns(const host::geometry::Geometry& shape, double maxDeviation) {
  std::vector<CurveRun> runs;
  if (!shape.HasCurves()) return runs;
  // The record holds each part densified: its first vertex, then what each segment adds (its chord points and its
  // end vertex), so a segment's start is the last point that the segments before it added.
  std::size_t partStart = 0;
  std::vector<host::geometry::Point> added;
  for (const host::geometry::Path& part : shape.Parts()) {
    if (part.IsEmpty()) continue;
    if (!part.HasCurves()) {
      partStart += part.VertexCount();
      continue;
    }
    std::size_t segmentStart = partStart;
    for (std::size_t i = 0; i < part.SegmentCount(); ++i) {
      const host::geometry::SegmentView segment = part.Segment(i);
      added.clear();
      host::geometry::DensifySegment(segment, maxDeviation, added);
      if (segment.curve) runs.push_back({segmentStart, added.size() + 1});
      segmentStart += added.size();
    }
    partStart = segmentStart + 1;
  }
  return runs;
}

}  // namespace mbx::tools::coverage
