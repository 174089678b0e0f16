#pragma once

// The library-wide font table, loaded from a font resource file, and the fonts drawn from it.
//
// Every offset and count in the file is checked before use: a table whose sections point outside the file, or
// whose names do not all match, is not loaded; a glyph whose strokes run outside the file stops there.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dgn/core/glyph_font.h"

namespace mbx::dgn {

/// One font of the table. The offsets point into the file image, which the entry shares.
struct DgnFontTableEntry {
  std::uint32_t number = 0;
  std::uint32_t index = 0;
  std::string name;
  std::array<std::uint8_t, 96> header{};
  std::size_t characterTable = 0;
  std::size_t vectorOffsets = 0;
  std::size_t vectorData = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> image;
};

/// Reads a font resource file into the library-wide table, replacing any table loaded before; false (and no table)
/// when the file cannot be read or is not a font resource file.
bool DgnLoadFontTable(std::string_view path);
/// The same over bytes in memory.
bool DgnLoadFontTableFromBytes(std::vector<std::uint8_t> bytes);
void DgnFreeFontTable();
std::optional<std::string> DgnFindFontName(std::uint32_t number);
const DgnFontTableEntry* DgnFindFontTableEntry(std::uint32_t number);

class DgnTableFont final : public DgnGlyphFont {
 public:
  static std::shared_ptr<DgnTableFont> Create(const DgnFontTableEntry& entry);
  explicit DgnTableFont(DgnFontTableEntry entry);

  /// Advance in glyph units: the first record of the character's low byte, else the default advance.
  int GlyphAdvance(std::uint8_t character) const;
  void DrawGlyph(std::uint8_t character) override;

 private:
  std::optional<std::size_t> FindRecord(std::uint8_t character) const;
  int AdvanceUnits(std::uint8_t character) const override { return GlyphAdvance(character); }

  DgnFontTableEntry entry_;
  int recordCount_ = 0;
  int fullAdvance_ = 0;
  int defaultAdvance_ = 0;
};

}  // namespace mbx::dgn
