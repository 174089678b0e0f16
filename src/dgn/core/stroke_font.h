#pragma once

// Stroke fonts: per-character advances and glyphs of pen moves, lines and arcs in small integer units.
//
// Glyph data from a file is not trusted: a glyph offset or an arc that runs past the data ends the glyph there
// instead of reading beyond it.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "dgn/core/glyph_font.h"

namespace mbx::dgn {

/// The data of the built-in font with this file name ("stdtext.fnt", "smooth.fnt", "fancy.fnt", any letter case);
/// empty for any other name.
std::vector<std::uint8_t> BuiltInStrokeFontData(std::string_view fileName);

class DgnFntFileFont final : public DgnGlyphFont {
 public:
  /// The built-in font when the path's file name is a built-in name, else the file's bytes; null when neither.
  static std::shared_ptr<DgnFntFileFont> Create(std::string_view path);
  /// A font over stroke-font data; null when the data is too short for its tables and header.
  static std::shared_ptr<DgnFntFileFont> FromData(std::vector<std::uint8_t> data);

  int CellHeight() const { return cellHeight_; }
  int Baseline() const { return baseline_; }
  int Spacing() const { return spacing_; }
  int Advance(std::uint8_t code) const { return code < data_.size() ? data_[code] : 0; }

  /// Strokes one character at the pen into the sink and advances the pen.
  void DrawGlyph(std::uint8_t character) override;

  explicit DgnFntFileFont(std::vector<std::uint8_t> data);

 private:
  int AdvanceUnits(std::uint8_t character) const override { return Advance(character) + spacing_; }

  std::vector<std::uint8_t> data_;
  int baseline_ = 0;
  int spacing_ = 0;
};

/// The character a stroke font draws for `code`: a few symbols sit elsewhere in its table.
std::uint8_t MapStrokeFontCode(std::uint8_t code);

}  // namespace mbx::dgn
