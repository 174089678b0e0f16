#pragma once
// Collects what a DGN element draws as host line work and points, in master units of the element's model.
//
// Elements draw in units of resolution relative to nothing; only the document knows each model's global origin and
// unit scale, so every point is converted through it here rather than by the element. Arcs and ellipses become true
// circular or elliptic arcs wherever they lie in the XY plane (a full turn closes exactly), and are stroked only where
// they do not; one part per drawn primitive keeps gaps between parts (a multipart element never becomes one curve
// across them).
#include <cstdint>
#include <vector>

#include "dgn/core/geometry_sink.h"
#include "dgn/core/transform_stack.h"
#include "host/geometry/geometry.h"

namespace mbx::dgn {
class DgnDocument;
}

namespace mbx::cad {

class DgnShapeSink final : public dgn::DgnGeometrySink {
 public:
  DgnShapeSink(const dgn::DgnDocument& document, std::uint32_t model) : document_(document), model_(model) {}

  /// One path per polyline, polygon, line, arc or ellipse drawn.
  std::vector<host::geometry::Path>& Paths() { return paths_; }
  /// Single points, and the origins of texts.
  std::vector<host::geometry::Point>& Points() { return points_; }

  dgn::SinkKind GetKind() const override { return dgn::SinkKind::Drawing; }
  void SetColor(std::int32_t) override {}
  void SetWeight(std::int32_t) override {}
  void SetLineStyle(std::int32_t) override {}
  void SetTextColor(std::int32_t) override {}
  void SetAltColor(std::int32_t) override {}
  dgn::TransformStack& GetTransformStack() override { return stack_; }
  void SetDocument(dgn::DgnFontSource*) override {}
  void AdjustVector3d(dgn::Point3d&) override {}
  void AdjustPoint3d(dgn::Point3d&) override {}
  void BeginFill(const dgn::FillSettings&) override {}
  void EndFill(const dgn::FillSettings&) override {}
  void BeginClip() override {}
  void AddClipPoint(const dgn::Point3d*) override {}
  void EndClip() override {}
  void PopClip() override {}

  void SinglePoint2d(const dgn::Point2d& point) override;
  void Line2d(const dgn::Segment2d& segment) override;
  void Polyline2d(std::span<const dgn::Point2d> points) override;
  void Polygon2d(std::span<const dgn::Point2d> points) override;
  void Ellipse2d(const dgn::Ellipse2dParams& ellipse) override;
  void Arc2d(const dgn::Arc2dParams& arc) override;
  void Text2d(const dgn::Text2dParams& params, std::string_view text, std::int32_t value) override;
  void Raster2d(std::span<const std::uint8_t>, const dgn::Point2d&, double, double) override {}

  void SinglePoint3d(const dgn::Point3d& point) override;
  void Line3d(const dgn::Segment3d& segment) override;
  void Polyline3d(std::span<const dgn::Point3d> points) override;
  void Polygon3d(std::span<const dgn::Point3d> points) override;
  void Ellipse3d(const dgn::Ellipse3dParams& ellipse) override;
  void Arc3d(const dgn::Arc3dParams& arc) override;
  void Text3d(const dgn::Text3dParams& params, std::string_view text, std::int32_t value) override;
  void Raster3d(std::span<const std::uint8_t>, const dgn::Point3d&, double, double) override {}

  void DrawObject(const dgn::DgnDrawable& object, std::int32_t mode) override;

 private:
  host::geometry::Point Convert(dgn::Point3d p, bool hasZ) const;
  host::geometry::Point Convert(dgn::Point2d p) const { return Convert(dgn::Point3d{p.x, p.y, 0}, false); }
  template <class P>
  void AddPath(std::span<const P> points, bool close);
  /// An arc or ellipse as one true curve where the host can hold it, else its stroked points.
  template <class Params, class Stroke>
  void AddConic(const Params& conic, double start, double sweep, bool ring, Stroke&& stroke);

  const dgn::DgnDocument& document_;
  std::uint32_t model_;
  dgn::TransformStack stack_;
  std::vector<host::geometry::Path> paths_;
  std::vector<host::geometry::Point> points_;
};

}  // namespace mbx::cad
