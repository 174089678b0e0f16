#include "host/topology/noder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "host/topology/packed_rtree.h"

namespace mbx::host::topology {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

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

struct Segment {
  std::uint32_t from;
  std::uint32_t to;
  std::uint32_t input;
  bool fresh;  // created in the last pass, so not yet tested against the unchanged segments
};

struct Split {
  std::uint32_t segment;
  std::uint32_t vertex;
};

class Noder {
 public:
  Noder(const GeosContext& geos, std::span<const LineWork> input, const NodingOptions& options)
      : geos_(geos), input_(input), options_(options), index_(options.tolerance) {}

  NodingResult Run() {
    MergeVertices();
    NodingResult result;
    for (result.passes = 1; result.passes <= options_.maxPasses; ++result.passes) {
      const auto verticesBefore = static_cast<std::uint32_t>(vertices_.size());
      std::vector<Split> splits = FindSplits();
      if (splits.empty()) {
        break;
      }
      ApplySplits(std::move(splits));
      newVerticesFrom_ = verticesBefore;
    }
    result.edges = UniqueEdges();
    result.vertices = std::move(vertices_);
    result.lineEnds = std::move(lineEnds_);
    return result;
  }

 private:
  std::uint32_t MergedVertex(Coordinate p) {
    const std::uint32_t found = index_.FindWithin(vertices_, p);
    if (found != kNone) {
      return found;
    }
    const auto added = static_cast<std::uint32_t>(vertices_.size());
    vertices_.push_back(p);
    index_.Add(added, p);
    return added;
  }

  // Every input vertex, in input order, becomes the earliest vertex within the tolerance or a new one.
  void MergeVertices() {
    for (std::uint32_t i = 0; i < input_.size(); ++i) {
      const LineWork& line = input_[i];
      std::uint32_t previous = kNone;
      std::uint32_t first = kNone;
      for (Coordinate p : line.vertices) {
        const std::uint32_t v = MergedVertex(p);
        if (first == kNone) {
          first = v;
        }
        if (previous != kNone && previous != v) {
          segments_.push_back({previous, v, i, true});
        }
        previous = v;
      }
      if (line.isLine && first != kNone) {
        lineEnds_.emplace_back(first, previous);
      }
    }
  }

  Box SegmentBox(const Segment& s) const {
    return Box::Of(vertices_[s.from], vertices_[s.to]).Expanded(options_.tolerance);
  }

  bool Touches(const Segment& s, std::uint32_t v) const {
    if (v == s.from || v == s.to) {
      return false;
    }
    const Coordinate p = vertices_[v];
    const Coordinate a = vertices_[s.from];
    const Coordinate b = vertices_[s.to];
    if (DistanceToSegment(p, a, b) <= options_.tolerance) {
      return true;
    }
    return Box::Of(a, b).Contains(p) && Orientation(geos_, a, b, p) == 0;
  }

  // The crossing point of two segments that properly cross, merged onto a vertex within the tolerance.
  std::uint32_t CrossingVertex(const Segment& s, const Segment& t) {
    const Coordinate a = vertices_[s.from];
    const Coordinate b = vertices_[s.to];
    const Coordinate c = vertices_[t.from];
    const Coordinate d = vertices_[t.to];
    using Wide = long double;
    const Wide denominator = (Wide(b.x) - a.x) * (Wide(d.y) - c.y) - (Wide(b.y) - a.y) * (Wide(d.x) - c.x);
    const Wide numerator = (Wide(c.x) - a.x) * (Wide(d.y) - c.y) - (Wide(c.y) - a.y) * (Wide(d.x) - c.x);
    const Wide along = std::clamp(numerator / denominator, Wide(0), Wide(1));
    Coordinate p{static_cast<double>(a.x + along * (Wide(b.x) - a.x)),
                 static_cast<double>(a.y + along * (Wide(b.y) - a.y))};
    // Rounding may put the point just outside the boxes that both segments share.
    const Box common{std::max(std::min(a.x, b.x), std::min(c.x, d.x)), std::max(std::min(a.y, b.y), std::min(c.y, d.y)),
                     std::min(std::max(a.x, b.x), std::max(c.x, d.x)),
                     std::min(std::max(a.y, b.y), std::max(c.y, d.y))};
    p.x = std::clamp(p.x, common.minX, std::max(common.minX, common.maxX));
    p.y = std::clamp(p.y, common.minY, std::max(common.minY, common.maxY));
    return MergedVertex(p);
  }

