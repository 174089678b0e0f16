#pragma once

// Builds planar topology from features: the engine behind coverage building.
//
// All line work of all inputs forms one planar graph (see noder.h and planar_graph.h). A face takes the attributes
// of the polygon feature with the lowest id that covers it, found at one interior point of the face: the face lies
// wholly inside or outside every input polygon, because every polygon boundary is part of the graph. A face that no
// polygon covers is a gap and has no source.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "host/topology/coordinate.h"
#include "host/topology/planar_graph.h"

namespace mbx::host::topology {

enum class FeatureKind { Line, Polygon };

struct TopologyFeature {
  std::int64_t id = 0;  ///< Non-negative; the lowest id wins where features overlap.
  FeatureKind kind = FeatureKind::Line;
  std::vector<std::vector<Coordinate>> parts;  ///< Paths of a line; closed rings (outer and holes) of a polygon.
};

struct TopologyOptions {
  double tolerance = 0.001;
  bool singlePrecision = false;  ///< Round every coordinate to the nearest float first.
  /// Called between small units of work, a few thousand edges or faces apart, so that a cancel is seen soon; what it
  /// throws ends the build.
  std::function<void()> checkpoint;
};

struct FaceLabel {
  Coordinate point;
  std::int64_t sourceId = -1;  ///< -1 for a gap.
};

struct Topology {
  PlanarGraph graph;
  std::vector<FaceLabel> labels;  ///< One per face; labels[0] belongs to the outside and has no source.
  int nodingPasses = 0;
};

Topology BuildTopology(std::span<const TopologyFeature> features, const TopologyOptions& options);

/// Hands the memory that the steps of a build have freed back to the system. The allocator keeps it for reuse
/// otherwise, and the next step, which allocates in other sizes, takes new memory beside it.
void ReleaseFreedMemory();

}  // namespace mbx::host::topology
