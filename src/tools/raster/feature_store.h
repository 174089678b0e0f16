#pragma once

// The input features of one run, read once and indexed by output block.

#include <cstdint>
#include <span>
#include <vector>

#include "host/core/envelope.h"
#include "tools/raster/rasterizer.h"

namespace mbx::tools::raster {

/// One reading of the input, kept as compact arrays and bucketed by the blocks each feature's envelope meets. The
/// obvious alternative, a spatial query per block, scans an input without a spatial index once per block and costs a
/// round trip to the store per block even with one.
class FeatureStore {
 public:
  struct Feature {
    double value;
    double priority;
    std::int32_t key;
    std::uint32_t firstPart;  // into the part starts
    std::uint32_t partCount;
  };

  /// Appends a feature; `parts` hold its points part by part, `values` one value per point or nothing.
  void Add(std::int32_t key, double value, double priority, std::span<const std::vector<ShapePoint>> parts,
           std::span<const double> values);
  /// Buckets the features by block: must be called once all are added. Only blocks that some feature meets take
  /// memory, so that a large grid over few features stays small.
  void Index(const RasterGrid& grid, std::int32_t blockSize);

  std::size_t Count() const { return features_.size(); }
  const Feature& At(std::size_t i) const { return features_[i]; }
  /// The features meeting block `block` of BlockLayout(grid, blockSize), in the order they were added.
  std::span<const std::uint32_t> InBlock(std::size_t block) const;
  /// The shape of feature `i`, for the rasterizer; `starts` is the caller's buffer.
  ShapeView Shape(std::size_t i, std::vector<std::int32_t>& starts) const;
  /// Asks the processor for what the shapes of the features `ids[k]` to come will read. A block's features lie
  /// scattered over the store, as the input gave them, and without this each one waits for memory three times.
  void Prefetch(std::span<const std::uint32_t> ids, std::size_t k) const;
  host::WKSEnvelope EnvelopeOf(std::size_t i) const;
  host::WKSEnvelope Extent() const { return extent_; }

 private:
  std::vector<Feature> features_;
  std::vector<std::uint32_t> partStarts_;  // into points_, one past the end of the last part closing the list
  std::vector<ShapePoint> points_;
  std::vector<double> values_;
  // The features of each block, block after block from blockStarts_. With blockIds_ empty every block has its start;
  // otherwise only the blocks listed there, in ascending order.
  std::vector<std::uint64_t> blockIds_;
  std::vector<std::uint64_t> blockStarts_;
  std::vector<std::uint32_t> blockFeatures_;
  host::WKSEnvelope extent_;
};

}  // namespace mbx::tools::raster