  bool CrossProperly(const Segment& s, const Segment& t) const {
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
    std::vector<Box> boxes;
    boxes.reserve(segments_.size());
    for (const Segment& s : segments_) {
      boxes.push_back(SegmentBox(s));
    }
    const PackedRTree segmentTree(boxes);
    std::vector<Box> points;
    points.reserve(vertices_.size());
    for (Coordinate p : vertices_) {
      points.push_back(Box::Of(p, p));
    }
    const PackedRTree vertexTree(points);

    std::vector<Split> splits;
    const auto addSplit = [&](std::uint32_t segment, std::uint32_t vertex) {
      if (vertex != segments_[segment].from && vertex != segments_[segment].to) {
        splits.push_back({segment, vertex});
      }
    };
    for (std::uint32_t i = 0; i < segments_.size(); ++i) {
      if (!segments_[i].fresh) {
        continue;
      }
      vertexTree.Query(boxes[i], [&](std::uint32_t v) {
        if (Touches(segments_[i], v)) {
          addSplit(i, v);
        }
        return true;
      });
      segmentTree.Query(boxes[i], [&](std::uint32_t j) {
        if (j == i || (segments_[j].fresh && j < i)) {
          return true;  // a pair of fresh segments is tested once
        }
        if (CrossProperly(segments_[i], segments_[j])) {
          const std::uint32_t v = CrossingVertex(segments_[i], segments_[j]);
          addSplit(i, v);
          addSplit(j, v);
        }
        return true;
      });
    }
    // Vertices made in the last pass may lie on segments that did not change.
    for (std::uint32_t v = newVerticesFrom_; v < vertices_.size(); ++v) {
      segmentTree.Query(points[v].Expanded(options_.tolerance), [&](std::uint32_t j) {
        if (!segments_[j].fresh && Touches(segments_[j], v)) {
          addSplit(j, v);
        }
        return true;
      });
    }
    return splits;
  }

  void ApplySplits(std::vector<Split> splits) {
    std::sort(splits.begin(), splits.end(), [](const Split& x, const Split& y) {
      return x.segment != y.segment ? x.segment < y.segment : x.vertex < y.vertex;
    });
    splits.erase(
        std::unique(splits.begin(), splits.end(),
                    [](const Split& x, const Split& y) { return x.segment == y.segment && x.vertex == y.vertex; }),
        splits.end());
    std::vector<Segment> next;
    next.reserve(segments_.size() + 2 * splits.size());
    std::size_t cursor = 0;
    std::vector<std::pair<double, std::uint32_t>> along;
    for (std::uint32_t i = 0; i < segments_.size(); ++i) {
      Segment s = segments_[i];
      if (cursor == splits.size() || splits[cursor].segment != i) {
        s.fresh = false;
        next.push_back(s);
        continue;
      }
      along.clear();
      const Coordinate a = vertices_[s.from];
      const Coordinate b = vertices_[s.to];
      for (; cursor < splits.size() && splits[cursor].segment == i; ++cursor) {
        double t = 0;
        DistanceToSegment(vertices_[splits[cursor].vertex], a, b, &t);
        along.emplace_back(t, splits[cursor].vertex);
      }
      std::sort(along.begin(), along.end());
      std::uint32_t from = s.from;
      for (const auto& [t, v] : along) {
        if (v != from) {
          next.push_back({from, v, s.input, true});
          from = v;
        }
      }
      if (from != s.to) {
        next.push_back({from, s.to, s.input, true});
      }
    }
    segments_ = std::move(next);
  }

  std::vector<NodedEdge> UniqueEdges() const {
    std::vector<std::uint32_t> order(segments_.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
      order[i] = i;
    }
    const auto key = [&](std::uint32_t i) {
      const Segment& s = segments_[i];
      return std::pair(std::min(s.from, s.to), std::max(s.from, s.to));
    };
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
      return key(x) != key(y) ? key(x) < key(y) : x < y;  // the earliest segment gives the direction
    });
    std::vector<NodedEdge> edges;
    for (std::size_t i = 0; i < order.size();) {
      const Segment& first = segments_[order[i]];
      NodedEdge edge{first.from, first.to, input_[first.input].sourceId, -1};
      std::size_t j = i;
      for (; j < order.size() && key(order[j]) == key(order[i]); ++j) {
        const LineWork& line = input_[segments_[order[j]].input];
        edge.lowestSource = std::min(edge.lowestSource, line.sourceId);
        if (line.isLine && (edge.lowestLineSource < 0 || line.sourceId < edge.lowestLineSource)) {
          edge.lowestLineSource = line.sourceId;
        }
      }
      edges.push_back(edge);
      i = j;
    }
    return edges;
  }

  const GeosContext& geos_;
  std::span<const LineWork> input_;
  NodingOptions options_;
  VertexIndex index_;
  std::vector<Coordinate> vertices_;
  std::vector<Segment> segments_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lineEnds_;
  std::uint32_t newVerticesFrom_ = 0xFFFFFFFFu;
};

}  // namespace

NodingResult NodeLineWork(const GeosContext& geos, std::span<const LineWork> input, const NodingOptions& options) {
  return Noder(geos, input, options).Run();
}

}  // namespace mbx::host::topology
