#include "cad/dgn/dgn_shape_sink.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "dgn/core/arc_stroke.h"
#include "dgn/core/document.h"
#include "dgn/core/text_layout.h"

namespace mbx::cad {

namespace geo = host::geometry;

geo::Point DgnShapeSink::Convert(dgn::Point3d p, bool hasZ) const {
  stack_.TransformPoint3d(p);
  document_.ModelToMasterUnits3d(model_, p);
  geo::Point out;
  out.x = p.x;
  out.y = p.y;
  if (hasZ) out.z = p.z;
  return out;
}

template <class P>
void DgnShapeSink::AddPath(std::span<const P> points, bool close) {
  if (points.empty()) return;
  geo::Path path;
  path.Reserve(points.size() + 1);
  for (const P& p : points) {
    if constexpr (std::is_same_v<P, dgn::Point3d>) {
      path.AddVertex(Convert(p, true));
    } else {
      path.AddVertex(Convert(p));
    }
  }
  if (close && path.Vertices().size() > 1 && !path.Vertices().front().SameXY(path.Vertices().back())) path.Close();
  paths_.push_back(std::move(path));
}

void DgnShapeSink::SinglePoint2d(const dgn::Point2d& point) { points_.push_back(Convert(point)); }
void DgnShapeSink::SinglePoint3d(const dgn::Point3d& point) { points_.push_back(Convert(point, true)); }

// A line whose ends coincide is how design files keep a point.
void DgnShapeSink::Line2d(const dgn::Segment2d& segment) {
  if (segment.start.x == segment.end.x && segment.start.y == segment.end.y) return SinglePoint2d(segment.start);
  const dgn::Point2d ends[2] = {segment.start, segment.end};
  AddPath(std::span<const dgn::Point2d>(ends), false);
}
void DgnShapeSink::Line3d(const dgn::Segment3d& segment) {
  if (segment.start.x == segment.end.x && segment.start.y == segment.end.y && segment.start.z == segment.end.z) {
    return SinglePoint3d(segment.start);
  }
  const dgn::Point3d ends[2] = {segment.start, segment.end};
  AddPath(std::span<const dgn::Point3d>(ends), false);
}
void DgnShapeSink::Polyline2d(std::span<const dgn::Point2d> points) { AddPath(points, false); }
void DgnShapeSink::Polyline3d(std::span<const dgn::Point3d> points) { AddPath(points, false); }
void DgnShapeSink::Polygon2d(std::span<const dgn::Point2d> points) { AddPath(points, true); }
void DgnShapeSink::Polygon3d(std::span<const dgn::Point3d> points) { AddPath(points, true); }

namespace {

constexpr double kTurn = 2 * std::numbers::pi;

// The true curve of an arc of the ellipse centre + u cos t + v sin t from parameter `start` through `sweep`, in master
// units: a circular arc when the axes are equal, else an elliptic one. None where the host cannot hold the figure as
// one curve in the plane: a plane tilted out of XY (its axes' ends leave the centre's height), axes that a sheared
// placement made oblique, or a degenerate size or angle; the caller strokes those. A full turn is two halves that
// end on the vertex they start from, so that the figure closes exactly and every store can keep it.
std::optional<geo::Path> TrueArc(const geo::Point& centre, const geo::Point& primaryEnd, const geo::Point& secondaryEnd,
                                 double start, double sweep) {
  double ux = primaryEnd.x - centre.x, uy = primaryEnd.y - centre.y;
  double vx = secondaryEnd.x - centre.x, vy = secondaryEnd.y - centre.y;
  double a = std::hypot(ux, uy), b = std::hypot(vx, vy);
  if (!std::isfinite(start) || !std::isfinite(sweep) || sweep == 0.0 || !std::isfinite(a) || !std::isfinite(b)) {
    return std::nullopt;
  }
  const double size = std::max(a, b);
  if (!(std::min(a, b) > size * 1e-12)) return std::nullopt;
  if (centre.HasZValue() &&
      (std::fabs(primaryEnd.z - centre.z) > size * 1e-9 || std::fabs(secondaryEnd.z - centre.z) > size * 1e-9)) {
    return std::nullopt;
  }
  if (std::fabs(ux * vx + uy * vy) > a * b * 1e-9) return std::nullopt;
  const bool full = std::fabs(sweep) >= kTurn * (1 - 1e-12);
  if (full) sweep = std::copysign(kTurn, sweep);
  auto at = [centre, ux, uy, vx, vy](double t) {
    geo::Point p;
    p.x = centre.x + ux * std::cos(t) + vx * std::sin(t);
    p.y = centre.y + uy * std::cos(t) + vy * std::sin(t);
    if (centre.HasZValue()) p.z = centre.z;
    return p;
  };
  // Counter-clockwise in XY when v lies a quarter turn counter-clockwise of u; a mirrored placement turns it round.
  const double sense = ux * vy - uy * vx > 0 ? 1.0 : -1.0;
  const int pieces = full ? 2 : 1;
  const double step = sweep / pieces;
  const geo::Point from = at(start);
  geo::Path path;
  path.Reserve(static_cast<std::size_t>(pieces) + 1);
  path.AddVertex(from);
  const bool circle = std::fabs(a - b) <= size * 1e-9;
  // An ellipse is kept by its major axis: with v the longer, the same points are centre + v cos t' - u sin t' at
  // t' = t - π/2.
  double first = start;
  if (!circle && b > a) {
    std::swap(a, b);
    const double x = ux, y = uy;
    ux = vx;
    uy = vy;
    vx = -x;
    vy = -y;
    first -= std::numbers::pi / 2;
  }
  for (int i = 1; i <= pieces; ++i) {
    const geo::Point to = i == pieces && full ? from : at(start + step * i);
    if (circle) {
      path.AddCircularArc({{centre.x, centre.y}, sense * step}, to);
    } else {
      const double fromParameter = sense * (first + step * (i - 1));
      path.AddEllipticArc({{centre.x, centre.y},
                           a,
                           b / a,
                           std::atan2(uy, ux),
                           fromParameter,
                           fromParameter + sense * step,
                           sense * step > 0},
                          to);
    }
  }
  return path;
}

// The ends of the primary and secondary axes of a conic in its element's plane.
std::pair<dgn::Point3d, dgn::Point3d> AxisEnds(double primary, double secondary, double rotation,
                                               const dgn::Point2d& centre) {
  const double c = std::cos(rotation), s = std::sin(rotation);
  return {{centre.x + primary * c, centre.y + primary * s, 0}, {centre.x - secondary * s, centre.y + secondary * c, 0}};
}
std::pair<dgn::Point3d, dgn::Point3d> AxisEnds(double primary, double secondary, const dgn::Quaternion& orientation,
                                               const dgn::Point3d& centre) {
  dgn::Point3d u{primary, 0, 0}, v{0, secondary, 0};
  dgn::RotatePointByQuaternion(orientation, u);
  dgn::RotatePointByQuaternion(orientation, v);
  return {{centre.x + u.x, centre.y + u.y, centre.z + u.z}, {centre.x + v.x, centre.y + v.y, centre.z + v.z}};
}

}  // namespace

template <class Params, class Stroke>
void DgnShapeSink::AddConic(const Params& conic, double start, double sweep, bool ring, Stroke&& stroke) {
  constexpr bool k3d = requires { conic.orientation; };
  geo::Point centre, primaryEnd, secondaryEnd;
  if constexpr (k3d) {
    const auto [u, v] = AxisEnds(conic.primary, conic.secondary, conic.orientation, conic.centre);
    centre = Convert(conic.centre, true);
    primaryEnd = Convert(u, true);
    secondaryEnd = Convert(v, true);
  } else {
    const auto [u, v] = AxisEnds(conic.primary, conic.secondary, conic.rotation, conic.centre);
    centre = Convert(conic.centre);
    primaryEnd = Convert(u, false);
    secondaryEnd = Convert(v, false);
  }
  if (auto path = TrueArc(centre, primaryEnd, secondaryEnd, start, sweep)) {
    paths_.push_back(std::move(*path));
    return;
  }
  const auto stroked = stroke(conic);
  AddPath(stroked.Points(), ring);
}

void DgnShapeSink::Ellipse2d(const dgn::Ellipse2dParams& ellipse) {
  AddConic(ellipse, 0.0, kTurn, true, [](const auto& e) { return dgn::StrokeEllipse2d(e); });
}
void DgnShapeSink::Ellipse3d(const dgn::Ellipse3dParams& ellipse) {
  AddConic(ellipse, 0.0, kTurn, true, [](const auto& e) { return dgn::StrokeEllipse3d(e); });
}
void DgnShapeSink::Arc2d(const dgn::Arc2dParams& arc) {
  AddConic(arc, arc.start, arc.sweep, false, [](const auto& a) { return dgn::StrokeArc2d(a); });
}
void DgnShapeSink::Arc3d(const dgn::Arc3dParams& arc) {
  AddConic(arc, arc.start, arc.sweep, false, [](const auto& a) { return dgn::StrokeArc3d(a); });
}

// A text is line work to nobody: its origin stands for it.
void DgnShapeSink::Text2d(const dgn::Text2dParams& params, std::string_view, std::int32_t) {
  points_.push_back(Convert(params.origin));
}
void DgnShapeSink::Text3d(const dgn::Text3dParams& params, std::string_view, std::int32_t) {
  points_.push_back(Convert(params.origin, true));
}

void DgnShapeSink::DrawObject(const dgn::DgnDrawable& object, std::int32_t mode) { object.Draw(*this, mode); }

}  // namespace mbx::cad
