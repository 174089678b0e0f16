/*
 * Reads a font table into one process-wide Table and draws its glyphs. Parse finds the sections by
 * tag, joins the font list to the name list, and records where the data of each font lies;
 * DgnFindFontTableEntry then serves those entries by number. A DgnTableFont takes its own copy of
 * an entry, which shares the file image, so it goes on working after DgnFreeFontTable. A failed
 * load leaves no table at all, not the earlier one.
 */
#include "dgn/core/font_table.h"

#include <map>
#include <utility>

#include "base/byte_cursor.h"
#include "base/utf8.h"
#include "dgn/core/file_access.h"
#include "dgn/core/fill_settings.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/core/helpers_text.h"
#include "dgn/core/linkage.h"

namespace mbx::dgn {

namespace {

constexpr std::uint32_t kFontList = 0x66744C42;
constexpr std::uint32_t kNameList = 0x66744E4D;
constexpr std::uint32_t kHeaders = 0x66744844;
constexpr std::uint32_t kCharacterTables = 0x66744348;
constexpr std::uint32_t kVectorOffsets = 0x6674564F;
constexpr std::uint32_t kVectorData = 0x66745643;

struct Table {
  std::map<std::uint32_t, DgnFontTableEntry> entries;
};

std::unique_ptr<Table>& Loaded() {
  static std::unique_ptr<Table> table;
  return table;
}

struct NamedEntry {
  std::uint32_t value;
  std::string name;
};

// The entries of a font or name list: the value at +8, the name length at +16, the name from +20.
std::vector<NamedEntry> ReadList(ByteCursor& file, std::uint32_t sectionOffset, bool padded) {
  // The section holds the list's position at +8; the list has its count at +4 and its entries from
  // +8.
  file.Seek(sectionOffset + 8);
  const std::uint32_t list = file.U32();
  file.Seek(list + 4);
  const std::uint32_t count = file.U32();
  file.RequireItems(count, 20);
  std::vector<NamedEntry> out;
  std::size_t at = list + 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    file.Seek(at + 8);
    const std::uint32_t value = file.U32();
    file.Seek(at + 16);
    const std::uint32_t length = file.U32();
    if (length > 64) throw FormatError(file.FileOffset(), "font name longer than 64 bytes");
    const auto bytes = file.Take(length);
    std::string name(bytes.begin(), bytes.end());
    name = name.substr(0, name.find('\0'));
    out.push_back({value, std::move(name)});
    std::size_t nameBytes = length;
    // A padded name fills whole groups of 4 bytes: length 5 takes 8, so the next entry is 28 bytes
    // on instead of 25.
    if (padded) nameBytes = (nameBytes + 3) & ~std::size_t{3};
    at += 20 + nameBytes;
  }
  return out;
}

std::unique_ptr<Table> Parse(const std::shared_ptr<const std::vector<std::uint8_t>>& image) {
  ByteCursor file(*image);
  file.Seek(76);
  const std::uint32_t directory = file.U32();
  const std::uint32_t sections = file.U32();
  const std::uint32_t variant = file.U32();
  // Variant 10 pads the names in both lists, variant 1 does not.
  if (variant != 1 && variant != 10) return nullptr;
  std::map<std::uint32_t, std::uint32_t> offsets;
  file.Seek(directory);
  file.RequireItems(sections, 24);
  for (std::uint32_t i = 0; i < sections; ++i) {
    file.Seek(directory + 24 * std::size_t{i} + 4);
    const std::uint32_t tag = file.U32();
    file.Skip(4);
    offsets.emplace(tag, file.U32());
  }
  // For an absent tag, offsets[tag] below would quietly add a position of 0.
  for (std::uint32_t tag : {kFontList, kNameList, kHeaders, kCharacterTables, kVectorOffsets, kVectorData})
    if (!offsets.contains(tag)) return nullptr;

  const auto fonts = ReadList(file, offsets[kFontList], variant == 10);
  const auto names = ReadList(file, offsets[kNameList], variant == 10);
  auto table = std::make_unique<Table>();
  std::size_t matches = 0;
  for (const auto& font : fonts) {
    DgnFontTableEntry entry;
    entry.number = font.value;
    entry.name = font.name;
    entry.image = image;
    bool found = false;
    // The index into the other sections comes from the name list, matched without regard to case;
    // a font with no match there rejects the whole table.
    for (const auto& n : names) {
      if (EqualsNoCase(n.name, font.name)) {
        entry.index = n.value;
        found = true;
        break;
      }
    }
    if (!found) return nullptr;
    ++matches;
    // Section records are 32 bytes with the data position at +8, so index 3 is read at the
    // section's offset + 104.
    const auto dataOf = [&](std::uint32_t tag) {
      file.Seek(offsets[tag] + 32 * std::size_t{entry.index} + 8);
      return std::size_t{file.U32()};
    };
    const std::size_t header = dataOf(kHeaders);
    file.Seek(header);
    const auto bytes = file.Take(96);
    std::copy(bytes.begin(), bytes.end(), entry.header.begin());
    entry.characterTable = dataOf(kCharacterTables);
    entry.vectorOffsets = dataOf(kVectorOffsets);
    entry.vectorData = dataOf(kVectorData);
    table->entries.emplace(entry.number, std::move(entry));
  }
  if (matches != fonts.size()) return nullptr;
  return table;
}

// Little-endian, and 0 when the two bytes do not both lie inside.
std::uint16_t U16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at + 2 <= bytes.size() ? static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)) : 0;
}

}  // namespace

