/*
 * Measures text and draws it as polylines from the outlines of a face that the installed provider
 * opens. Measuring and drawing decode the text the same way and add up the same glyph advances, so
 * the width that justifies a horizontal text matches the pen's path. Drawing pushes one level on
 * the sink's transform stack, composes the text's placement there, emits the contours in the
 * text's own coordinates and pops the level again.
 */
#include "dgn/core/truetype_font.h"

#include <cmath>

#include "base/utf8.h"
#include "dgn/core/angle.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/core/helpers_text.h"
#include "dgn/core/transform_stack.h"

namespace mbx::dgn {

namespace {

// The cell of the system's text output is 1.44 text heights, and its justification box 1.165.
constexpr double kCellPerHeight = 1.44;
constexpr double kBoxPerHeight = 1.165;

std::shared_ptr<TrueTypeFontProvider>& Provider() {
  static std::shared_ptr<TrueTypeFontProvider> provider;
  return provider;
}

// Both encodings go through UTF-8 to whole code points, so lengths and glyph lookups count
// characters, not stored bytes.
std::u32string Characters(std::string_view text) {
  const std::string utf8 =
      IsUtf16Text(text) ? DecodeDgnText(text) : DecodeToUtf8(SkipTextPrefix(text), CodePage::Windows1252());
  std::u32string out;
  std::size_t position = 0;
  while (position < utf8.size()) out.push_back(NextCodePoint(utf8, position));
  return out;
}

}  // namespace

void DgnSetTrueTypeFontProvider(std::shared_ptr<TrueTypeFontProvider> provider) { Provider() = std::move(provider); }

DgnTrueTypeFont::DgnTrueTypeFont(std::string name, std::shared_ptr<TrueTypeFace> face)
    : name_(std::move(name)), face_(std::move(face)) {}

std::shared_ptr<DgnTrueTypeFont> DgnTrueTypeFont::Create(std::string_view name) {
  std::string kept(FitBytes(name, 127));
  // The face is looked up under the shortened name, and before that name is moved into the font.
  std::shared_ptr<TrueTypeFace> face = Provider() ? Provider()->OpenFace(kept) : nullptr;
  return std::make_shared<DgnTrueTypeFont>(std::move(kept), std::move(face));
}

// The cast cuts towards zero and does not round: 12.37 degrees gives 123, and -12.37 gives -123.
int DgnTrueTypeFont::Escapement(double rotation) { return static_cast<int>(RadiansToDegrees(rotation) * 10); }

// Two glyphs of advance 0.5 at height 100 measure 1.0 * 100 * 1.44 = 144; without a face two
// characters measure 2 * 100 * 0.2 = 40. The multiplier only matters when it is 0, which makes the
// width 0.
double DgnTrueTypeFont::Width(double heightMultiplier, double height, std::string_view text) const {
  if (heightMultiplier == 0) return 0;
  const std::u32string characters = Characters(text);
  if (!face_) return static_cast<double>(characters.size()) * height * 0.2;
  double advance = 0;
  for (char32_t c : characters)
    if (const auto glyph = face_->Glyph(c)) advance += glyph->advance;
  return advance * height * kCellPerHeight;
}

double DgnTrueTypeFont::TextWidth2d(DgnGeometrySink*, const Text2dParams& params, std::string_view text) {
  return Width(params.heightMultiplier, params.height, text);
}

double DgnTrueTypeFont::TextWidth3d(DgnGeometrySink*, const Text3dParams& params, std::string_view text) {
  return Width(params.heightMultiplier, params.height, text);
}

template <class Params>
void DgnTrueTypeFont::Draw(DgnGeometrySink& sink, const Params& params, std::string_view text, bool threeD) {
  if (!face_) return;
  const double h = params.height;
  // Comes before the IsVertical() and VerticalStep() calls below, which are given neither style
  // nor height themselves.
  BeginLayout(params.textStyle, h);
  const double w = Width(params.heightMultiplier, h, text);
  // The reference point is the top left of the text's box; glyphs hang from it by the face's ascent.
  const Point2d offset = IsVertical() ? Point2d{0, 0} : JustifyOffset(w, h * kBoxPerHeight, params.originGridPoint, 6);
  const double cell = h * kCellPerHeight;
  TransformStack& stack = sink.GetTransformStack();
  stack.Push();
  if constexpr (std::is_same_v<Params, Text2dParams>) {
    // Pre-multiplied steps reach the points in reverse: offset first, then rotation, then origin.
    // With origin (100, 0) and a quarter turn counterclockwise, an offset point (10, 0) becomes
    // (0, 10) and then (100, 10); in the opposite order the origin itself would be turned.
    stack.TranslatePre(params.origin.x, params.origin.y, 0);
    stack.RotateZPre(params.rotation);
  } else {
    stack.TranslatePre(params.origin.x, params.origin.y, params.origin.z);
    stack.PreMultiply(QuaternionToMatrix(params.orientation));
  }
  // Glyph outlines are measured from the baseline, one ascent below the top: an ascent of 0.8 at
  // height 100 lowers them by 0.8 * 144 = 115.2.
  stack.TranslatePre(offset.x, offset.y - face_->Ascent() * cell, 0);
  Point2d pen{0, 0};
  const auto xAdvance = face_->Glyph(U'X');
  for (char32_t c : Characters(text)) {
    const auto glyph = face_->Glyph(c);
    // A character without a glyph leaves the pen where it is, just as it adds nothing in Width.
    if (!glyph) continue;
    // Stacked glyphs are centred on the width of an X: with advances 0.6 for X and 0.3 for the
    // glyph and a cell of 144, the shift is 21.6. A face without an X leaves them aligned left.
    const double x = IsVertical() && xAdvance ? pen.x + (xAdvance->advance - glyph->advance) * cell / 2 : pen.x;
    for (const auto& contour : glyph->contours) {
      if (threeD) {
        std::vector<Point3d> points;
        points.reserve(contour.size());
        for (const auto& p : contour) points.push_back({x + p.x * cell, pen.y + p.y * cell, 0});
        sink.Polyline3d(points);
      } else {
        std::vector<Point2d> points;
        points.reserve(contour.size());
        for (const auto& p : contour) points.push_back({x + p.x * cell, pen.y + p.y * cell});
        sink.Polyline2d(points);
      }
    }
    if (IsVertical()) {
      pen.y -= VerticalStep();
    } else {
      pen.x += glyph->advance * cell;
    }
  }
  stack.Pop();
}

void DgnTrueTypeFont::Draw2d(DgnGeometrySink& sink, const Text2dParams& params, std::string_view text) {
  Draw(sink, params, text, false);
}

void DgnTrueTypeFont::Draw3d(DgnGeometrySink& sink, const Text3dParams& params, std::string_view text) {
  Draw(sink, params, text, true);
}

}  // namespace mbx::dgn
