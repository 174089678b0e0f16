#pragma once
// TrueType fonts for drawing texts: found by name through fontconfig, measured with FreeType.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "kit/model/host_services.h"

namespace mbx::cad {

/// The file of the installed font whose family is the typeface (case-blind, blanks ignored), preferring the asked
/// weight and slant. Nothing when no installed family matches: fontconfig's nearest substitute is not that font.
/// The typeface is only ever a name to look up, never a path.
std::optional<std::filesystem::path> FindTrueTypeFontFile(const kit::FontDescription& font);

/// The advance width of UTF-8 text at a text height, from the font's glyphs; without the font, a fixed estimate of
/// 0.6 of the height per character.
double MeasureTextWidth(std::string_view text, const kit::FontDescription& font, double height);

class MeasuredFont;

/// Text widths at height 1, as MeasureTextWidth gives them: each typeface, weight and slant is found and opened once,
/// and each glyph's advance measured once, since finding a font is slow and a drawing's texts share a few fonts.
class TextWidthCache {
 public:
  TextWidthCache();
  ~TextWidthCache();
  TextWidthCache(const TextWidthCache&) = delete;
  TextWidthCache& operator=(const TextWidthCache&) = delete;

  double Width(std::string_view text, const kit::FontDescription& font);

 private:
  std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<MeasuredFont>> fonts_;
};

}  // namespace mbx::cad
