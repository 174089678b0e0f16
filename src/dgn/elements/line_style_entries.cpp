/*
 * Converts line style names between fixed arrays of 16-bit units and UTF-8, and supplies the dumps
 * of the two line style table entries. The definition entry also brings its stored counts into
 * line with its arrays in BeforeSizing, which the record base calls before it sizes or writes the
 * record.
 */
#include "dgn/elements/line_style_entries.h"

#include <cstdio>

#include "base/utf8.h"

namespace mbx::dgn::elements {

// Reading ends at the first zero unit or at the limit, so a name that fills the array needs no
// terminator.
std::string LineStyleNameText(const LineStyleName& name) {
  std::string text;
  for (std::size_t i = 0; i < kLineStyleNameLimit && name[i] != 0; ++i) {
    char32_t c = name[i];
    // A surrogate pair is one character; a lone surrogate is not text.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < kLineStyleNameLimit && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of `i` skips the low
      // half, which would otherwise be read again as a lone surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = kReplacementCharacter;
    }
    AppendUtf8(text, c);
  }
  return text;
}

// The array starts zeroed, so the units after a shorter name are its terminator.
LineStyleName LineStyleNameUnits(std::string_view text) {
  LineStyleName units{};
  std::size_t used = 0;
  for (std::size_t position = 0; position < text.size();) {
    const char32_t c = NextCodePoint(text, position);
    const std::size_t need = c >= 0x10000 ? 2 : 1;
    // A pair is never split: with one unit left, a character needing two ends the name there.
    if (used + need > kLineStyleNameLimit) break;
    if (need == 2) {
      units[used++] = static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10));
      units[used++] = static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units[used++] = static_cast<std::uint16_t>(c);
    }
  }
  return units;
}

LineStyleNameBody& DgnLineStyleNameEntryCompanion::GetNameData() { return Element().MutableBody(); }
std::string DgnLineStyleNameEntryCompanion::GetName() const { return Element().GetName(); }
void DgnLineStyleNameEntryCompanion::SetName(std::string_view text) { Element().SetName(text); }

LineStyleDefinitionBody& DgnLineStyleDefEntryCompanion::GetDefinitionData() { return Element().MutableBody(); }

void DgnLineStyleNameEntry::Dump(const LineCallback& line) const {
  char text[256];
  std::snprintf(text, sizeof text, "LSName %i table entry", body_.styleNumber);
  line(text);
  DgnElement::Dump(line);
  std::snprintf(text, sizeof text, "name: %s", GetName().c_str());
  line(text);
  line(nullptr);
}

void DgnLineStyleDefEntry::BeforeSizing() {
  // The counts follow the arrays (each as far as its 16-bit count reaches); the number of items is the caller's.
  constexpr std::size_t kMaxBytes = 0xFFFF;
  if (body_.definitionBytes.size() > kMaxBytes) body_.definitionBytes.resize(kMaxBytes);
  // At most 8191 items stay, 65528 bytes; 8192 would make the 16-bit count wrap to 0. The surplus
  // is removed from the body itself.
  if (body_.definitionItems.size() > kMaxBytes / 8) body_.definitionItems.resize(kMaxBytes / 8);
  body_.byteCount = static_cast<std::uint16_t>(body_.definitionBytes.size());
  // Counts bytes, not items: three items store 24.
  body_.itemBytes = static_cast<std::uint16_t>(8 * body_.definitionItems.size());
}

void DgnLineStyleDefEntry::Dump(const LineCallback& line) const {
  line("Line Style Definition table entry");
  DgnElement::Dump(line);
  char text[256];
  std::snprintf(text, sizeof text, "name: %s", LineStyleNameText(body_.name).c_str());
  line(text);
  // A null line closes the dump, so the callback must accept null.
  line(nullptr);
}

}  // namespace mbx::dgn::elements
