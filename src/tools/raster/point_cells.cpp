// Point statistics per cell.
//
// The points of a block are filed as they come and sorted by cell once, when the block is written; an ordered
// container searched per point costs a cache miss per level and dominated the runs.

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/raster/rasterizer.h"

namespace mbx::tools::raster {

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
    pointEntries_.push_back({r * bufferColumns_ + c, v, priority, currentKey_});
  }
}

double Rasterizer::PointCellStatistic(std::span<const PointCellEntry> points) const {
  const auto n = static_cast<double>(points.size());
  switch (rule_) {
    case CellAssignment::Count:
      return n;
    case CellAssignment::Sum: {
      double sum = 0;
      for (const auto& p : points) sum += p.value;
      return sum;
    }
    case CellAssignment::Minimum:
    case CellAssignment::Maximum:
    case CellAssignment::Range: {
      double low = points.front().value;
      double high = low;
      for (const auto& p : points) {
        low = std::min(low, p.value);
        high = std::max(high, p.value);
      }
      return rule_ == CellAssignment::Minimum ? low : rule_ == CellAssignment::Maximum ? high : high - low;
    }
    case CellAssignment::Mean:
    case CellAssignment::StandardDeviation: {
      // Welford's update: the textbook sum of squares loses every digit for values near 1e9.
      double mean = 0;
      double squares = 0;
      double k = 0;
      for (const auto& p : points) {
        k += 1;
        const double delta = p.value - mean;
        mean += delta / k;
        squares += delta * (p.value - mean);
      }
      if (rule_ == CellAssignment::Mean) return mean;
      if (points.size() <= 1) return std::numeric_limits<double>::quiet_NaN();  // one point has no deviation
      return squares > 0 ? std::sqrt(squares / (n - 1)) : 0.0;
    }
    case CellAssignment::MostFrequent: {
      // Only the points of the highest priority in the cell count: a lower one changes nothing. Among their values
      // the one met most often wins; equal counts go to the value whose first point came from the smaller key,
      // then to the smaller value.
      double top = points.front().priority;
      for (const auto& p : points) top = std::max(top, p.priority);
      mostFrequent_.clear();
      for (const auto& p : points) {
        if (p.priority == top) mostFrequent_.push_back(p);
      }
      std::stable_sort(mostFrequent_.begin(), mostFrequent_.end(),
                       [](const PointCellEntry& a, const PointCellEntry& b) { return a.value < b.value; });
      double best = 0;
      std::size_t bestCount = 0;
      std::int32_t bestKey = 0;
      for (std::size_t i = 0; i < mostFrequent_.size();) {
        std::size_t j = i;
        while (j < mostFrequent_.size() && mostFrequent_[j].value == mostFrequent_[i].value) ++j;
        const std::size_t count = j - i;
        const std::int32_t key = mostFrequent_[i].key;  // the first to arrive, as the sort is stable
        if (count > bestCount || (count == bestCount && key < bestKey)) {
          best = mostFrequent_[i].value;
          bestCount = count;
          bestKey = key;
        }
        i = j;
      }
      return best;
    }
    default:
      return 0;
  }
}

void Rasterizer::FlushPoints(std::byte* pixels) {
  std::stable_sort(pointEntries_.begin(), pointEntries_.end(),
                   [](const PointCellEntry& a, const PointCellEntry& b) { return a.cell < b.cell; });
  const std::span<const PointCellEntry> all(pointEntries_);
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    while (j < all.size() && all[j].cell == all[i].cell) ++j;
    const std::int64_t cell = all[i].cell;
    WriteValue(pixels, static_cast<std::int32_t>(cell / bufferColumns_),
               static_cast<std::int32_t>(cell % bufferColumns_), 1, PointCellStatistic(all.subspan(i, j - i)));
    i = j;
  }
}

}  // namespace mbx::tools::raster
