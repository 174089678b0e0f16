#pragma once

// The cell grid of an output raster and its walk in blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/envelope.h"

namespace mbx::tools::raster {

/// Square cells of `cellSize` map units from the top-left corner (xMin, yMax); row 0 is the top row.
struct RasterGrid {
  double xMin = 0;
  double yMax = 0;
  double cellSize = 1;
  std::int32_t columns = 0;
  std::int32_t rows = 0;

  host::WKSEnvelope Extent() const { return {xMin, yMax - rows * cellSize, xMin + columns * cellSize, yMax}; }
};

/// A window of whole cells of the grid, as the output is written: columns [column, column + columns), rows alike.
struct BlockWindow {
  std::int32_t column = 0;
  std::int32_t row = 0;
  std::int32_t columns = 0;
  std::int32_t rows = 0;
};

/// The cell size used when none is given: a 250th of the extent's shorter side, rounded to two decimals; when that
/// rounds to 0 (an extent in degrees), to two significant digits. Nothing for an empty or degenerate extent.
std::optional<double> DefaultCellSize(const host::WKSEnvelope& extent);

/// Snaps an extent to whole cells. With `grow` the extent first grows by half a cell on every side. The lower-left
/// corner stays; columns = max(1, ceil(width / size - 1e-7)), rows alike. Throws std::invalid_argument, naming the
/// figure, for a cell size that is not a positive finite number and for a grid of more than 2^31 - 1 columns or rows.
RasterGrid SnapExtentToCell(const host::WKSEnvelope& extent, double cellSize, bool grow);

/// The blocks of at most `blockSize` x `blockSize` cells, by rows of blocks from the top, left to right. Each block
/// is made when asked for, so that the walk of a large grid costs no memory of its own.
class BlockLayout {
 public:
  BlockLayout(const RasterGrid& grid, std::int32_t blockSize = 1024);
  std::int64_t Across() const { return across_; }
  std::int64_t Down() const { return down_; }
  std::size_t size() const { return static_cast<std::size_t>(across_ * down_); }
  BlockWindow operator[](std::size_t index) const;

 private:
  RasterGrid grid_;
  std::int32_t blockSize_;
  std::int64_t across_;
  std::int64_t down_;
};

/// Throws std::invalid_argument, saying how large the grid is and what it would take, when a raster file cannot
/// hold it: its tiles of 256 x 256 cells are counted in tables of at most 2 GB. Checked before anything is made.
void CheckGridFits(const RasterGrid& grid, int cellBytes);

/// The world envelope of a window.
host::WKSEnvelope WindowEnvelope(const RasterGrid& grid, const BlockWindow& window);

}  // namespace mbx::tools::raster
