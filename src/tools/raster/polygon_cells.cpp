// Polygon cell assignment.
//
// Area rules: every edge deposits, per row of cells, the signed area it leaves on its right into the cell it crosses
// and the rest of the row's height into the next cell, so that the running sum along a row gives each cell's covered
// fraction exactly (holes subtract, as their rings run the other way). The cost grows with the boundary length in
// cells; interior runs cost one entry per row.
//
// Cell centre: the ring edges are crossed with the line through the row's cell centres; a centre on the boundary
// counts as inside.

#include <algorithm>
#include <cmath>

#include "tools/raster/rasterizer.h"

namespace mbx::tools::raster {
namespace {

constexpr std::int64_t kMinimumPolygonAmount = 10;

template <class Visit>
void ForEachEdge(const ShapeView& shape, Visit&& visit) {
  const std::size_t parts = shape.partStarts.size();
  for (std::size_t part = 0; part < parts; ++part) {
    const auto first = static_cast<std::size_t>(shape.partStarts[part]);
    const std::size_t end =
        std::min(part + 1 < parts ? static_cast<std::size_t>(shape.partStarts[part + 1]) : shape.points.size(),
                 shape.points.size());
    if (end <= first + 2) continue;  // fewer than three points enclose nothing
    for (std::size_t i = first; i + 1 < end; ++i) visit(shape.points[i], shape.points[i + 1]);
    // Rings are closed; a ring that is not gets its closing edge.
    const ShapePoint& a = shape.points[end - 1];
    const ShapePoint& b = shape.points[first];
    if (a.x != b.x || a.y != b.y) visit(a, b);
  }
}

}  // namespace

void Rasterizer::AddRun(std::int32_t localRow, std::int32_t begin, std::int32_t end, std::int64_t amount,
                        const ValueRecord& record) {
  if (begin >= end || amount <= 0) return;
  auto& runs = rowRuns_[static_cast<std::size_t>(localRow)];
  if (!runs.empty() && runs.back().key == record.key && runs.back().end == begin && runs.back().amount == amount) {
    runs.back().end = end;
    return;
  }
  runs.push_back({begin, end, amount, record.key, record.value, record.priority});
}

void Rasterizer::DepositEdge(GridPoint a, GridPoint b) {
  if (a.v == b.v) return;  // a horizontal edge moves no area between rows
  const double top = window_.row;
  const double bottom = static_cast<double>(window_.row) + window_.rows;
  const double left = window_.column;
  const double right = static_cast<double>(window_.column) + window_.columns;
  // Downward in rows (v grows) is upward-travel reversed: an edge travelling up the map leaves its interior on the
  // right, so its cover is positive.
  const double sign = b.v > a.v ? -1.0 : 1.0;
  GridPoint lo = a.v < b.v ? a : b;
  GridPoint hi = a.v < b.v ? b : a;
  const double vFrom = std::max(lo.v, top);
  const double vTo = std::min(hi.v, bottom);
  if (vFrom >= vTo) return;
  const double slope = (hi.u - lo.u) / (hi.v - lo.v);
  auto uAt = [&](double v) { return v <= lo.v ? lo.u : v >= hi.v ? hi.u : lo.u + (v - lo.v) * slope; };
  // Whole row lines within a block: a double counts them exactly.
  // NOLINTNEXTLINE(clang-analyzer-security.FloatLoopCounter)
  for (double rowTop = std::floor(vFrom); rowTop < vTo; rowTop += 1) {
    const double va = std::max(vFrom, rowTop);
    const double vb = std::min(vTo, rowTop + 1);
    if (vb <= va) continue;
    const auto row = static_cast<std::int32_t>(rowTop) - window_.row;
    const double ua = uAt(va);
    const double ub = uAt(vb);
    const double cover = sign * (vb - va);
    const double uMin = std::min(ua, ub);
    const double uMax = std::max(ua, ub);
    auto deposit = [&](double p, double q, double share) {
      const double mid = (p + q) / 2;
      if (mid >= right) return;
      if (mid < left) {
        if (carry_[static_cast<std::size_t>(row)] == 0) carriedRows_.push_back(row);
        carry_[static_cast<std::size_t>(row)] += share;
        return;
      }
      const double column = std::min(std::floor(mid), right - 1);
      const double inCell = mid - column;
      const auto c = static_cast<std::int32_t>(column) - window_.column;
      deposits_.push_back({row, c, share * (1 - inCell)});
      if (c + 1 < window_.columns && inCell != 0) deposits_.push_back({row, c + 1, share * inCell});
    };
    if (uMax == uMin) {
      deposit(uMin, uMax, cover);
      continue;
    }
    // The part of the strip left of the window only carries cover into it; the part right of it changes nothing.
    auto piece = [&](double p, double q) { deposit(p, q, cover * (q - p) / (uMax - uMin)); };
    if (uMin < left) piece(uMin, std::min(left, uMax));
    const double inFrom = std::max(uMin, left);
    const double inTo = std::min(uMax, right);
    if (inFrom < inTo) {
      double from = inFrom;
      // NOLINTNEXTLINE(clang-analyzer-security.FloatLoopCounter): whole cell lines, counted exactly
      for (double k = std::floor(from) + 1; k < inTo; k += 1) {
        piece(from, k);
        from = k;
      }
      piece(from, inTo);
    }
  }
}

void Rasterizer::RasterizePolygonAreas(const ShapeView& shape, const ValueRecord& record) {
  if (carry_.size() < static_cast<std::size_t>(bufferRows_)) carry_.assign(static_cast<std::size_t>(bufferRows_), 0);
  deposits_.clear();
  carriedRows_.clear();
  ForEachEdge(shape, [&](const ShapePoint& p, const ShapePoint& q) { DepositEdge(ToGrid(p), ToGrid(q)); });
  for (std::int32_t row : carriedRows_) {
    deposits_.push_back({row, 0, carry_[static_cast<std::size_t>(row)]});
    carry_[static_cast<std::size_t>(row)] = 0;
  }
  std::sort(deposits_.begin(), deposits_.end(),
            [](const Deposit& a, const Deposit& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
  auto amountOf = [](double cover) {
    const double covered = std::min(std::fabs(cover), 1.0);
    return static_cast<std::int64_t>(std::floor(covered * static_cast<double>(kFullCellAmount) + 0.5));
  };
  for (std::size_t i = 0; i < deposits_.size();) {
    const std::int32_t row = deposits_[i].row;
    double running = 0;
    std::int32_t from = 0;
    while (i < deposits_.size() && deposits_[i].row == row) {
      const std::int32_t column = deposits_[i].column;
      if (column > from) AddRun(row, from, column, amountOf(running), record);
      while (i < deposits_.size() && deposits_[i].row == row && deposits_[i].column == column) {
        running += deposits_[i].cover;
        ++i;
      }
      from = column;
    }
    AddRun(row, from, window_.columns, amountOf(running), record);
  }
}

void Rasterizer::OrderCrossings() {
  // By row through counting, then by u within each row: a polygon has a few crossings per row, and one sort of the
  // whole list by row and u costs more than all the rows' own.
  if (crossings_.empty()) return;
  std::int32_t first = crossings_.front().row, last = first;
  for (const Crossing& c : crossings_) {
    first = std::min(first, c.row);
    last = std::max(last, c.row);
  }
  rowEnds_.assign(static_cast<std::size_t>(last - first) + 2, 0);
  for (const Crossing& c : crossings_) ++rowEnds_[static_cast<std::size_t>(c.row - first) + 1];
  for (std::size_t r = 1; r < rowEnds_.size(); ++r) rowEnds_[r] += rowEnds_[r - 1];
  ordered_.resize(crossings_.size());
  for (const Crossing& c : crossings_) ordered_[rowEnds_[static_cast<std::size_t>(c.row - first)]++] = c;
  // Each entry now holds the end of its row, which is where the next row begins.
  std::size_t begin = 0;
  for (std::size_t r = 0; r + 1 < rowEnds_.size(); ++r) {
    const auto end = static_cast<std::size_t>(rowEnds_[r]);
    std::sort(ordered_.begin() + static_cast<std::ptrdiff_t>(begin),
              ordered_.begin() + static_cast<std::ptrdiff_t>(end),
              [](const Crossing& x, const Crossing& y) { return x.u < y.u; });
    begin = end;
  }
  crossings_.swap(ordered_);
}

void Rasterizer::RasterizePolygonCentres(const ShapeView& shape, const ValueRecord& record) {
  crossings_.clear();
  flats_.clear();
  spans_.clear();
  const double top = window_.row;
  const double bottom = static_cast<double>(window_.row) + window_.rows;
  std::vector<Span>& flats = flats_;
  ForEachEdge(shape, [&](const ShapePoint& p, const ShapePoint& q) {
    const GridPoint a = ToGrid(p);
    const GridPoint b = ToGrid(q);
    const double vMin = std::min(a.v, b.v);
    const double vMax = std::max(a.v, b.v);
    if (vMax < top || vMin > bottom) return;
    // Centres of rows k lie at k + 0.5; an edge crosses those with vMin <= k + 0.5 < vMax.
    const double firstRow = std::max(std::ceil(vMin - 0.5), top);
    if (a.v == b.v) {
      if (a.v - 0.5 == std::floor(a.v - 0.5) && a.v - 0.5 >= top && a.v - 0.5 < bottom) {
        flats.push_back({static_cast<std::int32_t>(a.v - 0.5) - window_.row, std::min(a.u, b.u), std::max(a.u, b.u)});
      }
      return;
    }
    const int winding = b.v > a.v ? -1 : 1;
    for (double k = firstRow; k + 0.5 < vMax && k < bottom; k += 1) {
      const double v = k + 0.5;
      const double u = a.u + (v - a.v) * (b.u - a.u) / (b.v - a.v);
      crossings_.push_back({static_cast<std::int32_t>(k) - window_.row, u, winding});
    }
  });
  OrderCrossings();
  std::vector<Span>& spans = spans_;
  for (std::size_t i = 0; i < crossings_.size();) {
    const std::int32_t row = crossings_[i].row;
    int winding = 0;
    double enter = 0;
    for (; i < crossings_.size() && crossings_[i].row == row; ++i) {
      const int before = winding;
      winding += crossings_[i].winding;
      if (before == 0 && winding != 0) enter = crossings_[i].u;
      if (before != 0 && winding == 0) spans.push_back({row, enter, crossings_[i].u});
    }
  }
  // The crossings give their spans in order; only flat edges come in between.
  if (!flats.empty()) {
    spans.insert(spans.end(), flats.begin(), flats.end());
    std::sort(spans.begin(), spans.end(),
              [](const Span& x, const Span& y) { return x.row != y.row ? x.row < y.row : x.from < y.from; });
  }
  // A centre c + 0.5 within eps of the boundary counts as inside.
  std::int32_t lastRow = -1;
  std::int64_t lastEnd = 0;
  for (const Span& s : spans) {
    auto begin = static_cast<std::int64_t>(std::ceil(s.from - 0.5 - eps_)) - window_.column;
    auto end = static_cast<std::int64_t>(std::floor(s.to - 0.5 + eps_)) + 1 - window_.column;
    begin = std::max<std::int64_t>(begin, 0);
    end = std::min<std::int64_t>(end, window_.columns);
    if (s.row == lastRow) begin = std::max(begin, lastEnd);
    if (begin >= end) continue;
    AddRun(s.row, static_cast<std::int32_t>(begin), static_cast<std::int32_t>(end), kFullCellAmount, record);
    lastRow = s.row;
    lastEnd = end;
  }
}

bool Rasterizer::PickPolygonWinner(std::span<const PolygonRun* const> active, double& value) {
  candidates_.clear();
  for (const PolygonRun* run : active) candidates_.push_back({run->value, run->priority, run->amount, run->key});
  std::sort(candidates_.begin(), candidates_.end(),
            [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
  const Candidate* best = nullptr;
  if (rule_ == CellAssignment::CellCenter) {
    for (const Candidate& c : candidates_) {
      if (CandidateWins(c, best, 2)) best = &c;
    }
    value = best->value;
    return true;
  }
  std::int64_t covered = 0;
  for (const Candidate& c : candidates_) covered += c.amount;
  covered = std::min(covered, kFullCellAmount);
  if (covered <= kMinimumPolygonAmount) return false;
  if (rule_ == CellAssignment::MaximumArea) {
    for (const Candidate& c : candidates_) {
      if (CandidateWins(c, best, 3)) best = &c;
    }
  } else {
    // Areas of one value add up; the group carries its highest priority and the key of its first feature.
    std::size_t groups = 0;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      Candidate c = candidates_[i];
      auto same = std::find_if(candidates_.begin(), candidates_.begin() + static_cast<std::ptrdiff_t>(groups),
                               [&](const Candidate& g) { return g.value == c.value; });
      if (same == candidates_.begin() + static_cast<std::ptrdiff_t>(groups)) {
        candidates_[groups++] = c;
      } else {
        same->amount += c.amount;
        same->priority = std::max(same->priority, c.priority);
      }
    }
    candidates_.resize(groups);
    best = &candidates_.front();
    for (std::size_t i = 1; i < candidates_.size(); ++i) {
      if (candidates_[i].amount > kMinimumPolygonAmount && CandidateWins(candidates_[i], best, 3)) {
        best = &candidates_[i];
      }
    }
  }
  // Without a priority, the part of the cell that no polygon covers beats a polygon smaller than it.
  if (best->priority == 0 && best->amount < kFullCellAmount - covered) return false;
  value = best->value;
  return true;
}

void Rasterizer::FlushPolygons(std::byte* pixels) {
  std::vector<std::int32_t> edges;
  std::vector<const PolygonRun*> active;
  std::vector<const PolygonRun*> byBegin;
  for (std::int32_t row = 0; row < window_.rows; ++row) {
    const auto& runs = rowRuns_[static_cast<std::size_t>(row)];
    if (runs.empty()) continue;
    edges.clear();
    byBegin.clear();
    for (const PolygonRun& run : runs) byBegin.push_back(&run);
    std::sort(byBegin.begin(), byBegin.end(),
              [](const PolygonRun* a, const PolygonRun* b) { return a->begin < b->begin; });
    // Polygons that tile the plane leave runs side by side: each is a stretch of its own with one polygon in it.
    bool disjoint = true;
    for (std::size_t i = 1; i < byBegin.size() && disjoint; ++i) disjoint = byBegin[i - 1]->end <= byBegin[i]->begin;
    if (disjoint) {
      for (const PolygonRun* run : byBegin) {
        double value = 0;
        if (PickPolygonWinner(std::span(&run, 1), value))
          WriteValue(pixels, row, run->begin, run->end - run->begin, value);
      }
      continue;
    }
    for (const PolygonRun& run : runs) {
      edges.push_back(run.begin);
      edges.push_back(run.end);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    active.clear();
    std::size_t next = 0;
    // Between two consecutive run edges the set of polygons in a cell does not change: decide once per stretch.
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
      const std::int32_t from = edges[i];
      std::erase_if(active, [&](const PolygonRun* run) { return run->end <= from; });
      while (next < byBegin.size() && byBegin[next]->begin <= from) active.push_back(byBegin[next++]);
      if (active.empty()) continue;
      double value = 0;
      if (PickPolygonWinner(active, value)) WriteValue(pixels, row, from, edges[i + 1] - from, value);
    }
  }
}

}  // namespace mbx::tools::raster
