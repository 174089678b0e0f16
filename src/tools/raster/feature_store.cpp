#include "tools/raster/feature_store.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mbx::tools::raster {

void FeatureStore::Add(std::int32_t key, double value, double priority, std::span<const std::vector<ShapePoint>> parts,
                       std::span<const double> values) {
  if (partStarts_.empty()) partStarts_.push_back(0);
  Feature f{value, priority, key, static_cast<std::uint32_t>(partStarts_.size() - 1),
            static_cast<std::uint32_t>(parts.size())};
  for (const auto& part : parts) {
    for (const ShapePoint& p : part) extent_.Expand(p.x, p.y);
    points_.insert(points_.end(), part.begin(), part.end());
    partStarts_.push_back(points_.size());
  }
  if (partStarts_.size() > 0xFFFFFFF0u) throw std::length_error("the input has more parts than a run can hold");
  values_.insert(values_.end(), values.begin(), values.end());
  if (!values.empty() && values_.size() != points_.size()) throw std::invalid_argument("one value per point");
  features_.push_back(f);
}

void FeatureStore::Index(const RasterGrid& grid, std::int32_t blockSize) {
  const std::int64_t across = (static_cast<std::int64_t>(grid.columns) + blockSize - 1) / blockSize;
  const std::int64_t down = (static_cast<std::int64_t>(grid.rows) + blockSize - 1) / blockSize;
  const double blockSide = grid.cellSize * blockSize;
  auto range = [&](double from, double to, std::int64_t count, std::int64_t& first, std::int64_t& last) {
    // One cell of slack on each side: a feature touching a block's edge is still handed to it, and the rasterizer
    // decides cell by cell.
    first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor((from - grid.cellSize) / blockSide)));
    last = std::min<std::int64_t>(count - 1, static_cast<std::int64_t>(std::floor((to + grid.cellSize) / blockSide)));
  };
  blockFeatures_.clear();
  for (std::size_t i = 0; i < features_.size(); ++i) {
    const host::WKSEnvelope e = EnvelopeOf(i);
    if (e.IsEmpty()) continue;
    std::int64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    range(e.xMin - grid.xMin, e.xMax - grid.xMin, across, c0, c1);
    range(grid.yMax - e.yMax, grid.yMax - e.yMin, down, r0, r1);
    for (std::int64_t r = r0; r <= r1; ++r) {
      for (std::int64_t c = c0; c <= c1; ++c)
        blockFeatures_.emplace_back(static_cast<std::uint64_t>(r * across + c), static_cast<std::uint32_t>(i));
    }
  }
  std::sort(blockFeatures_.begin(), blockFeatures_.end());
  blockMembers_.resize(blockFeatures_.size());
  std::transform(blockFeatures_.begin(), blockFeatures_.end(), blockMembers_.begin(),
                 [](const auto& pair) { return pair.second; });
}

std::span<const std::uint32_t> FeatureStore::InBlock(std::size_t block) const {
  const auto first =
      std::lower_bound(blockFeatures_.begin(), blockFeatures_.end(), std::pair<std::uint64_t, std::uint32_t>{block, 0});
  auto last = first;
  while (last != blockFeatures_.end() && last->first == block) ++last;
  return std::span<const std::uint32_t>(blockMembers_)
      .subspan(static_cast<std::size_t>(first - blockFeatures_.begin()), static_cast<std::size_t>(last - first));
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
    starts.push_back(static_cast<std::int32_t>(partStarts_[f.firstPart + p] - first));
  }
  ShapeView view;
  view.points = std::span<const ShapePoint>(points_).subspan(first, end - first);
  view.partStarts = starts;
  if (!values_.empty()) view.values = std::span<const double>(values_).subspan(first, end - first);
  return view;
}

}  // namespace mbx::tools::raster
