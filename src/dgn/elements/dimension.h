/*
 * Lets one element template serve both dimensions by passing Dim2 or Dim3 as a type argument. The
 * two structs offer the same static names, so a template reads, formats, draws and transforms
 * points without testing the dimension. A member that a template uses must therefore exist in both
 * with a matching call form. SendSymbology is separate and does not depend on the dimension.
 */
#pragma once

// The one difference between the 2D and 3D twin of a kind: its point type and the sink operations it draws with.

#include <span>

#include "base/byte_cursor.h"
#include "dgn/core/element.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/core/graphic_element.h"
#include "dgn/core/rotation.h"
#include "dgn/core/v7_codec.h"

namespace mbx::dgn::elements {

struct Dim2 {
  using Point = Point2d;
  static constexpr bool k3d = false;
  static constexpr const char* kName = "2d";
  static Point ReadV7(ByteCursor& cursor) {
    const double x = ReadV7Int32(cursor);
    // The cast is needed because a braced list does not allow an integer variable to narrow to
    // double. x is read first, as the cursor moves on with each call.
    return {x, static_cast<double>(ReadV7Int32(cursor))};
  }
  static std::string Format(const DgnElement& e, const Point& p, const char* prefix) {
    return e.FormatPoint2d(p, prefix);
  }
  static void Line(DgnGeometrySink& sink, const Point& a, const Point& b) { sink.Line2d({a, b}); }
  static void Polyline(DgnGeometrySink& sink, std::span<const Point> points) { sink.Polyline2d(points); }
  static void Polygon(DgnGeometrySink& sink, std::span<const Point> points) { sink.Polygon2d(points); }
  // A 2D point lies in the plane z = 0, so (3, 4) becomes (3, 4, 0).
  static Point3d To3d(const Point& p) { return {p.x, p.y, 0}; }
  // Changes the point in place. The 2D helper takes the matrix by address and the 3D one by
  // reference, and Apply hides that from templates.
  static void Apply(const Matrix4& matrix, Point& p) { MatrixTransformPoint2d(&matrix, p); }
};

struct Dim3 {
  using Point = Point3d;
  static constexpr bool k3d = true;
  static constexpr const char* kName = "3d";
  static Point ReadV7(ByteCursor& cursor) {
    Point p;
    p.x = ReadV7Int32(cursor);
    p.y = ReadV7Int32(cursor);
    p.z = ReadV7Int32(cursor);
    return p;
  }
  static std::string Format(const DgnElement& e, const Point& p, const char* prefix) {
    return e.FormatPoint3d(p, prefix);
  }
  static void Line(DgnGeometrySink& sink, const Point& a, const Point& b) { sink.Line3d({a, b}); }
  static void Polyline(DgnGeometrySink& sink, std::span<const Point> points) { sink.Polyline3d(points); }
  static void Polygon(DgnGeometrySink& sink, std::span<const Point> points) { sink.Polygon3d(points); }
  static Point3d To3d(const Point& p) { return p; }
  static void Apply(const Matrix4& matrix, Point& p) { MatrixTransformPoint3d(matrix, p); }
};

/// Symbology before geometry, as every simple kind sends it.
inline void SendSymbology(const DgnGraphicElement& e, DgnGeometrySink& sink) {
  // These calls carry colour, weight and line style, but no fill settings.
  sink.SetColor(static_cast<std::int32_t>(e.GetColor()));
  sink.SetWeight(static_cast<std::int32_t>(e.GetWeight()));
  sink.SetLineStyle(static_cast<std::int32_t>(e.GetLineStyle()));
}

}  // namespace mbx::dgn::elements
