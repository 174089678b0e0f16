/*
 * Carries the frame around the geometry work: the value table, the start of a block, the dispatch
 * of each feature by geometry kind and the writing of cells. A block's features are filed first
 * and no pixel changes until FlushRows, which lays down NoData and then runs the flush of the
 * geometry kind. Polylines and polygons find their value by key, so the table is closed before
 * their first block, while points bring value and priority along.
 */
#include "tools/raster/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/number_text.h"

namespace mbx::tools::raster {

Rasterizer::Rasterizer(const RasterGrid& grid, GeometryKind kind, CellAssignment rule, std::int32_t bufferColumns,
                       std::int32_t bufferRows, bool valueFromShape)
    : grid_(grid),
      kind_(kind),
      rule_(rule),
      bufferColumns_(bufferColumns),
      bufferRows_(bufferRows),
      valueFromShape_(valueFromShape),
      eps_(1e-7 * std::sqrt(2.0)),
      pointEntries_(ComparePointEntries{rule == CellAssignment::MostFrequent}, MergePointEntries{rule}),
      lineEntries_(CompareLineEntries{}, MergeLineEntries{}) {
  if (bufferColumns <= 0 || bufferRows <= 0) throw std::invalid_argument("the pixel buffer is empty");
  // Widened before multiplying, since the product of two 32-bit sizes may not fit: 100,000 x
  // 50,000 is 5,000,000,000, above the 4,294,967,295 that an entry's unsigned cell number reaches.
  if (kind == GeometryKind::Polyline &&
      static_cast<std::int64_t>(bufferColumns) * bufferRows > std::numeric_limits<std::uint32_t>::max())
    throw std::invalid_argument("the pixel buffer holds more cells than a polyline's entries can count");
  if (kind == GeometryKind::Polygon) rowRuns_.resize(static_cast<std::size_t>(bufferRows));
  values_.reserve(1000);
}

void Rasterizer::SetPixelBlock(PixelType type, double noData) {
  pixelType_ = type;
  noData_ = noData;
  pixelSize_ = PixelTypeSize(type);
}

Rasterizer::GridPoint Rasterizer::ToGrid(const ShapePoint& p) const {
  // A coordinate within eps of a grid line lies exactly on it, so that rounding never decides a side.
  auto snap = [this](double t) {
    const double line = std::round(t);
    return std::fabs(line - t) <= eps_ ? line : t;
  };
  return {snap((p.x - grid_.xMin) / grid_.cellSize), snap((grid_.yMax - p.y) / grid_.cellSize)};
}

void Rasterizer::AddValueRecord(std::int32_t key, double priority, double value) {
  if (valuesClosed_) throw std::logic_error("the value table is closed");
  if (priority < 0) priority = 0;
  // One positive priority switches priorities on for the whole table; while all are 0,
  // CandidateWins goes straight to keys or amounts.
  if (priority > 0) prioritiesInUse_ = true;
  values_.push_back({key, priority, value});
}

void Rasterizer::CloseValueTable() {
  valuesClosed_ = true;
  values_.shrink_to_fit();
  auto byKey = [](const ValueRecord& a, const ValueRecord& b) { return a.key < b.key; };
  // Stable, so that of two records with one key the one added first stays in front, which is the
  // one FindValueRecord returns.
  if (!std::is_sorted(values_.begin(), values_.end(), byKey)) std::stable_sort(values_.begin(), values_.end(), byKey);
}

const Rasterizer::ValueRecord* Rasterizer::FindValueRecord(std::int32_t key) const {
  auto it = std::lower_bound(values_.begin(), values_.end(), key,
                             [](const ValueRecord& r, std::int32_t k) { return r.key < k; });
  return it != values_.end() && it->key == key ? &*it : nullptr;
}

// Mode 1 is the longest line, 2 the cell centre, 3 the largest area.
bool Rasterizer::CandidateWins(const Candidate& a, const Candidate* b, int mode) const {
  if (b == nullptr || a.key == b->key) return true;
  // A negative amount loses to a held candidate of another feature whatever the priorities, and
  // between two negative ones the held one stays.
  if (a.amount < 0) return false;
  if (b->amount < 0) return true;
  if (prioritiesInUse_) {
    if (a.priority > b->priority) return true;
    if (a.priority < b->priority) return false;
  }
  if (mode == 2) return a.key < b->key;
  if (a.amount > b->amount) return true;
  // Equal lengths leave the held candidate in place, whereas equal areas go to the lower key: at
  // 400 each, key 3 beats key 7 in either order.
  if (mode == 1 || a.amount < b->amount) return false;
  return a.key < b->key;
}

void Rasterizer::SetExtent(const BlockWindow& window) {
  if (window.columns > bufferColumns_ || window.rows > bufferRows_ || window.columns <= 0 || window.rows <= 0) {
    throw std::invalid_argument("the block does not fit the pixel buffer");
  }
  window_ = window;
  started_ = true;
  pointEntries_.Clear();
  lineEntries_.Clear();
  // Clears row by row, because AddRun's rows must go on existing; each also keeps its storage for
  // the next block.
  for (auto& runs : rowRuns_) runs.clear();
}

void Rasterizer::RasterizeShape(const ShapeView* shape, std::int32_t key, double value, double priority) {
  if (!started_) throw std::logic_error("no block was started");
  currentKey_ = key;
  if (IsPointKind(kind_)) {
    if (shape != nullptr) RasterizePoints(*shape, value, priority);
    return;
  }
  const ValueRecord* record = FindValueRecord(key);
  if (record == nullptr) return;  // a feature the first pass left out
  if (kind_ == GeometryKind::Polyline) {
    currentRecord_ = static_cast<std::int32_t>(record - values_.data());
    if (shape != nullptr) RasterizePolylines(*shape, *record);
    return;
  }
  if (shape == nullptr) {
    for (std::int32_t row = 0; row < window_.rows; ++row) AddRun(row, 0, window_.columns, kFullCellAmount, *record);
  } else if (rule_ == CellAssignment::CellCenter) {
    RasterizePolygonCentres(*shape, *record);
  } else {
    RasterizePolygonAreas(*shape, *record);
  }
}

void Rasterizer::WriteValue(std::byte* pixels, std::int32_t localRow, std::int32_t localColumn, std::int64_t count,
                            double value) const {
  // A NaN result leaves the NoData that FlushRows has already put there.
  if (std::isnan(value)) return;
  if (!FitsPixelType(pixelType_, value, noData_)) {
    throw RasterizeError("the value " + FormatShortest(value) + " of the cell in row " +
                         std::to_string(static_cast<std::int64_t>(window_.row) + localRow) + ", column " +
                         std::to_string(static_cast<std::int64_t>(window_.column) + localColumn) +
                         " does not fit the raster's cells");
  }
  // The stride is the buffer's width even when the block is narrower: with 1024 buffer columns,
  // row 2, column 5 is cell 2053, which pixelSize_ turns into a byte offset.
  const std::int64_t index = static_cast<std::int64_t>(localRow) * bufferColumns_ + localColumn;
  FillCellRun(pixelType_, value, pixels + index * pixelSize_, count);
}

void Rasterizer::FlushRows(std::byte* pixels) {
  if (!started_) return;
  for (std::int32_t row = 0; row < window_.rows; ++row) {
    const std::int64_t index = static_cast<std::int64_t>(row) * bufferColumns_;
    FillCellRun(pixelType_, noData_, pixels + index * pixelSize_, window_.columns);
  }
  switch (kind_) {
    case GeometryKind::Point:
    case GeometryKind::Multipoint:
      return FlushPoints(pixels);
    case GeometryKind::Polyline:
      return FlushLines(pixels);
    case GeometryKind::Polygon:
      return FlushPolygons(pixels);
  }
}

}  // namespace mbx::tools::raster
