/*
 * Measures drawn geometry by reducing each primitive to points: line ends, stroked curves, text
 * corners and raster corners. These go through SinglePoint2d or SinglePoint3d, which apply the
 * current transform to a copy and pass it to Add, where the box grows. Callers therefore hand over
 * untransformed points, as transforming them earlier would apply the stack twice. Text also needs
 * a font source from SetDocument and adds nothing without one.
 */
#include "dgn/core/range_collector.h"

#include "dgn/core/arc_stroke.h"
#include "dgn/core/font.h"

namespace mbx::dgn {

void DgnRangeCollector::Add(double x, double y, double z, bool hasZ) {
  if (!range_.hasPoints) {
    // The first point sets both corners, so neither the initial values nor those left by Reset
    // leak into the box.
    range_.low = range_.high = {x, y, hasZ ? z : 0};
    range_.hasPoints = true;
    return;
  }
  const auto widen = [](double c, double& low, double& high) {
    // One test per side is enough because low never exceeds high once the first point is in.
    if (c < low)
      low = c;
    else if (c > high)
      high = c;
  };
  widen(x, range_.low.x, range_.high.x);
  widen(y, range_.low.y, range_.high.y);
  // A 2D point leaves z alone unless it comes first. A 2D point followed by a 3D one at z 5 gives
  // 0 to 5, while the reverse order gives 5 to 5.
  if (hasZ) widen(z, range_.low.z, range_.high.z);
}

void DgnRangeCollector::SinglePoint2d(const Point2d& point) {
  Point2d p = point;
  stack_.TransformPoint2d(p);
  Add(p.x, p.y, 0, false);
}

void DgnRangeCollector::SinglePoint3d(const Point3d& point) {
  Point3d p = point;
  stack_.TransformPoint3d(p);
  Add(p.x, p.y, p.z, true);
}

void DgnRangeCollector::Line2d(const Segment2d& segment) {
  SinglePoint2d(segment.start);
  SinglePoint2d(segment.end);
}

void DgnRangeCollector::Line3d(const Segment3d& segment) {
  SinglePoint3d(segment.start);
  SinglePoint3d(segment.end);
}

void DgnRangeCollector::Polyline2d(std::span<const Point2d> points) {
  for (const auto& p : points) SinglePoint2d(p);
}
void DgnRangeCollector::Polygon2d(std::span<const Point2d> points) {
  for (const auto& p : points) SinglePoint2d(p);
}
void DgnRangeCollector::Polyline3d(std::span<const Point3d> points) {
  for (const auto& p : points) SinglePoint3d(p);
}
void DgnRangeCollector::Polygon3d(std::span<const Point3d> points) {
  for (const auto& p : points) SinglePoint3d(p);
}

// The curve is stroked in its own coordinates and transformed point by point afterwards, so the
// box bounds the stroked points.
void DgnRangeCollector::Ellipse2d(const Ellipse2dParams& ellipse) { Polyline2d(StrokeEllipse2d(ellipse).Points()); }
void DgnRangeCollector::Ellipse3d(const Ellipse3dParams& ellipse) { Polyline3d(StrokeEllipse3d(ellipse).Points()); }
void DgnRangeCollector::Arc2d(const Arc2dParams& arc) { Polyline2d(StrokeArc2d(arc).Points()); }
void DgnRangeCollector::Arc3d(const Arc3dParams& arc) { Polyline3d(StrokeArc3d(arc).Points()); }

void DgnRangeCollector::Text2d(const Text2dParams& params, std::string_view text, std::int32_t) {
  if (fonts_ == nullptr) return;
  const DgnFontRef font = fonts_->GetFont(params.fontNumber);
  if (!font) return;
  // All four corners are needed, since a rotated text can have its extremes at any of them.
  for (const auto& corner : font->Box2d(this, params, text)) SinglePoint2d(corner);
}

void DgnRangeCollector::Text3d(const Text3dParams& params, std::string_view text, std::int32_t) {
  if (fonts_ == nullptr) return;
  const DgnFontRef font = fonts_->GetFont(params.fontNumber);
  if (!font) return;
  for (const auto& corner : font->Box3d(this, params, text)) SinglePoint3d(corner);
}

// The raster extends right and down from its origin. Under an identity transform, origin (10, 20)
// with width 4 and height 5 covers x 10 to 14 and y 15 to 20.
void DgnRangeCollector::Raster2d(std::span<const std::uint8_t>, const Point2d& origin, double width, double height) {
  SinglePoint2d({origin.x, origin.y - height});
  SinglePoint2d({origin.x + width, origin.y});
}

void DgnRangeCollector::Raster3d(std::span<const std::uint8_t>, const Point3d& origin, double width, double height) {
  SinglePoint3d({origin.x, origin.y - height, origin.z});
  SinglePoint3d({origin.x + width, origin.y, origin.z});
}

void DgnRangeCollector::DrawObject(const DgnDrawable& object, std::int32_t mode) { object.Draw(*this, mode); }

}  // namespace mbx::dgn
