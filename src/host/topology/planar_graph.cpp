#include "host/topology/planar_graph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "host/geometry/even_odd.h"
#include "host/topology/packed_rtree.h"

namespace mbx::host::topology {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

/// Edges incident to each vertex, in compressed rows.
struct Incidence {
  std::vector<std::uint32_t> start;  // per vertex, into `edges`; one extra at the end
  std::vector<std::uint32_t> edges;

  Incidence(std::size_t vertexCount, std::span<const NodedEdge> all) : start(vertexCount + 1, 0) {
    for (const NodedEdge& e : all) {
      ++start[e.from + 1];
      ++start[e.to + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    edges.resize(start.back());
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t i = 0; i < all.size(); ++i) {
      edges[fill[all[i].from]++] = i;
      edges[fill[all[i].to]++] = i;
    }
  }
  std::uint32_t Degree(std::uint32_t v) const { return start[v + 1] - start[v]; }
  std::span<const std::uint32_t> Of(std::uint32_t v) const { return std::span(edges).subspan(start[v], Degree(v)); }
};

double RingLength(std::span<const Coordinate> ring) {
  double length = 0;
  for (std::size_t i = 1; i < ring.size(); ++i) {
    length += Distance(ring[i - 1], ring[i]);
  }
  return length;
}

// Shoelace about the first vertex, which keeps the products small for coordinates far from the origin.
double SignedArea(std::span<const Coordinate> ring) {
  if (ring.size() < 4) {
    return 0;
  }
  const Coordinate o = ring.front();
  double twice = 0;
  for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
    twice += (ring[i].x - o.x) * (ring[i + 1].y - o.y) - (ring[i + 1].x - o.x) * (ring[i].y - o.y);
  }
  return 0.5 * twice;
}

class GraphBuilder {
 public:
  GraphBuilder(const GeosContext& geos, NodingResult noded, const GraphOptions& options)
      : geos_(geos), noded_(std::move(noded)), options_(options), incidence_(noded_.vertices.size(), noded_.edges) {}

  PlanarGraph Build() {
    Checkpoint(0);
    MarkNodes();
    ChainArcs();
    WalkFaces();
    return std::move(graph_);
  }

 private:
  void MarkNodes() {
    nodeOf_.assign(noded_.vertices.size(), kNone);
    const auto makeNode = [&](std::uint32_t v) {
      if (nodeOf_[v] == kNone) {
        nodeOf_[v] = static_cast<std::uint32_t>(graph_.nodes.size());
        graph_.nodes.push_back(noded_.vertices[v]);
      }
    };
    for (const auto& [first, last] : options_.forcedNodes) {
      if (incidence_.Degree(first) > 0) {
        makeNode(first);
      }
      if (incidence_.Degree(last) > 0) {
        makeNode(last);
      }
    }
    for (std::uint32_t v = 0; v < noded_.vertices.size(); ++v) {
      const auto incident = incidence_.Of(v);
      if (incident.empty()) {
        continue;
      }
      const bool sourceChanges =
          incident.size() == 2 && options_.splitWhereLineSourceChanges &&
          noded_.edges[incident[0]].lowestLineSource != noded_.edges[incident[1]].lowestLineSource;
      if (incident.size() != 2 || sourceChanges) {
        makeNode(v);
      }
    }
  }

  void Checkpoint(std::uint32_t step) const {
    if (step % 4096 == 0 && options_.checkpoint) {
      options_.checkpoint();
    }
  }

  // Follows edges from `start` through vertices that are not nodes, appending one arc.
  void TraceArc(std::uint32_t start, std::uint32_t firstEdge, std::vector<bool>& used) {
    TopologyArc arc;
    arc.vertices.push_back(noded_.vertices[start]);
    arc.lowestSource = std::numeric_limits<std::int64_t>::max();
    std::uint32_t vertex = start;
    std::uint32_t edge = firstEdge;
    while (true) {
      used[edge] = true;
      const NodedEdge& e = noded_.edges[edge];
      arc.lowestSource = std::min(arc.lowestSource, e.lowestSource);
      if (arc.lowestLineSource < 0 || (e.lowestLineSource >= 0 && e.lowestLineSource < arc.lowestLineSource)) {
        arc.lowestLineSource = e.lowestLineSource;
      }
      vertex = e.from == vertex ? e.to : e.from;
      arc.vertices.push_back(noded_.vertices[vertex]);
      if (nodeOf_[vertex] != kNone) {
        break;
      }
      const auto incident = incidence_.Of(vertex);
      edge = incident[0] == edge ? incident[1] : incident[0];
    }
    arc.fromNode = nodeOf_[start];
    arc.toNode = nodeOf_[vertex];
    arc.length = RingLength(arc.vertices);
    graph_.arcs.push_back(std::move(arc));
  }

