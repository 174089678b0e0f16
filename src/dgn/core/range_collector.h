#pragma once

// The sink that measures: every point it receives, through its transform stack, widens a box.
//
// Composite geometry reaches the box only through the collector's own virtual point and polyline operations, so a
// class derived from it sees every point that counts, including the stroked points of arcs and the corners of text.

#include <memory>

#include "dgn/core/geometry_sink.h"
#include "dgn/core/transform_stack.h"

namespace mbx::dgn {

/// Minimum and maximum of what was drawn; `hasPoints` false means nothing was.
struct DgnRange {
  Point3d low;
  Point3d high;
  bool hasPoints = false;
};

class DgnRangeCollector : public DgnGeometrySink {
 public:
  /// An empty collector at transform level 0.
  static std::unique_ptr<DgnRangeCollector> Create() { return std::make_unique<DgnRangeCollector>(); }

  SinkKind GetKind() const override { return SinkKind::Range; }
  void SetColor(std::int32_t) override {}
  void SetWeight(std::int32_t) override {}
  void SetLineStyle(std::int32_t) override {}
  void SetTextColor(std::int32_t) override {}
  void SetAltColor(std::int32_t) override {}
  TransformStack& GetTransformStack() override { return stack_; }
  void SetDocument(DgnFontSource* fonts) override { fonts_ = fonts; }
  void AdjustVector3d(Point3d&) override {}
  void AdjustPoint3d(Point3d&) override {}
  void BeginFill(const FillSettings&) override {}
  void EndFill(const FillSettings&) override {}
  void BeginClip() override {}
  void AddClipPoint(const Point3d*) override {}
  void EndClip() override {}
  void PopClip() override {}

  void SinglePoint2d(const Point2d& point) override;
  void Line2d(const Segment2d& segment) override;
  void Polyline2d(std::span<const Point2d> points) override;
  void Polygon2d(std::span<const Point2d> points) override;
  void Ellipse2d(const Ellipse2dParams& ellipse) override;
  void Arc2d(const Arc2dParams& arc) override;
  /// The four corners of the text's box; skipped when no font can be had.
  void Text2d(const Text2dParams& params, std::string_view text, std::int32_t value) override;
  void Raster2d(std::span<const std::uint8_t> raster, const Point2d& origin, double width, double height) override;

  void SinglePoint3d(const Point3d& point) override;
  void Line3d(const Segment3d& segment) override;
  void Polyline3d(std::span<const Point3d> points) override;
  void Polygon3d(std::span<const Point3d> points) override;
  void Ellipse3d(const Ellipse3dParams& ellipse) override;
  void Arc3d(const Arc3dParams& arc) override;
  void Text3d(const Text3dParams& params, std::string_view text, std::int32_t value) override;
  void Raster3d(std::span<const std::uint8_t> raster, const Point3d& origin, double width, double height) override;

  void DrawObject(const DgnDrawable& object, std::int32_t mode) override;

  /// Empties the range (the coordinates stay until the next point overwrites them).
  void Reset() { range_.hasPoints = false; }
  const DgnRange& GetRange() const { return range_; }

 private:
  void Add(double x, double y, double z, bool hasZ);

  DgnRange range_;
  TransformStack stack_;
  DgnFontSource* fonts_ = nullptr;
};

}  // namespace mbx::dgn
