#pragma once

// A static R-tree packed by sort-tile-recursion: built once over boxes, then queried many times. The noder's
// inputs range from millimetre segments to kilometre ones, so a uniform grid either holds long segments in
// thousands of cells or packs short ones into one; the packed tree costs log n per query whatever the sizes.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "host/topology/coordinate.h"

namespace mbx::host::topology {

class PackedRTree {
 public:
  PackedRTree() = default;
  explicit PackedRTree(std::span<const Box> boxes);

  /// Calls `visit(index)` for each box that intersects `query`; stops early when `visit` returns false.
  template <class Visit>
  void Query(const Box& query, Visit&& visit) const {
    if (levels_.empty()) {
      return;
    }
    // Depth-first with a fixed stack: at most kFanOut entries per level are pending at once.
    std::array<std::pair<std::uint32_t, std::uint32_t>, std::size_t{kFanOut} * 32> stack;  // (level, node index)
    std::size_t size = 0;
    const auto top = static_cast<std::uint32_t>(levels_.size() - 1);
    for (std::uint32_t i = 0; i < levels_[top].size(); ++i) {
      stack[size++] = {top, i};
    }
    while (size > 0) {
      const auto [level, index] = stack[--size];
      const Node& node = levels_[level][index];
      if (!node.box.Intersects(query)) {
        continue;
      }
      if (level == 0) {
        if (!visit(node.first)) {
          return;
        }
        continue;
      }
      for (std::uint32_t child = node.first; child < node.first + node.count; ++child) {
        stack[size++] = {level - 1, child};
      }
    }
  }

 private:
  static constexpr std::uint32_t kFanOut = 16;
  struct Node {
    Box box;
    std::uint32_t first = 0;  // item index at level 0, first child otherwise
    std::uint32_t count = 0;
  };
  std::vector<std::vector<Node>> levels_;
};

}  // namespace mbx::host::topology
