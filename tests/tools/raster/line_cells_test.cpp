#include <gtest/gtest.h>

#include "engine_harness.h"

namespace mbx::tools::raster {
namespace {

using testing::CellAt;
using testing::Feature;
using testing::Rasterize;

Feature Line(std::int32_t key, double value, std::vector<ShapePoint> path, double priority = 0) {
  return {key, value, priority, {std::move(path)}, {}};
}

TEST(LineCells, EdgesAndGridLines) {
  const RasterGrid grid{0, 3, 1, 3, 3};
  // Along the left edge, along the top edge, and along the inner line x = 2 (which goes to column 1).
  const std::vector<Feature> lines{Line(1, 1, {{0, 0.2}, {0, 0.8}}), Line(2, 2, {{1.2, 3}, {1.8, 3}}),
                                   Line(3, 3, {{2, 1.2}, {2, 1.8}})};
  for (int blockSize : {1024, 2, 1}) {
    const auto cells = Rasterize(grid, GeometryKind::Polyline, CellAssignment::MaximumLength, lines, blockSize);
    EXPECT_EQ(CellAt(grid, cells, 2, 0), 1) << blockSize;
    EXPECT_EQ(CellAt(grid, cells, 0, 1), 2) << blockSize;
    EXPECT_EQ(CellAt(grid, cells, 1, 1), 3) << blockSize;
    EXPECT_EQ(CellAt(grid, cells, 1, 2), kFloatNoData) << blockSize;
  }
}

TEST(LineCells, LongestAndCombinedLength) {
  const RasterGrid grid{0, 1, 1, 1, 1};
  const std::vector<Feature> lines{Line(1, 1, {{0.1, 0.5}, {0.5, 0.5}}), Line(2, 2, {{0.1, 0.2}, {0.4, 0.2}}),
                                   Line(3, 2, {{0.1, 0.8}, {0.4, 0.8}})};
  EXPECT_EQ(Rasterize(grid, GeometryKind::Polyline, CellAssignment::MaximumLength, lines)[0], 1);
  EXPECT_EQ(Rasterize(grid, GeometryKind::Polyline, CellAssignment::MaximumCombinedLength, lines)[0], 2);
  // Equal lengths: the first in key order keeps the cell; a priority overrides length.
  const std::vector<Feature> equal{Line(4, 4, {{0.1, 0.5}, {0.5, 0.5}}), Line(2, 2, {{0.1, 0.2}, {0.5, 0.2}})};
  EXPECT_EQ(Rasterize(grid, GeometryKind::Polyline, CellAssignment::MaximumLength, equal)[0], 2);
  const std::vector<Feature> ranked{Line(1, 1, {{0.1, 0.5}, {0.9, 0.5}}), Line(2, 2, {{0.1, 0.2}, {0.2, 0.2}}, 1)};
  EXPECT_EQ(Rasterize(grid, GeometryKind::Polyline, CellAssignment::MaximumLength, ranked)[0], 2);
}

TEST(LineCells, TinyPiecesDoNotCompete) {
  const RasterGrid grid{0, 1, 1, 2, 1};
  // 2e-6 of a cell side in cell 1: below the 3-millionths threshold.
  const auto cells = Rasterize(grid, GeometryKind::Polyline, CellAssignment::MaximumLength,
                               {Line(1, 1, {{0.5, 0.5}, {1.000002, 0.5}})});
  EXPECT_EQ(cells[0], 1);
  EXPECT_EQ(cells[1], kFloatNoData);
}

}  // namespace
}  // namespace mbx::tools::raster
