#pragma once

// What the two twins' dimension drawings share: the kind groups, the value texts and the fonts that measure them.

#include <optional>
#include <string>

#include "dgn/core/font.h"
#include "dgn/elements/dimension_element.h"

namespace mbx::dgn::elements::dimension_drawing {

inline constexpr double kHalfTurn = 3.141592654;
inline constexpr double kThreeQuarterTurn = 4.712388981;

enum class Group { None, Linear, Angular, Radius, Diameter, ParallelDiameter, Ordinate, CentreMark, LabelLine, Note };

/// The drawing of a kind; kind 14 is a diameter in 2D and a parallel diameter in 3D.
Group GroupOf(int kind, bool is3d);

/// "%g" of a value, without the locale.
std::string Number(double value);
/// A value followed by the one-byte degree sign of the drawing's code page.
std::string Degrees(double value);
/// The one-byte diameter sign, a space and the value.
std::string Diameter(double value);

/// The note string: the zero-terminated text in the trailing data after its header, or none.
std::optional<std::string> NoteText(const std::vector<std::uint8_t>& trailing, bool v8);

/// Measures dimension texts in font 0 of the element's document; an element outside a document measures with the
/// built-in fonts.
class TextMeasure {
 public:
  explicit TextMeasure(DgnDocument* document) : document_(document) {}
  DgnFont* Font();

 private:
  DgnDocument* document_;
  std::optional<DgnFontCache> cache_;
  DgnFontRef font_;
};

}  // namespace mbx::dgn::elements::dimension_drawing
