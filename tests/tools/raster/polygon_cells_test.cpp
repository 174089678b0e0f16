/*
 * Checks which polygon wins a cell under the centre, largest area and combined area rules. Shapes
 * are mostly rectangles whose share of a cell can be read from their coordinates, so the expected
 * winner follows by arithmetic. Several tests repeat the same shapes under different rules or
 * block sizes. The rest pin down ties, priorities, holes, shared edges, tiny shapes and a feature
 * without rings.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace mbx::tools::raster {
namespace {

using testing::CellAt;
using testing::Feature;
using testing::Rasterize;

// A clockwise rectangle (interior on the right of each edge).
std::vector<ShapePoint> Box(double x0, double y0, double x1, double y1) {
  // Goes up the left side, along the top, down the right side and back, ending on the starting
  // point so that the ring is closed.
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}
// Works on its own copy. Reversing a clockwise box puts the interior on the other side of each
// edge, which turns it into a hole.
std::vector<ShapePoint> Reversed(std::vector<ShapePoint> ring) {
  std::reverse(ring.begin(), ring.end());
  return ring;
}

TEST(PolygonCells, StripsInOneCellFollowEachRule) {
  const RasterGrid grid{0, 10, 10, 1, 1};
  // The strips take 35, 20, 25 and 20 percent. The centre x = 5 lies in the second, the first is
  // the largest alone, and the two with value 3 reach 45 together.
  const std::vector<Feature> strips{{1, 1, 0, {Box(0, 0, 3.5, 10)}, {}},
                                    {2, 2, 0, {Box(3.5, 0, 5.5, 10)}, {}},
                                    {3, 3, 0, {Box(5.5, 0, 8, 10)}, {}},
                                    {4, 3, 0, {Box(8, 0, 10, 10)}, {}}};
  EXPECT_EQ(Rasterize(grid, GeometryKind::Polygon, CellAssignment::CellCenter, strips)[0], 2);
  EXPECT_EQ(Rasterize(grid, GeometryKind::Polygon, CellAssignment::MaximumArea, strips)[0], 1);
  EXPECT_EQ(Rasterize(grid, GeometryKind::Polygon, CellAssignment::MaximumCombinedArea, strips)[0], 3);
}

TEST(PolygonCells, AlignedSquareFillsExactlyItsCellsInEveryRule) {
  const RasterGrid grid{0, 5, 1, 5, 5};
  // All edges run along cell lines, so neighbouring cells are touched but share no area. With
  // blocks of 2 a seam at x = 2 also cuts through the square.
  const std::vector<Feature> square{{7, 9, 0, {Box(1, 1, 4, 4)}, {}}};
  for (CellAssignment rule :
       {CellAssignment::CellCenter, CellAssignment::MaximumArea, CellAssignment::MaximumCombinedArea}) {
    for (int blockSize : {1024, 2}) {
      const auto cells = Rasterize(grid, GeometryKind::Polygon, rule, square, blockSize);
      for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
          const bool inside = r >= 1 && r <= 3 && c >= 1 && c <= 3;
          EXPECT_EQ(CellAt(grid, cells, r, c), inside ? 9 : kFloatNoData)
              << "rule " << static_cast<int>(rule) << " block " << blockSize << " cell " << r << "," << c;
        }
      }
    }
  }
}

TEST(PolygonCells, HoleStaysEmptyAndOverlapGoesToLowerKey) {
  const RasterGrid grid{0, 6, 1, 6, 6};
  const std::vector<Feature> holed{{1, 5, 0, {Box(0, 0, 6, 6), Reversed(Box(2, 2, 4, 4))}, {}},
                                   {2, 8, 0, {Box(0, 0, 1, 6)}, {}}};
  for (CellAssignment rule : {CellAssignment::CellCenter, CellAssignment::MaximumArea}) {
    // Blocks of 4 put seams at x = 4 and y = 2, right on two edges of the hole.
    const auto cells = Rasterize(grid, GeometryKind::Polygon, rule, holed, 4);
    EXPECT_EQ(CellAt(grid, cells, 2, 2), kFloatNoData);
    // The hole from 2 to 4 covers rows and columns 2 and 3 completely.
    EXPECT_EQ(CellAt(grid, cells, 3, 3), kFloatNoData);
    EXPECT_EQ(CellAt(grid, cells, 1, 1), 5);
    EXPECT_EQ(CellAt(grid, cells, 0, 0), 5);  // covered by both: the lower key
    EXPECT_EQ(CellAt(grid, cells, 5, 5), 5);
  }
}

// The edge at x = 0.5 meets the centres of column 0 exactly, and those cells are filled. The
// centres of column 1, at 1.5, are outside.
TEST(PolygonCells, CentreOnTheBoundaryCountsAsInside) {
  const RasterGrid grid{0, 2, 1, 2, 2};
  // The right edge runs through the centres of column 0.
  const auto cells =
      Rasterize(grid, GeometryKind::Polygon, CellAssignment::CellCenter, {{1, 4, 0, {Box(-1, 0, 0.5, 2)}, {}}});
  EXPECT_EQ(CellAt(grid, cells, 0, 0), 4);
  EXPECT_EQ(CellAt(grid, cells, 0, 1), kFloatNoData);
}

TEST(PolygonCells, AreaThresholdsAndPriorities) {
  const RasterGrid grid{0, 10, 10, 1, 1};
  struct Case {
    std::vector<Feature> features;
    double expected;
  };
  // Widths out of 10 read directly as shares, and the uncovered rest competes as well. In the
  // third case 100 - 30 - 30 leaves 40 percent empty, which beats either polygon; in the fourth
  // only 30 is left against 40. At exactly 50 percent the polygon wins the tie with the empty
  // part.
  const std::vector<Case> cases{
      {{{1, 1, 0, {Box(0, 0, 4, 10)}, {}}}, kFloatNoData},                                      // 40 % loses to empty
      {{{1, 1, 0, {Box(0, 0, 5, 10)}, {}}}, 1},                                                 // 50 % wins
      {{{1, 1, 0, {Box(0, 0, 3, 10)}, {}}, {2, 2, 0, {Box(7, 0, 10, 10)}, {}}}, kFloatNoData},  // 30 and 30
      {{{1, 1, 0, {Box(0, 0, 4, 10)}, {}}, {2, 2, 0, {Box(7, 0, 10, 10)}, {}}}, 1},             // 40 and 30
      {{{1, 1, 0, {Box(0, 0, 4, 10)}, {}}, {2, 2, 0, {Box(6, 0, 10, 10)}, {}}}, 1},             // equal: lower key
      {{{1, 1, 2, {Box(0, 0, 1, 10)}, {}}}, 1},                                      // a priority beats the empty part
      {{{1, 1, 1, {Box(0, 0, 6, 10)}, {}}, {2, 2, 3, {Box(6, 0, 10, 10)}, {}}}, 2},  // priority over area
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Rasterize(grid, GeometryKind::Polygon, CellAssignment::MaximumArea, cases[i].features)[0],
              cases[i].expected)
        << "case " << i;
  }
}

// Touching along an edge adds no area, so it must neither take the cell from its owner nor reduce
// the owner's full cover.
TEST(PolygonCells, CoveredCellThatAnotherPolygonTouchesKeepsItsValue) {
  const RasterGrid grid{0, 2, 1, 2, 2};
  // Polygon 2 only shares the edge x = 1 with the cell (0, 0) that polygon 1 covers fully.
  const std::vector<Feature> features{{1, 1, 0, {Box(0, 0, 1, 2)}, {}}, {2, 2, 0, {Box(1, 0, 2, 2)}, {}}};
  for (CellAssignment rule : {CellAssignment::MaximumArea, CellAssignment::MaximumCombinedArea}) {
    const auto cells = Rasterize(grid, GeometryKind::Polygon, rule, features);
    EXPECT_EQ(CellAt(grid, cells, 0, 0), 1);
    EXPECT_EQ(CellAt(grid, cells, 0, 1), 2);
  }
}

// The box covers about 1e-14 of the cell. Even priority 5 does not let it win, although a 10
// percent strip with a priority does beat the empty part.
TEST(PolygonCells, SpeckStaysASpeck) {
  const RasterGrid grid{0, 1, 1, 1, 1};
  const std::vector<Feature> speck{{1, 1, 5, {Box(0.2, 0.2, 0.2000001, 0.2000001)}, {}}};
  EXPECT_EQ(Rasterize(grid, GeometryKind::Polygon, CellAssignment::MaximumArea, speck)[0], kFloatNoData);
}

// A feature with no parts at all is taken as covering its whole block, so all nine cells get its
// value.
TEST(PolygonCells, WholeBlockPolygonFillsTheBlock) {
  const RasterGrid grid{0, 3, 1, 3, 3};
  const auto cells = Rasterize(grid, GeometryKind::Polygon, CellAssignment::MaximumArea, {{1, 6, 0, {}, {}}});
  for (double v : cells) EXPECT_EQ(v, 6);
}

}  // namespace
}  // namespace mbx::tools::raster
