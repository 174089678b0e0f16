/*
 * Checks how points that fall in one cell are reduced to a single value, mostly on grids of one
 * cell where the result can be worked out by hand. Each test builds features with `Points`,
 * rasterizes them under one rule and reads cells back. Covered are the statistics, vote counting
 * with keys and priorities, points on cell lines and block seams, values per point, and a sum
 * beyond the pixel type.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace mbx::tools::raster {
namespace {

using testing::CellAt;
using testing::Feature;
using testing::Rasterize;

// All points go into one part and share one value; the last member stays empty unless a test fills
// `pointValues` itself.
Feature Points(std::int32_t key, double value, std::vector<ShapePoint> points, double priority = 0) {
  return {key, value, priority, {std::move(points)}, {}};
}

TEST(PointCells, StatisticsOfOneCell) {
  const RasterGrid grid{0, 2, 2, 1, 1};
  // For 3 and 5 the squared deviations from 4 add up to 2. Dividing by n - 1 = 1 gives a deviation
  // of sqrt(2); dividing by n would give 1.
  const std::vector<Feature> two{Points(1, 3, {{0.5, 0.5}}), Points(2, 5, {{1.5, 1.5}})};
  struct Case {
    CellAssignment rule;
    double expected;
  };
  for (const Case& c : std::vector<Case>{{CellAssignment::Mean, 4},
                                         {CellAssignment::Range, 2},
                                         {CellAssignment::Sum, 8},
                                         {CellAssignment::Count, 2},
                                         {CellAssignment::StandardDeviation, std::sqrt(2.0)},
                                         {CellAssignment::Minimum, 3},
                                         {CellAssignment::Maximum, 5}}) {
    EXPECT_DOUBLE_EQ(Rasterize(grid, GeometryKind::Multipoint, c.rule, two)[0], c.expected) << static_cast<int>(c.rule);
  }
  // With a single point n - 1 is 0, so there is no deviation and the cell holds no data.
  EXPECT_EQ(Rasterize(grid, GeometryKind::Point, CellAssignment::StandardDeviation, {two[0]})[0], kFloatNoData);
}

TEST(PointCells, DeviationOfLargeValuesIsStable) {
  const RasterGrid grid{0, 1, 1, 1, 1};
  // The squares are near 1e18, where a double no longer resolves units, so subtracting sums of
  // squares would lose the answer. Deviations of -1, 0 and 1 give 2 / 2 = 1.
  const std::vector<Feature> points{Points(1, 1e9 + 1, {{0.5, 0.5}}), Points(2, 1e9 + 2, {{0.5, 0.5}}),
                                    Points(3, 1e9 + 3, {{0.5, 0.5}})};
  EXPECT_DOUBLE_EQ(Rasterize(grid, GeometryKind::Point, CellAssignment::StandardDeviation, points)[0], 1.0);
  const std::vector<Feature> equal{Points(1, 7, {{0.5, 0.5}}), Points(2, 7, {{0.2, 0.2}})};
  // Equal values must give exactly 0, a real result distinct from no data.
  EXPECT_EQ(Rasterize(grid, GeometryKind::Point, CellAssignment::StandardDeviation, equal)[0], 0.0);
}

TEST(PointCells, MostFrequentCountsThenKeys) {
  const RasterGrid grid{0, 1, 1, 1, 1};
  EXPECT_EQ(Rasterize(grid, GeometryKind::Point, CellAssignment::MostFrequent,
                      {Points(1, 9, {{0.5, 0.5}}), Points(2, 7, {{0.5, 0.5}}), Points(3, 7, {{0.5, 0.5}})})[0],
            7);
  // One vote each: key 2 is lower than key 5, so its value 7 wins although it is listed second.
  EXPECT_EQ(Rasterize(grid, GeometryKind::Point, CellAssignment::MostFrequent,
                      {Points(5, 9, {{0.5, 0.5}}), Points(2, 7, {{0.5, 0.5}})})[0],
            7);
  // A NaN value takes no part.
  EXPECT_EQ(Rasterize(grid, GeometryKind::Point, CellAssignment::MostFrequent,
                      {Points(1, NAN, {{0.5, 0.5}}), Points(2, 4, {{0.5, 0.5}})})[0],
            4);
}

TEST(PointCells, HigherPriorityDisplacesAndLowerChangesNothing) {
  const RasterGrid grid{0, 1, 1, 1, 1};
  // 1 (priority 1), then two 2s of priority 2 erase it; two 3s of priority 1 are ignored afterwards, so they do not
  // outvote anything; 2 and 5 then tie on counts and the smaller key decides.
  const std::vector<Feature> points{
      Points(1, 1, {{0.5, 0.5}}, 1), Points(2, 2, {{0.5, 0.5}}, 2), Points(3, 3, {{0.5, 0.5}, {0.4, 0.4}}, 1),
      Points(4, 5, {{0.5, 0.5}}, 2), Points(5, 5, {{0.5, 0.5}}, 2), Points(6, 2, {{0.5, 0.5}}, 2)};
  // Value 2 has two votes through keys 2 and 6, value 5 two through keys 4 and 5; key 2 is the
  // lowest of them.
  EXPECT_EQ(Rasterize(grid, GeometryKind::Multipoint, CellAssignment::MostFrequent, points)[0], 2);
}

TEST(PointCells, GridLinesGoUpAndLeftAndSeamsCountOnce) {
  const RasterGrid grid{0, 4, 1, 4, 4};
  // On the line between rows 0 and 1, the line between columns 1 and 2, the top-left corner, the bottom-right one,
  // and outside.
  const std::vector<Feature> points{Points(1, 1, {{0.5, 3}, {2, 2.5}, {0, 4}, {4, 0}, {4.5, 2}})};
  // Block sizes 2 and 1 place seams on the line x = 2, and size 1 also on y = 3, so points lie
  // exactly where two blocks meet.
  for (int blockSize : {1024, 2, 1}) {
    const auto cells = Rasterize(grid, GeometryKind::Point, CellAssignment::Count, points, blockSize);
    EXPECT_EQ(CellAt(grid, cells, 0, 0), 2) << blockSize;  // (0.5, 3) and the corner
    EXPECT_EQ(CellAt(grid, cells, 1, 1), 1) << blockSize;
    EXPECT_EQ(CellAt(grid, cells, 3, 3), 1) << blockSize;
    // Four of the five points are inside. A total of 5 or more would mean a point counted in two
    // blocks or the outside one let in.
    double total = 0;
    for (double v : cells) total += v == kFloatNoData ? 0 : v;
    EXPECT_EQ(total, 4) << blockSize;
  }
}

TEST(PointCells, ValuesFromTheShape) {
  const RasterGrid grid{0, 1, 1, 2, 1};
  Feature f = Points(1, 0, {{0.5, 0.5}, {1.5, 0.5}, {0.6, 0.5}});
  // One entry per point, used instead of the feature's value 0. The NaN is left out: cell 0
  // averages 4 and 6, and cell 1 has nothing left.
  f.pointValues = {4, NAN, 6};
  const auto cells = Rasterize(grid, GeometryKind::Multipoint, CellAssignment::Mean, {f});
  EXPECT_EQ(cells[0], 5);
  EXPECT_EQ(cells[1], kFloatNoData);
}

TEST(PointCells, SumThatDoesNotFitFails) {
  const RasterGrid grid{0, 1, 1, 1, 1};
  const std::vector<Feature> points{Points(1, 2e9, {{0.5, 0.5}}), Points(2, 2e9, {{0.5, 0.5}})};
  // The sum 4e9 exceeds the signed 32-bit maximum of 2147483647 and must raise an error rather
  // than wrap; 2e9 alone still fits.
  EXPECT_THROW(Rasterize(grid, GeometryKind::Point, CellAssignment::Sum, points, 1024, PixelType::S32, -2147483648.0),
               RasterizeError);
  EXPECT_EQ(
      Rasterize(grid, GeometryKind::Point, CellAssignment::Sum, {points[0]}, 1024, PixelType::S32, -2147483648.0)[0],
      2e9);
}

}  // namespace
}  // namespace mbx::tools::raster
