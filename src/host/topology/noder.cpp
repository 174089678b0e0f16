#include "host/topology/noder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "host/topology/packed_rtree.h"

namespace mbx::host::topology {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint32_t kCheckpointEvery = 4096;

/// Finds the earliest merged vertex within the tolerance of a point. Cells are the tolerance wide, so only the
/// 3 x 3 neighbourhood can hold a match; with a zero tolerance cells are exact coordinates.
class VertexIndex {
 public:
  explicit VertexIndex(double tolerance) : tolerance_(tolerance) {}

  std::uint32_t FindWithin(const std::vector<Coordinate>& vertices, Coordinate p) const {
    std::uint32_t best = kNone;
    if (tolerance_ <= 0) {
      for (std::uint32_t v = Head(ExactKey(p)); v != kNone; v = next_[v]) {
        if (vertices[v] == p) {
          best = std::min(best, v);
        }
      }
      return best;
    }
    const auto cx = static_cast<std::int64_t>(std::floor(p.x / tolerance_));
    const auto cy = static_cast<std::int64_t>(std::floor(p.y / tolerance_));
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::uint32_t v = Head(CellKey(cx + dx, cy + dy)); v != kNone; v = next_[v]) {
          if (v < best && Distance(vertices[v], p) <= tolerance_) {
            best = v;
          }
        }
      }
    }
    return best;
  }

  /// The vertex at exactly `p`, if any.
  std::uint32_t FindExact(const std::vector<Coordinate>& vertices, Coordinate p) const {
    if (tolerance_ <= 0) {
      return FindWithin(vertices, p);
    }
    const auto cx = static_cast<std::int64_t>(std::floor(p.x / tolerance_));
    const auto cy = static_cast<std::int64_t>(std::floor(p.y / tolerance_));
    for (std::uint32_t v = Head(CellKey(cx, cy)); v != kNone; v = next_[v]) {
      if (vertices[v] == p) {
        return v;
      }
    }
    return kNone;
  }

  void Add(std::uint32_t vertex, Coordinate p) {
    const std::uint64_t key = tolerance_ <= 0 ? ExactKey(p)
                                              : CellKey(static_cast<std::int64_t>(std::floor(p.x / tolerance_)),
                                                        static_cast<std::int64_t>(std::floor(p.y / tolerance_)));
    if (next_.size() <= vertex) {
      next_.resize(vertex + 1, kNone);
    }
    auto [slot, inserted] = heads_.try_emplace(key, vertex);
    if (!inserted) {
      next_[vertex] = slot->second;
      slot->second = vertex;
    }
  }

 private:
  static std::uint64_t Mix(std::uint64_t a, std::uint64_t b) { return a * 0x9E3779B97F4A7C15ull ^ (b + (a >> 17)); }
  // Keys may collide; every candidate is checked, so a collision costs a comparison, never a wrong merge.
  static std::uint64_t CellKey(std::int64_t cx, std::int64_t cy) {
    return Mix(static_cast<std::uint64_t>(cx), static_cast<std::uint64_t>(cy));
  }
  static std::uint64_t ExactKey(Coordinate p) {
    return Mix(std::bit_cast<std::uint64_t>(p.x + 0.0), std::bit_cast<std::uint64_t>(p.y + 0.0));
  }
  std::uint32_t Head(std::uint64_t key) const {
    const auto found = heads_.find(key);
    return found == heads_.end() ? kNone : found->second;
  }

  double tolerance_;
  std::unordered_map<std::uint64_t, std::uint32_t> heads_;
  std::vector<std::uint32_t> next_;
};

/// An edge of the current pass. `order` is the position of the earliest input segment along it, which gives the
/// edge its direction and keeps the output in input order.
struct Edge {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::int64_t lowestSource = 0;
  std::int64_t lowestLineSource = -1;
  std::uint64_t order = 0;
  bool fresh = true;  // made in the last pass, so not yet tested against the edges that did not change
};

std::uint64_t EdgeKey(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint64_t>(std::min(a, b)) << 32 | std::max(a, b);
}

struct Split {
  std::uint32_t edge;
  std::uint32_t vertex;
  friend bool operator==(const Split&, const Split&) = default;
};

