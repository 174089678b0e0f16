#include "cad/font_lookup.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

#include "base/utf8.h"

namespace mbx::cad {

namespace {

std::string WithoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += c;
  }
  return out;
}

}  // namespace

std::optional<std::filesystem::path> FindTrueTypeFontFile(const kit::FontDescription& font) {
  if (font.typeface.empty() || font.typeface.find_first_of("/\\") != std::string::npos) return std::nullopt;
  if (!FcInit()) return std::nullopt;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(font.typeface.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(FcFontMatch(nullptr, pattern.get(), &result),
                                                                FcPatternDestroy);
  if (!match || result != FcResultMatch) return std::nullopt;
  FcChar8* family = nullptr;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
      FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
    return std::nullopt;
  }
  const std::string found = WithoutBlanks(reinterpret_cast<const char*>(family));
  if (!EqualsNoCase(found, WithoutBlanks(font.typeface))) return std::nullopt;
  return std::filesystem::path(reinterpret_cast<const char*>(file));
}

double MeasureTextWidth(std::string_view text, const kit::FontDescription& font, double height) {
  const double fallback = 0.6 * height * static_cast<double>(CharacterCount(text));
  const auto file = FindTrueTypeFontFile(font);
  if (!file || height <= 0) return fallback;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return fallback;
  std::unique_ptr<std::remove_pointer_t<FT_Library>, decltype(&FT_Done_FreeType)> lib(library, FT_Done_FreeType);
  FT_Face face = nullptr;
  if (FT_New_Face(library, file->c_str(), 0, &face) != 0) return fallback;
  std::unique_ptr<std::remove_pointer_t<FT_Face>, decltype(&FT_Done_Face)> faceGuard(face, FT_Done_Face);
  if (face->units_per_EM == 0) return fallback;
  double units = 0;
  std::size_t position = 0;
  while (position < text.size()) {
    const char32_t cp = NextCodePoint(text, position);
    const FT_UInt glyph = FT_Get_Char_Index(face, cp);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) {
      units += 0.6 * face->units_per_EM;
      continue;
    }
    units += static_cast<double>(face->glyph->advance.x);
  }
  // The text height of a drawing is the height of capitals, about 0.7 of the em of common fonts.
  const double capital = face->ascender > 0 ? 0.7 * face->units_per_EM : face->units_per_EM;
  return units / capital * height;
}

double TextWidthCache::Width(std::string_view text, const kit::FontDescription& font) {
  auto key = std::make_tuple(font.typeface, font.bold, font.italic, std::string(text));
  auto found = widths_.find(key);
  if (found == widths_.end()) {
    if (widths_.size() > 100000) widths_.clear();
    found = widths_.emplace(std::move(key), MeasureTextWidth(text, font, 1.0)).first;
  }
  return found->second;
}

}  // namespace mbx::cad
