/*
 * Rasterize drives one engine through its required order: pixel format first, then the value table
 * for kinds other than points, then for each block the extent, the shapes and the flush. Flushed
 * cells are copied into one array for the whole grid, so tests can compare results without regard
 * to block size.
 */
#pragma once

// Runs the rasterizer over a whole raster cut into blocks, as the tools do, for tests.

#include <cstdint>
#include <vector>

#include "tools/raster/rasterizer.h"

namespace mbx::tools::raster::testing {

struct Feature {
  std::int32_t key = 0;
  double value = 0;
  double priority = 0;
  std::vector<std::vector<ShapePoint>> parts;
  // Whether the engine expects values per point is read from the first feature alone, so all
  // features of a call must agree on it.
  std::vector<double> pointValues;
};

/// The cells of the whole raster, row by row, as doubles (NoData as kFloatNoData).
inline std::vector<double> Rasterize(const RasterGrid& grid, GeometryKind kind, CellAssignment rule,
                                     const std::vector<Feature>& features, std::int32_t blockSize = 1024,
                                     PixelType type = PixelType::F64, double noData = kFloatNoData) {
  // A grid smaller than a block gets a buffer of its own size.
  const std::int32_t bufferColumns = std::min(blockSize, grid.columns);
  const std::int32_t bufferRows = std::min(blockSize, grid.rows);
  Rasterizer engine(grid, kind, rule, bufferColumns, bufferRows, !features.empty() && !features[0].pointValues.empty());
  engine.SetPixelBlock(type, noData);
  if (!IsPointKind(kind)) {
    for (const Feature& f : features) engine.AddValueRecord(f.key, f.priority, f.value);
    engine.CloseValueTable();
  }
  std::vector<std::byte> pixels(static_cast<std::size_t>(bufferColumns) * bufferRows * PixelTypeSize(type));
  std::vector<double> cells(static_cast<std::size_t>(grid.columns) * grid.rows, kFloatNoData);
  std::vector<ShapePoint> points;
  std::vector<std::int32_t> starts;
  const BlockLayout blocks(grid, blockSize);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const BlockWindow w = blocks[b];
    engine.SetExtent(w);
    // Every feature goes to every block, even one that lies outside it.
    for (const Feature& f : features) {
      points.clear();
      starts.clear();
      for (const auto& part : f.parts) {
        // A part starts where the points gathered so far end: parts of 4 and 3 points give starts
        // 0 and 4.
        starts.push_back(static_cast<std::int32_t>(points.size()));
        points.insert(points.end(), part.begin(), part.end());
      }
      const ShapeView view{points, starts, f.pointValues};
      // A feature without parts is still passed on, with a null shape.
      engine.RasterizeShape(f.parts.empty() ? nullptr : &view, f.key, f.value, f.priority);
    }
    engine.FlushRows(pixels.data());
    for (std::int32_t r = 0; r < w.rows; ++r) {
      for (std::int32_t c = 0; c < w.columns; ++c) {
        // Buffer rows are bufferColumns apart even in a narrower block at the right edge. With a
        // buffer 1024 wide, row 1 of a 452-column block starts at cell 1024.
        const double v = ReadCell(type, pixels.data() + (static_cast<std::size_t>(r) * bufferColumns + c) *
                                                            static_cast<std::size_t>(PixelTypeSize(type)));
        // Shifts the block's row and column to their place in the grid. A computed value equal to
        // noData can't be told from an empty cell.
        cells[static_cast<std::size_t>(w.row + r) * grid.columns + static_cast<std::size_t>(w.column + c)] =
            v == noData ? kFloatNoData : v;
      }
    }
  }
  return cells;
}

// Row and column count from 0 at the first cell and must lie inside the grid, as neither is
// checked.
inline double CellAt(const RasterGrid& grid, const std::vector<double>& cells, int row, int column) {
  return cells[static_cast<std::size_t>(row) * grid.columns + static_cast<std::size_t>(column)];
}

}  // namespace mbx::tools::raster::testing