class Noder {
 public:
  Noder(const GeosContext& geos, std::span<const LineWork> input, const NodingOptions& options)
      : geos_(geos), input_(input), options_(options), index_(options.tolerance) {}

  NodingResult Run() {
    MergeVertices();
    newVerticesFrom_ = static_cast<std::uint32_t>(vertices_.size());  // every edge is fresh in the first pass
    NodingResult result;
    for (result.passes = 1;; ++result.passes) {
      if (result.passes > options_.maxPasses) {
        throw std::runtime_error("the line work did not settle into planar edges within " +
                                 std::to_string(options_.maxPasses) + " passes");
      }
      const auto verticesBefore = static_cast<std::uint32_t>(vertices_.size());
      std::vector<Split> splits = FindSplits();
      if (splits.empty()) {
        break;
      }
      ApplySplits(std::move(splits));
      newVerticesFrom_ = verticesBefore;
    }
    result.edges = OutputEdges();
    result.vertices = std::move(vertices_);
    result.lineEnds = std::move(lineEnds_);
    return result;
  }

 private:
  void Checkpoint(std::uint32_t step) const {
    if (step % kCheckpointEvery == 0 && options_.checkpoint) {
      options_.checkpoint();
    }
  }

  std::uint32_t MergedVertex(Coordinate p) {
    const std::uint32_t found = index_.FindWithin(vertices_, p);
    return found != kNone ? found : AddedVertex(p);
  }
  std::uint32_t AddedVertex(Coordinate p) {
    const auto added = static_cast<std::uint32_t>(vertices_.size());
    vertices_.push_back(p);
    index_.Add(added, p);
    return added;
  }

  /// Adds an edge to the set, or merges its sources into the edge already there.
  void AddEdge(std::vector<Edge>& edges, std::unordered_map<std::uint64_t, std::uint32_t>& byKey, const Edge& edge) {
    const auto [slot, inserted] =
        byKey.try_emplace(EdgeKey(edge.from, edge.to), static_cast<std::uint32_t>(edges.size()));
    if (inserted) {
      edges.push_back(edge);
      return;
    }
    Edge& kept = edges[slot->second];
    kept.lowestSource = std::min(kept.lowestSource, edge.lowestSource);
    if (edge.lowestLineSource >= 0 && (kept.lowestLineSource < 0 || edge.lowestLineSource < kept.lowestLineSource)) {
      kept.lowestLineSource = edge.lowestLineSource;
    }
    if (edge.order < kept.order) {
      kept.order = edge.order;
      kept.from = edge.from;
      kept.to = edge.to;
    }
    // The same two vertices are the same segment: one that was tested already needs no second test.
    kept.fresh = kept.fresh && edge.fresh;
  }

  // Every input vertex, in input order, becomes the earliest vertex within the tolerance or a new one.
  void MergeVertices() {
    std::unordered_map<std::uint64_t, std::uint32_t> byKey;
    std::uint64_t order = 0;
    for (const LineWork& line : input_) {
      std::uint32_t previous = kNone;
      std::uint32_t first = kNone;
      for (Coordinate p : line.vertices) {
        const std::uint32_t v = MergedVertex(p);
        if (first == kNone) {
          first = v;
        }
        if (previous != kNone && previous != v) {
          AddEdge(edges_, byKey, {previous, v, line.sourceId, line.isLine ? line.sourceId : -1, order++, true});
        }
        previous = v;
      }
      if (line.isLine && first != kNone) {
        lineEnds_.emplace_back(first, previous);
      }
    }
  }

  Box EdgeBox(const Edge& e) const { return Box::Of(vertices_[e.from], vertices_[e.to]).Expanded(options_.tolerance); }

  bool Touches(const Edge& e, std::uint32_t v) const {
    if (v == e.from || v == e.to) {
      return false;
    }
    const Coordinate p = vertices_[v];
    const Coordinate a = vertices_[e.from];
    const Coordinate b = vertices_[e.to];
    if (DistanceToSegment(p, a, b) <= options_.tolerance) {
      return true;
    }
    return Box::Of(a, b).Contains(p) && Orientation(geos_, a, b, p) == 0;
  }

