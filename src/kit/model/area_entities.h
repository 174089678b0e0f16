#pragma once
// Filled and faceted entities: hatches, solids, traces and faces.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "kit/model/entity.h"

namespace mbx::kit {

/// Boundary edges of a hatch, in object coordinates; angles in radians.
struct HatchLineEdge {
  Point2 start, end;
};
struct HatchArcEdge {
  Point2 center;
  double radius = 0, startAngle = 0, endAngle = 0;
  bool counterClockwise = true;
};
struct HatchEllipseEdge {
  Point2 center, majorAxis;  // major axis relative to the centre
  double ratio = 1, startAngle = 0, endAngle = 0;
  bool counterClockwise = true;
};
struct HatchSplineEdge {
  std::int32_t degree = 3;
  bool rational = false, periodic = false;
  std::vector<double> knots;
  std::vector<Point2> controlPoints;
  std::vector<double> weights;
  std::vector<Point2> fitPoints;
  Point2 startTangent, endTangent;
};
using HatchEdge = std::variant<HatchLineEdge, HatchArcEdge, HatchEllipseEdge, HatchSplineEdge>;

/// One boundary loop: a polyline (with bulges) when the polyline flag (2) is set, otherwise a chain of edges.
struct HatchLoop {
  enum Flag : std::int32_t { External = 1, PolylineLoop = 2, Derived = 4, Textbox = 8, Outermost = 16 };
  std::int32_t flags = 1;
  bool closed = true;                  // polyline loops
  std::vector<Point2> points;          // polyline loops
  std::vector<double> bulges;          // polyline loops: empty or one per point
  std::vector<HatchEdge> edges;        // edge loops
  std::vector<Handle> sourceBoundary;  // associated boundary objects

  bool IsPolyline() const { return flags & PolylineLoop; }
};

/// A filled or patterned area. The pattern definition, seed points and gradient settings that follow the loops are
/// kept as read in `patternTags`, so a hatch passes through unchanged.
struct Hatch : EntityOf<Hatch, EntityKind::Hatch> {
  Point3 elevation;  // only z counts
  Vector3 normal = kZAxis;
  std::string patternName = "SOLID";
  bool solidFill = true;
  bool associative = false;
  std::vector<HatchLoop> loops;
  std::int16_t style = 0;        // 75: 0 normal, 1 outer, 2 ignore
  std::int16_t patternType = 1;  // 76: 0 user, 1 predefined, 2 custom
  TagList patternTags;           // everything after code 76
};

/// SOLID and TRACE: four corners in object coordinates; a triangle repeats the third.
struct Solid : EntityOf<Solid, EntityKind::Solid> {
  std::array<Point3, 4> corners{};
  double thickness = 0;
  Vector3 normal = kZAxis;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbTrace");
    a(10, corners[0]), a(11, corners[1]), a(12, corners[2]), a(13, corners[3]), a(39, thickness), a(210, normal);
  }
};
struct Trace : EntityOf<Trace, EntityKind::Trace> {
  std::array<Point3, 4> corners{};
  double thickness = 0;
  Vector3 normal = kZAxis;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbTrace");
    a(10, corners[0]), a(11, corners[1]), a(12, corners[2]), a(13, corners[3]), a(39, thickness), a(210, normal);
  }
};

/// 3DFACE in world coordinates; flags 1, 2, 4, 8 hide the first to fourth edge.
struct Face3d : EntityOf<Face3d, EntityKind::Face3d> {
  std::array<Point3, 4> corners{};
  std::int16_t invisibleEdges = 0;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbFace");
    a(10, corners[0]), a(11, corners[1]), a(12, corners[2]), a(13, corners[3]), a(70, invisibleEdges);
  }
};

}  // namespace mbx::kit
