/*
 * Sorts dimension kinds into drawing groups, formats their values, extracts note text and supplies
 * the font for measuring text. The formatted strings are single-byte text, not UTF-8.
 */
#include "dgn/elements/dimension_drawing.h"

#include "base/number_text.h"

namespace mbx::dgn::elements::dimension_drawing {

Group GroupOf(int kind, bool is3d) {
  switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 15:
      return Group::Linear;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 50:
    case 51:
      return Group::Angular;
    case 11:
    case 17:
      return Group::Radius;
    case 12:
    case 18:
      return Group::Diameter;
    case 13:
      return Group::ParallelDiameter;
    // This kind alone depends on the dimension of the drawing.
    case 14:
      return is3d ? Group::ParallelDiameter : Group::Diameter;
    case 16:
      return Group::Ordinate;
    case 19:
      return Group::CentreMark;
    case 52:
      return Group::LabelLine;
    case 53:
      return Group::Note;
    default:
      return Group::None;
  }
}

std::string Number(double value) { return FormatGeneral(value, 6); }
// 0xB0 is the degree sign in Latin-1, so 90 gives "90" and that one byte.
std::string Degrees(double value) { return Number(value) + '\xB0'; }
std::string Diameter(double value) { return "\xD8 " + Number(value); }

std::optional<std::string> NoteText(const std::vector<std::uint8_t>& trailing, bool v8) {
  const std::size_t skip = v8 ? 20 : 8;
  // No bytes past the skipped lead means no note, whereas a zero byte right after it gives an
  // empty text.
  if (trailing.size() <= skip) return std::nullopt;
  std::string text;
  for (std::size_t i = skip; i < trailing.size() && trailing[i] != 0; ++i)
    text.push_back(static_cast<char>(trailing[i]));
  return text;
}

DgnFont* TextMeasure::Font() {
  if (font_) return font_.get();
  if (document_ != nullptr) {
    font_ = document_->Fonts().GetFont(0);
  } else {
    // Without a document, the object builds a font cache of its own and keeps it as a member.
    cache_.emplace(nullptr);
    font_ = cache_->GetFont(0);
  }
  return font_.get();
}

}  // namespace mbx::dgn::elements::dimension_drawing