  /// Whether routing the edge through `v` gives two pieces that are both shorter than the edge. Near the far end of a
  /// long side, a vertex can lie within the tolerance of an edge and yet farther from its other end than the edge
  /// is long; routing through it lengthens the edge, and two such vertices route an edge back and forth through each
  /// other for ever. A vertex that lies on the edge always shortens it.
  bool Shortens(const Edge& e, std::uint32_t v) const {
    const Coordinate a = vertices_[e.from];
    const Coordinate b = vertices_[e.to];
    const Coordinate p = vertices_[v];
    const double length = Distance(a, b);
    return Distance(a, p) < length && Distance(p, b) < length;
  }

  // The crossing point of two edges that properly cross, merged onto a vertex within the tolerance.
  std::uint32_t CrossingVertex(const Edge& s, const Edge& t) {
    const Coordinate a = vertices_[s.from];
    const Coordinate b = vertices_[s.to];
    const Coordinate c = vertices_[t.from];
    const Coordinate d = vertices_[t.to];
    using Wide = long double;
    const Wide denominator = (Wide(b.x) - a.x) * (Wide(d.y) - c.y) - (Wide(b.y) - a.y) * (Wide(d.x) - c.x);
    const Wide numerator = (Wide(c.x) - a.x) * (Wide(d.y) - c.y) - (Wide(c.y) - a.y) * (Wide(d.x) - c.x);
    const Wide along = std::clamp(numerator / denominator, Wide(0), Wide(1));
    // Rounding may put the point just outside the boxes that both segments share.
    const Box common{std::max(std::min(a.x, b.x), std::min(c.x, d.x)), std::max(std::min(a.y, b.y), std::min(c.y, d.y)),
                     std::min(std::max(a.x, b.x), std::max(c.x, d.x)),
                     std::min(std::max(a.y, b.y), std::max(c.y, d.y))};
    const Coordinate p{Settled(static_cast<double>(a.x + along * (Wide(b.x) - a.x)), common.minX, common.maxX),
                       Settled(static_cast<double>(a.y + along * (Wide(b.y) - a.y)), common.minY, common.maxY)};
    return MergedVertex(p);
  }

  /// One coordinate of a crossing, kept within the range both segments share and rounded as the input was.
  double Settled(double value, double low, double high) const {
    const double kept = std::clamp(value, low, std::max(low, high));
    return options_.singlePrecision ? RoundedToSingle(kept) : kept;
  }

  bool CrossProperly(const Edge& s, const Edge& t) const {
    if (s.from == t.from || s.from == t.to || s.to == t.from || s.to == t.to) {
      return false;
    }
    const Coordinate a = vertices_[s.from];
    const Coordinate b = vertices_[s.to];
    const Coordinate c = vertices_[t.from];
    const Coordinate d = vertices_[t.to];
    return Orientation(geos_, a, b, c) * Orientation(geos_, a, b, d) < 0 &&
           Orientation(geos_, c, d, a) * Orientation(geos_, c, d, b) < 0;
  }

  std::vector<Split> FindSplits() {
    // The trees keep their own copies of the boxes, which are made again where a query needs one, so that a pass
    // holds each box once.
    const PackedRTree edgeTree = [&] {
      std::vector<Box> boxes;
      boxes.reserve(edges_.size());
      for (const Edge& e : edges_) {
        boxes.push_back(EdgeBox(e));
      }
      return PackedRTree(boxes);
    }();
    const PackedRTree vertexTree = [&] {
      std::vector<Box> points;
      points.reserve(vertices_.size());
      for (Coordinate p : vertices_) {
        points.push_back(Box::Of(p, p));
      }
      return PackedRTree(points);
    }();
    const auto vertexCount = static_cast<std::uint32_t>(vertices_.size());

    std::vector<Split> splits;
    const auto addSplit = [&](std::uint32_t edge, std::uint32_t vertex) {
      if (vertex != edges_[edge].from && vertex != edges_[edge].to) {
        splits.push_back({edge, vertex});
      }
    };
    for (std::uint32_t i = 0; i < edges_.size(); ++i) {
      Checkpoint(i);
      if (!edges_[i].fresh) {
        continue;
      }
      const Box box = EdgeBox(edges_[i]);
      vertexTree.Query(box, [&](std::uint32_t v) {
        if (Touches(edges_[i], v) && Shortens(edges_[i], v)) {
          addSplit(i, v);
        }
        return true;
      });
      edgeTree.Query(box, [&](std::uint32_t j) {
        if (j == i || (edges_[j].fresh && j < i)) {
          return true;  // a pair of fresh edges is tested once
        }
        if (CrossProperly(edges_[i], edges_[j])) {
          const std::uint32_t v = CrossingVertex(edges_[i], edges_[j]);
          addSplit(i, v);
          addSplit(j, v);
        }
        return true;
      });
    }
    // Vertices made in the last pass may lie on edges that did not change.
    for (std::uint32_t v = newVerticesFrom_; v < vertexCount; ++v) {
      Checkpoint(v);
      edgeTree.Query(Box::Of(vertices_[v], vertices_[v]).Expanded(options_.tolerance), [&](std::uint32_t j) {
        if (!edges_[j].fresh && Touches(edges_[j], v) && Shortens(edges_[j], v)) {
          addSplit(j, v);
        }
        return true;
      });
    }
    return splits;
  }

