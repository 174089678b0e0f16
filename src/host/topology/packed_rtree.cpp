/*
 * Builds the tree bottom-up in the constructor: sorted boxes become level 0, then runs of
 * neighbours are wrapped in parent boxes until the top level is small enough for Query to start
 * from.
 */
#include "host/topology/packed_rtree.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mbx::host::topology {
namespace {

double CentreX(const Box& box) { return 0.5 * (box.minX + box.maxX); }
double CentreY(const Box& box) { return 0.5 * (box.minY + box.maxY); }

}  // namespace

PackedRTree::PackedRTree(std::span<const Box> boxes) {
  // With no boxes levels_ stays empty, which Query checks before reading the top level.
  if (boxes.empty()) {
    return;
  }
  // Leaves: items ordered into vertical slices by x, each slice by y, so neighbours share parents.
  std::vector<std::uint32_t> order(boxes.size());
  std::iota(order.begin(), order.end(), 0u);
  // For 1000 boxes this gives 63 leaf groups, 8 slices and 128 boxes per slice, the last slice
  // holding 104.
  const std::size_t leafCount = (boxes.size() + kFanOut - 1) / kFanOut;
  const auto slices = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(leafCount))));
  const std::size_t perSlice = slices * kFanOut;
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return CentreX(boxes[a]) < CentreX(boxes[b]); });
  for (std::size_t start = 0; start < order.size(); start += perSlice) {
    const auto end = order.begin() + static_cast<std::ptrdiff_t>(std::min(order.size(), start + perSlice));
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(start), end,
              [&](std::uint32_t a, std::uint32_t b) { return CentreY(boxes[a]) < CentreY(boxes[b]); });
  }
  std::vector<Node> items;
  items.reserve(order.size());
  for (std::uint32_t index : order) {
    // Sorting moved the boxes, so each item keeps its caller's index for Query to hand to visit.
    items.push_back({boxes[index], index, 1});
  }
  levels_.push_back(std::move(items));

  // Upper levels group consecutive nodes; the order above keeps them compact.
  while (levels_.back().size() > kFanOut) {
    // This reference dies when push_back below reallocates levels_, so it must not be used after
    // that.
    const std::vector<Node>& below = levels_.back();
    std::vector<Node> above;
    above.reserve((below.size() + kFanOut - 1) / kFanOut);
    for (std::size_t start = 0; start < below.size(); start += kFanOut) {
      Node parent;
      parent.first = static_cast<std::uint32_t>(start);
      // The last parent may be short: 63 nodes give three parents of 16 and one of 15.
      parent.count = static_cast<std::uint32_t>(std::min<std::size_t>(kFanOut, below.size() - start));
      for (std::size_t i = start; i < start + parent.count; ++i) {
        parent.box.Include(below[i].box);
      }
      above.push_back(parent);
    }
    levels_.push_back(std::move(above));
  }
}

}  // namespace mbx::host::topology
