// Point statistics per cell.
//
// Each point becomes an entry of its cell that the point list folds into the cell's entry (under MOST_FREQUENT the
// entry of its value in the cell) when the block is written, in the order the points came.

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/raster/rasterizer.h"

namespace mbx::tools::raster {
namespace {

// Counts stop at the largest that the entry holds, which no integer cell holds either, so that a count beyond it
// fails as one that does not fit rather than wrap.
std::uint32_t AddCounts(std::uint32_t a, std::uint32_t b) {
  return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

}  // namespace

int Rasterizer::ComparePointEntries::operator()(const PointCellEntry& a, const PointCellEntry& b) const {
  if (a.cell != b.cell) return a.cell < b.cell ? -1 : 1;
  if (byValue && a.value != b.value) return a.value < b.value ? -1 : 1;  // NaN never gets here
  return 0;
}

void Rasterizer::MergePointEntries::operator()(PointCellEntry& into, const PointCellEntry& next) const {
  switch (rule) {
    case CellAssignment::MostFrequent:
      // Only the points of the highest priority count: a lower one changes nothing, a higher one starts afresh.
      if (next.priority > into.priority) {
        into = next;
      } else if (next.priority == into.priority) {
        into.count = AddCounts(into.count, next.count);
      }
      return;
    case CellAssignment::Mean:
    case CellAssignment::StandardDeviation: {
      // Welford's update, point by point: the textbook sum of squares loses every digit for values near 1e9.
      const double n = static_cast<double>(into.count) + static_cast<double>(next.count);
      const double delta = next.value - into.value;
      if (next.count == 1) {
        into.value += delta / n;
        into.second += delta * (next.value - into.value);
      } else {
        const auto m = static_cast<double>(next.count);
        into.value += delta * m / n;
        into.second += next.second + delta * delta * (n - m) * m / n;
      }
      break;
    }
    case CellAssignment::Sum:
      into.value += next.value;
      break;
    case CellAssignment::Minimum:
      into.value = std::min(into.value, next.value);
      break;
    case CellAssignment::Maximum:
      into.second = std::max(into.second, next.second);
      break;
    case CellAssignment::Range:
      into.value = std::min(into.value, next.value);
      into.second = std::max(into.second, next.second);
      break;
    default:
      break;
  }
  into.count = AddCounts(into.count, next.count);
}

Rasterizer::PointCellEntry Rasterizer::StartPointEntry(std::int64_t cell, double value, double priority) const {
  PointCellEntry e{cell, value, 0, priority, currentKey_, 1};
  if (rule_ == CellAssignment::Maximum || rule_ == CellAssignment::Range) e.second = value;
  return e;
}

void Rasterizer::RasterizePoints(const ShapeView& shape, double value, double priority) {
  if (valueFromShape_ && shape.values.size() != shape.points.size()) {
    throw RasterizeError("feature " + std::to_string(currentKey_) + " has no Z or M value for its points");
  }
  if (rule_ != CellAssignment::MostFrequent) priority = 0;  // priorities rank only the most frequent value
  if (std::isnan(priority)) return;
  for (std::size_t i = 0; i < shape.points.size(); ++i) {
    const double v = valueFromShape_ ? shape.values[i] : value;
    if (std::isnan(v)) continue;
    const GridPoint g = ToGrid(shape.points[i]);
    // On a grid line a point belongs to the cell above it or to its left; on the raster's left and top edges it
    // still lies in the first column and row.
    const double column = g.u == 0 ? 0 : std::floor(g.u - eps_);
    const double row = g.v == 0 ? 0 : std::floor(g.v - eps_);
    if (!(column >= 0 && row >= 0 && column < grid_.columns && row < grid_.rows)) continue;
    const auto c = static_cast<std::int64_t>(column) - window_.column;
    const auto r = static_cast<std::int64_t>(row) - window_.row;
    if (c < 0 || r < 0 || c >= window_.columns || r >= window_.rows) continue;
    pointEntries_.AcquireNode() = StartPointEntry(r * bufferColumns_ + c, v, priority);
    pointEntries_.Append();
  }
}

double Rasterizer::PointCellStatistic(const PointCellEntry& e) const {
  switch (rule_) {
    case CellAssignment::Count:
      return static_cast<double>(e.count);
    case CellAssignment::Sum:
    case CellAssignment::Minimum:
    case CellAssignment::Mean:
      return e.value;
    case CellAssignment::Maximum:
      return e.second;
    case CellAssignment::Range:
      return e.second - e.value;
    case CellAssignment::StandardDeviation:
      if (e.count <= 1) return std::numeric_limits<double>::quiet_NaN();  // one point has no deviation
      return e.second > 0 ? std::sqrt(e.second / static_cast<double>(e.count - 1)) : 0.0;
    default:
      return 0;
  }
}

void Rasterizer::FlushPoints(std::byte* pixels) {
  const auto write = [&](const PointCellEntry& e, double value) {
    WriteValue(pixels, static_cast<std::int32_t>(e.cell / bufferColumns_),
               static_cast<std::int32_t>(e.cell % bufferColumns_), 1, value);
  };
  const std::span<const PointCellEntry> all = pointEntries_.Records();
  if (rule_ != CellAssignment::MostFrequent) {
    for (const PointCellEntry& e : all) write(e, PointCellStatistic(e));
    return;
  }
  // Per cell, among the values of the highest priority there, the one met most often; equal counts go to the value
  // whose first point came from the smaller key, then to the smaller value (the entries of a cell ascend by value).
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    double top = all[i].priority;
    for (; j < all.size() && all[j].cell == all[i].cell; ++j) top = std::max(top, all[j].priority);
    const PointCellEntry* best = nullptr;
    for (std::size_t k = i; k < j; ++k) {
      const PointCellEntry& e = all[k];
      if (e.priority != top) continue;
      if (best == nullptr || e.count > best->count || (e.count == best->count && e.key < best->key)) best = &e;
    }
    // A NaN priority never makes an entry, so the top priority is always met.
    if (best != nullptr) write(*best, best->value);
    i = j;
  }
}

}  // namespace mbx::tools::raster
