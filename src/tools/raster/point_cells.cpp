// Point statistics per cell.

#include <cmath>
#include <limits>

#include "tools/raster/rasterizer.h"

namespace mbx::tools::raster {

int Rasterizer::ComparePointEntries::operator()(const PointCellEntry& a, const PointCellEntry& b) const {
  if (a.cell != b.cell) return a.cell < b.cell ? -1 : 1;
  if (byValue && a.value != b.value) return a.value < b.value ? -1 : 1;
  return 0;
}

void Rasterizer::RasterizePoints(const ShapeView& shape, double value, double priority) {
  if (valueFromShape_ && shape.values.size() != shape.points.size()) {
    throw RasterizeError("feature " + std::to_string(currentKey_) + " has no Z or M value for its points");
  }
  const bool byPriority = rule_ == CellAssignment::MostFrequent;
  if (!byPriority) priority = 0;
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
    AddPoint(r * bufferColumns_ + c, v, priority, currentKey_);
  }
}

void Rasterizer::AddPoint(std::int64_t cell, double value, double priority, std::int32_t key) {
  const bool mostFrequent = rule_ == CellAssignment::MostFrequent;
  auto start = [&](PointCellEntry& e) {
    e = PointCellEntry{cell, value, 0, priority, key, 1};
    if (rule_ == CellAssignment::Range || rule_ == CellAssignment::Maximum) e.second = value;
  };
  PointCellEntry& node = pointEntries_.AcquireNode();
  node.cell = cell;
  node.value = mostFrequent ? -std::numeric_limits<double>::infinity() : value;
  bool found = false;
  PointCellEntry* entry = pointEntries_.Find(node, &found);
  if (mostFrequent) {
    // All entries of a cell share the highest priority seen there: a lower one changes nothing, a higher one
    // replaces them.
    if (entry != nullptr && entry->cell == cell) {
      if (priority < entry->priority) return;
      if (priority > entry->priority) {
        for (PointCellEntry* e = entry; e != nullptr && e->cell == cell;) e = pointEntries_.EraseFound();
      }
    }
    PointCellEntry& sought = pointEntries_.AcquireNode();
    sought.cell = cell;
    sought.value = value;
    entry = pointEntries_.Find(sought, &found);
    if (found) {
      ++entry->count;
      return;
    }
    start(pointEntries_.InsertFound());
    return;
  }
  if (!found) {
    start(pointEntries_.InsertFound());
    return;
  }
  ++entry->count;
  switch (rule_) {
    case CellAssignment::Mean:
    case CellAssignment::StandardDeviation: {
      // Welford's update: the textbook sum of squares loses every digit for values near 1e9.
      const double delta = value - entry->value;
      entry->value += delta / static_cast<double>(entry->count);
      entry->second += delta * (value - entry->value);
      break;
    }
    case CellAssignment::Sum:
      entry->value += value;
      break;
    case CellAssignment::Minimum:
      entry->value = std::min(entry->value, value);
      break;
    case CellAssignment::Maximum:
      entry->second = std::max(entry->second, value);
      break;
    case CellAssignment::Range:
      entry->value = std::min(entry->value, value);
      entry->second = std::max(entry->second, value);
      break;
    default:
      break;
  }
}

double Rasterizer::PointCellStatistic(const PointCellEntry& e) const {
  switch (rule_) {
    case CellAssignment::MostFrequent:
    case CellAssignment::Mean:
    case CellAssignment::Sum:
    case CellAssignment::Minimum:
      return e.value;
    case CellAssignment::Maximum:
      return e.second;
    case CellAssignment::Range:
      return e.second - e.value;
    case CellAssignment::StandardDeviation:
      if (e.count <= 1) return std::numeric_limits<double>::quiet_NaN();
      return e.second > 0 ? std::sqrt(e.second / static_cast<double>(e.count - 1)) : 0.0;
    case CellAssignment::Count:
      return static_cast<double>(e.count);
    default:
      return 0;
  }
}

void Rasterizer::FlushPoints(std::byte* pixels) {
  const PointCellEntry* best = nullptr;
  auto write = [&](const PointCellEntry& e) {
    WriteValue(pixels, static_cast<std::int32_t>(e.cell / bufferColumns_),
               static_cast<std::int32_t>(e.cell % bufferColumns_), 1, PointCellStatistic(e));
  };
  if (rule_ != CellAssignment::MostFrequent) {
    pointEntries_.ForEach([&](const PointCellEntry& e) { write(e); });
    return;
  }
  // The value met most often; among equal counts the one whose first feature has the smaller key, then the smaller
  // value.
  pointEntries_.ForEach([&](const PointCellEntry& e) {
    if (best != nullptr && best->cell != e.cell) {
      write(*best);
      best = nullptr;
    }
    if (best == nullptr || e.count > best->count || (e.count == best->count && e.key < best->key)) best = &e;
  });
  if (best != nullptr) write(*best);
}

}  // namespace mbx::tools::raster