  void ApplySplits(std::vector<Split> splits) {
    std::sort(splits.begin(), splits.end(),
              [](const Split& x, const Split& y) { return x.edge != y.edge ? x.edge < y.edge : x.vertex < y.vertex; });
    splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
    std::vector<Edge> next;
    next.reserve(edges_.size() + 2 * splits.size());
    std::unordered_map<std::uint64_t, std::uint32_t> byKey;
    byKey.reserve(next.capacity());
    std::size_t cursor = 0;
    std::vector<std::pair<double, std::uint32_t>> along;
    for (std::uint32_t i = 0; i < edges_.size(); ++i) {
      Edge e = edges_[i];
      if (cursor == splits.size() || splits[cursor].edge != i) {
        e.fresh = false;
        AddEdge(next, byKey, e);
        continue;
      }
      along.clear();
      const Coordinate a = vertices_[e.from];
      const Coordinate b = vertices_[e.to];
      for (; cursor < splits.size() && splits[cursor].edge == i; ++cursor) {
        double t = 0;
        DistanceToSegment(vertices_[splits[cursor].vertex], a, b, &t);
        along.emplace_back(t, splits[cursor].vertex);
      }
      std::sort(along.begin(), along.end());
      // Each vertex alone shortens the edge; several together may zigzag into a piece longer than the edge, and
      // then the nearest one to the edge's start goes first and the rest wait for the next pass.
      const double length = Distance(a, b);
      Coordinate previous = a;
      for (const auto& [t, v] : along) {
        if (Distance(previous, vertices_[v]) >= length) {
          along.resize(1);
          break;
        }
        previous = vertices_[v];
      }
      Edge piece = e;
      piece.fresh = true;
      for (const auto& [t, v] : along) {
        if (v != piece.from) {
          piece.to = v;
          AddEdge(next, byKey, piece);
          piece.from = v;
        }
      }
      if (piece.from != e.to) {
        piece.to = e.to;
        AddEdge(next, byKey, piece);
      }
    }
    edges_ = std::move(next);
  }

  std::vector<NodedEdge> OutputEdges() const {
    std::vector<std::uint32_t> order(edges_.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
      order[i] = i;
    }
    const auto key = [&](std::uint32_t i) { return EdgeKey(edges_[i].from, edges_[i].to); };
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) { return key(x) < key(y); });
    std::vector<NodedEdge> edges;
    edges.reserve(order.size());
    for (std::uint32_t i : order) {
      const Edge& e = edges_[i];
      edges.push_back({e.from, e.to, e.lowestSource, e.lowestLineSource});
    }
    return edges;
  }

  const GeosContext& geos_;
  std::span<const LineWork> input_;
  NodingOptions options_;
  VertexIndex index_;
  std::vector<Coordinate> vertices_;
  std::vector<Edge> edges_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lineEnds_;
  std::uint32_t newVerticesFrom_ = 0;
};

}  // namespace

NodingResult NodeLineWork(const GeosContext& geos, std::span<const LineWork> input, const NodingOptions& options) {
  return Noder(geos, input, options).Run();
}

}  // namespace mbx::host::topology
