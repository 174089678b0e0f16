#pragma once

// The texts of a drawing: single-line and multiline texts, attributes and the texts of text nodes, each with its
// layer, colour and text properties.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cad/cad_drawing.h"
#include "host/geodata/annotation_element.h"

namespace mbx::cad::source {

/// One text of a drawing. The element's size is the text height in drawing units and its angle is in degrees,
/// whatever the format keeps; the symbol id numbers the distinct pairs of font and colour from 0 in the order met.
struct DrawingText {
  std::string entity;  ///< the entity's type name, "Text", "MText", "Attribute"
  std::string handle;
  std::string layer;
  std::int16_t color = 0;  ///< the colour index as the drawing stores it
  std::string style;
  host::geodata::TextElement element;
  std::int32_t symbolId = 0;
};

/// Every text of the drawing in drawing order. Texts with nothing to show are kept: the import decides about them.
std::vector<DrawingText> ReadDrawingTexts(CadDrawing& drawing);

/// Opens the drawing at `path` read-only and reads its texts. Throws std::runtime_error naming the file when it
/// cannot be read.
std::vector<DrawingText> ReadDrawingTexts(const std::filesystem::path& path);

}  // namespace mbx::cad::source
