/*
 * Checks how text is measured, placed and drawn, from layout arithmetic through the built-in
 * stroke fonts to the cache that turns font numbers into fonts. Text parameters go into a DgnFont,
 * which answers boxes and widths or sends strokes to a sink; the tests supply a font of fixed
 * width to isolate layout and a recording sink to capture strokes. The cache test writes a shape
 * font to a temporary folder and feeds names through a DgnFontNameSource. The font directory and
 * the TrueType switch outlive a single cache, so that test resets the font state before and after
 * using them.
 */
#include "dgn/core/font.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "dgn/core/linkage.h"
#include "dgn/core/range_collector.h"
#include "dgn/core/stroke_font.h"
#include "dgn/core/truetype_font.h"

namespace mbx::dgn {
namespace {

const double kPi = std::acos(-1.0);

// With both multipliers at 1, the height alone sets the scale; a height of 48 draws the built-in
// stroke fonts in their own units.
Text2dParams Block(double height, double lengthMultiplier = 1, double heightMultiplier = 1) {
  Text2dParams p;
  p.height = height;
  p.lengthMultiplier = lengthMultiplier;
  p.heightMultiplier = heightMultiplier;
  return p;
}

void ExpectCorners(const std::array<Point2d, 4>& got, const std::array<Point2d, 4>& want) {
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << i;
  }
}

// A font of fixed width, so the layout alone is under test.
class FixedWidthFont final : public DgnFont {
 public:
  // The width is answered whatever the text, height or multipliers, so expected boxes can be
  // worked out by hand.
  explicit FixedWidthFont(double width) : width_(width) {}
  double TextWidth2d(DgnGeometrySink*, const Text2dParams&, std::string_view) override { return width_; }
  double TextWidth3d(DgnGeometrySink*, const Text3dParams&, std::string_view) override { return width_; }
  void Draw2d(DgnGeometrySink&, const Text2dParams&, std::string_view) override {}
  void Draw3d(DgnGeometrySink&, const Text3dParams&, std::string_view) override {}

