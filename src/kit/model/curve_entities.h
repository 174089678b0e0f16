#pragma once
// Lines and curves. Each entity lists its fields once in Fields(); codecs walk that list to read, write and size it.
//
// Archive contract: Subclass(name) marks a DXF subclass; a(code, value) a single value (a Point3 takes code, +10,
// +20); Angle(code, radians) an angle stored in degrees by DXF; Points/Reals(code, vector) a repeated value;
// Count(code, n) a count the reader recomputes from what follows. Reading() tells a reader, which binds every field,
// from a writer, which may leave out fields that a variant of the entity does not have.
#include <cstdint>
#include <memory>
#include <vector>

#include "kit/model/entity.h"

namespace mbx::kit {

struct Line : EntityOf<Line, EntityKind::Line> {
  Point3 start, end;
  double thickness = 0;
  Vector3 normal = kZAxis;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbLine");
    a(39, thickness), a(10, start), a(11, end), a(210, normal);
  }
};

struct PointEntity : EntityOf<PointEntity, EntityKind::Point> {
  Point3 position;
  double thickness = 0;
  Vector3 normal = kZAxis;
  double xAxisAngle = 0;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbPoint");
    a(10, position), a(39, thickness), a(210, normal), a.Angle(50, xAxisAngle);
  }
};

/// Centre in object coordinates of `normal`.
struct Circle : EntityOf<Circle, EntityKind::Circle> {
  Point3 center;
  double radius = 0;
  double thickness = 0;
  Vector3 normal = kZAxis;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbCircle");
    a(39, thickness), a(10, center), a(40, radius), a(210, normal);
  }
};

/// Counter-clockwise about the normal from the start to the end angle, in object coordinates.
struct Arc : EntityOf<Arc, EntityKind::Arc> {
  Point3 center;
  double radius = 0;
  double thickness = 0;
  Vector3 normal = kZAxis;
  double startAngle = 0, endAngle = 0;  // radians
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbCircle");
    a(39, thickness), a(10, center), a(40, radius), a(210, normal);
    a.Subclass("AcDbArc");
    a.Angle(50, startAngle), a.Angle(51, endAngle);
  }
};

/// Centre and major axis in world coordinates; parameters in radians.
struct Ellipse : EntityOf<Ellipse, EntityKind::Ellipse> {
  Point3 center;
  Vector3 majorAxis{1, 0, 0};
  Vector3 normal = kZAxis;
  double ratio = 1;
  double startParam = 0, endParam = 6.283185307179586;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbEllipse");
    a(10, center), a(11, majorAxis), a(210, normal), a(40, ratio), a(41, startParam), a(42, endParam);
  }
};

/// A NURBS curve in world coordinates. A spline given by fit points alone gets control points and knots on writing.
struct Spline : EntityOf<Spline, EntityKind::Spline> {
  enum Flag : std::int16_t { Closed = 1, Periodic = 2, Rational = 4, Planar = 8, Linear = 16 };
  Vector3 normal = kZAxis;
  std::int16_t flags = 8;
  std::int16_t degree = 3;
  double knotTolerance = 1e-10, controlTolerance = 1e-10, fitTolerance = 1e-10;
  Vector3 startTangent, endTangent;  // zero: none
  std::vector<double> knots;
  std::vector<double> weights;  // empty: all 1
  std::vector<Point3> controlPoints;
  std::vector<Point3> fitPoints;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbSpline");
    a(210, normal), a(70, flags), a(71, degree);
    a.Count(72, knots.size()), a.Count(73, controlPoints.size()), a.Count(74, fitPoints.size());
    a(42, knotTolerance), a(43, controlTolerance), a(44, fitTolerance);
    if (a.Reading() || startTangent.Length() > 0) a(12, startTangent);
    if (a.Reading() || endTangent.Length() > 0) a(13, endTangent);
    a.Reals(40, knots), a.Reals(41, weights), a.Points(10, controlPoints), a.Points(11, fitPoints);
  }
};

struct Ray : EntityOf<Ray, EntityKind::Ray> {
  Point3 base;
  Vector3 direction{1, 0, 0};
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbRay");
    a(10, base), a(11, direction);
  }
};

struct XLine : EntityOf<XLine, EntityKind::XLine> {
  Point3 base;
  Vector3 direction{1, 0, 0};
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbXline");
    a(10, base), a(11, direction);
  }
};

/// A planar polyline in object coordinates. Widths and bulges are stored only when some vertex has them, so a plain
/// ten-vertex polyline costs its points and little more.
struct LwPolyline : EntityOf<LwPolyline, EntityKind::LwPolyline> {
  enum Flag : std::int16_t { Closed = 1, Plinegen = 128 };
  struct Width {
    double start = 0, end = 0;
    friend bool operator==(const Width&, const Width&) = default;
  };
  std::int16_t flags = 0;
  double constantWidth = 0;
  double elevation = 0;
  double thickness = 0;
  Vector3 normal = kZAxis;
  std::vector<Point2> points;
  std::vector<double> bulges;  // empty or one per point
  std::vector<Width> widths;   // empty or one per point

  bool IsClosed() const { return flags & Closed; }
  double Bulge(std::size_t i) const { return i < bulges.size() ? bulges[i] : 0.0; }
  Width WidthAt(std::size_t i) const { return i < widths.size() ? widths[i] : Width{}; }
};

/// One vertex of a 2-D or 3-D polyline, polyface or mesh; a polyface face record carries vertex indices.
struct Vertex {
  enum Flag : std::int16_t {
    ExtraFit = 1,
    Tangent = 2,
    SplineFit = 8,
    SplineFrame = 16,
    Polyline3d = 32,
    Mesh = 64,
    PolyfaceMesh = 128
  };
  Point3 position;
  double startWidth = 0, endWidth = 0, bulge = 0, tangent = 0;
  std::int16_t flags = 0;
  std::int16_t faceIndex[4] = {0, 0, 0, 0};
  Handle handle;
  std::shared_ptr<const ObjectExtras> extras;  ///< what the vertex carries beyond its fields, shared by copies
  friend bool operator==(const Vertex&, const Vertex&) = default;
};

/// POLYLINE with its vertices and closing SEQEND: 2-D (object coordinates, elevation in the z of `elevation`) or
/// 3-D, polyface mesh or polygon mesh, as the flags say.
struct Polyline : EntityOf<Polyline, EntityKind::Polyline> {
  enum Flag : std::int16_t {
    Closed = 1,
    CurveFit = 2,
    SplineFit = 4,
    Is3d = 8,
    Is3dMesh = 16,
    MeshClosedN = 32,
    IsPolyface = 64,
    Linetype = 128
  };
  std::int16_t flags = 0;
  Point3 elevation;  // only z counts
  double thickness = 0;
  double defaultStartWidth = 0, defaultEndWidth = 0;
  std::int16_t meshM = 0, meshN = 0, smoothM = 0, smoothN = 0, curveType = 0;
  Vector3 normal = kZAxis;
  std::vector<Vertex> vertices;
  Handle seqEndHandle;

  bool Is3dPolyline() const { return flags & Is3d; }
  bool IsClosed() const { return flags & Closed; }
  const char* SubclassName() const;
  template <class A>
  void Fields(A& a) {
    a.Subclass(SubclassName());
    a.Count(66, 1);  // vertices follow
    a(10, elevation), a(39, thickness), a(70, flags), a(40, defaultStartWidth), a(41, defaultEndWidth);
    a(71, meshM), a(72, meshN), a(73, smoothM), a(74, smoothN), a(75, curveType), a(210, normal);
  }
};

}  // namespace mbx::kit
