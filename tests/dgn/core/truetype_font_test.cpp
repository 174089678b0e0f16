#include "dgn/core/truetype_font.h"

#include <cmath>

#include <gtest/gtest.h>

#include "dgn/core/range_collector.h"

namespace mbx::dgn {
namespace {

// A face whose glyphs are squares: half a cell wide, advancing by 0.5, ascent 0.75.
class SquareFace final : public TrueTypeFace {
 public:
  double Ascent() const override { return 0.75; }
  std::optional<TrueTypeGlyph> Glyph(char32_t c) override {
    if (c == U'?') return std::nullopt;
    return TrueTypeGlyph{0.5, {{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}, {0, 0}}}};
  }
};

class SquareProvider final : public TrueTypeFontProvider {
 public:
  std::shared_ptr<TrueTypeFace> OpenFace(std::string_view name) override {
    asked.emplace_back(name);
    if (name != "Squares") return nullptr;
    return std::make_shared<SquareFace>();
  }
  std::vector<std::string> asked;
};

Text2dParams Block(double height) {
  Text2dParams p;
  p.height = height;
  p.lengthMultiplier = p.heightMultiplier = 1;
  return p;
}

TEST(TrueTypeFont, MeasuresThroughItsFaceOrByTheFallbackRule) {
  auto provider = std::make_shared<SquareProvider>();
  DgnSetTrueTypeFontProvider(provider);
  const auto squares = DgnTrueTypeFont::Create("Squares");
  const auto unknown = DgnTrueTypeFont::Create(std::string(200, 'x'));
  DgnSetTrueTypeFontProvider(nullptr);
  ASSERT_TRUE(squares->HasFace());
  EXPECT_FALSE(unknown->HasFace());
  EXPECT_EQ(unknown->GetName().size(), 127u);

  // Cell height 1.44 h: four glyphs of half a cell at h = 10 measure 4 x 0.5 x 14.4; a missing glyph adds nothing.
  EXPECT_NEAR(squares->TextWidth2d(nullptr, Block(10), "abcd"), 28.8, 1e-12);
  EXPECT_NEAR(squares->TextWidth2d(nullptr, Block(10), "ab?"), 14.4, 1e-12);
  EXPECT_DOUBLE_EQ(unknown->TextWidth2d(nullptr, Block(10), "abcde"), 10);
  Text2dParams flat = Block(10);
  flat.heightMultiplier = 0;
  EXPECT_DOUBLE_EQ(squares->TextWidth2d(nullptr, flat, "abcde"), 0);
  EXPECT_EQ(DgnTrueTypeFont::Escapement(std::acos(-1.0) / 2), 900);
}

TEST(TrueTypeFont, DrawsOutlinesHangingFromTheBoxTop) {
  auto provider = std::make_shared<SquareProvider>();
  DgnSetTrueTypeFontProvider(provider);
  const auto squares = DgnTrueTypeFont::Create("Squares");
  DgnSetTrueTypeFontProvider(nullptr);
  DgnRangeCollector collector;
  Text2dParams text = Block(10);
  text.origin = {100, 0};
  squares->Draw2d(collector, text, "ab");
  const auto& r = collector.GetRange();
  ASSERT_TRUE(r.hasPoints);
  // Top of the 1.165 h box at 11.65; the glyphs' baseline lies the ascent of a 14.4 cell below it.
  const double baseline = 11.65 - 0.75 * 14.4;
  EXPECT_NEAR(r.low.x, 100, 1e-9);
  EXPECT_NEAR(r.high.x, 100 + 14.4, 1e-9);
  EXPECT_NEAR(r.low.y, baseline, 1e-9);
  EXPECT_NEAR(r.high.y, baseline + 7.2, 1e-9);
  EXPECT_EQ(collector.GetTransformStack().Level(), 0);

  DgnRangeCollector none;
  DgnTrueTypeFont("Nothing", nullptr).Draw2d(none, text, "ab");
  EXPECT_FALSE(none.GetRange().hasPoints);
}

}  // namespace
}  // namespace mbx::dgn
