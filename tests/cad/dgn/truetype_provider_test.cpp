// TrueType texts of DGN drawings measure and draw with the glyphs of the installed face.

#include "cad/dgn/truetype_provider.h"

#include <vector>

#include <gtest/gtest.h>

#include "cad/font_lookup.h"
#include "dgn/core/range_collector.h"
#include "dgn/core/text_layout.h"

namespace mbx::cad {
namespace {

// The cell of DejaVu Sans (its Windows ascent and descent), two of its advances and the outline box of its W, in
// font units, as the font's own tables give them.
constexpr double kCell = 1901 + 483;
constexpr double kAdvanceW = 2025;
constexpr double kAdvanceI = 569;
constexpr double kBoxW[] = {68, 0, 1958, 1493};

class Polylines final : public dgn::DgnRangeCollector {
 public:
  void Polyline2d(std::span<const dgn::Point2d> points) override {
    DgnRangeCollector::Polyline2d(points);
    drawn.emplace_back(points.begin(), points.end());
  }
  std::vector<std::vector<dgn::Point2d>> drawn;
};

class TrueTypeProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FindTrueTypeFontFile({"DejaVu Sans", 0, false, false})) GTEST_SKIP() << "the DejaVu fonts are not installed";
    dgn::DgnSetTrueTypeFontProvider(nullptr);  // opening a drawing installs one
    params_.height = 10;
    params_.heightMultiplier = params_.lengthMultiplier = 1;
  }
  void TearDown() override { dgn::DgnSetTrueTypeFontProvider(nullptr); }
  dgn::Text2dParams params_;
};

TEST_F(TrueTypeProvider, TextsTakeTheAdvancesOfTheirFace) {
  const double fallback = 2 * 0.2 * params_.height;  // two characters without a face
  EXPECT_DOUBLE_EQ(dgn::DgnTrueTypeFont::Create("DejaVu Sans")->TextWidth2d(nullptr, params_, "Wi"), fallback);

  dgn::DgnSetTrueTypeFontProvider(MakeTrueTypeFontProvider());
  const auto font = dgn::DgnTrueTypeFont::Create("DejaVu Sans");
  ASSERT_TRUE(font->HasFace());
  // The system's text output makes a TrueType text's cell 1.44 text heights.
  EXPECT_NEAR(font->TextWidth2d(nullptr, params_, "Wi"), (kAdvanceW + kAdvanceI) / kCell * 1.44 * params_.height, 1e-9);
  EXPECT_NEAR(font->TextWidth2d(nullptr, params_, "WWW") / font->TextWidth2d(nullptr, params_, "iii"),
              kAdvanceW / kAdvanceI, 1e-9);
  // A family that is not installed is no face, not a substitute; nor is a path.
  for (const char* name : {"No Such Face", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
    const auto missing = dgn::DgnTrueTypeFont::Create(name);
    EXPECT_FALSE(missing->HasFace()) << name;
    EXPECT_DOUBLE_EQ(missing->TextWidth2d(nullptr, params_, "Wi"), fallback) << name;
  }
}

TEST_F(TrueTypeProvider, GlyphsAreDrawnAsClosedOutlinesWithinTheirAdvance) {
  dgn::DgnSetTrueTypeFontProvider(MakeTrueTypeFontProvider());
  const auto font = dgn::DgnTrueTypeFont::Create("DejaVu Sans");
  Polylines sink;
  font->Draw2d(sink, params_, "W");
  ASSERT_FALSE(sink.drawn.empty());
  for (const auto& contour : sink.drawn) {
    ASSERT_GT(contour.size(), 3u);
    EXPECT_DOUBLE_EQ(contour.front().x, contour.back().x);
    EXPECT_DOUBLE_EQ(contour.front().y, contour.back().y);
  }
  // Straight strokes only: the outline's box scaled from font units to the text's cell.
  const dgn::DgnRange& range = sink.GetRange();
  const double scale = 1.44 * params_.height / kCell;
  EXPECT_NEAR(range.low.x, kBoxW[0] * scale, 1e-9);
  EXPECT_NEAR(range.high.x, kBoxW[2] * scale, 1e-9);
  EXPECT_NEAR(range.high.y - range.low.y, (kBoxW[3] - kBoxW[1]) * scale, 1e-9);
}

}  // namespace
}  // namespace mbx::cad
