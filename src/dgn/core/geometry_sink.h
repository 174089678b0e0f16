#pragma once

// The abstract receiver of everything a graphic element draws.
//
// Elements send their symbology first and then their geometry in model coordinates; a sink that nests placements
// (shared cells) does so through its own TransformStack, so an element never transforms its points for the sink.
// Composite geometry (ellipses, arcs, text) is sent as such, not as stroked points, so that a sink which can draw
// curves keeps them; the range collector strokes them itself.

#include <cstdint>
#include <span>
#include <string_view>

#include "dgn/core/arc_stroke_params.h"
#include "dgn/core/vector.h"

namespace mbx::dgn {

class DgnFontSource;
class DgnGeometrySink;
class FillSettings;
class TransformStack;
struct Text2dParams;
struct Text3dParams;

/// What a sink is. Text kinds ask: a drawing sink may offer operations beyond this interface.
enum class SinkKind : std::int32_t { Drawing = 1, Range = 2 };

/// Something that draws itself into a sink when handed over as a whole (a mesh's faces or edges).
class DgnDrawable {
 public:
  virtual ~DgnDrawable() = default;
  virtual void Draw(DgnGeometrySink& sink, std::int32_t mode) const = 0;
};

class DgnGeometrySink {
 public:
  virtual ~DgnGeometrySink() = default;

  virtual SinkKind GetKind() const = 0;

  /// Colour index (-1 by level, -2 by cell, else 0-255), line weight and line style of what follows.
  virtual void SetColor(std::int32_t color) = 0;
  virtual void SetWeight(std::int32_t weight) = 0;
  virtual void SetLineStyle(std::int32_t style) = 0;
  virtual void SetTextColor(std::int32_t color) = 0;
  virtual void SetAltColor(std::int32_t color) = 0;

  /// The placement nesting of this sink; shared cells push their placement here around their components.
  virtual TransformStack& GetTransformStack() = 0;
  /// The fonts of the document whose elements follow, so that texts can be measured; may be null.
  virtual void SetDocument(DgnFontSource* fonts) = 0;
  /// View-dependent adjustments (a cone's silhouette); a sink that measures model geometry leaves them alone.
  virtual void AdjustVector3d(Point3d& direction) = 0;
  virtual void AdjustPoint3d(Point3d& point) = 0;
  /// A direction mapped from the model to the sink's view, so that a text can be turned to read upright there; a
  /// sink without a view of its own leaves it as it is.
  virtual void MapVectorToView(Point3d& /*direction*/) {}
  /// Texts drawn flat to the screen between true and false. Only drawing sinks take it; the others ignore it.
  virtual void SetScreenMode(bool /*on*/) {}

  /// Around the outline of a filled element.
  virtual void BeginFill(const FillSettings& fill) = 0;
  virtual void EndFill(const FillSettings& fill) = 0;

  /// A clip boundary around what follows: BeginClip, AddClipPoint with null to start, a point per vertex, EndClip;
  /// PopClip removes the last boundary. A sink that measures model geometry ignores clipping.
  virtual void BeginClip() = 0;
  virtual void AddClipPoint(const Point3d* point) = 0;
  virtual void EndClip() = 0;
  virtual void PopClip() = 0;

  virtual void SinglePoint2d(const Point2d& point) = 0;
  virtual void Line2d(const Segment2d& segment) = 0;
  virtual void Polyline2d(std::span<const Point2d> points) = 0;
  virtual void Polygon2d(std::span<const Point2d> points) = 0;
  virtual void Ellipse2d(const Ellipse2dParams& ellipse) = 0;
  virtual void Arc2d(const Arc2dParams& arc) = 0;
  /// `text` holds the text block as the element stores it: marker words (FF FE for UTF-16) and characters.
  virtual void Text2d(const Text2dParams& params, std::string_view text, std::int32_t value) = 0;
  /// `origin` is the upper-left corner of the image.
  virtual void Raster2d(std::span<const std::uint8_t> raster, const Point2d& origin, double width, double height) = 0;

  virtual void SinglePoint3d(const Point3d& point) = 0;
  virtual void Line3d(const Segment3d& segment) = 0;
  virtual void Polyline3d(std::span<const Point3d> points) = 0;
  virtual void Polygon3d(std::span<const Point3d> points) = 0;
  virtual void Ellipse3d(const Ellipse3dParams& ellipse) = 0;
  virtual void Arc3d(const Arc3dParams& arc) = 0;
  virtual void Text3d(const Text3dParams& params, std::string_view text, std::int32_t value) = 0;
  virtual void Raster3d(std::span<const std::uint8_t> raster, const Point3d& origin, double width, double height) = 0;

  virtual void DrawObject(const DgnDrawable& object, std::int32_t mode) = 0;
};

}  // namespace mbx::dgn
