// Polyline length per cell.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/segment_clip.h"
#include "tools/raster/rasterizer.h"

namespace mbx::tools::raster {
namespace {

constexpr std::int64_t kMinimumLineAmount = 3;
constexpr double kLineScale = 1e6;  // millionths of a cell side

}  // namespace

void Rasterizer::RasterizePolylines(const ShapeView& shape, const ValueRecord& /*record*/) {
  std::vector<double> cuts;
  const std::size_t parts = shape.partStarts.size();
  for (std::size_t part = 0; part < parts; ++part) {
    const auto first = static_cast<std::size_t>(shape.partStarts[part]);
    const std::size_t end =
        part + 1 < parts ? static_cast<std::size_t>(shape.partStarts[part + 1]) : shape.points.size();
    for (std::size_t i = first; i + 1 < end && i + 1 < shape.points.size(); ++i) {
      GridPoint a = ToGrid(shape.points[i]);
      GridPoint b = ToGrid(shape.points[i + 1]);
      // A segment along the raster's left or top edge belongs to the first column or row.
      if (std::fabs(a.u) < eps_ / 2 && std::fabs(b.u) < eps_ / 2) {
        a.u = b.u = eps_;
      } else if (std::fabs(a.v) < eps_ / 2 && std::fabs(b.v) < eps_ / 2) {
        a.v = b.v = eps_;
      }
      const std::optional<SegmentPart> inside = ClipSegmentToBox(a.u, a.v, b.u, b.v, window_.column, window_.row,
                                                                 static_cast<double>(window_.column) + window_.columns,
                                                                 static_cast<double>(window_.row) + window_.rows);
      if (!inside) continue;
      const double t0 = inside->enter;
      const double t1 = inside->leave;
      const double du = b.u - a.u;
      const double dv = b.v - a.v;
      const double length = std::hypot(du, dv);
      if (length == 0) continue;
      // Cut the clipped segment where it crosses grid lines; each piece lies in one cell.
      cuts.clear();
      cuts.push_back(t0);
      cuts.push_back(t1);
      auto addCuts = [&](double start, double delta) {
        if (delta == 0) return;
        const double from = start + t0 * delta;
        const double to = start + t1 * delta;
        // Whole cell lines within a block: a double counts them exactly.
        // NOLINTNEXTLINE(clang-analyzer-security.FloatLoopCounter)
        for (double k = std::ceil(std::min(from, to)); k < std::max(from, to); k += 1) {
          const double t = (k - start) / delta;
          if (t > t0 && t < t1) cuts.push_back(t);
        }
      };
      addCuts(a.u, du);
      addCuts(a.v, dv);
      std::sort(cuts.begin(), cuts.end());
      for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double piece = (cuts[k + 1] - cuts[k]) * length;
        if (piece <= 0) continue;
        const double tm = (cuts[k] + cuts[k + 1]) / 2;
        // On a grid line a piece belongs to the cell above it or to its left.
        const double column = std::floor(a.u + tm * du - eps_);
        const double row = std::floor(a.v + tm * dv - eps_);
        const auto c = static_cast<std::int64_t>(column) - window_.column;
        const auto r = static_cast<std::int64_t>(row) - window_.row;
        if (c < 0 || r < 0 || c >= window_.columns || r >= window_.rows) continue;
        AddLineLength(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), piece);
      }
    }
  }
}

void Rasterizer::AddLineLength(std::int32_t row, std::int32_t column, double length) {
  const double rounded = std::floor(length * kLineScale + 0.5);
  if (!(rounded > 0)) return;
  const auto amount = static_cast<std::int64_t>(std::min(rounded, 2147483647.0));
  const auto cell = static_cast<std::uint32_t>(static_cast<std::int64_t>(row) * bufferColumns_ + column);
  // Consecutive pieces of a feature mostly stay in one cell and are added to its entry at once; the rest are
  // folded when the block is written.
  lineEntries_.AcquireNode() = LineCellEntry{cell, currentRecord_, static_cast<std::int32_t>(amount)};
  lineEntries_.Append();
}

int Rasterizer::CompareLineEntries::operator()(const LineCellEntry& a, const LineCellEntry& b) const {
  if (a.cell != b.cell) return a.cell < b.cell ? -1 : 1;
  if (a.record != b.record) return a.record < b.record ? -1 : 1;
  return 0;
}

void Rasterizer::MergeLineEntries::operator()(LineCellEntry& into, const LineCellEntry& next) const {
  into.amount = static_cast<std::int32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(into.amount) + next.amount, 2147483647));
}

void Rasterizer::FlushLines(std::byte* pixels) {
  const bool combined = rule_ == CellAssignment::MaximumCombinedLength;
  std::int64_t cell = -1;
  auto decide = [&] {
    if (cell < 0 || candidates_.empty()) return;
    const Candidate* best = nullptr;
    if (!combined) {
      best = &candidates_.front();
    } else {
      for (const Candidate& c : candidates_) {
        if (c.amount <= kMinimumLineAmount) continue;
        if (best == nullptr || (c.key != best->key && c.amount >= 0 &&
                                ((prioritiesInUse_ && c.priority > best->priority) ||
                                 (!(c.priority < best->priority) && c.amount > best->amount)))) {
          best = &c;
        }
      }
    }
    if (best != nullptr) {
      WriteValue(pixels, static_cast<std::int32_t>(cell / bufferColumns_),
                 static_cast<std::int32_t>(cell % bufferColumns_), 1, best->value);
    }
  };
  // One entry per (cell, feature), in cell order and key order within a cell.
  for (const LineCellEntry& e : lineEntries_.Records()) {
    if (e.cell != cell) {
      decide();
      candidates_.clear();
      cell = e.cell;
    }
    const ValueRecord& record = values_[static_cast<std::size_t>(e.record)];
    const Candidate c{record.value, record.priority, e.amount, record.key};
    if (combined) {
      // Lengths of one value add up; the group carries its highest priority.
      auto same = std::find_if(candidates_.begin(), candidates_.end(),
                               [&](const Candidate& other) { return other.value == c.value; });
      if (same == candidates_.end()) {
        candidates_.push_back(c);
      } else {
        same->amount += c.amount;
        same->priority = std::max(same->priority, c.priority);
      }
      continue;
    }
    if (c.amount < kMinimumLineAmount) continue;
    if (candidates_.empty()) {
      candidates_.push_back(c);
    } else if (CandidateWins(c, &candidates_.front(), 1)) {
      candidates_.front() = c;
    }
  }
  decide();
}

}  // namespace mbx::tools::raster