  void ChainArcs() {
    std::vector<bool> used(noded_.edges.size(), false);
    for (std::uint32_t v = 0; v < noded_.vertices.size(); ++v) {
      Checkpoint(v);
      if (nodeOf_[v] == kNone) {
        continue;
      }
      for (std::uint32_t edge : incidence_.Of(v)) {
        if (!used[edge]) {
          TraceArc(v, edge, used);
        }
      }
    }
    // What is left are closed loops through vertices of degree two: each gets a node at its first vertex.
    for (std::uint32_t edge = 0; edge < noded_.edges.size(); ++edge) {
      if (!used[edge]) {
        const std::uint32_t start = noded_.edges[edge].from;
        nodeOf_[start] = static_cast<std::uint32_t>(graph_.nodes.size());
        graph_.nodes.push_back(noded_.vertices[start]);
        TraceArc(start, edge, used);
      }
    }
  }

  // Half-edge h: arc h / 2, forwards when h is even.
  Coordinate Leaving(std::uint32_t h) const {
    const auto& v = graph_.arcs[h / 2].vertices;
    return h % 2 == 0 ? v[1] : v[v.size() - 2];
  }
  std::uint32_t Origin(std::uint32_t h) const {
    const TopologyArc& arc = graph_.arcs[h / 2];
    return h % 2 == 0 ? arc.fromNode : arc.toNode;
  }

  /// Outgoing half-edges of each node, counter-clockwise, leaving out those that `skip` names.
  template <class Skip>
  std::vector<std::vector<std::uint32_t>> AroundNodes(Skip skip) const {
    std::vector<std::vector<std::uint32_t>> around(graph_.nodes.size());
    for (std::uint32_t h = 0; h < 2 * graph_.arcs.size(); ++h) {
      if (!skip(h)) {
        around[Origin(h)].push_back(h);
      }
    }
    for (std::uint32_t n = 0; n < around.size(); ++n) {
      Checkpoint(n);
      const Coordinate origin = graph_.nodes[n];
      std::sort(around[n].begin(), around[n].end(),
                [&](std::uint32_t a, std::uint32_t b) { return AngleLess(geos_, origin, Leaving(a), Leaving(b)); });
    }
    return around;
  }

  /// The closed walks that keep a face on their left: after arriving along a half-edge, turn to the outgoing one
  /// just clockwise of its twin. Each walk lists its half-edges in order.
  std::vector<std::vector<std::uint32_t>> Walks(const std::vector<std::vector<std::uint32_t>>& around) const {
    std::vector<std::uint32_t> position(2 * graph_.arcs.size(), kNone);
    for (const auto& list : around) {
      for (std::uint32_t k = 0; k < list.size(); ++k) {
        position[list[k]] = k;
      }
    }
    const auto next = [&](std::uint32_t h) {
      const std::uint32_t twin = h ^ 1u;
      const auto& list = around[Origin(twin)];
      return list[(position[twin] + list.size() - 1) % list.size()];
    };
    std::vector<bool> walked(position.size(), false);
    std::vector<std::vector<std::uint32_t>> walks;
    for (std::uint32_t h = 0; h < position.size(); ++h) {
      Checkpoint(h);
      if (position[h] == kNone || walked[h]) {
        continue;
      }
      std::vector<std::uint32_t> walk;
      for (std::uint32_t g = h; !walked[g]; g = next(g)) {
        walked[g] = true;
        walk.push_back(g);
      }
      walks.push_back(std::move(walk));
    }
    return walks;
  }

