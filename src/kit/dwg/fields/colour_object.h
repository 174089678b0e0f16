#pragma once

// The colour object (DBCOLOR): from 2004 on an entity whose colour comes from a colour book names one of these for
// it, and the ACAD_COLOR dictionary lists them by their names in the books.

#include <cstdint>
#include <string>

#include "kit/dwg/fields/style_fields.h"
#include "kit/model/entity.h"

namespace mbx::kit::dwg {

/// The fields of a colour object after the common object data: its colour as the style objects store one, with the
/// colour's name and its book's.
struct ColourObjectFields {
  StyleColour colour;

  template <class A>
  void Fields(A& a) {
    colour.Fields(a);
  }
};

/// The colour that an entity takes from the colour object it names: the object's true colour (or index), and the
/// name "BOOK$COLOUR" by which the DXF form and the colour dictionary know it. `entityIndex` is the index the entity
/// stores beside the handle, which readers of the index alone show; it stands when it is one of the palette's.
kit::Color ColourOfObject(const ColourObjectFields& object, std::int16_t entityIndex);

}  // namespace mbx::kit::dwg
