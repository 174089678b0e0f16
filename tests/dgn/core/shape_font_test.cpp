/*
 * Builds small shape font files in memory, loads them through DgnShxFont::FromBytes and checks
 * what their character programs draw and how far they advance. StrokeGlyph runs a program and
 * sends its strokes to a Recorder, while Advance gives the width as a whole number. Other tests
 * feed in cyclic, unbalanced and random programs, which must come to an end. Both file kinds,
 * refused files and text width are covered as well.
 */
#include "dgn/core/shape_font.h"

#include <cmath>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "dgn/core/range_collector.h"

namespace mbx::dgn {
namespace {

using Program = std::vector<std::uint8_t>;

// A shape file of kind U holding the given character programs (each gets the name "c").
std::vector<std::uint8_t> ShapeFile(const std::map<int, Program>& programs, int above = 1) {
  const std::string header = "shape file unifont 1.0\r\n\x1A";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  bytes.resize(bytes.size() + 6, 0);
  // A one-letter name and its zero come first, then the above value, which sets the scale of text.
  for (int b : {int{'t'}, 0, above, 0, 0, 0, 0, 0}) bytes.push_back(static_cast<std::uint8_t>(b));
  for (const auto& [number, program] : programs) {
    // The stored length counts the name "c" and its zero as well, so the program {0x10, 0} is
    // written with length 4. Number and length both go low byte first.
    const std::size_t length = program.size() + 2;
    for (std::size_t b : {std::size_t(number & 0xFF), std::size_t(number >> 8), length & 0xFF, length >> 8,
                          std::size_t{'c'}, std::size_t{0}})
      bytes.push_back(static_cast<std::uint8_t>(b));
    bytes.insert(bytes.end(), program.begin(), program.end());
  }
  return bytes;
}

class Recorder final : public DgnRangeCollector {
 public:
  void Line2d(const Segment2d& segment) override { lines.push_back(segment); }
  // The points are copied because a span does not own them and they may be gone after the call.
  void Polyline2d(std::span<const Point2d> points) override { polylines.emplace_back(points.begin(), points.end()); }
  std::vector<Segment2d> lines;
  std::vector<std::vector<Point2d>> polylines;
};

TEST(ShapeFont, ProgramsDrawAndAdvance) {
  struct Case {
    Program program;
    double advance;
    std::vector<Segment2d> lines;
  };
  // Moves with the pen up leave no line but still count: the second case records only (1, 0) to
  // (1, 2) and advances by 1, the final x. In the fourth, 14 has to skip the next command together
  // with its operands 3 and 4, or these would run as commands themselves. In the fifth, 0xFF is a
  // signed byte, -1.
  const std::vector<Case> cases = {
      {{0x10, 0}, 1, {{{0, 0}, {1, 0}}}},           {{2, 0x10, 1, 0x24, 0}, 1, {{{1, 0}, {1, 2}}}},
      {{14, 0x18, 0x10, 0}, 1, {{{0, 0}, {1, 0}}}}, {{14, 8, 3, 4, 0x10, 0}, 1, {{{0, 0}, {1, 0}}}},
      {{8, 2, 0xFF, 0}, 2, {{{0, 0}, {2, -1}}}},    {{5, 0x14, 6, 0x10, 0}, 1, {{{0, 0}, {0, 1}}, {{0, 0}, {1, 0}}}},
      {{4, 2, 0x10, 0}, 2, {{{0, 0}, {2, 0}}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto font = DgnShxFont::FromBytes(ShapeFile({{'a', cases[i].program}}));
    ASSERT_NE(font, nullptr);
    Recorder recorder;
    EXPECT_DOUBLE_EQ(font->StrokeGlyph('a', &recorder), cases[i].advance) << i;
    // Stops the test on a wrong count, since the loop below indexes the recorded lines.
    ASSERT_EQ(recorder.lines.size(), cases[i].lines.size()) << i;
    for (std::size_t l = 0; l < cases[i].lines.size(); ++l) {
      EXPECT_EQ(recorder.lines[l].start, cases[i].lines[l].start) << i << "/" << l;
      EXPECT_EQ(recorder.lines[l].end, cases[i].lines[l].end) << i << "/" << l;
    }
    EXPECT_EQ(font->Advance('a'), static_cast<int>(cases[i].advance)) << i;
  }
}

TEST(ShapeFont, OctantArcIsOnePolylineOf64Points) {
  const auto font = DgnShxFont::FromBytes(ShapeFile({{'a', {2, 0x10, 1, 10, 1, 0x02, 0}}}));
  ASSERT_NE(font, nullptr);
  Recorder recorder;
  font->StrokeGlyph('a', &recorder);
  // The pen is first moved to (1, 0), so the arc runs about the origin to (0, 1). It must arrive
  // in one Polyline2d call and not as separate lines.
  ASSERT_EQ(recorder.polylines.size(), 1u);
  const auto& arc = recorder.polylines[0];
  ASSERT_EQ(arc.size(), 64u);
  EXPECT_NEAR(arc.front().x, 1, 1e-12);
  EXPECT_NEAR(arc.back().x, 0, 1e-9);
  EXPECT_NEAR(arc.back().y, 1, 1e-9);
}

TEST(ShapeFont, CyclicSubshapesAndDeepStacksEnd) {
  // a calls b, b calls a; pushes far beyond the stack; pops from an empty one.
  Program pushes(100, 5);
  pushes.insert(pushes.end(), 100, 6);
  // This is one pop more than there were pushes. Each saved position is the origin, so whichever
  // pushes were dropped, the closing step alone gives an advance of 1.
  pushes.insert(pushes.end(), {6, 0x10, 0});
  const auto font =
      DgnShxFont::FromBytes(ShapeFile({{'a', {7, 'b', 0x10, 0}}, {'b', {7, 'a', 0x10, 0}}, {'c', pushes}}));
  ASSERT_NE(font, nullptr);
  Recorder recorder;
  font->StrokeGlyph('a', &recorder);
  // In both programs the drawing step follows the call, so a recorded line shows that refusing a
  // call ends that call and not the whole glyph.
  EXPECT_FALSE(recorder.lines.empty());
  EXPECT_EQ(font->Advance('c'), 1);

  // Thirty calls of itself at every level would run 30^16 programs; the work per character is bounded instead.
  Program fan;
  for (int i = 0; i < 30; ++i) fan.insert(fan.end(), {7, 'f'});
  fan.insert(fan.end(), {0x10, 0});
  const auto fanning = DgnShxFont::FromBytes(ShapeFile({{'f', fan}}));
  ASSERT_NE(fanning, nullptr);
  Recorder drawn;
  fanning->StrokeGlyph('f', &drawn);
  // The step that draws stands after all thirty calls, so the limit on work must still let some
  // level reach it.
  EXPECT_FALSE(drawn.lines.empty());
}

TEST(ShapeFont, ArbitraryProgramsEnd) {
  // The fixed seed makes each run use the same programs, so a failure can be repeated.
  std::mt19937 random(11);
  for (int round = 0; round < 500; ++round) {
    std::map<int, Program> programs;
    for (int c = 'a'; c <= 'c'; ++c) {
      Program p(random() % 60);
      for (auto& b : p) b = static_cast<std::uint8_t>(random() % 3 == 0 ? 7 : random());  // many subshape calls
      programs[c] = p;
    }
    const auto font = DgnShxFont::FromBytes(ShapeFile(programs, 1 + static_cast<int>(random() % 10)));
    ASSERT_NE(font, nullptr);
    Recorder recorder;
    // No output is compared: the test passes if every call returns. Programs may be empty or lack
    // a closing zero.
    for (int c = 'a'; c <= 'c'; ++c) font->StrokeGlyph(static_cast<std::uint8_t>(c), &recorder);
  }
}

TEST(ShapeFont, ReadsFilesOfKindS) {
  // Header, first and last number and count, the (number, length) entries, then the definitions in that order.
  const std::string header = "shape file shapes 1.0\r\n\x1A";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  const std::vector<std::pair<int, Program>> shapes = {
      {0, {'f', 0, 4, 1, 0, 0}}, {'a', {'a', 0, 0x20, 0}}, {256, {'d', 0, 0x30, 0}}, {300, {'x', 0, 0x10, 0}}};
  // The cast keeps the low byte of 300, which is 44, and the 1 after it is the high byte: 256 + 44
  // = 300.
  for (int v : {0, 0, 300, 1, int(shapes.size()), 0}) bytes.push_back(static_cast<std::uint8_t>(v));
  for (const auto& [number, definition] : shapes)
    for (std::size_t v :
         {std::size_t(number & 0xFF), std::size_t(number >> 8), definition.size() & 0xFF, definition.size() >> 8})
      bytes.push_back(static_cast<std::uint8_t>(v));
  for (const auto& [number, definition] : shapes) bytes.insert(bytes.end(), definition.begin(), definition.end());
  const auto font = DgnShxFont::FromBytes(bytes);
  ASSERT_NE(font, nullptr);
  // Shape 0 describes the font itself: the 4 after its name is the above value.
  EXPECT_EQ(font->Above(), 4);
  EXPECT_EQ(font->Advance('a'), 2);
  EXPECT_EQ(font->Advance(0xB0), 3);  // shape 256 is the degree sign
  // Shape 300 does not fit a one-byte character and must not turn up under its low byte, 44.
  EXPECT_FALSE(font->HasCharacter(300 & 0xFF));
}

TEST(ShapeFont, RejectsOtherFilesAndMeasuresText) {
  EXPECT_EQ(DgnShxFont::FromBytes({'n', 'o', 't'}), nullptr);
  auto bytes = ShapeFile({});
  // Index 11 is the first letter of "unifont", so the signature stays intact and just the kind
  // becomes unknown.
  bytes[11] = 'X';
  EXPECT_EQ(DgnShxFont::FromBytes(bytes), nullptr);
  EXPECT_EQ(DgnShxFont::Create("/nonexistent/font.shx"), nullptr);

  const auto font = DgnShxFont::FromBytes(ShapeFile({{'a', {0x20, 0}}, {'b', {0x30, 0}}}, 4));
  ASSERT_NE(font, nullptr);
  Text2dParams text;
  text.height = 8;
  text.lengthMultiplier = text.heightMultiplier = 1;
  // Height 8 over an above value of 4 gives a scale of 2 for the advances 2 and 3.
  EXPECT_DOUBLE_EQ(font->TextWidth2d(nullptr, text, "ab"), (2 + 3) * 2.0);
  text.heightMultiplier = 0;
  EXPECT_DOUBLE_EQ(font->TextWidth2d(nullptr, text, "ab"), 0);
}

}  // namespace
}  // namespace mbx::dgn
