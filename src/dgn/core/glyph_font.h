#pragma once

// What stroke, table and shape fonts share: text is laid out glyph by glyph along a pen, in the font's own integer
// units scaled to the text size, and each glyph goes to the sink in 2D or 3D as the text asks.
//
// The fonts differ only in where a glyph's advance and strokes come from; measuring, justifying, the placement
// transform and the 2D/3D choice of sink calls are done here once, so all of them measure and place text alike.

#include <cstdint>
#include <span>
#include <string_view>

#include "dgn/core/font.h"

namespace mbx::dgn {

struct Arc2dParams;

class DgnGlyphFont : public DgnFont {
 public:
  double TextWidth2d(DgnGeometrySink* sink, const Text2dParams& params, std::string_view text) final;
  double TextWidth3d(DgnGeometrySink* sink, const Text3dParams& params, std::string_view text) final;
  void Draw2d(DgnGeometrySink& sink, const Text2dParams& params, std::string_view text) final;
  void Draw3d(DgnGeometrySink& sink, const Text3dParams& params, std::string_view text) final;
  /// Strokes one character at the pen into the sink and advances the pen.
  virtual void DrawGlyph(std::uint8_t character) = 0;

 protected:
  /// The advance of one character of a text, in font units.
  virtual int AdvanceUnits(std::uint8_t character) const = 0;
  /// A cell height of 0 counts as 1, so that no scale divides by zero.
  void SetCellHeight(int height) { cellHeight_ = height != 0 ? height : 1; }
  double Width(double lengthMultiplier, double heightMultiplier, double height, std::string_view text) const;
  void SetScales(double lengthMultiplier, double heightMultiplier, double height);
  /// A point `x`, `y` font units from the pen.
  Point2d AtPen(double x, double y) const { return {pen_.x + x * scaleX_, pen_.y + y * scaleY_}; }
  void SendLine(const Point2d& a, const Point2d& b);
  void SendPolyline(std::span<const Point2d> points);
  void SendArc(const Arc2dParams& arc);

  DgnGeometrySink* sink_ = nullptr;  // while a text is drawn
  Point2d pen_;
  double scaleX_ = 1;
  double scaleY_ = 1;
  int cellHeight_ = 1;

 private:
  template <class Params>
  void Draw(DgnGeometrySink& sink, const Params& params, std::string_view text);
  bool threeD_ = false;
};

}  // namespace mbx::dgn