bool DgnLoadFontTableFromBytes(std::vector<std::uint8_t> bytes) {
  DgnFreeFontTable();
  try {
    Loaded() = Parse(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
  } catch (const FormatError&) {
    Loaded().reset();
  }
  return Loaded() != nullptr;
}

bool DgnLoadFontTable(std::string_view path) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t length = 0;
  if (!DgnReadWholeFile(std::string(path), bytes, length)) {
    DgnFreeFontTable();
    return false;
  }
  bytes.resize(length);  // without the terminator
  return DgnLoadFontTableFromBytes(std::move(bytes));
}

void DgnFreeFontTable() { Loaded().reset(); }

// The pointer holds until the table is freed or another is loaded.
const DgnFontTableEntry* DgnFindFontTableEntry(std::uint32_t number) {
  if (!Loaded()) return nullptr;
  const auto it = Loaded()->entries.find(number);
  return it == Loaded()->entries.end() ? nullptr : &it->second;
}

std::optional<std::string> DgnFindFontName(std::uint32_t number) {
  if (const auto* entry = DgnFindFontTableEntry(number)) return entry->name;
  return std::nullopt;
}

// ---- the table font

std::shared_ptr<DgnTableFont> DgnTableFont::Create(const DgnFontTableEntry& entry) {
  return std::make_shared<DgnTableFont>(entry);
}

DgnTableFont::DgnTableFont(DgnFontTableEntry entry) : entry_(std::move(entry)) {
  const auto header = std::span<const std::uint8_t>(entry_.header);
  recordCount_ = U16(header, 32);
  // A nonzero word at 72 picks the cell height at 54, otherwise the one at 50 counts.
  SetCellHeight(static_cast<std::int16_t>(U16(header, 72)) != 0 ? U16(header, 54) : U16(header, 50));
  fullAdvance_ = U16(header, 52);
  defaultAdvance_ = U16(header, 56) != 0 ? U16(header, 56) : fullAdvance_;
}

// Searches the 20-byte records in order, so the first of equal characters wins; the character is
// the low byte of a record's first word. A table cut short by the end of the image ends the
// search.
std::optional<std::size_t> DgnTableFont::FindRecord(std::uint8_t character) const {
  const auto& image = *entry_.image;
  for (int i = 0; i < recordCount_; ++i) {
    const std::size_t at = entry_.characterTable + 20 * static_cast<std::size_t>(i);
    if (at + 4 > image.size()) return std::nullopt;
    if ((U16(image, at) & 0xFF) == character) return static_cast<std::size_t>(i);
  }
  return std::nullopt;
}

int DgnTableFont::GlyphAdvance(std::uint8_t character) const {
  const auto record = FindRecord(character);
  if (!record) return defaultAdvance_;
  return U16(*entry_.image, entry_.characterTable + 20 * *record + 2);
}

// Draws at the pen and then moves it, also with a null sink or an unknown character, so the pen
// travels the same way when nothing is drawn.
void DgnTableFont::DrawGlyph(std::uint8_t character) {
  const auto record = FindRecord(character);
  const int advance = record ? GlyphAdvance(character) : defaultAdvance_;
  int centring = 0;
  if (IsVertical()) {
    // A narrow glyph is centred in the column: full advance 20 and advance 12 shift it by 4, taken
    // back after drawing.
    centring = (fullAdvance_ - advance) / 2;
    pen_.x += centring * scaleX_;
  }
  if (record && sink_ != nullptr) {
    const auto& image = *entry_.image;
    ByteCursor offsets(image);
    try {
      offsets.Seek(entry_.vectorOffsets + 8 * *record);
      const std::uint32_t offset = offsets.U32();
      const std::uint32_t size = offsets.U32();
      ByteCursor words(image);
      // The size includes 12 leading bytes that are skipped; a size of 32 leaves 10 words.
      words.Seek(entry_.vectorData + offset + 12);
      std::size_t remaining = size >= 12 ? (size - 12) / 2 : 0;
      static const FillSettings kGlyphFill{DgnLinkageList{}};
      bool filled = false;
      while (remaining > 0) {
        // A stroke is an operation, a point count and that many x, y pairs; 10 words hold one
        // stroke of 4 points. A zero word is passed over alone.
        const std::uint16_t operation = words.U16();
        --remaining;
        if (operation == 0) continue;
        if (remaining == 0) break;
        const std::uint16_t count = words.U16();
        --remaining;
        // Checked before subtracting, since remaining is unsigned and would wrap.
        if (std::size_t{count} * 2 > remaining) break;
        remaining -= std::size_t{count} * 2;
        // The first operation from 2 to 5 opens one fill that also takes in the strokes after it.
        if (operation >= 2 && operation <= 5 && !filled) {
          sink_->BeginFill(kGlyphFill);
          filled = true;
        }
        std::vector<Point2d> points;
        for (std::uint16_t i = 0; i < count; ++i) {
          // Separate statements fix the order of the two reads, which function arguments would
          // not.
          const double x = words.I16();
          const double y = words.I16();
          points.push_back(AtPen(x, y));
        }
        SendPolyline(points);
      }
      if (filled) sink_->EndFill(kGlyphFill);
    } catch (const FormatError&) {
      // Strokes outside the file end the glyph.
    }
  }
  if (IsVertical()) {
    pen_.x -= centring * scaleX_;
    pen_.y -= VerticalStep();
  } else {
    pen_.x += advance * scaleX_;
  }
}

}  // namespace mbx::dgn
