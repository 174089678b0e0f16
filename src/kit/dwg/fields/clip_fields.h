#pragma once

// The boundary that clips a block reference: the reference's extension dictionary holds a dictionary "ACAD_FILTER",
// whose entry "SPATIAL" is this filter. The boundary is a polygon (a rectangle as two corners) in the coordinates of
// the block, on the plane of its normal through its origin, with optional front and back clipping planes.

#include <array>
#include <cstdint>
#include <vector>

#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

struct SpatialFilterFields {
  std::vector<Point2> boundary;
  Point3 normal{0, 0, 1}, origin;
  std::uint16_t showBoundary = 1;
  std::uint16_t frontClip = 0, backClip = 0;  ///< whether each plane clips; its distance follows only where it does
  double front = 0, back = 0;
  /// By rows, three rows of four: the inverse of the block's placement, and the boundary's own placement.
  std::array<double, 12> inverseBlock{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  std::array<double, 12> boundaryPlacement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

  template <class A>
  void Fields(A& a) {
    std::uint16_t n = static_cast<std::uint16_t>(boundary.size());
    a.ShortCount(n, 128);
    boundary.resize(n);
    for (Point2& p : boundary) a.TwoRD(p);
    a.ThreeBD(normal), a.ThreeBD(origin), a.BS(showBoundary);
    a.BS(frontClip);
    if (frontClip != 0) a.BD(front);
    a.BS(backClip);
    if (backClip != 0) a.BD(back);
    for (double& d : inverseBlock) a.BD(d);
    for (double& d : boundaryPlacement) a.BD(d);
  }
  friend bool operator==(const SpatialFilterFields&, const SpatialFilterFields&) = default;
};

}  // namespace mbx::kit::dwg
