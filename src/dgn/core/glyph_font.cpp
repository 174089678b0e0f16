/*
 * Lays out and draws a text one glyph at a time. Draw2d and Draw3d both enter the Draw template,
 * which sets the scales, pen and sink, puts the text's placement on the sink's transform stack and
 * calls DrawGlyph per character. The derived font's strokes come back through SendLine,
 * SendPolyline and SendArc, which pick the 2D or 3D sink call from the state Draw left behind.
 * Width uses the same scale formula as drawing, so justification matches what is drawn.
 */
#include "dgn/core/glyph_font.h"

#include <type_traits>
#include <vector>

#include "dgn/core/geometry_sink.h"
#include "dgn/core/helpers_text.h"
#include "dgn/core/rotation.h"
#include "dgn/core/transform_stack.h"

namespace mbx::dgn {

double DgnGlyphFont::Width(double lengthMultiplier, double heightMultiplier, double height,
                           std::string_view text) const {
  if (heightMultiplier == 0) return 0;
  // With both multipliers 2, height 10 and a cell height of 20, the scale is 0.5, so advances
  // totalling 30 units measure 15.
  const double scaleX = lengthMultiplier / heightMultiplier * (height / cellHeight_);
  double units = 0;
  for (char c : FontCharacters(text)) units += AdvanceUnits(static_cast<std::uint8_t>(c));
  return units * scaleX;
}

double DgnGlyphFont::TextWidth2d(DgnGeometrySink*, const Text2dParams& params, std::string_view text) {
  return Width(params.lengthMultiplier, params.heightMultiplier, params.height, text);
}

double DgnGlyphFont::TextWidth3d(DgnGeometrySink*, const Text3dParams& params, std::string_view text) {
  return Width(params.lengthMultiplier, params.heightMultiplier, params.height, text);
}

void DgnGlyphFont::SetScales(double lengthMultiplier, double heightMultiplier, double height) {
  scaleY_ = height / cellHeight_;
  // A zero height multiplier collapses the text horizontally, in agreement with Width, which
  // returns 0 for it.
  scaleX_ = heightMultiplier == 0 ? 0 : lengthMultiplier / heightMultiplier * scaleY_;
}

template <class Params>
void DgnGlyphFont::Draw(DgnGeometrySink& sink, const Params& params, std::string_view text) {
  TransformStack& stack = sink.GetTransformStack();
  sink_ = &sink;
  threeD_ = std::is_same_v<Params, Text3dParams>;
  SetScales(params.lengthMultiplier, params.heightMultiplier, params.height);
  const double h = params.height;
  const double w = Width(params.lengthMultiplier, params.heightMultiplier, h, text);
  pen_ = {0, 0};
  Point2d offset = JustifyOffset(w, h, params.originGridPoint, 0);
  BeginLayout(params.textStyle, h);
  // Vertical text drops the justified offset and starts one text height below the origin.
  if (IsVertical()) offset = {0, -h};
  stack.Push();
  if constexpr (std::is_same_v<Params, Text2dParams>) {
    stack.TranslatePre(params.origin.x, params.origin.y, 0);
    stack.RotateZPre(params.rotation);
  } else {
    stack.TranslatePre(params.origin.x, params.origin.y, params.origin.z);
    stack.PreMultiply(QuaternionToMatrix(params.orientation));
  }
  // The offset is measured along the text's own axes, so it must follow the origin and the
  // rotation.
  stack.TranslatePre(offset.x, offset.y, 0);
  for (char c : FontCharacters(text)) DrawGlyph(static_cast<std::uint8_t>(c));
  stack.Pop();
  sink_ = nullptr;
}

void DgnGlyphFont::Draw2d(DgnGeometrySink& sink, const Text2dParams& params, std::string_view text) {
  Draw(sink, params, text);
}

void DgnGlyphFont::Draw3d(DgnGeometrySink& sink, const Text3dParams& params, std::string_view text) {
  Draw(sink, params, text);
}

// The Send methods use sink_ without a test, so they may run only inside DrawGlyph while Draw is
// active.
void DgnGlyphFont::SendLine(const Point2d& a, const Point2d& b) {
  if (threeD_) {
    sink_->Line3d({{a.x, a.y, 0}, {b.x, b.y, 0}});
  } else {
    sink_->Line2d({a, b});
  }
}

void DgnGlyphFont::SendPolyline(std::span<const Point2d> points) {
  if (threeD_) {
    std::vector<Point3d> flat;
    flat.reserve(points.size());
    for (const auto& p : points) flat.push_back({p.x, p.y, 0});
    sink_->Polyline3d(flat);
  } else {
    sink_->Polyline2d(points);
  }
}

void DgnGlyphFont::SendArc(const Arc2dParams& arc) {
  if (threeD_) {
    // Orientation and elevation are already on the transform stack, so the arc carries a default
    // quaternion and z 0.
    sink_->Arc3d({arc.start, arc.sweep, arc.primary, arc.secondary, Quaternion{}, {arc.centre.x, arc.centre.y, 0}});
  } else {
    sink_->Arc2d(arc);
  }
}

}  // namespace mbx::dgn
