#pragma once

// Turns line work into a planar set of edges: no two edges cross or overlap, and edges meet only at shared vertices.
//
// The rules, in order: vertices within the tolerance of an earlier vertex merge onto it; a vertex within the
// tolerance of a segment splits the segment there; proper crossings add a vertex, which itself merges onto a vertex
// within the tolerance; pieces that collapse to a point vanish; identical edges are stored once. Every coordinate
// that no rule touched is passed through bit for bit. Snapping to a grid would be simpler, but a grid is not a
// tolerance: two points just either side of a grid line stay apart however close they are.
//
// Splitting an edge moves it by up to the tolerance, which can make it cross or pass near edges it was clear of, so
// the rules run again on the pieces until a pass changes nothing. Edges are kept as a set, not per input: two inputs
// that come to run along the same vertices share one edge from then on, so that a pass works on the edges that are
// new, never on copies that pile up from pass to pass.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "host/topology/coordinate.h"
#include "host/topology/predicates.h"

namespace mbx::host::topology {

/// One input path: an arc's vertices or one polygon ring (closed: first vertex equals the last).
struct LineWork {
  std::int64_t sourceId = 0;
  bool isLine = true;  ///< Line work whose attributes the arcs carry; rings only bound faces.
  std::vector<Coordinate> vertices;
};

struct NodedEdge {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::int64_t lowestSource = 0;       ///< Lowest source id of all the line work that runs along the edge.
  std::int64_t lowestLineSource = -1;  ///< The same among line inputs only; -1 when only rings run along it.
};

struct NodingResult {
  std::vector<Coordinate> vertices;  ///< Merged vertices; edges index into it.
  std::vector<NodedEdge> edges;
  /// For each input line (in input order, rings skipped) its first and last vertex after merging.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lineEnds;
  int passes = 0;  ///< Noding passes run; the last one found nothing to split.
};

struct NodingOptions {
  double tolerance = 0;
  /// Round the vertices that crossings add to single precision, as the input vertices already are.
  bool singlePrecision = false;
  /// A safeguard, far above what any input needs: a build that has not settled by then fails rather than write
  /// crossing arcs.
  int maxPasses = 1000;
  /// Called every few thousand edges; what it throws ends the noding.
  std::function<void()> checkpoint;
};

/// Throws std::runtime_error when the edges have not settled within `maxPasses`.
NodingResult NodeLineWork(const GeosContext& geos, std::span<const LineWork> input, const NodingOptions& options);

}  // namespace mbx::host::topology
