#pragma once

// The planar graph of a coverage: nodes, arcs between them, and the faces that the arcs bound.
//
// Built from noded edges (see noder.h), so arcs meet only at nodes. Faces come from walking the arcs with the face on
// the left, which gives each bounded face's outer boundary counter-clockwise and each connected component's outer
// boundary clockwise; a clockwise boundary is a hole of the smallest face that contains it, or of the outside.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "host/topology/coordinate.h"
#include "host/topology/noder.h"

namespace mbx::host::topology {

inline constexpr std::int32_t kOutsideFace = 0;

struct TopologyArc {
  std::uint32_t fromNode = 0;
  std::uint32_t toNode = 0;
  std::vector<Coordinate> vertices;
  std::int32_t leftFace = kOutsideFace;
  std::int32_t rightFace = kOutsideFace;
  std::int64_t lowestSource = 0;       ///< Lowest source id among all line work along the arc.
  std::int64_t lowestLineSource = -1;  ///< Lowest id among line inputs; -1 for arcs of rings only.
  double length = 0;
};

/// A closed walk along arcs; `arcs` holds arc indices, negated and less one (~index) where the walk runs backwards.
struct Boundary {
  std::vector<std::int32_t> arcs;
  double signedArea = 0;
};

struct TopologyFace {
  Boundary outer;               ///< Counter-clockwise; empty for the outside face.
  std::vector<Boundary> holes;  ///< Clockwise.
  double area = 0;
  double perimeter = 0;
};

struct PlanarGraph {
  std::vector<Coordinate> nodes;
  std::vector<TopologyArc> arcs;
  std::vector<TopologyFace> faces;  ///< faces[0] is the outside.

  /// The vertices of a boundary in walking order, closed.
  std::vector<Coordinate> BoundaryRing(const Boundary& boundary) const;
};

struct GraphOptions {
  /// Line ends that must be nodes although two arcs meet there (an arc coverage's own ends).
  std::span<const std::pair<std::uint32_t, std::uint32_t>> forcedNodes;
  /// Start a new arc where the line inputs along two edges differ, so every arc carries one source's attributes.
  bool splitWhereLineSourceChanges = true;
  /// Called every few thousand nodes or arcs; what it throws ends the build.
  std::function<void()> checkpoint;
};

PlanarGraph BuildPlanarGraph(const GeosContext& geos, NodingResult noded, const GraphOptions& options);

/// Even-odd test of `p` against a closed ring (its last vertex repeats its first); a point on the boundary may fall
/// either way.
bool RingContains(std::span<const Coordinate> ring, Coordinate p);

}  // namespace mbx::host::topology
