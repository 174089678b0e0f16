/*
 * Lays the points of the added features end to end in shared arrays and lists, for an output
 * block, the features whose envelope comes near it. Add grows the arrays and the overall extent;
 * Index, run after the last Add, buckets the features either with a start for every block or with
 * a sorted list of the blocks met. InBlock then yields feature numbers, Prefetch warms the memory
 * behind them and Shape cuts one feature out. A feature added after Index stays out of the buckets
 * until Index runs again.
 */
#include "tools/raster/feature_store.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mbx::tools::raster {

void FeatureStore::Add(std::int32_t key, double value, double priority, std::span<const std::vector<ShapePoint>> parts,
                       std::span<const double> values) {
  // The leading 0 lets part p run from entry p to entry p + 1. A first feature with parts of 3 and
  // 2 points leaves 0, 3, 5, and the next feature's firstPart is 2.
  if (partStarts_.empty()) partStarts_.push_back(0);
  Feature f{value, priority, key, static_cast<std::uint32_t>(partStarts_.size() - 1),
            static_cast<std::uint32_t>(parts.size())};
  for (const auto& part : parts) {
    if (part.size() > 0xFFFFFFFFu - points_.size())
      throw std::length_error("the input has more points than a run can hold");
    for (const ShapePoint& p : part) extent_.Expand(p.x, p.y);
    points_.insert(points_.end(), part.begin(), part.end());
    partStarts_.push_back(static_cast<std::uint32_t>(points_.size()));
  }
  if (partStarts_.size() > 0xFFFFFFF0u) throw std::length_error("the input has more parts than a run can hold");
  values_.insert(values_.end(), values.begin(), values.end());
  // Shape finds values by the point offsets, so the totals must match: values that arrive after a
  // feature with points but no values throw here.
  if (!values.empty() && values_.size() != points_.size()) throw std::invalid_argument("one value per point");
  features_.push_back(f);
}

void FeatureStore::Index(const RasterGrid& grid, std::int32_t blockSize) {
  // Rounds up, so a partial last block counts: 1000 columns in blocks of 256 give 1255 / 256 = 4.
  const std::int64_t across = (static_cast<std::int64_t>(grid.columns) + blockSize - 1) / blockSize;
  const std::int64_t down = (static_cast<std::int64_t>(grid.rows) + blockSize - 1) / blockSize;
  const double blockSide = grid.cellSize * blockSize;
  auto range = [&](double from, double to, std::int64_t count, std::int64_t& first, std::int64_t& last) {
    // One cell of slack on each side: a feature touching a block's edge is still handed to it, and the rasterizer
    // decides cell by cell.
    first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor((from - grid.cellSize) / blockSide)));
    // With cells of 10 and blocks of 256 cells, a point at 2555 gives first = 2545 / 2560 = 0 and
    // last = 2565 / 2560 = 1, so both blocks get it. A feature well off the grid ends with last
    // below first and is visited nowhere.
    last = std::min<std::int64_t>(count - 1, static_cast<std::int64_t>(std::floor((to + grid.cellSize) / blockSide)));
  };
  auto visit = [&](auto&& use) {
    for (std::size_t i = 0; i < features_.size(); ++i) {
      const host::WKSEnvelope e = EnvelopeOf(i);
      if (e.IsEmpty()) continue;
      std::int64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
      range(e.xMin - grid.xMin, e.xMax - grid.xMin, across, c0, c1);
      // Rows count downward from yMax, so the envelope's top edge gives the first row of blocks.
      range(grid.yMax - e.yMax, grid.yMax - e.yMin, down, r0, r1);
      for (std::int64_t r = r0; r <= r1; ++r) {
        for (std::int64_t c = c0; c <= c1; ++c) use(static_cast<std::uint64_t>(r * across + c), i);
      }
    }
  };
  blockIds_.clear();
  blockStarts_.clear();
  blockFeatures_.clear();
  const auto blocks = static_cast<std::uint64_t>(across * down);
  if (blocks <= features_.size() + 1024) {
    // A count for every block costs no more than the features: two passes, nothing to sort.
    blockStarts_.assign(blocks + 1, 0);
    // Counting one entry further on lets the running sum turn counts into starts: counts 2, 0, 1
    // are held as 0, 2, 0, 1 and become 0, 2, 2, 3.
    visit([&](std::uint64_t block, std::size_t) { ++blockStarts_[block + 1]; });
    for (std::size_t b = 1; b < blockStarts_.size(); ++b) blockStarts_[b] += blockStarts_[b - 1];
    blockFeatures_.resize(blockStarts_.back());
    std::vector<std::uint64_t> next(blockStarts_.begin(), blockStarts_.end() - 1);
    visit([&](std::uint64_t block, std::size_t i) { blockFeatures_[next[block]++] = static_cast<std::uint32_t>(i); });
    return;
  }
  // A large grid over few features: only the blocks that some feature meets are kept, found by their ids.
  std::vector<std::uint64_t> keys;  // block above, feature below, so that one sort orders both
  visit([&](std::uint64_t block, std::size_t i) { keys.push_back(block << 32 | i); });
  std::sort(keys.begin(), keys.end());
  blockFeatures_.reserve(keys.size());
  for (const std::uint64_t key : keys) {
    if (blockIds_.empty() || blockIds_.back() != key >> 32) {
      blockIds_.push_back(key >> 32);
      blockStarts_.push_back(blockFeatures_.size());
    }
    blockFeatures_.push_back(static_cast<std::uint32_t>(key & 0xFFFFFFFFu));
  }
  // The closing entry gives the last listed block its length. If no feature met a block it is the
  // sole entry and blockIds_ stays empty, so InBlock takes its other branch, where block + 1 >= 1
  // returns an empty span.
  blockStarts_.push_back(blockFeatures_.size());
}

