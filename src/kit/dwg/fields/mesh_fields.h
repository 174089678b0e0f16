#pragma once

// The own fields of the polylines that are meshes: a polyface mesh (vertices and the faces that index them) and a
// polygon mesh of M by N vertices. Their vertices are objects of their own, each with its flags and position; a face
// is one as well.

#include <array>
#include <cstdint>

#include "kit/dwg/fields/entity_fields.h"

namespace mbx::kit::dwg {

struct PolyfaceFields {
  std::uint16_t vertexCount = 0, faceCount = 0;
  template <class A>
  void Fields(A& a) {
    a.BS(vertexCount), a.BS(faceCount);
  }
};

struct PolygonMeshFields {
  std::uint16_t flags = 0, curveType = 0;
  std::uint16_t mCount = 0, nCount = 0, mDensity = 0, nDensity = 0;
  template <class A>
  void Fields(A& a) {
    a.BS(flags), a.BS(curveType), a.BS(mCount), a.BS(nCount), a.BS(mDensity), a.BS(nDensity);
  }
};

/// A face of a polyface mesh: the numbers of its vertices, from 1; a negative one starts an invisible edge, and 0
/// leaves the corner out.
struct FaceRecordFields {
  std::array<std::int16_t, 4> vertices{};
  template <class A>
  void Fields(A& a) {
    for (std::int16_t& v : vertices) a.BS(v);
  }
};

}  // namespace mbx::kit::dwg
