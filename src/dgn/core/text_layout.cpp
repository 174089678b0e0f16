/*
 * Works out where a text's baseline, its boxes and its justification point lie, in 2D and in 3D.
 * Places around a text are numbered grid points, found first in the text's own upright frame from
 * its width and height, then rotated and added to the origin. The box functions start with
 * BeginLayout, because the later steps read the vertical flag that it stores in the font; calls on
 * one font therefore share that state. The justification functions also work backwards, from a
 * wanted point to the origin.
 */
#include "dgn/core/text_layout.h"

#include <array>

#include "dgn/core/font.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/core/linkage.h"

namespace mbx::dgn {

// Indices 0 to 8 form three rows of three, left to right, at heights 0, 0.4h and h. 9 and 10 lie
// beside the middle row, 11 to 15 run below the text and 16 to 20 above it, the outermost ones
// 0.2h beyond its ends. With w 10 and h 5, index 20 is (11, 6). Index 0 and unknown values give
// the origin.
Point2d GridPosition(int index, double w, double h) {
  switch (index) {
    case 1:
      return {w / 2, 0};
    case 2:
      return {w, 0};
    case 3:
      return {0, 0.4 * h};
    case 4:
      return {w / 2, 0.4 * h};
    case 5:
      return {w, 0.4 * h};
    case 6:
      return {0, h};
    case 7:
      return {w / 2, h};
    case 8:
      return {w, h};
    case 9:
      return {-0.2 * h, 0.4 * h};
    case 10:
      return {w + 0.2 * h, 0.4 * h};
    case 11:
      return {-0.2 * h, -0.25 * h};
    case 12:
      return {0, -0.25 * h};
    case 13:
      return {w / 2, -0.25 * h};
    case 14:
      return {w, -0.25 * h};
    case 15:
      return {w + 0.2 * h, -0.25 * h};
    case 16:
      return {-0.2 * h, 1.2 * h};
    case 17:
      return {0, 1.2 * h};
    case 18:
      return {w / 2, 1.2 * h};
    case 19:
      return {w, 1.2 * h};
    case 20:
      return {w + 0.2 * h, 1.2 * h};
    default:
      return {0, 0};
  }
}

// Codes 0 to 2 are the left column from top to bottom, 6 to 8 the centre and 12 to 14 the right.
// 16, 20 and 24 are left, centre and right on the row below the baseline. Other codes fall back to
// the lower left corner.
int JustificationToGridIndex(int code) {
  switch (code) {
    case 0:
      return 6;
    case 1:
      return 3;
    case 2:
      return 0;
    case 6:
      return 7;
    case 7:
      return 4;
    case 8:
      return 1;
    case 12:
      return 8;
    case 13:
      return 5;
    case 14:
      return 2;
    case 16:
      return 12;
    case 20:
      return 13;
    case 24:
      return 14;
    default:
      return 0;
  }
}

bool IsVerticalText(const DgnTextStyleLinkage* style) { return style != nullptr && style->IsVertical(); }

// ---- the layout of DgnFont

namespace {

Point2d Rotated(Point2d v, double angle) {
  RotateVector2d(angle, v.x, v.y);
  return v;
}

// Places the flat vector in the plane z = 0 and turns it from there, so a rotation out of that
// plane gives it depth.
Point3d Turned(const Matrix4& rotation, Point2d v) {
  Point3d p{v.x, v.y, 0};
  MatrixRotatePoint3d(rotation, p);
  return p;
}

// Counts up to the first NUL, or the whole view when it has none, so characters after a terminator
// do not lengthen a vertical box.
std::size_t TerminatedLength(std::string_view text) {
  const auto end = text.find('\0');
  return end == std::string_view::npos ? text.size() : end;
}

constexpr std::array<int, 2> kBaseline = {0, 2};
// Corners in order around the box: lower left, lower right, upper right, upper left. kOuterBox
// keeps the same order.
constexpr std::array<int, 4> kBox = {0, 2, 8, 6};
constexpr std::array<int, 4> kOuterBox = {11, 15, 20, 16};

}  // namespace

// Has to run before GridPoint2d and GridPoint3d, which would otherwise use the direction of the
// text laid out before.
void DgnFont::BeginLayout(const DgnTextStyleLinkage* style, double h) {
  vertical_ = IsVerticalText(style);
  verticalStep_ = vertical_ ? h : 0;
}

// The step from one grid point to another, before rotation. With w 10 and h 5, from 4 at (5, 2) to
// 8 at (10, 5) it is (5, 3).
Point2d DgnFont::JustifyOffset(double w, double h, int from, int to) {
  const Point2d a = GridPosition(from, w, h);
  const Point2d b = GridPosition(to, w, h);
  return {b.x - a.x, b.y - a.y};
}

Point2d DgnFont::GridPoint2d(const Text2dParams& params, double w, double h, int to) const {
  // Vertical text hangs down from its origin, which is therefore the top left corner whatever
  // originGridPoint says.
  const int from = vertical_ ? 6 : params.originGridPoint;
  const Point2d v = Rotated(JustifyOffset(w, h, from, to), params.rotation);
  return {params.origin.x + v.x, params.origin.y + v.y};
}

Point3d DgnFont::GridPoint3d(const Text3dParams& params, double w, double h, const Matrix4& rotation, int to) const {
  const int from = vertical_ ? 6 : params.originGridPoint;
  const Point3d v = Turned(rotation, JustifyOffset(w, h, from, to));
  return {params.origin.x + v.x, params.origin.y + v.y, params.origin.z + v.z};
}

template <class Params, std::size_t N>
std::array<Point2d, N> DgnFont::BoxCorners2d(DgnGeometrySink* sink, const Params& params, std::string_view text,
                                             const std::array<int, N>& corners) {
  const double h = params.height;
  BeginLayout(params.textStyle, h);
  const double w = vertical_ ? h : TextWidth2d(sink, params, text);
  // A vertical box is one text height wide and 0.6 of it tall per character: three characters of
  // height 10 give 10 by 18. The outer margins are fractions of this box height, so they grow with
  // the text.
  const double boxHeight = vertical_ ? 0.6 * static_cast<double>(TerminatedLength(text)) * h : h;
  std::array<Point2d, N> out;
  for (std::size_t i = 0; i < N; ++i) out[i] = GridPoint2d(params, w, boxHeight, corners[i]);
  return out;
}

template <std::size_t N>
std::array<Point3d, N> DgnFont::BoxCorners3d(DgnGeometrySink* sink, const Text3dParams& params, std::string_view text,
                                             const std::array<int, N>& corners) {
  const double h = params.height;
  BeginLayout(params.textStyle, h);
  const double w = vertical_ ? h : TextWidth3d(sink, params, text);
  const double boxHeight = vertical_ ? 0.6 * static_cast<double>(TerminatedLength(text)) * h : h;
  // Converted once, as all corners share the orientation.
  const Matrix4 rotation = QuaternionToMatrix(params.orientation);
  std::array<Point3d, N> out;
  for (std::size_t i = 0; i < N; ++i) out[i] = GridPoint3d(params, w, boxHeight, rotation, corners[i]);
  return out;
}

std::array<Point2d, 2> DgnFont::Baseline2d(DgnGeometrySink* sink, const Text2dParams& params, std::string_view text) {
  return BoxCorners2d(sink, params, text, kBaseline);
}
std::array<Point2d, 4> DgnFont::Box2d(DgnGeometrySink* sink, const Text2dParams& params, std::string_view text) {
  return BoxCorners2d(sink, params, text, kBox);
}
std::array<Point2d, 4> DgnFont::OuterBox2d(DgnGeometrySink* sink, const Text2dParams& params, std::string_view text) {
  return BoxCorners2d(sink, params, text, kOuterBox);
}
std::array<Point3d, 2> DgnFont::Baseline3d(DgnGeometrySink* sink, const Text3dParams& params, std::string_view text) {
  return BoxCorners3d(sink, params, text, kBaseline);
}
std::array<Point3d, 4> DgnFont::Box3d(DgnGeometrySink* sink, const Text3dParams& params, std::string_view text) {
  return BoxCorners3d(sink, params, text, kBox);
}
std::array<Point3d, 4> DgnFont::OuterBox3d(DgnGeometrySink* sink, const Text3dParams& params, std::string_view text) {
  return BoxCorners3d(sink, params, text, kOuterBox);
}

// Takes the origin as the lower left corner and steps from it to the justification point. With w
// 10, h 5, no rotation and code 7, an origin of (100, 50) gives (105, 52).
Point2d DgnFont::JustPoint2d(DgnGeometrySink* sink, const Text2dParams& params, std::string_view text) {
  const Point2d p =
      GridPosition(JustificationToGridIndex(params.justification), TextWidth2d(sink, params, text), params.height);
  const Point2d v = Rotated(p, params.rotation);
  return {params.origin.x + v.x, params.origin.y + v.y};
}

// The inverse of JustPoint2d: the same rotated step is taken off the point, so (105, 52) in that
// example leads back to (100, 50). Justification, height and rotation have to be set before the
// call, as the step depends on them.
void DgnFont::SetOriginFromJustPoint2d(DgnGeometrySink* sink, Text2dParams& params, std::string_view text,
                                       const Point2d& point) {
  const Point2d p =
      GridPosition(JustificationToGridIndex(params.justification), TextWidth2d(sink, params, text), params.height);
  const Point2d v = Rotated(p, params.rotation);
  params.origin = {point.x - v.x, point.y - v.y};
}

Point3d DgnFont::JustPoint3d(DgnGeometrySink* sink, const Text3dParams& params, std::string_view text) {
  const Point2d p =
      GridPosition(JustificationToGridIndex(params.justification), TextWidth3d(sink, params, text), params.height);
  const Point3d v = Turned(QuaternionToMatrix(params.orientation), p);
  return {params.origin.x + v.x, params.origin.y + v.y, params.origin.z + v.z};
}

void DgnFont::SetOriginFromJustPoint3d(DgnGeometrySink* sink, Text3dParams& params, std::string_view text,
                                       const Point3d& point) {
  const Point2d p =
      GridPosition(JustificationToGridIndex(params.justification), TextWidth3d(sink, params, text), params.height);
  const Point3d v = Turned(QuaternionToMatrix(params.orientation), p);
  // Written last, after the width has been measured with the old origin still in place.
  params.origin = {point.x - v.x, point.y - v.y, point.z - v.z};
}

}  // namespace mbx::dgn
