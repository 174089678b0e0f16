#pragma once

// The own fields of entities that the model does not hold and that a save in another version carries across through
// their lists: the model writes each such entity's common part, from what it holds, and the list its own fields,
// read from the file. Each list is checked against every entity of its kind in the real drawings, read and written
// again in its own version.

#include <cstdint>
#include <string>

#include "kit/dwg/fields/entity_fields.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

/// A feature control frame: its text of symbols and values, placed like a dimension's.
struct ToleranceFields {
  std::uint16_t unknown = 0;  ///< R14 and before only, as are the height and gap
  double height = 0, gap = 0;
  Point3 insertion, xDirection{1, 0, 0}, normal = kNormalZ;
  StoredText text;
  std::uint64_t dimStyle = 0;

  template <class A>
  void Fields(A& a) {
    if (!AtLeast(a.V(), Version::R2000)) a.BS(unknown), a.BD(height), a.BD(gap);
    a.ThreeBD(insertion), a.ThreeBD(xDirection), a.ThreeBD(normal), a.T(text);
  }
  template <class A>
  void Handles(A& a) {
    a.H(dimStyle, RefCode::HardPointer);
  }
};

}  // namespace mbx::kit::dwg
