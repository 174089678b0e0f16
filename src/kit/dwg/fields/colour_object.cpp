/*
 * Merges a colour object with the index stored on the entity into one model colour.
 */
#include "kit/dwg/fields/colour_object.h"

namespace mbx::kit::dwg {

kit::Color ColourOfObject(const ColourObjectFields& object, std::int16_t entityIndex) {
  const StyleColour& c = object.colour;
  kit::Color colour;
  // The top byte selects the form: 0xC2FF8000 gives rgb 0xFF8000, while 0xC3000005 gives index 5
  // unless the entity's own index is within 1 to 255.
  const std::uint32_t form = c.word >> 24;
  if (form == 0xC2) colour.rgb = c.word & 0xFFFFFF;
  const auto inPalette = [](int i) { return i >= 1 && i <= 255; };
  if (inPalette(entityIndex)) {
    colour.index = entityIndex;
  } else if (form == 0xC3 && inPalette(static_cast<int>(c.word & 0xFF))) {
    colour.index = static_cast<std::int16_t>(c.word & 0xFF);
  } else if (inPalette(c.index)) {
    colour.index = c.index;
  } else {
    colour.index = 7;  // a true colour without an index beside it: shown as the default foreground
  }
  if (!c.bookName.value.empty() || !c.colourName.value.empty()) {
    // A colour without a book gets no "$" prefix.
    colour.name = c.bookName.value.empty() ? c.colourName.value : c.bookName.value + "$" + c.colourName.value;
  }
  return colour;
}

}  // namespace mbx::kit::dwg
