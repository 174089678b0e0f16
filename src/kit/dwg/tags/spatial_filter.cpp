/*
 * Goes once through a filter's tags and sets a DWG field by the group code of each. Codes 40 and
 * 41 also depend on the plane flags read before them, so 72 and 73 must come ahead of the
 * distances they govern. The points and the matrix values are counted on the way and checked after
 * the loop, and a mismatch throws, so a partly filled field list is never returned.
 */
#include "kit/dwg/tags/spatial_filter.h"

#include <cstddef>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "kit/dwg/tags/kept_tags.h"

namespace mbx::kit::dwg {

SpatialFilterFields SpatialFilterOfTags(const kit::DbObject& filter) {
  SpatialFilterFields f;
  // Empty until a 70 is read, so a filter without a count is refused even where it has no points.
  std::optional<std::size_t> count;
  f.boundary.clear();
  bool pastBackPlane = false;  // a 40 after the back plane's flag is a value of the matrices
  std::size_t matrixValues = 0;
  const auto misplaced = [&](const kit::Tag& t) {
    return std::runtime_error(
        fmt::format("the {} {:X} holds the group code {} where its DWG fields have no place for it", filter.dxfName,
                    filter.handle.value, t.code));
  };
  for (const kit::Tag& t : TagsOf(filter)) {
    switch (t.code) {
      case 100:
        break;  // the subclass markers
      case 70:
        // A negative count becomes a huge one here, which the check after the loop refuses.
        count = static_cast<std::size_t>(t.Integer());
        break;
      case 10:
        f.boundary.push_back({t.Real(), 0});
        break;
      case 20:
        if (f.boundary.empty()) throw misplaced(t);
        f.boundary.back().y = t.Real();
        break;
      case 210:
        f.normal.x = t.Real();
        break;
      case 220:
        f.normal.y = t.Real();
        break;
      case 230:
        f.normal.z = t.Real();
        break;
      case 11:
        f.origin.x = t.Real();
        break;
      case 21:
        f.origin.y = t.Real();
        break;
      case 31:
        f.origin.z = t.Real();
        break;
      case 71:
        f.showBoundary = static_cast<std::uint16_t>(t.Integer());
        break;
      case 72:
        f.frontClip = static_cast<std::uint16_t>(t.Integer());
        break;
      case 73:
        f.backClip = static_cast<std::uint16_t>(t.Integer());
        pastBackPlane = true;
        break;
      case 41:
        if (!pastBackPlane || f.backClip == 0) throw misplaced(t);
        f.back = t.Real();
        break;
      case 40:
        // Up to the 73 a 40 is the front distance. After it the first 12 values fill
        // `inverseBlock` and the next 12 `boundaryPlacement`: the 13th goes to
        // `boundaryPlacement[0]`, and a 25th is refused.
        if (!pastBackPlane) {
          if (f.frontClip == 0) throw misplaced(t);
          f.front = t.Real();
        } else if (matrixValues < 24) {
          (matrixValues < 12 ? f.inverseBlock[matrixValues] : f.boundaryPlacement[matrixValues - 12]) = t.Real();
          ++matrixValues;
        } else {
          throw misplaced(t);
        }
        break;
      default:
        throw misplaced(t);
    }
  }
  if (!count || *count != f.boundary.size() || f.boundary.size() > 0xFFFF) {
    throw std::runtime_error(fmt::format("the {} {:X} counts {} points of its boundary and gives {}", filter.dxfName,
                                         filter.handle.value, count ? fmt::to_string(*count) : "no",
                                         f.boundary.size()));
  }
  // No values at all are accepted and leave both matrices as the field list starts them.
  if (matrixValues != 0 && matrixValues != 24) {
    throw std::runtime_error(fmt::format("the {} {:X} gives {} values of its two matrices of twelve", filter.dxfName,
                                         filter.handle.value, matrixValues));
  }
  return f;
}

}  // namespace mbx::kit::dwg
