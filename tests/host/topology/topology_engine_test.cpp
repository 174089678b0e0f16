/*
 * Builds planar graphs from small sets of lines and polygons and compares the nodes, arcs, faces
 * and labels with counts and areas worked out by hand, then with GEOS as a second opinion.
 * BuildTopology does the work in each test; the helpers only shape its input or examine its graph.
 * Face 0 is the outside, so loops over real faces start at 1, and labels are read with the same
 * index as faces. A sourceId of -1 marks an enclosed face that no input polygon covers.
 */
#include "host/topology/topology_engine.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include <gtest/gtest.h>

namespace mbx::host::topology {
namespace {

TopologyFeature Polygon(std::int64_t id, std::vector<std::vector<Coordinate>> rings) {
  return {id, FeatureKind::Polygon, std::move(rings)};
}
TopologyFeature Line(std::int64_t id, std::vector<Coordinate> path) {
  return {id, FeatureKind::Line, {std::move(path)}};
}

std::vector<Coordinate> Rectangle(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// Sorted, so the order of the arcs does not matter, and a multiset, so that two arcs of equal
// length both count.
std::multiset<double> ArcLengths(const PlanarGraph& graph) {
  std::multiset<double> lengths;
  for (const TopologyArc& arc : graph.arcs) {
    lengths.insert(arc.length);
  }
  return lengths;
}

TEST(TopologyEngine, TwoAdjacentSquaresShareOneArc) {
  const std::vector features{Polygon(1, {Rectangle(0, 0, 10, 10)}), Polygon(2, {Rectangle(10, 0, 20, 10)})};
  const Topology topology = BuildTopology(features, {});
  // Only (10,0) and (10,10), where three arcs meet, become nodes. The outer corners stay plain
  // vertices, which leaves one arc of 30 around each square and the shared one of 10.
  EXPECT_EQ(topology.graph.nodes.size(), 2u);
  EXPECT_EQ(ArcLengths(topology.graph), (std::multiset<double>{10, 30, 30}));
  ASSERT_EQ(topology.graph.faces.size(), 3u);  // the outside and two squares
  std::set<std::int64_t> sources;
  for (std::size_t f = 1; f < 3; ++f) {
    EXPECT_DOUBLE_EQ(topology.graph.faces[f].area, 100);
    EXPECT_DOUBLE_EQ(topology.graph.faces[f].perimeter, 40);
    sources.insert(topology.labels[f].sourceId);
  }
  EXPECT_EQ(sources, (std::set<std::int64_t>{1, 2}));
  for (const TopologyArc& arc : topology.graph.arcs) {
    if (arc.length == 10) {
      EXPECT_NE(arc.leftFace, kOutsideFace);
      EXPECT_NE(arc.rightFace, kOutsideFace);
    } else {
      EXPECT_TRUE(arc.leftFace == kOutsideFace || arc.rightFace == kOutsideFace);
    }
  }
}

TEST(TopologyEngine, CrossingLinesSplitIntoFourArcs) {
  const std::vector features{Line(1, {{0, 0}, {10, 10}}), Line(2, {{0, 10}, {10, 0}})};
  const Topology topology = BuildTopology(features, {});
  EXPECT_EQ(topology.graph.nodes.size(), 5u);
  ASSERT_EQ(topology.graph.arcs.size(), 4u);
  EXPECT_EQ(topology.graph.faces.size(), 1u);
  const auto isCentre = [](Coordinate c) { return c.x == 5 && c.y == 5; };
  EXPECT_EQ(std::count_if(topology.graph.nodes.begin(), topology.graph.nodes.end(), isCentre), 1);
}

TEST(TopologyEngine, DuplicateLinesAreStoredOnceWithTheLowestId) {
  const std::vector features{Line(7, {{0, 0}, {5, 0}, {10, 0}}), Line(3, {{10, 0}, {0, 0}}),
                             Line(9, {{10, 0}, {10, 5}})};
  const Topology topology = BuildTopology(features, {});
  ASSERT_EQ(topology.graph.arcs.size(), 2u);
  for (const TopologyArc& arc : topology.graph.arcs) {
    EXPECT_EQ(arc.lowestLineSource, arc.length == 10 ? 3 : 9);
  }
}

TEST(TopologyEngine, ToleranceMergesSplitsAndCollapses) {
  struct Case {
    const char* what;
    std::vector<TopologyFeature> features;
    double tolerance;
    std::size_t nodes;
    std::size_t arcs;
  };
  // The offset (0.0004, 0.0003) is 0.0005 long: within 0.001, so the ends merge, but beyond
  // 0.0001, so they stay apart. In the third case the vertex 0.0005 above the middle cuts the
  // first line in two, giving three arcs and four nodes. The last line is about 0.00022 long and
  // leaves nothing, not even a node.
  const Case cases[] = {
      {"an end within the tolerance joins the earlier end",
       {Line(1, {{0, 0}, {10, 0}}), Line(2, {{10.0004, 0.0003}, {20, 0}})},
       0.001,
       3,
       2},
      {"the same ends stay apart with a smaller tolerance",
       {Line(1, {{0, 0}, {10, 0}}), Line(2, {{10.0004, 0.0003}, {20, 0}})},
       0.0001,
       4,
       2},
      {"a vertex near a segment splits it", {Line(1, {{0, 0}, {10, 0}}), Line(2, {{5, 0.0005}, {5, 5}})}, 0.001, 4, 3},
      {"a piece shorter than the tolerance vanishes", {Line(1, {{0, 0}, {0.0002, 0.0001}})}, 0.001, 0, 0},
  };
  for (const Case& c : cases) {
    const Topology topology = BuildTopology(c.features, {c.tolerance});
    EXPECT_EQ(topology.graph.nodes.size(), c.nodes) << c.what;
    EXPECT_EQ(topology.graph.arcs.size(), c.arcs) << c.what;
  }
}

TEST(TopologyEngine, UntouchedCoordinatesPassThroughBitForBit) {
  const Coordinate odd{1234567.123456789, 7654321.987654321};
  const std::vector features{Line(1, {{0.1, 0.2}, odd, {0.3, 0.7}}),
                             Line(2, {{1234567.1234571, 7654321.9876545}, {5, 5}})};  // merges onto `odd`
  const Topology topology = BuildTopology(features, {0.001});
  bool found = false;
  for (const TopologyArc& arc : topology.graph.arcs) {
    for (Coordinate c : arc.vertices) {
      EXPECT_FALSE(c.x == 1234567.1234571) << "a later vertex survived its merge";
      // Exact equality on purpose: the earlier vertex must come out unchanged, not averaged with
      // the one merged onto it or snapped to a grid.
      found = found || c == odd;
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(topology.graph.nodes.size(), 4u);  // both line ends, the merged vertex, the far end of line 2
}

TEST(TopologyEngine, SinglePrecisionRoundsEveryCoordinate) {
  // The second line crosses the first where no float lies; the crossing is rounded too.
  const std::vector features{Line(1, {{0.1, 0.2}, {1.3, 0.7}}), Line(2, {{0.7, 0.1}, {0.71, 0.9}})};
  // With a tolerance of 0 only the rounding can move a vertex; the second argument asks for single
  // precision.
  const Topology topology = BuildTopology(features, {0, true});
  ASSERT_EQ(topology.graph.arcs.size(), 4u);
  for (const TopologyArc& arc : topology.graph.arcs) {
    for (Coordinate c : arc.vertices) {
      // A double survives the trip through float unchanged only if it already was a float value.
      EXPECT_EQ(c.x, static_cast<double>(static_cast<float>(c.x)));
      EXPECT_EQ(c.y, static_cast<double>(static_cast<float>(c.y)));
    }
  }
}

TEST(TopologyEngine, HolesAndIslandsBelongToTheRightFaces) {
  // A square with a hole, and an island polygon inside the hole.
  const std::vector features{Polygon(1, {Rectangle(0, 0, 10, 10), Rectangle(3, 3, 7, 7)}),
                             Polygon(2, {Rectangle(4, 4, 6, 6)})};
  const Topology topology = BuildTopology(features, {});
  ASSERT_EQ(topology.graph.faces.size(), 4u);  // outside, the square less its hole, the hole less the island, island
  std::map<std::int64_t, double> areaBySource;
  for (std::size_t f = 1; f < topology.graph.faces.size(); ++f) {
    // Areas are summed by source, so a polygon split into several faces would still total
    // correctly: 100 - 16 = 84 for the square and 16 - 4 = 12 for the gap.
    areaBySource[topology.labels[f].sourceId] += topology.graph.faces[f].area;
  }
  EXPECT_DOUBLE_EQ(areaBySource[1], 84);
  EXPECT_DOUBLE_EQ(areaBySource[2], 4);
  EXPECT_DOUBLE_EQ(areaBySource[-1], 12);  // the gap between hole and island
}

/// Every face as GEOS reads it: valid, with the area and the perimeter that the graph gives it.
void ExpectValidFaces(const PlanarGraph& graph) {
  GEOSContextHandle_t context = GEOS_init_r();
  const auto ring = [&](const Boundary& boundary) {
    const std::vector<Coordinate> vertices = graph.BoundaryRing(boundary);
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, static_cast<unsigned>(vertices.size()), 2);
    for (unsigned i = 0; i < vertices.size(); ++i) {
      GEOSCoordSeq_setXY_r(context, sequence, i, vertices[i].x, vertices[i].y);
    }
    // The ring takes over the sequence, and the polygon below takes over its rings, so destroying
    // the polygon frees them all. The holes vector itself stays ours.
    return GEOSGeom_createLinearRing_r(context, sequence);
  };
  for (std::size_t f = 1; f < graph.faces.size(); ++f) {
    const TopologyFace& face = graph.faces[f];
    std::vector<GEOSGeometry*> holes;
    for (const Boundary& hole : face.holes) {
      holes.push_back(ring(hole));
    }
    GEOSGeometry* polygon =
        GEOSGeom_createPolygon_r(context, ring(face.outer), holes.data(), static_cast<unsigned>(holes.size()));
    char* reason = GEOSisValidReason_r(context, polygon);
    // GEOS returns 2 when the check itself fails, so the result is compared with 1 rather than
    // tested for truth.
    EXPECT_EQ(GEOSisValid_r(context, polygon), 1) << "face " << f << ": " << reason;
    GEOSFree_r(context, reason);
    double area = 0;
    double length = 0;
    GEOSArea_r(context, polygon, &area);
    GEOSLength_r(context, polygon, &length);
    EXPECT_NEAR(face.area, area, 1e-9 * area) << "face " << f;
    EXPECT_NEAR(face.perimeter, length, 1e-9 * length) << "face " << f;
    GEOSGeom_destroy_r(context, polygon);
  }
  GEOS_finish_r(context);
}

TEST(TopologyEngine, FacesAreValidPolygonsWhateverArcsMeetThem) {
  struct Case {
    const char* what;
    std::vector<TopologyFeature> features;
    double tolerance;
    std::size_t faces;    // the outside included
    // An arc with the same face on both sides adds nothing here, so a dangle leaves the square at
    // 40. Joining the hole to its shell gives 40 + 8 = 48, not 56 with the link counted twice. The
    // touching triangle adds its sides of 2 and twice the root of 17. The notch is 0.1 wide, so
    // its sides merge into one dangle and the outline is 40 again.
    double perimeter;     // of the largest face
    std::size_t dangles;  // arcs with one face on both sides
  };
  const Case cases[] = {
      {"a dangle inside a polygon",
       {Polygon(1, {Rectangle(0, 0, 10, 10)}), Line(2, {{3, 3}, {6, 6}})},
       0.001,
       2,
       40,
       1},
      {"a dangle from the boundary inwards",
       {Polygon(1, {Rectangle(0, 0, 10, 10)}), Line(2, {{0, 5}, {4, 5}})},
       0.001,
       2,
       40,
       1},
      {"an arc that joins a hole to its shell",
       {Polygon(1, {Rectangle(0, 0, 10, 10), Rectangle(4, 4, 6, 6)}), Line(2, {{0, 5}, {4, 5}})},
       0.001,
       3,
       48,
       1},
      {"a hole that touches its shell at one point",
       {Polygon(1, {Rectangle(0, 0, 10, 10), {{0, 5}, {4, 4}, {4, 6}, {0, 5}}})},
       0.001,
       3,
       40 + 2 + 2 * std::hypot(4, 1),
       0},
      {"a notch narrower than the tolerance",
       {Polygon(1, {{{0, 0}, {10, 0}, {10, 10}, {5.05, 10}, {5.05, 4}, {4.95, 4}, {4.95, 10}, {0, 10}, {0, 0}}})},
       0.5,
       2,
       40,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Topology topology = BuildTopology(c.features, {c.tolerance});
    const PlanarGraph& graph = topology.graph;
    // Stops on a mismatch, because the search for the largest face skips the outside and needs at
    // least one face after it.
    ASSERT_EQ(graph.faces.size(), c.faces);
    const auto largest = std::max_element(graph.faces.begin() + 1, graph.faces.end(),
                                          [](const auto& x, const auto& y) { return x.area < y.area; });
    EXPECT_NEAR(largest->perimeter, c.perimeter, 1e-9);
    ExpectValidFaces(graph);
    const auto dangles = std::count_if(graph.arcs.begin(), graph.arcs.end(),
                                       [](const TopologyArc& arc) { return arc.leftFace == arc.rightFace; });
    EXPECT_EQ(static_cast<std::size_t>(dangles), c.dangles);
  }
}

TEST(TopologyEngine, TheBuildChecksInWhileItCracksAndStopsWhereTheCheckThrows) {
  // The fixed seed repeats the same input on every run with a given standard library.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> position(0, 1000);
  std::uniform_real_distribution<double> step(-30, 30);
  std::vector<TopologyFeature> features;
  for (int i = 0; i < 3000; ++i) {
    const Coordinate start{position(random), position(random)};
    features.push_back(Line(i, {start, {start.x + step(random), start.y + step(random)}}));
  }
  int checks = 0;
  TopologyOptions options;
  options.checkpoint = [&checks] { ++checks; };
  const Topology topology = BuildTopology(features, options);
  // A check in every noding pass and in every step of the faces, so that none runs long unchecked.
  EXPECT_GE(checks, topology.nodingPasses + 4);

  struct Stop {};
  int calls = 0;
  // The same options are used again with a new checkpoint that throws a local type, so nothing but
  // this throw can satisfy the check below.
  options.checkpoint = [&calls] {
    if (++calls == 3) throw Stop{};
  };
  EXPECT_THROW(BuildTopology(features, options), Stop);
  // Exactly three: after the throw the build must not call the checkpoint again.
  EXPECT_EQ(calls, 3);
}

// GEOS as the oracle for seeded random overlapping polygons.
class RandomPolygons : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override { context_ = GEOS_init_r(); }
  void TearDown() override { GEOS_finish_r(context_); }

  // Arcs are often open and have to be line strings, because a linear ring must end where it
  // starts. The returned geometry owns the sequence, and the caller owns the geometry.
  GEOSGeometry* Ring(const std::vector<Coordinate>& ring, bool asLine) const {
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context_, static_cast<unsigned>(ring.size()), 2);
    for (unsigned i = 0; i < ring.size(); ++i) {
      GEOSCoordSeq_setXY_r(context_, sequence, i, ring[i].x, ring[i].y);
    }
    return asLine ? GEOSGeom_createLineString_r(context_, sequence) : GEOSGeom_createLinearRing_r(context_, sequence);
  }

  GEOSContextHandle_t context_ = nullptr;
};

TEST_P(RandomPolygons, ArcsDoNotCrossEulerHoldsAndAreasMatchTheUnion) {
  std::mt19937 random(GetParam());
  std::uniform_real_distribution<double> position(0, 100);
  std::uniform_real_distribution<double> size(5, 30);
  std::vector<TopologyFeature> features;
  for (int i = 0; i < 40; ++i) {
    const double x = position(random);
    const double y = position(random);
    const double w = size(random);
    const double h = size(random);
    // Rotated quadrilaterals, so edges meet at arbitrary angles.
    features.push_back(
        Polygon(i + 1, {{{x, y}, {x + w, y + 0.3 * h}, {x + 0.8 * w, y + h}, {x - 0.2 * w, y + 0.7 * h}, {x, y}}}));
  }
  const Topology topology = BuildTopology(features, {1e-9});
  const PlanarGraph& graph = topology.graph;

  // No two arcs share interior points.
  std::vector<GEOSGeometry*> lines;
  for (const TopologyArc& arc : graph.arcs) {
    lines.push_back(Ring(arc.vertices, true));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      // The first place of the pattern is interior against interior, and F demands that they share
      // nothing. Arcs may still touch at their ends, and the other places are left open.
      ASSERT_EQ(GEOSRelatePattern_r(context_, lines[i], lines[j], "F********"), 1) << "arcs " << i << " and " << j;
    }
  }
  for (GEOSGeometry* line : lines) {
    GEOSGeom_destroy_r(context_, line);
  }

  // Euler: V - E + F = 1 + C, counting the outside face once.
  std::vector<std::uint32_t> parent(graph.nodes.size());
  std::iota(parent.begin(), parent.end(), 0u);
  const auto find = [&](std::uint32_t n) {
    while (parent[n] != n) {
      // Points each visited node at its grandparent, which keeps the chains short while looking
      // for the root.
      n = parent[n] = parent[parent[n]];
    }
    return n;
  };
  for (const TopologyArc& arc : graph.arcs) {
    parent[find(arc.fromNode)] = find(arc.toNode);
  }
  std::set<std::uint32_t> components;
  for (std::uint32_t n = 0; n < parent.size(); ++n) {
    components.insert(find(n));
  }
  // For two crossing lines this reads 5 - 4 + 1 = 1 + 1. The counts are cast to signed first,
  // since more arcs than nodes would wrap an unsigned difference.
  EXPECT_EQ(static_cast<long>(graph.nodes.size()) - static_cast<long>(graph.arcs.size()) +
                static_cast<long>(graph.faces.size()),
            1 + static_cast<long>(components.size()));

  // The attributed faces tile the union of the inputs.
  std::vector<GEOSGeometry*> polygons;
  polygons.reserve(features.size());
  for (const TopologyFeature& feature : features) {
    polygons.push_back(GEOSGeom_createPolygon_r(context_, Ring(feature.parts[0], false), nullptr, 0));
  }
  // The members overlap, which a valid multipolygon may not, but here it only carries them into
  // the union, where shared ground counts once. The collection takes over the polygons, so they
  // are not destroyed one by one.
  GEOSGeometry* collection =
      GEOSGeom_createCollection_r(context_, GEOS_MULTIPOLYGON, polygons.data(), static_cast<unsigned>(polygons.size()));
  GEOSGeometry* united = GEOSUnaryUnion_r(context_, collection);
  double unionArea = 0;
  GEOSArea_r(context_, united, &unionArea);
  double attributed = 0;
  for (std::size_t f = 1; f < graph.faces.size(); ++f) {
    EXPECT_GT(graph.faces[f].area, 0);
    // Gaps enclosed by several polygons are faces too, but they are not part of the union and are
    // left out of the sum.
    if (topology.labels[f].sourceId >= 0) {
      attributed += graph.faces[f].area;
    }
  }
  EXPECT_NEAR(attributed, unionArea, 1e-6 * unionArea);
  GEOSGeom_destroy_r(context_, united);
  GEOSGeom_destroy_r(context_, collection);
}

// Each seed runs as a separate test, so a failure names the input that caused it.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomPolygons, ::testing::Values(1u, 2u, 3u, 42u));

}  // namespace
}  // namespace mbx::host::topology