std::span<const std::uint32_t> FeatureStore::InBlock(std::size_t block) const {
  std::size_t slot = block;
  if (!blockIds_.empty()) {
    const auto found = std::lower_bound(blockIds_.begin(), blockIds_.end(), block);
    if (found == blockIds_.end() || *found != block) return {};
    slot = static_cast<std::size_t>(found - blockIds_.begin());
  } else if (block + 1 >= blockStarts_.size()) {
    return {};
  }
  return std::span<const std::uint32_t>(blockFeatures_)
      .subspan(blockStarts_[slot], blockStarts_[slot + 1] - blockStarts_[slot]);
}

host::WKSEnvelope FeatureStore::EnvelopeOf(std::size_t i) const {
  const Feature& f = features_[i];
  host::WKSEnvelope e;
  for (std::uint64_t p = partStarts_[f.firstPart]; p < partStarts_[f.firstPart + f.partCount]; ++p) {
    e.Expand(points_[p].x, points_[p].y);
  }
  return e;
}

ShapeView FeatureStore::Shape(std::size_t i, std::vector<std::int32_t>& starts) const {
  const Feature& f = features_[i];
  const std::uint64_t first = partStarts_[f.firstPart];
  const std::uint64_t end = partStarts_[f.firstPart + f.partCount];
  starts.clear();
  for (std::uint32_t p = 0; p < f.partCount; ++p) {
    // Starts are rebased to the feature's own first point: parts at 10 and 14 in the store become
    // 0 and 4.
    starts.push_back(static_cast<std::int32_t>(partStarts_[f.firstPart + p] - first));
  }
  ShapeView view;
  view.points = std::span<const ShapePoint>(points_).subspan(first, end - first);
  view.partStarts = starts;
  if (!values_.empty()) view.values = std::span<const double>(values_).subspan(first, end - first);
  return view;
}

void FeatureStore::Prefetch(std::span<const std::uint32_t> ids, std::size_t k) const {
  // Each step reads what the step before fetched: the feature, then its part starts, then its points.
  constexpr std::size_t kStep = 4;
  // Calls are meant to come with k rising by one: the feature fetched here is read by the next
  // line four calls later, and its part start by the last line four calls after that.
  if (k + 3 * kStep < ids.size()) __builtin_prefetch(&features_[ids[k + 3 * kStep]]);
  if (k + 2 * kStep < ids.size()) __builtin_prefetch(&partStarts_[features_[ids[k + 2 * kStep]].firstPart]);
  if (k + kStep < ids.size()) __builtin_prefetch(&points_[partStarts_[features_[ids[k + kStep]].firstPart]]);
}

}  // namespace mbx::tools::raster
