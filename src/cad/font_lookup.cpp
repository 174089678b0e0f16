/*
 * Finds the file of an installed font through fontconfig and measures text with FreeType.
 * MeasuredFont holds the open face and the advances read so far; MeasureTextWidth opens one for a
 * single call, while TextWidthCache keeps one for each typeface, bold and italic setting. When no
 * font can be measured, both fall back to 0.6 of the height per character.
 */
#include "cad/font_lookup.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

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
  // A name with a path separator is taken as a path, not a family to look up.
  if (font.typeface.empty() || font.typeface.find_first_of("/\\") != std::string::npos) return std::nullopt;
  if (!FcInit()) return std::nullopt;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(font.typeface.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Fontconfig expects both substitutions before the match.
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
  // The match is the closest font, which may belong to another family, so the name is compared,
  // blanks and case aside. Both strings belong to the pattern and are copied before it is
  // destroyed.
  const std::string found = WithoutBlanks(reinterpret_cast<const char*>(family));
  if (!EqualsNoCase(found, WithoutBlanks(font.typeface))) return std::nullopt;
  return std::filesystem::path(reinterpret_cast<const char*>(file));
}

/// An installed font opened for measuring, with the advance of each glyph measured so far in font units; a font that
/// is not installed, or that FreeType cannot open, measures nothing.
class MeasuredFont {
 public:
  // Any early return leaves capital_ at 0, which Width reads as no font.
  explicit MeasuredFont(const kit::FontDescription& font) {
    const auto file = FindTrueTypeFontFile(font);
    if (!file || FT_Init_FreeType(&library_) != 0) return;
    if (FT_New_Face(library_, file->c_str(), 0, &face_) != 0 || face_->units_per_EM == 0) return;
    // The text height of a drawing is the height of capitals, about 0.7 of the em of common fonts.
    capital_ = face_->ascender > 0 ? 0.7 * face_->units_per_EM : face_->units_per_EM;
    // NaN marks the gap because 0 is a valid advance.
    ascii_.fill(std::numeric_limits<double>::quiet_NaN());  // not measured yet
  }
  ~MeasuredFont() {
    // The face goes first, since closing the library also destroys its faces.
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  // A copy would release the same handles twice.
  MeasuredFont(const MeasuredFont&) = delete;
  MeasuredFont& operator=(const MeasuredFont&) = delete;

  /// The advance width of the text at a text height; nothing without the font.
  std::optional<double> Width(std::string_view text, double height) {
    if (capital_ == 0) return std::nullopt;
    double units = 0;
    std::size_t position = 0;
    while (position < text.size()) units += Advance(NextCodePoint(text, position));
    // With capitals of 700 units, advances adding up to 1400 at height 2.5 give a width of 5.
    // Kerning is not counted.
    return units / capital_ * height;
  }

 private:
  double Advance(char32_t cp) {
    if (cp < ascii_.size()) {
      double& known = ascii_[cp];
      if (std::isnan(known)) known = Load(cp);
      return known;
    }
    // One lookup both finds and reserves the entry; the 0.0 is replaced at once if it is new.
    auto [it, added] = others_.try_emplace(cp, 0.0);
    if (added) it->second = Load(cp);
    return it->second;
  }

  /// A glyph that cannot be loaded counts 0.6 of the em.
  double Load(char32_t cp) const {
    // Unscaled loading gives font units, so the face needs no size. A character the font lacks
    // maps to glyph 0 and takes that glyph's width.
    if (FT_Load_Glyph(face_, FT_Get_Char_Index(face_, cp), FT_LOAD_NO_SCALE) != 0) return 0.6 * face_->units_per_EM;
    return static_cast<double>(face_->glyph->advance.x);
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  double capital_ = 0;
  std::array<double, 128> ascii_{};
  std::unordered_map<char32_t, double> others_;
};

double MeasureTextWidth(std::string_view text, const kit::FontDescription& font, double height) {
  const double fallback = 0.6 * height * static_cast<double>(CharacterCount(text));
  // Returns before any font is opened; the result is then zero or negative.
  if (height <= 0) return fallback;
  return MeasuredFont(font).Width(text, height).value_or(fallback);
}

// Defined after MeasuredFont, so that its full type is known where the cached fonts are destroyed.
TextWidthCache::TextWidthCache() = default;
TextWidthCache::~TextWidthCache() = default;

double TextWidthCache::Width(std::string_view text, const kit::FontDescription& font) {
  auto& measured = fonts_[std::make_tuple(font.typeface, font.bold, font.italic)];
  // A font that could not be opened is kept as well, so the search for it is not repeated.
  if (!measured) measured = std::make_unique<MeasuredFont>(font);
  // Measured at height 1, so the result scales with the text height.
  if (const auto width = measured->Width(text, 1.0)) return *width;
  return 0.6 * static_cast<double>(CharacterCount(text));
}

}  // namespace mbx::cad
