#pragma once

// A path: vertices joined by segments, most of them straight.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "host/core/envelope.h"
#include "host/geometry/point.h"
#include "host/geometry/segment.h"

namespace mbx::host::geometry {

/// One segment seen through its path: its kind, end points and, for a curve, the descriptor.
struct SegmentView {
  SegmentKind kind = SegmentKind::Line;
  const Point* from = nullptr;
  const Point* to = nullptr;
  const Curve* curve = nullptr;  ///< null for a line
};

/// Vertices with a sparse, ordered list of curve descriptors. A path of a million straight segments is one array of
/// points and no other allocation, because an object per segment is what makes large copies slow. Z and M of points
/// on a curve are interpolated linearly along it from its end vertices.
class Path {
 public:
  Path() = default;
  explicit Path(std::vector<Point> vertices) : vertices_(std::move(vertices)) {}

  std::span<const Point> Vertices() const { return vertices_; }
  /// Mutable access to coordinates; the number of vertices must not be changed through it.
  std::span<Point> MutableVertices() { return vertices_; }
  std::span<const CurveSegment> Curves() const { return curves_; }
  bool HasCurves() const { return !curves_.empty(); }

  std::size_t VertexCount() const { return vertices_.size(); }
  std::size_t SegmentCount() const { return vertices_.empty() ? 0 : vertices_.size() - 1; }
  bool IsEmpty() const { return vertices_.empty(); }
  SegmentView Segment(std::size_t index) const;
  const Point& Start() const { return vertices_.front(); }
  const Point& End() const { return vertices_.back(); }

  void Reserve(std::size_t vertexCount) { vertices_.reserve(vertexCount); }
  /// The first vertex, or a straight segment to `to`.
  void AddVertex(const Point& to) { vertices_.push_back(to); }
  /// A circular arc from the current end to `to`. `to` should lie on the circle; it is kept as given.
  void AddCircularArc(const CircularArc& arc, const Point& to);
  /// A circular arc from the current end around `centre` by `centralAngle` (counter-clockwise positive); the end
  /// point is computed. Its Z and M are `endZ` and `endM`.
  void AddArcByAngle(WKSPoint centre, double centralAngle, double endZ = kNoValue, double endM = kNoValue);
  void AddEllipticArc(const EllipticArc& arc, const Point& to);
  void AddBezier(const BezierCurve& curve, const Point& to);
  /// Appends `other`'s segments. When its start differs from this path's end, a straight segment bridges the gap.
  void Append(const Path& other);

  /// A full circle as two half-circle arcs, starting at angle 0 (east of the centre), which every store can hold.
  static Path Circle(WKSPoint centre, double radius, bool counterClockwise, double z = kNoValue);

  bool IsClosed() const { return vertices_.size() > 1 && vertices_.front().SameXY(vertices_.back()); }
  /// Closes with a straight segment when the ends differ in X or Y.
  void Close();
  /// The same segments the other way, with arcs' angles negated.
  void Reverse();

  double Length() const;
  /// The exact bounding box: arcs and ellipses contribute their extreme points, Béziers their extrema.
  WKSEnvelope Envelope() const;
  /// The signed area enclosed by the path taken as a ring, curves included (counter-clockwise positive).
  double SignedArea() const;
  /// Straight segments only. Each curve becomes chords whose distance from the curve is at most `maxDeviation`; the
  /// original vertices are kept.
  Path Densified(double maxDeviation) const;
  /// Removes segments whose ends coincide in X and Y (the first vertex of a single-point path stays).
  void DropZeroLengthSegments();

 private:
  std::vector<Point> vertices_;
  std::vector<CurveSegment> curves_;  // ordered by segment index
};

/// Points along one segment (the start point excluded, the end point included) within `maxDeviation` of it.
void DensifySegment(const SegmentView& segment, double maxDeviation, std::vector<Point>& out);
/// The length of one segment.
double SegmentLength(const SegmentView& segment);
/// The point halfway along a circular arc, for stores that describe arcs by three points.
Point ArcMidpoint(const SegmentView& segment);
/// The circular arc through three points from `from` via `mid` to `to`; nullopt when they are collinear.
std::optional<CircularArc> ArcThroughPoints(WKSPoint from, WKSPoint mid, WKSPoint to);

}  // namespace mbx::host::geometry
