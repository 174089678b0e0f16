#include "cad/dgn/dgn_shape_sink.h"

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

void DgnShapeSink::Ellipse2d(const dgn::Ellipse2dParams& ellipse) {
  const dgn::PointArray2d stroked = dgn::StrokeEllipse2d(ellipse);
  AddPath(stroked.Points(), true);
}
void DgnShapeSink::Ellipse3d(const dgn::Ellipse3dParams& ellipse) {
  const dgn::PointArray3d stroked = dgn::StrokeEllipse3d(ellipse);
  AddPath(stroked.Points(), true);
}
void DgnShapeSink::Arc2d(const dgn::Arc2dParams& arc) {
  const dgn::PointArray2d stroked = dgn::StrokeArc2d(arc);
  AddPath(stroked.Points(), false);
}
void DgnShapeSink::Arc3d(const dgn::Arc3dParams& arc) {
  const dgn::PointArray3d stroked = dgn::StrokeArc3d(arc);
  AddPath(stroked.Points(), false);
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
