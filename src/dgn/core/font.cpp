/*
 * Resolves font numbers to shared fonts and holds the library-wide font directory and TrueType
 * switch. GetFont looks through its slots, asks Load for a number it lacks, and falls back on slot
 * 0. Load picks the kind of font by the range of the number.
 */
#include "dgn/core/font.h"

#include "dgn/core/font_table.h"
#include "dgn/core/shape_font.h"
#include "dgn/core/stroke_font.h"
#include "dgn/core/truetype_font.h"

namespace mbx::dgn {

namespace {

struct FontState {
  std::string directory;
  bool trueType = true;
};

FontState& State() {
  static FontState state;
  return state;
}

constexpr std::size_t kMaxPath = 260;

}  // namespace

// ShapeFontPath adds the one separator itself, so trailing ones go; "/" becomes empty and still
// yields "/name.SHX".
void DgnSetFontDirectory(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  State().directory = std::string(path);
}
const std::string& DgnFontDirectory() { return State().directory; }
void DgnDisableTrueTypeFonts() { State().trueType = false; }
bool DgnTrueTypeFontsEnabled() { return State().trueType; }

void DgnResetFontState() {
  State() = FontState{};
  DgnFreeFontTable();
}

std::optional<std::string> ShapeFontPath(std::string_view name) {
  // Only a bare file name may come from a drawing: no separator, no drive, no way up.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string path = State().directory + "/" + std::string(name) + ".SHX";
  // The extra 1 counts a terminating zero: 259 characters pass, 260 do not.
  if (path.size() + 1 > kMaxPath) return std::nullopt;
  return path;
}

DgnFontCache::DgnFontCache(const DgnFontNameSource* names) : names_(names) {
  slots_[0] = DgnFntFileFont::Create("smooth.fnt");
  if (slots_[0]) slots_[0]->SetNumber(0);
}

DgnFontRef DgnFontCache::Load(std::uint32_t number) const {
  // Numbers below 512 come from the font table, 512 to 1023 are shape files, and those from 1024
  // on are TrueType fonts.
  if (number >= 512) {
    if (names_ == nullptr) return nullptr;
    const auto name = names_->GetFontName(number);
    if (!name) return nullptr;
    if (number < 1024) {
      const auto path = ShapeFontPath(*name);
      if (!path) return nullptr;
      if (auto font = DgnShxFont::Create(*path)) return font;
      // File names are usually written in lower case on this system.
      auto lower = *path;
      // The path from ShapeFontPath always ends in the four characters .SHX, so just the extension
      // changes.
      lower.replace(lower.size() - 4, 4, ".shx");
      return DgnShxFont::Create(lower);
    }
    if (!DgnTrueTypeFontsEnabled()) return nullptr;
    return DgnTrueTypeFont::Create(*name);
  }
  if (const DgnFontTableEntry* entry = DgnFindFontTableEntry(number)) return DgnTableFont::Create(*entry);
  return nullptr;
}

DgnFontRef DgnFontCache::GetFont(std::uint32_t number) {
  DgnFontRef* empty = nullptr;
  for (auto& slot : slots_) {
    if (slot && slot->GetNumber() == number) return slot;
    if (!slot && empty == nullptr) empty = &slot;
  }
  if (empty != nullptr && number != 0) {
    // A failed load is not remembered, so the next request tries again; with all slots taken, a
    // new number gets slot 0.
    if (DgnFontRef font = Load(number)) {
      font->SetNumber(number);
      *empty = font;
      return font;
    }
  }
  return slots_[0];
}

}  // namespace mbx::dgn