 private:
  double width_;
};

TEST(TextLayout, GridAndJustification) {
  const Point2d a = DgnFont::JustifyOffset(10, 2, 0, 8);
  EXPECT_EQ(a, (Point2d{10, 2}));
  // The offset leads from the first grid index to the second. Going from the centre, 4, back to
  // the lower left, 0, gives minus half the width, but minus 0.4 of the height rather than half:
  // -0.4 * 2 = -0.8.
  const Point2d b = DgnFont::JustifyOffset(10, 2, 4, 0);
  EXPECT_DOUBLE_EQ(b.x, -5);
  EXPECT_DOUBLE_EQ(b.y, -0.8);
  struct Code {
    int code, grid;
  };
  // Different codes may share a grid index, as 2 and 3 do, and the unknown code 99 falls back to
  // 0.
  for (const Code c : {Code{0, 6}, Code{2, 0}, Code{3, 0}, Code{7, 4}, Code{13, 5}, Code{24, 14}, Code{99, 0}}) {
    EXPECT_EQ(JustificationToGridIndex(c.code), c.grid) << c.code;
  }

  FixedWidthFont font(10);
  Text2dParams text = Block(2);
  text.origin = {100, 50};
  ExpectCorners(font.Box2d(nullptr, text, "x"), {{{100, 50}, {110, 50}, {110, 52}, {100, 52}}});
  // The margin is 0.4 at the left, right and top but 0.5 at the bottom, so the outer box is not
  // symmetric about the text.
  ExpectCorners(font.OuterBox2d(nullptr, text, "x"), {{{99.6, 49.5}, {110.4, 49.5}, {110.4, 52.4}, {99.6, 52.4}}});
  text.rotation = kPi / 2;
  // A quarter turn about the origin sends an offset (x, y) to (-y, x), so the corner at (10, 2)
  // lands at (100 - 2, 50 + 10). The corners keep their order and are not sorted again by
  // position.
  ExpectCorners(font.Box2d(nullptr, text, "x"), {{{100, 50}, {100, 60}, {98, 60}, {98, 50}}});

  Text2dParams centred = Block(2);
  centred.justification = 7;
  const Point2d just = font.JustPoint2d(nullptr, centred, "x");
  EXPECT_DOUBLE_EQ(just.x, 5);
  EXPECT_DOUBLE_EQ(just.y, 0.8);
  centred.origin = {7, 7};
  // This is the inverse of JustPoint2d: the given point is where the justification point must
  // fall. Its offset is (5, 0.8), so the origin becomes (0, 0) and the earlier (7, 7) is
  // overwritten.
  font.SetOriginFromJustPoint2d(nullptr, centred, "x", {5, 0.8});
  EXPECT_NEAR(centred.origin.x, 0, 1e-12);
  EXPECT_NEAR(centred.origin.y, 0, 1e-12);
}

TEST(TextLayout, ThreeDimensionalBoxesFollowTheOrientation) {
  FixedWidthFont font(10);
  Text3dParams text;
  text.height = 2;
  text.origin = {1, 2, 3};
  text.orientation = AnglesToQuaternion({0, kPi / 2, 0});  // the text stands in the XZ plane
  const auto box = font.Box3d(nullptr, text, "x");
  // The width still runs along X, while the height of 2 now runs along Z, from 3 to 5, and Y stays
  // at 2.
  const std::array<Point3d, 4> want = {{{1, 2, 3}, {11, 2, 3}, {11, 2, 5}, {1, 2, 5}}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(box[i].x, want[i].x, 1e-9) << i;
    EXPECT_NEAR(box[i].y, want[i].y, 1e-9) << i;
    EXPECT_NEAR(box[i].z, want[i].z, 1e-9) << i;
  }
  text.justification = 14;  // right, on the baseline
  const Point3d just = font.JustPoint3d(nullptr, text, "x");
  EXPECT_NEAR(just.x, 11, 1e-9);
  font.SetOriginFromJustPoint3d(nullptr, text, "x", {0, 0, 0});
  // The right edge lies 10 from the origin, so putting the justification point at 0 moves the
  // origin to -10.
  EXPECT_NEAR(text.origin.x, -10, 1e-9);
}

TEST(TextLayout, VerticalTextStacksDownwards) {
  DgnLinkageList linkages;
  ASSERT_TRUE(linkages.Parse(std::vector<std::uint8_t>{7, 0x10, 0xD4, 0x80, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const auto* style = linkages.At(0).As<DgnTextStyleLinkage>();
  ASSERT_NE(style, nullptr);
  ASSERT_TRUE(style->IsVertical());
  FixedWidthFont font(99);
  Text2dParams text = Block(2);
  text.textStyle = style;
  // The column is as wide as the text height, 2, and hangs 3.6 below the origin. The font's width
  // of 99 takes no part.
  ExpectCorners(font.Box2d(nullptr, text, "abc"), {{{0, -3.6}, {2, -3.6}, {2, 0}, {0, 0}}});
}

TEST(StrokeFont, BuiltInFontsHaveTheirMetrics) {
  struct Metrics {
    const char* name;
    std::size_t bytes;
    int spacing, space, a, x, glyphs, first, last;
  };
  for (const Metrics m : {Metrics{"stdtext.fnt", 3541, 12, 32, 32, 32, 154, 33, 253},
                          Metrics{"SMOOTH.FNT", 4306, 0, 21, 43, 42, 97, 33, 248},
                          Metrics{"fancy.fnt", 6036, 0, 24, 60, 52, 155, 33, 253}}) {
    const auto data = BuiltInStrokeFontData(m.name);
    ASSERT_EQ(data.size(), m.bytes) << m.name;
    const auto font = DgnFntFileFont::FromData(data);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->CellHeight(), 48);
    EXPECT_EQ(font->Baseline(), 15);
    EXPECT_EQ(font->Spacing(), m.spacing);
    EXPECT_EQ(font->Advance(' '), m.space);
    EXPECT_EQ(font->Advance('A'), m.a);
    EXPECT_EQ(font->Advance('X'), m.x);
    // Codes without a glyph share one; code 0 points at the header.
    std::map<int, int> uses;
    // The table starts at byte 256 and holds a two-byte offset, low byte first, for each of the
    // 256 codes. It ends at 256 + 512 = 768, which is also the offset stored for code 0.
    for (int code = 0; code < 256; ++code) ++uses[data[256 + 2 * code] | (data[257 + 2 * code] << 8)];
    EXPECT_EQ(data[256] | (data[257] << 8), 768);
    // Code 1 has no glyph, so its offset is the one the empty codes share. Taking those codes and
    // code 0 away leaves the glyph count: 256 - 1 - 101 = 154 for the standard font.
    const int shared = data[256 + 2] | (data[257 + 2] << 8);
    EXPECT_EQ(256 - 1 - uses[shared], m.glyphs) << m.name;
    EXPECT_NE(data[256 + 2 * m.first] | (data[257 + 2 * m.first] << 8), shared);
    EXPECT_NE(data[256 + 2 * m.last] | (data[257 + 2 * m.last] << 8), shared);
  }
  EXPECT_TRUE(BuiltInStrokeFontData("romans.fnt").empty());
}

// Records what a font draws.
class Recorder final : public DgnRangeCollector {
 public:
  // The base class is called as well, so the range is gathered along with the lines.
  void Line2d(const Segment2d& segment) override {
    lines.push_back(segment);
    DgnRangeCollector::Line2d(segment);
  }
  std::vector<Segment2d> lines;
};

TEST(StrokeFont, MeasuresAndStrokes) {
  // The folder part of the path is ignored when a built-in font is looked up.
  const auto smooth = DgnFntFileFont::Create("C:\\fonts\\SMOOTH.FNT");
  ASSERT_NE(smooth, nullptr);
  // At the cell height of 48 the advances simply add up, 43 + 42 = 85, as this font has no extra
  // spacing.
  EXPECT_DOUBLE_EQ(smooth->TextWidth2d(nullptr, Block(48), "AX"), 85);
  EXPECT_DOUBLE_EQ(smooth->TextWidth2d(nullptr, Block(48, 1, 0), "AX"), 0);
  const auto standard = DgnFntFileFont::Create("stdtext.fnt");
  ASSERT_NE(standard, nullptr);
  // The scale is 24 / 48 * 2 = 1, and the standard font adds its spacing to the advance: 32 + 12 =
  // 44.
  EXPECT_DOUBLE_EQ(standard->TextWidth2d(nullptr, Block(24, 2, 1), "A"), 44);
  // The four leading codes add no width. The literal is split because a hex escape takes every hex
  // digit that follows, and A and B are such digits.
  EXPECT_DOUBLE_EQ(standard->TextWidth2d(nullptr, Block(48),
                                         "\xFF\x01\x02\x03"
                                         "AB"),
                   standard->TextWidth2d(nullptr, Block(48), "AB"));

  // The capital A of the standard font: two legs and a bar, at scale 1.
  Recorder recorder;
  standard->Draw2d(recorder, Block(48), "A");
  ASSERT_EQ(recorder.lines.size(), 3u);
  EXPECT_EQ(recorder.lines[0].start, (Point2d{0, 0}));
  EXPECT_EQ(recorder.lines[0].end, (Point2d{16, 48}));
  EXPECT_EQ(recorder.lines[1].end, (Point2d{32, 0}));
  EXPECT_EQ(recorder.lines[2].start, (Point2d{27, 15}));
  EXPECT_EQ(recorder.lines[2].end, (Point2d{5, 15}));
  // Drawing must pop whatever transforms it pushed, or later output to the same sink would be
  // displaced.
  EXPECT_EQ(recorder.GetTransformStack().Level(), 0);

  // Placed text is drawn at its origin and turned with it.
  Recorder placed;
  Text2dParams turned = Block(48);
  turned.origin = {100, 0};
  turned.rotation = kPi / 2;
  standard->Draw2d(placed, turned, "A");
  const auto& range = placed.GetRange();
  // The glyph is 32 wide and 48 high. After the quarter turn its height extends to the left of the
  // origin, 100 - 48 = 52, and its width runs up Y to 32.
  EXPECT_NEAR(range.low.x, 52, 1e-9);
  EXPECT_NEAR(range.high.x, 100, 1e-9);
  EXPECT_NEAR(range.low.y, 0, 1e-9);
  EXPECT_NEAR(range.high.y, 32, 1e-9);

  // In 3D the glyphs follow the orientation: standing in the XZ plane.
  DgnRangeCollector standing;
  Text3dParams upright;
  upright.height = 48;
  upright.lengthMultiplier = upright.heightMultiplier = 1;
  upright.origin = {0, 5, 0};
  upright.orientation = AnglesToQuaternion({0, kPi / 2, 0});
  standard->Draw3d(standing, upright, "A");
  // A flat glyph standing in the XZ plane has no depth, so both Y limits equal the origin's 5.
  EXPECT_NEAR(standing.GetRange().low.y, 5, 1e-9);
  EXPECT_NEAR(standing.GetRange().high.y, 5, 1e-9);
  EXPECT_NEAR(standing.GetRange().high.z, 48, 1e-9);
  EXPECT_NEAR(standing.GetRange().high.x, 32, 1e-9);

  // Symbols draw their mapped glyph (0xB0 the ring stored at 0xF8, 0xF8 the slashed O at 0xED); the width counts
  // the unmapped advance.
  Recorder degree;
  smooth->Draw2d(degree, Block(48), "\xB0");
  Recorder mapped;
  smooth->Draw2d(mapped, Block(48), "\xF8");
  EXPECT_FALSE(degree.lines.empty());
  EXPECT_EQ(degree.lines.size(), 8u);
  EXPECT_EQ(mapped.lines.size(), 9u);
  EXPECT_DOUBLE_EQ(smooth->TextWidth2d(nullptr, Block(48), "\xB0"), smooth->Advance(0xB0));
}

// Stands in for a document's font names. The cache keeps a pointer to it, so it must outlive the
// cache, and names added later are still found.
class Names final : public DgnFontNameSource {
 public:
  std::optional<std::string> GetFontName(std::uint32_t number) const override {
    const auto it = names.find(number);
    if (it == names.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::uint32_t, std::string> names;
};

std::vector<std::uint8_t> ShapeFile(const std::map<int, std::vector<std::uint8_t>>& programs, int above = 8) {
  std::string header = "shape file unifont 1.0\r\n\x1A";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  bytes.resize(bytes.size() + 6, 0);
  for (std::uint8_t b : {std::uint8_t{'t'}, std::uint8_t{0}, static_cast<std::uint8_t>(above), std::uint8_t{2},
                         std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}})
    bytes.push_back(b);
  for (const auto& [number, program] : programs) {
    // The length counts the zero byte written ahead of the program, so a two-byte program is
    // stored as 3. Without the extra one, the next shape would be read a byte early.
    const std::size_t length = program.size() + 1;
    for (std::uint8_t b :
         {static_cast<std::uint8_t>(number & 0xFF), static_cast<std::uint8_t>(number >> 8),
          static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8), std::uint8_t{0}})
      bytes.push_back(b);
    bytes.insert(bytes.end(), program.begin(), program.end());
  }
  return bytes;
}

TEST(FontCache, ResolvesNumbersAndFallsBack) {
  DgnResetFontState();
  // The process id keeps test runs at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("mbx_fonts_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto shape = ShapeFile({{'A', {0x10, 0}}});
  // The file has a lower-case extension while ShapeFontPath answers ".SHX", so on a case-sensitive
  // file system the lookup has to bridge the difference.
  std::ofstream(folder / "simplex.shx", std::ios::binary)
      .write(reinterpret_cast<const char*>(shape.data()), static_cast<std::streamsize>(shape.size()));
  DgnSetFontDirectory(folder.string() + "/");

  Names names;
  names.names = {{600, "simplex"}, {601, "../simplex"}, {602, "missing"}, {1500, "Arial"}};
  DgnFontCache cache(&names);
  const DgnFontRef fallback = cache.GetFont(0);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(cache.GetFont(0), fallback);
  EXPECT_EQ(cache.GetFont(5), fallback);  // no font table
  const DgnFontRef simplex = cache.GetFont(600);
  ASSERT_NE(simplex, fallback);
  EXPECT_EQ(simplex->GetNumber(), 600u);
  EXPECT_EQ(cache.GetFont(600), simplex);
  EXPECT_EQ(cache.GetFont(601), fallback);  // a name that climbs out of the font folder is refused
  EXPECT_EQ(cache.GetFont(602), fallback);
  const DgnFontRef trueType = cache.GetFont(1500);
  EXPECT_NE(trueType, fallback);
  // Without a face, five characters of height 10 measure 10.
  EXPECT_DOUBLE_EQ(trueType->TextWidth2d(nullptr, Block(10), "abcde"), 10);

  for (std::uint32_t n = 1; n < 40; ++n) names.names[2000 + n] = "Face" + std::to_string(n);
  std::set<DgnFont*> distinct;
  // The raw pointers stay distinct because the cache keeps its fonts alive; a freed font's address
  // could be reused and spoil the count.
  for (std::uint32_t n = 1; n < 40; ++n) distinct.insert(cache.GetFont(2000 + n).get());
  EXPECT_TRUE(distinct.count(fallback.get()) == 1);  // once the 20 slots are full, new numbers get the default
  // The default, simplex and Arial already hold three of the 20 slots, so 17 new fonts fit and the
  // remaining numbers share the default: 17 + 1 = 18. Numbers that fell back earlier used up no
  // slot.
  EXPECT_EQ(distinct.size(), DgnFontCache::kSlots - 3 + 1);

  DgnDisableTrueTypeFonts();
  // A fresh cache is needed, since the first one already holds a font for 1500.
  DgnFontCache noTrueType(&names);
  EXPECT_EQ(noTrueType.GetFont(1500), noTrueType.GetFont(0));
  // Clears the font directory and lifts the TrueType ban for later tests. The path check at the
  // end depends on it: with no directory set, the result is just a slash, the name and the
  // extension.
  DgnResetFontState();
  std::filesystem::remove_all(folder);

  // Names that could leave the font folder are refused, whether by a separator, a drive colon or a
  // parent reference, and so is one of 300 characters.
  EXPECT_FALSE(ShapeFontPath("a/b"));
  EXPECT_FALSE(ShapeFontPath("c:x"));
  EXPECT_FALSE(ShapeFontPath(".."));
  EXPECT_FALSE(ShapeFontPath(std::string(300, 'a')));
  EXPECT_EQ(*ShapeFontPath("romans"), "/romans.SHX");
}

TEST(RangeCollector, TextAddsItsBox) {
  DgnFontCache cache(nullptr);
  DgnRangeCollector collector;
  // The collector gets its fonts from here, so this must come before Text2d.
  collector.SetDocument(&cache);
  Text2dParams text = Block(48);
  text.origin = {10, 20};
  collector.Text2d(text, "AX", 0);
  const auto& r = collector.GetRange();
  ASSERT_TRUE(r.hasPoints);
  EXPECT_DOUBLE_EQ(r.low.x, 10);
  EXPECT_DOUBLE_EQ(r.low.y, 20);
  // The text adds its layout box, not its strokes: 10 + 85 = 95 across and 20 + 48 = 68 up, the
  // width being that of "AX" in the default font.
  EXPECT_DOUBLE_EQ(r.high.x, 95);
  EXPECT_DOUBLE_EQ(r.high.y, 68);
}

}  // namespace
}  // namespace mbx::dgn
