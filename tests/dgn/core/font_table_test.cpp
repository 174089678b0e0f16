/*
 * Builds a small font resource in memory, loads it into the font table and checks lookup,
 * measuring, drawing, release and refusal of bad input. The bytes go to the table first; a
 * DgnFontCache then resolves font number 5 to a DgnTableFont, which draws into a collector that
 * counts fills and strokes. The table is shared by the whole process, so each test that loads it
 * also lets it go, either by freeing it or by closing the last session. The refusal test relies on
 * that, as it expects font 5 to be absent at its start.
 */
#include "dgn/core/font_table.h"

#include <gtest/gtest.h>

#include "base/byte_cursor.h"
#include "dgn/core/range_collector.h"
#include "dgn/core/session.h"

namespace mbx::dgn {
namespace {

// A font resource file with one font, number 5, named "Block": characters A (advance 7, one stroke) and B (advance
// 9, one filled stroke); cell height 10, full advance 8, default advance 6.
std::vector<std::uint8_t> ResourceFile(std::uint32_t variant = 1, std::string_view listedName = "block") {
  // The directory offset sits at byte 76, followed by the entry count and the variant. Padding
  // then brings the writer to byte 100, where the offset points.
  ByteWriter w;
  w.Zeros(76);
  w.U32(100);  // directory
  w.U32(6);
  w.U32(variant);
  w.Zeros(100 - w.Size());
  const std::uint32_t tags[6] = {0x66744C42, 0x66744E4D, 0x66744844, 0x66744348, 0x6674564F, 0x66745643};
  const std::size_t directory = w.Size();
  // Six entries of 24 bytes are reserved now and patched as the sections are written, because
  // their offsets are not known yet.
  w.Zeros(std::size_t{6} * 24);
  std::uint32_t sections[6];
  // Call this before writing a section's bytes: it takes the writer's current end as the section's
  // start and patches that into directory entry i.
  const auto section = [&](std::size_t i) {
    sections[i] = static_cast<std::uint32_t>(w.Size());
    w.Patch(directory + 24 * i + 4, tags[i]);
    w.Patch(directory + 24 * i + 8, std::uint32_t{1});
    w.Patch(directory + 24 * i + 12, sections[i]);
  };
  const auto list = [&](std::size_t i, std::uint32_t value, std::string_view name) {
    section(i);
    w.Zeros(8);
    // Size() is read before the field is written, so adding 4 points just past the field itself.
    w.U32(static_cast<std::uint32_t>(w.Size() + 4));  // the list follows
    w.Zeros(4);
    w.U32(1);
    w.Zeros(8);
    w.U32(value);
    w.Zeros(4);
    w.U32(static_cast<std::uint32_t>(name.size()));
    w.Append(name);
    w.Zeros(4);
  };
  const auto data = [&](std::size_t i) {
    section(i);
    w.Zeros(8);
    // The field lies 8 bytes into the section, and 24 more gives byte 32, just after the 20 zeros
    // that follow. The payload must therefore be written straight after this call.
    w.U32(static_cast<std::uint32_t>(w.Size() + 24));
    w.Zeros(20);
  };
  list(0, 5, "Block");
  list(1, 0, listedName);
  data(2);  // header
  const std::size_t header = w.Size();
  w.Zeros(96);
  w.Patch(header + 32, std::uint16_t{2});
  w.Patch(header + 50, std::uint16_t{10});
  w.Patch(header + 52, std::uint16_t{8});
  w.Patch(header + 56, std::uint16_t{6});
  data(3);  // character records
  w.U16('A');
  w.U16(7);
  w.Zeros(16);
  w.U16('B');
  w.U16(9);
  w.Zeros(16);
  data(4);  // vector offsets: 12 bytes of lead, then 1 + 1 + 2 x 2 words
  w.U32(0);
  // Each glyph takes 24 bytes: 12 of lead and six 16-bit words. B therefore starts at offset 24.
  w.U32(12 + 12);
  w.U32(24);
  w.U32(12 + 12);
  data(5);
  // Both glyphs run from (0, 0) to (7, 10). Operation 1 is the plain stroke of A and 3 the filled
  // one of B.
  for (std::uint16_t op : {std::uint16_t{1}, std::uint16_t{3}}) {
    w.Zeros(12);
    w.U16(op);
    w.U16(2);
    w.I16(0);
    w.I16(0);
    w.I16(7);
    w.I16(10);
  }
  return w.Release();
}

// Counts fills and polylines, and passes the polylines on to the base class so that the range
// still grows.
class FillRecorder final : public DgnRangeCollector {
 public:
  void BeginFill(const FillSettings&) override { ++fills; }
  void Polyline2d(std::span<const Point2d> points) override {
    ++polylines;
    DgnRangeCollector::Polyline2d(points);
  }
  int fills = 0;
  int polylines = 0;
};

TEST(FontTable, LoadsFontsAndDrawsThem) {
  ASSERT_TRUE(DgnLoadFontTableFromBytes(ResourceFile()));
  EXPECT_EQ(DgnFindFontName(5), "Block");
  EXPECT_FALSE(DgnFindFontName(6));
  const DgnFontTableEntry* entry = DgnFindFontTableEntry(5);
  ASSERT_NE(entry, nullptr);

  DgnFontCache cache(nullptr);
  const DgnFontRef font = cache.GetFont(5);
  ASSERT_NE(font, cache.GetFont(0));
  auto* table = dynamic_cast<DgnTableFont*>(font.get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GlyphAdvance('A'), 7);
  EXPECT_EQ(table->GlyphAdvance('Z'), 6);
  Text2dParams text;
  text.height = 10;
  // Height 10 equals the cell height, so the scale is 1 and widths come out in font units. Z has
  // no record and takes the default advance of 6.
  text.lengthMultiplier = text.heightMultiplier = 1;
  EXPECT_DOUBLE_EQ(font->TextWidth2d(nullptr, text, "ABZ"), 7 + 9 + 6);

  FillRecorder recorder;
  text.origin = {100, 0};
  font->Draw2d(recorder, text, "AB");
  EXPECT_EQ(recorder.polylines, 2);
  EXPECT_EQ(recorder.fills, 1);
  EXPECT_DOUBLE_EQ(recorder.GetRange().low.x, 100);
  // The stroke is 7 wide although B advances by 9, so the range ends at 100 + 7 + 7 = 114, not at
  // 116.
  EXPECT_DOUBLE_EQ(recorder.GetRange().high.x, 114);  // B's stroke starts at the pen after A's advance
  DgnFreeFontTable();
  EXPECT_FALSE(DgnFindFontTableEntry(5));
}

TEST(FontTable, LastLibraryCloseFreesIt) {
  ASSERT_TRUE(DgnSessionInit(kDgnLibraryVersion, 0));
  ASSERT_TRUE(DgnSessionInit(kDgnLibraryVersion, 0));
  ASSERT_TRUE(DgnLoadFontTableFromBytes(ResourceFile()));
  DgnSessionTerm();
  EXPECT_TRUE(DgnFindFontTableEntry(5));  // another user still has the library open
  DgnSessionTerm();
  EXPECT_FALSE(DgnFindFontTableEntry(5));
}

TEST(FontTable, RefusesOtherFiles) {
  EXPECT_FALSE(DgnLoadFontTableFromBytes(ResourceFile(2)));
  EXPECT_FALSE(DgnFindFontTableEntry(5));
  // The listed name must match the font's name apart from case: "block" loads for "Block", "other"
  // does not.
  EXPECT_FALSE(DgnLoadFontTableFromBytes(ResourceFile(1, "other")));
  auto cut = ResourceFile();
  // The stroke payload is 48 bytes long, so cutting 40 leaves 8, less than the first glyph's
  // 12-byte lead.
  cut.resize(cut.size() - 40);
  EXPECT_TRUE(DgnLoadFontTableFromBytes(cut));  // the strokes lie past the cut: the glyph stops there
  DgnFontCache cache(nullptr);
  DgnRangeCollector collector;
  Text2dParams text;
  // Nothing is expected of the collector; the call just has to return when the glyph data runs
  // short.
  cache.GetFont(5)->Draw2d(collector, text, "AB");
  DgnFreeFontTable();
  EXPECT_FALSE(DgnLoadFontTableFromBytes({1, 2, 3}));
  EXPECT_FALSE(DgnLoadFontTable("/nonexistent/fonts.rsc"));
}

}  // namespace
}  // namespace mbx::dgn
