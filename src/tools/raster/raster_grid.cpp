/*
 * Turns a map extent and a cell size into a grid of whole cells, cuts the grid into blocks and
 * gives the map envelope of a block. The grid is anchored at the extent's lower-left corner but
 * stored by its top-left one, since rows count downward. SnapExtentToCell refuses what 32-bit
 * counts cannot hold, and CheckGridFits, run on its result, what the tile tables cannot.
 */
#include "tools/raster/raster_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/number_text.h"

namespace mbx::tools::raster {

std::optional<double> DefaultCellSize(const host::WKSEnvelope& extent) {
  if (extent.IsEmpty()) return std::nullopt;
  const double side = std::min(extent.Width(), extent.Height()) * 0.004;
  // The negated comparison also turns away NaN, for which side > 0 is false.
  if (!(side > 0) || !std::isfinite(side)) return std::nullopt;
  const double decimals = std::round(side * 100.0) / 100.0;
  if (decimals > 0) return decimals;
  // Reached for sides below 0.005. The scale leaves two digits before the point: for 0.00123 the
  // floor of the logarithm is -3, the scale 10^4, and 12.3 rounds to 12, giving 0.0012.
  const double scale = std::pow(10.0, 1 - std::floor(std::log10(side)));
  return std::round(side * scale) / scale;
}

RasterGrid SnapExtentToCell(const host::WKSEnvelope& extent, double cellSize, bool grow) {
  if (!(cellSize > 0) || !std::isfinite(cellSize)) {
    throw std::invalid_argument("the cell size must be a positive number, not " + FormatShortest(cellSize));
  }
  if (extent.IsEmpty() || !std::isfinite(extent.Width()) || !std::isfinite(extent.Height())) {
    throw std::invalid_argument("the processing extent is empty");
  }
  host::WKSEnvelope e = extent;
  if (grow) {
    e.xMin -= cellSize / 2;
    e.yMin -= cellSize / 2;
    e.xMax += cellSize / 2;
    e.yMax += cellSize / 2;
  }
  auto count = [&](double length, const char* what) {
    // The 1e-7 keeps division noise from adding a cell: 10.00000001 cells stay 10, while 3.33
    // become 4.
    const double n = std::max(1.0, std::ceil(length / cellSize - 1e-7));
    if (!(n <= std::numeric_limits<std::int32_t>::max())) {
      throw std::invalid_argument(std::string("the cell size ") + FormatShortest(cellSize) + " gives " +
                                  FormatShortest(n) + " " + what + ", more than a raster can hold");
    }
    return static_cast<std::int32_t>(n);
  };
  RasterGrid grid;
  grid.cellSize = cellSize;
  grid.columns = count(e.Width(), "columns");
  grid.rows = count(e.Height(), "rows");
  grid.xMin = e.xMin;
  // What rounding up adds lies at the top and right: a height of 95 in cells of 10 makes 10 rows,
  // so yMax is 100 above yMin.
  grid.yMax = e.yMin + grid.rows * cellSize;
  return grid;
}

// Both counts round up, in 64 bits so that the sum cannot overflow near the 32-bit limit: 2500
// columns in blocks of 1024 make 3 across.
BlockLayout::BlockLayout(const RasterGrid& grid, std::int32_t blockSize)
    : grid_(grid),
      blockSize_(blockSize),
      across_((static_cast<std::int64_t>(grid.columns) + blockSize - 1) / blockSize),
      down_((static_cast<std::int64_t>(grid.rows) + blockSize - 1) / blockSize) {}

// With 3 blocks across, index 4 starts at column 4 % 3 * 1024 = 1024 and row 4 / 3 * 1024 = 1024.
// The last block of a row of blocks is trimmed to what is left, here 2500 - 2048 = 452 columns.
BlockWindow BlockLayout::operator[](std::size_t index) const {
  const std::int64_t column = static_cast<std::int64_t>(index) % across_ * blockSize_;
  const std::int64_t row = static_cast<std::int64_t>(index) / across_ * blockSize_;
  return {static_cast<std::int32_t>(column), static_cast<std::int32_t>(row),
          static_cast<std::int32_t>(std::min<std::int64_t>(blockSize_, grid_.columns - column)),
          static_cast<std::int32_t>(std::min<std::int64_t>(blockSize_, grid_.rows - row))};
}

// Only the tile count decides; cellBytes serves the figure in the message. A grid of 2^22 by 2^22
// cells has 2^14 tiles each way, exactly 2^28, and still passes.
void CheckGridFits(const RasterGrid& grid, int cellBytes) {
  constexpr std::int64_t kTileSide = 256;
  constexpr std::int64_t kMostTiles = std::int64_t{1} << 28;  // 2 GB of 8-byte tile offsets
  const std::int64_t tiles = ((grid.columns + kTileSide - 1) / kTileSide) * ((grid.rows + kTileSide - 1) / kTileSide);
  if (tiles <= kMostTiles) return;
  const double cells = static_cast<double>(grid.columns) * static_cast<double>(grid.rows);
  throw std::invalid_argument("the cell size " + FormatShortest(grid.cellSize) + " makes a grid of " +
                              std::to_string(grid.columns) + " by " + std::to_string(grid.rows) + " cells (" +
                              FormatShortest(cells) + " cells, " + FormatShortest(cells * cellBytes / 1e9) +
                              " GB before compression), more than a raster file can hold; choose a larger cell size");
}

host::WKSEnvelope WindowEnvelope(const RasterGrid& grid, const BlockWindow& window) {
  const double x0 = grid.xMin + static_cast<double>(window.column) * grid.cellSize;
  const double y1 = grid.yMax - static_cast<double>(window.row) * grid.cellSize;
  return {x0, y1 - window.rows * grid.cellSize, x0 + window.columns * grid.cellSize, y1};
}

}  // namespace mbx::tools::raster