  Boundary BoundaryOf(std::span<const std::uint32_t> halfEdges) const {
    Boundary boundary;
    for (std::uint32_t g : halfEdges) {
      boundary.arcs.push_back(g % 2 == 0 ? static_cast<std::int32_t>(g / 2) : ~static_cast<std::int32_t>(g / 2));
    }
    boundary.signedArea = SignedArea(graph_.BoundaryRing(boundary));
    return boundary;
  }

  /// Cuts a walk into simple cycles where it comes back to a node it passed: a hole that touches its shell at one
  /// point is a ring of its own, never a ring that runs into itself.
  std::vector<Boundary> SimpleCycles(const std::vector<std::uint32_t>& walk, std::vector<std::uint32_t>& stackOfNode) {
    std::vector<Boundary> cycles;
    std::vector<std::uint32_t> stack;
    for (std::uint32_t h : walk) {
      stackOfNode[Origin(h)] = static_cast<std::uint32_t>(stack.size());
      stack.push_back(h);
      const std::uint32_t arrival = Origin(h ^ 1u);
      if (stackOfNode[arrival] != kNone) {
        const std::uint32_t from = stackOfNode[arrival];
        cycles.push_back(BoundaryOf(std::span(stack).subspan(from)));
        for (std::size_t k = from; k < stack.size(); ++k) {
          stackOfNode[Origin(stack[k])] = kNone;
        }
        stack.resize(from);
      }
    }
    return cycles;
  }

  void WalkFaces() {
    const auto halfEdges = static_cast<std::uint32_t>(2 * graph_.arcs.size());
    const std::vector<std::vector<std::uint32_t>> walks = Walks(AroundNodes([](std::uint32_t) { return false; }));
    std::vector<std::int32_t> walkOfHalfEdge(halfEdges, -1);
    std::vector<Boundary> boundaries;
    for (std::uint32_t w = 0; w < walks.size(); ++w) {
      for (std::uint32_t g : walks[w]) {
        walkOfHalfEdge[g] = static_cast<std::int32_t>(w);
      }
      boundaries.push_back(BoundaryOf(walks[w]));
    }
    // A walk that runs along each of its arcs both ways (around a tree of dangles) encloses nothing, whatever sign
    // the rounding of its area gives.
    std::vector<bool> encloses(walks.size(), false);
    for (std::uint32_t w = 0; w < walks.size(); ++w) {
      encloses[w] = std::ranges::any_of(
          walks[w], [&](std::uint32_t g) { return walkOfHalfEdge[g ^ 1u] != static_cast<std::int32_t>(w); });
    }
    const auto isShell = [&](std::uint32_t b) { return encloses[b] && boundaries[b].signedArea > 0; };

    // Counter-clockwise walks are faces; every other walk is a hole of the smallest face around it.
    graph_.faces.emplace_back();  // the outside
    std::vector<std::int32_t> faceOfWalk(boundaries.size(), kOutsideFace);
    std::vector<std::uint32_t> shells;
    for (std::uint32_t b = 0; b < boundaries.size(); ++b) {
      if (isShell(b)) {
        faceOfWalk[b] = static_cast<std::int32_t>(graph_.faces.size());
        graph_.faces.emplace_back();
        shells.push_back(b);
      }
    }
    std::vector<std::vector<Coordinate>> shellRings;
    std::vector<Box> shellBoxes;
    for (std::uint32_t b : shells) {
      shellRings.push_back(graph_.BoundaryRing(boundaries[b]));
      Box box;
      for (Coordinate c : shellRings.back()) {
        box.Include(c);
      }
      shellBoxes.push_back(box);
    }
    const PackedRTree shellTree(shellBoxes);
    const std::vector<std::uint32_t> component = ComponentOfNodes();
    for (std::uint32_t b = 0; b < boundaries.size(); ++b) {
      if (isShell(b)) {
        continue;
      }
      // A vertex of this component lies strictly inside or outside every other component's shells.
      const std::uint32_t probeNode = Origin(walks[b].front());
      const Coordinate probe = graph_.nodes[probeNode];
      std::int32_t container = kOutsideFace;
      double containerArea = std::numeric_limits<double>::infinity();
      shellTree.Query(Box::Of(probe, probe), [&](std::uint32_t s) {
        const double area = boundaries[shells[s]].signedArea;
        const bool sameComponent = component[Origin(walks[shells[s]].front())] == component[probeNode];
        if (area < containerArea && !sameComponent && RingContains(shellRings[s], probe)) {
          container = faceOfWalk[shells[s]];
          containerArea = area;
        }
        return true;
      });
      faceOfWalk[b] = container;
    }

    std::vector<std::int32_t> faceOfHalfEdge(halfEdges);
    for (std::uint32_t h = 0; h < halfEdges; ++h) {
      faceOfHalfEdge[h] = faceOfWalk[static_cast<std::size_t>(walkOfHalfEdge[h])];
      TopologyArc& arc = graph_.arcs[h / 2];
      (h % 2 == 0 ? arc.leftFace : arc.rightFace) = faceOfHalfEdge[h];
    }
    // An arc with one face on both sides (a dangle, or an arc that joins two rings of one face) bounds nothing: it
    // stays an arc but enters no ring and no perimeter. Walking again without such arcs gives each face its rings.
    const auto inside = [&](std::uint32_t h) { return faceOfHalfEdge[h] == faceOfHalfEdge[h ^ 1u]; };
    std::vector<std::uint32_t> stackOfNode(graph_.nodes.size(), kNone);
    for (const std::vector<std::uint32_t>& walk : Walks(AroundNodes(inside))) {
      const std::int32_t f = faceOfHalfEdge[walk.front()];
      if (f == kOutsideFace) {
        continue;
      }
      TopologyFace& face = graph_.faces[static_cast<std::size_t>(f)];
      for (std::uint32_t h : walk) {
        face.perimeter += graph_.arcs[h / 2].length;
      }
      for (Boundary& cycle : SimpleCycles(walk, stackOfNode)) {
        face.area += cycle.signedArea;
        face.holes.push_back(std::move(cycle));
      }
    }
    // Of a face's rings the one counter-clockwise around all others is its outer boundary.
    for (std::size_t f = 1; f < graph_.faces.size(); ++f) {
      TopologyFace& face = graph_.faces[f];
      if (face.holes.empty()) {
        continue;
      }
      const auto outer =
          std::max_element(face.holes.begin(), face.holes.end(),
                           [](const Boundary& x, const Boundary& y) { return x.signedArea < y.signedArea; });
      face.outer = std::move(*outer);
      face.holes.erase(outer);
    }
  }

