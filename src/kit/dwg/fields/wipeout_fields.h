#pragma once

// A wipeout, the polygon that masks what lies under it, and the drawing's setting of whether its frames show. A
// wipeout is laid out as an image that names no image: its definition and reactor are null.

#include <cstdint>

#include "kit/dwg/fields/other_entity_fields.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

struct WipeoutFields : ImageFields {};

struct WipeoutVariablesFields {
  std::uint16_t displayFrame = 0;
  template <class A>
  void Fields(A& a) {
    a.BS(displayFrame);
  }
};

}  // namespace mbx::kit::dwg
