#pragma once

// The width of an annotation's text, as the annotation tools measure it for its box.

#include "cad/font_lookup.h"
#include "host/geodata/annotation_element.h"

namespace mbx::cad::source {

/// The width of the element's text at height 1, in its font.
inline double AnnotationUnitWidth(TextWidthCache& widths, const host::geodata::TextElement& element) {
  kit::FontDescription font;
  font.typeface = element.fontName;
  font.bold = element.bold;
  font.italic = element.italic;
  return widths.Width(element.text, font);
}

}  // namespace mbx::cad::source