  // Connected components by union-find over the arcs' end nodes.
  std::vector<std::uint32_t> ComponentOfNodes() const {
    std::vector<std::uint32_t> parent(graph_.nodes.size());
    std::iota(parent.begin(), parent.end(), 0u);
    const auto find = [&](std::uint32_t n) {
      while (parent[n] != n) {
        n = parent[n] = parent[parent[n]];
      }
      return n;
    };
    for (const TopologyArc& arc : graph_.arcs) {
      parent[find(arc.fromNode)] = find(arc.toNode);
    }
    for (std::uint32_t n = 0; n < parent.size(); ++n) {
      parent[n] = find(n);
    }
    return parent;
  }

  const GeosContext& geos_;
  NodingResult noded_;
  GraphOptions options_;
  Incidence incidence_;
  std::vector<std::uint32_t> nodeOf_;
  PlanarGraph graph_;
};

}  // namespace

bool RingContains(std::span<const Coordinate> ring, Coordinate p) { return geometry::EvenOddInside(ring, p.x, p.y); }

std::vector<Coordinate> PlanarGraph::BoundaryRing(const Boundary& boundary) const {
  std::vector<Coordinate> ring;
  for (std::int32_t signedArc : boundary.arcs) {
    const bool forwards = signedArc >= 0;
    const auto& vertices = arcs[static_cast<std::size_t>(forwards ? signedArc : ~signedArc)].vertices;
    if (ring.empty()) {
      ring.push_back(forwards ? vertices.front() : vertices.back());
    }
    if (forwards) {
      ring.insert(ring.end(), vertices.begin() + 1, vertices.end());
    } else {
      ring.insert(ring.end(), vertices.rbegin() + 1, vertices.rend());
    }
  }
  return ring;
}

PlanarGraph BuildPlanarGraph(const GeosContext& geos, NodingResult noded, const GraphOptions& options) {
  return GraphBuilder(geos, std::move(noded), options).Build();
}

}  // namespace mbx::host::topology
