#pragma once

// The own fields of the entities that the drawing model knows, one list each for reading, writing and every
// version. A list states each version's difference where it occurs, so that the four versions cannot drift apart.

#include <cstdint>
#include <string>
#include <vector>

#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

inline constexpr Point3 kNormalZ{0, 0, 1};

struct LineFields {
  Point3 start, end;
  double thickness = 0;
  Point3 normal = kNormalZ;

  template <class A>
  void Fields(A& a) {
    if (!AtLeast(a.V(), Version::R2000)) {
      a.ThreeBD(start), a.ThreeBD(end), a.BD(thickness), a.ThreeBD(normal);
      return;
    }
    bool flat = start.z == 0 && end.z == 0;
    a.B(flat);
    a.RD(start.x), a.DD(end.x, start.x), a.RD(start.y), a.DD(end.y, start.y);
    if (!flat) {
      a.RD(start.z), a.DD(end.z, start.z);
    } else if (a.Reading()) {
      start.z = end.z = 0;
    }
    a.BT(thickness), a.BE(normal);
  }
};

struct CircleFields {
  Point3 center;
  double radius = 0, thickness = 0;
  Point3 normal = kNormalZ;
  template <class A>
  void Fields(A& a) {
    a.ThreeBD(center), a.BD(radius), a.BT(thickness), a.BE(normal);
  }
};

struct ArcFields : CircleFields {
  double startAngle = 0, endAngle = 0;
  template <class A>
  void Fields(A& a) {
    CircleFields::Fields(a);
    a.BD(startAngle), a.BD(endAngle);
  }
};

struct PointFields {
  Point3 position;
  double thickness = 0;
  Point3 normal = kNormalZ;
  double xAxisAngle = 0;
  template <class A>
  void Fields(A& a) {
    a.ThreeBD(position), a.BT(thickness), a.BE(normal), a.BD(xAxisAngle);
  }
};

struct EllipseFields {
  Point3 center, majorAxis{1, 0, 0}, normal = kNormalZ;
  double ratio = 1, startParam = 0, endParam = 6.283185307179586;
  template <class A>
  void Fields(A& a) {
    a.ThreeBD(center), a.ThreeBD(majorAxis), a.ThreeBD(normal), a.BD(ratio), a.BD(startParam), a.BD(endParam);
  }
};

struct RayFields {
  Point3 base, direction{1, 0, 0};
  template <class A>
  void Fields(A& a) {
    a.ThreeBD(base), a.ThreeBD(direction);
  }
};

/// SOLID and TRACE: four corners in object coordinates at one elevation.
struct SolidFields {
  double thickness = 0, elevation = 0;
  Point2 corners[4];
  Point3 normal = kNormalZ;
  template <class A>
  void Fields(A& a) {
    a.BT(thickness), a.BD(elevation);
    for (Point2& c : corners) a.TwoRD(c);
    a.BE(normal);
  }
};

struct Face3dFields {
  Point3 corners[4];
  std::uint16_t invisibleEdges = 0;
  template <class A>
  void Fields(A& a) {
    if (!AtLeast(a.V(), Version::R2000)) {
      for (Point3& c : corners) a.ThreeBD(c);
      a.BS(invisibleEdges);
      return;
    }
    bool noFlags = invisibleEdges == 0;
    bool flat = corners[0].z == 0;
    a.B(noFlags), a.B(flat);
    a.RD(corners[0].x), a.RD(corners[0].y);
    if (!flat) {
      a.RD(corners[0].z);
    } else if (a.Reading()) {
      corners[0].z = 0;
    }
    for (int i = 1; i < 4; ++i) {
      a.DD(corners[i].x, corners[i - 1].x), a.DD(corners[i].y, corners[i - 1].y), a.DD(corners[i].z, corners[i - 1].z);
    }
    if (!noFlags) {
      a.BS(invisibleEdges);
    } else if (a.Reading()) {
      invisibleEdges = 0;
    }
  }
};

/// TEXT, and the text part of ATTRIB and ATTDEF.
struct TextFields {
  double elevation = 0;
  Point2 insertion, alignment;
  Point3 normal = kNormalZ;
  double thickness = 0, oblique = 0, rotation = 0, height = 0, widthFactor = 1;
  std::string text;
  std::uint16_t generation = 0, horizontal = 0, vertical = 0;
  std::uint64_t style = 0;

  template <class A>
  void Fields(A& a) {
    if (!AtLeast(a.V(), Version::R2000)) {
      a.BD(elevation), a.TwoRD(insertion), a.TwoRD(alignment), a.ThreeBD(normal), a.BD(thickness);
      a.BD(oblique), a.BD(rotation), a.BD(height), a.BD(widthFactor), a.T(text);
      a.BS(generation), a.BS(horizontal), a.BS(vertical);
    } else {
      // Each set bit leaves a field at its default out.
      std::uint8_t omitted = static_cast<std::uint8_t>(
          (elevation == 0 ? 0x01 : 0) | (alignment == Point2{} ? 0x02 : 0) | (oblique == 0 ? 0x04 : 0) |
          (rotation == 0 ? 0x08 : 0) | (widthFactor == 1 ? 0x10 : 0) | (generation == 0 ? 0x20 : 0) |
          (horizontal == 0 ? 0x40 : 0) | (vertical == 0 ? 0x80 : 0));
      a.RC(omitted);
      Optional(a, omitted & 0x01, elevation, 0.0, [&] { a.RD(elevation); });
      a.TwoRD(insertion);
      if (!(omitted & 0x02)) {
        a.DD(alignment.x, insertion.x), a.DD(alignment.y, insertion.y);
      } else if (a.Reading()) {
        alignment = {};
      }
      a.BE(normal), a.BT(thickness);
      Optional(a, omitted & 0x04, oblique, 0.0, [&] { a.RD(oblique); });
      Optional(a, omitted & 0x08, rotation, 0.0, [&] { a.RD(rotation); });
      a.RD(height);
      Optional(a, omitted & 0x10, widthFactor, 1.0, [&] { a.RD(widthFactor); });
      a.T(text);
      Optional(a, omitted & 0x20, generation, std::uint16_t{0}, [&] { a.BS(generation); });
      Optional(a, omitted & 0x40, horizontal, std::uint16_t{0}, [&] { a.BS(horizontal); });
      Optional(a, omitted & 0x80, vertical, std::uint16_t{0}, [&] { a.BS(vertical); });
    }
  }

  template <class A>
  void Handles(A& a) {
    a.H(style, RefCode::HardPointer);
  }

 private:
  template <class A, class T, class F>
  static void Optional(A& a, bool omitted, T& field, T fallback, F&& read) {
    if (!omitted) {
      read();
    } else if (a.Reading()) {
      field = fallback;
    }
  }
};

struct AttribFields : TextFields {
  std::string tag, prompt;
  std::uint16_t fieldLength = 0;
  std::uint8_t flags = 0;
  std::uint8_t classVersion = 0;
  bool definition = false;  ///< ATTDEF: also a prompt.

  template <class A>
  void Fields(A& a) {
    TextFields::Fields(a);
    a.T(tag), a.BS(fieldLength), a.RC(flags);
    if (AtLeast(a.V(), Version::R2007)) {
      bool lockPosition = false;
      a.B(lockPosition);
    }
    if (definition) a.T(prompt);
  }
};

/// INSERT and MINSERT.
struct InsertFields {
  Point3 insertion, scale{1, 1, 1}, normal = kNormalZ;
  double rotation = 0;
  bool hasAttributes = false;
  std::uint32_t ownedCount = 0;
  bool multiple = false;
  std::uint16_t columns = 1, rows = 1;
  double columnSpacing = 0, rowSpacing = 0;
  std::uint64_t block = 0;
  std::vector<std::uint64_t> attributes;  ///< From 2004 every one; before, the first and the last.
  std::uint64_t seqEnd = 0;

  template <class A>
  void Fields(A& a) {
    a.ThreeBD(insertion);
    if (!AtLeast(a.V(), Version::R2000)) {
      a.ThreeBD(scale);
    } else {
      std::uint8_t form =
          scale == Point3{1, 1, 1} ? 3 : (scale.x == 1 ? 1 : (scale.y == scale.x && scale.z == scale.x ? 2 : 0));
      a.BB(form);
      if (form == 3) {
        if (a.Reading()) scale = {1, 1, 1};
      } else if (form == 1) {
        if (a.Reading()) scale.x = 1;
        a.DD(scale.y, 1.0), a.DD(scale.z, 1.0);
      } else if (form == 2) {
        a.RD(scale.x);
        if (a.Reading()) scale.y = scale.z = scale.x;
      } else {
        a.RD(scale.x), a.DD(scale.y, scale.x), a.DD(scale.z, scale.x);
      }
    }
    a.BD(rotation), a.ThreeBD(normal), a.B(hasAttributes);
    if (AtLeast(a.V(), Version::R2004) && hasAttributes) {
      if (!a.Reading()) ownedCount = static_cast<std::uint32_t>(attributes.size());
      a.Count(ownedCount, 0);
    }
    if (multiple) {
      a.BS(columns), a.BS(rows), a.BD(columnSpacing), a.BD(rowSpacing);
    }
  }

  template <class A>
  void Handles(A& a) {
    a.H(block, RefCode::HardPointer);
    if (!hasAttributes) return;
    const std::uint32_t count = AtLeast(a.V(), Version::R2004) ? ownedCount : 2;
    a.HandleCount(count);
    if (a.Reading()) attributes.assign(count, 0);
    for (std::uint64_t& h : attributes)
      a.H(h, AtLeast(a.V(), Version::R2004) ? RefCode::HardOwner : RefCode::SoftPointer);
    a.H(seqEnd, RefCode::HardOwner);
  }
};

struct LwPolylineFields {
  std::uint16_t flags = 0;  ///< 512 closed, 256 linetype generation; the rest say which fields follow.
  double constantWidth = 0, elevation = 0, thickness = 0;
  Point3 normal = kNormalZ;
  std::vector<Point2> points;
  std::vector<double> bulges;
  std::vector<std::pair<double, double>> widths;

  template <class A>
  void Fields(A& a) {
    if (!a.Reading()) {
      flags = static_cast<std::uint16_t>(flags & ~(1 | 2 | 4 | 8 | 16 | 32));
      if (constantWidth != 0) flags |= 4;
      if (elevation != 0) flags |= 8;
      if (thickness != 0) flags |= 2;
      if (!(normal == kNormalZ)) flags |= 1;
      if (!bulges.empty()) flags |= 16;
      if (!widths.empty()) flags |= 32;
    }
    a.BS(flags);
    if (flags & 4) a.BD(constantWidth);
    if (flags & 8) a.BD(elevation);
    if (flags & 2) a.BD(thickness);
    if (flags & 1) a.ThreeBD(normal);
    std::uint32_t pointCount = static_cast<std::uint32_t>(points.size());
    std::uint32_t bulgeCount = static_cast<std::uint32_t>(bulges.size());
    std::uint32_t widthCount = static_cast<std::uint32_t>(widths.size());
    a.Count(pointCount, 2);
    if (flags & 16) a.Count(bulgeCount, 2);
    if (flags & 32) a.Count(widthCount, 4);
    if (a.Reading()) {
      points.resize(pointCount);
      bulges.resize(flags & 16 ? bulgeCount : 0);
      widths.resize(flags & 32 ? widthCount : 0);
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i == 0 || !AtLeast(a.V(), Version::R2000)) {
        a.TwoRD(points[i]);
      } else {
        a.DD(points[i].x, points[i - 1].x), a.DD(points[i].y, points[i - 1].y);
      }
    }
    for (double& b : bulges) a.BD(b);
    for (auto& w : widths) a.BD(w.first), a.BD(w.second);
  }
};

/// POLYLINE (2-D): its own fields; the vertices are objects of their own.
struct Polyline2dFields {
  std::uint16_t flags = 0, curveType = 0;
  double startWidth = 0, endWidth = 0, thickness = 0, elevation = 0;
  Point3 normal = kNormalZ;
  template <class A>
  void Fields(A& a) {
    a.BS(flags), a.BS(curveType), a.BD(startWidth), a.BD(endWidth), a.BT(thickness), a.BD(elevation), a.BE(normal);
  }
};

struct Polyline3dFields {
  std::uint8_t curveFlags = 0, flags = 0;
  template <class A>
  void Fields(A& a) {
    a.RC(curveFlags), a.RC(flags);
  }
};

/// What POLYLINE entities own: their vertices and the closing SEQEND.
struct OwnedVertices {
  std::uint32_t ownedCount = 0;
  std::vector<std::uint64_t> vertices;  ///< From 2004 every one; before, the first and the last.
  std::uint64_t seqEnd = 0;
  template <class A>
  void Fields(A& a) {
    if (AtLeast(a.V(), Version::R2004)) {
      if (!a.Reading()) ownedCount = static_cast<std::uint32_t>(vertices.size());
      a.Count(ownedCount, 0);
    }
  }
  template <class A>
  void Handles(A& a) {
    const std::uint32_t count = AtLeast(a.V(), Version::R2004) ? ownedCount : 2;
    a.HandleCount(count);
    if (a.Reading()) vertices.assign(count, 0);
    for (std::uint64_t& h : vertices)
      a.H(h, AtLeast(a.V(), Version::R2004) ? RefCode::HardOwner : RefCode::SoftPointer);
    a.H(seqEnd, RefCode::HardOwner);
  }
};

/// A polyline's own fields, `F`, with what it owns.
template <class F>
struct OwningVertices {
  F own;
  OwnedVertices owned;
  template <class A>
  void Fields(A& a) {
    own.Fields(a), owned.Fields(a);
  }
  template <class A>
  void Handles(A& a) {
    owned.Handles(a);
  }
};

struct Vertex2dFields {
  std::uint8_t flags = 0;
  Point3 position;
  double startWidth = 0, endWidth = 0, bulge = 0, tangent = 0;
  template <class A>
  void Fields(A& a) {
    a.RC(flags), a.ThreeBD(position);
    // A negative start width stands for equal start and end widths.
    double stored = (startWidth == endWidth && startWidth != 0) ? -startWidth : startWidth;
    a.BD(stored);
    if (stored < 0) {
      if (a.Reading()) startWidth = endWidth = -stored;
    } else {
      if (a.Reading()) startWidth = stored;
      a.BD(endWidth);
    }
    a.BD(bulge), a.BD(tangent);
  }
};

struct Vertex3dFields {
  std::uint8_t flags = 0;
  Point3 position;
  template <class A>
  void Fields(A& a) {
    a.RC(flags), a.ThreeBD(position);
  }
};

struct MTextFields {
  Point3 insertion, normal = kNormalZ, xAxis{1, 0, 0};
  double rectWidth = 0, rectHeight = 0, height = 0;
  std::uint16_t attachment = 1, direction = 1;
  double extentsHeight = 0, extentsWidth = 0;
  std::string text;
  std::uint16_t lineSpacingStyle = 1;
  double lineSpacing = 1;
  bool unknown = false;
  std::uint32_t background = 0, backgroundTransparency = 0;
  double backgroundScale = 1.5;  ///< the margin around the text, as a factor of its height
  Colour backgroundColour;
  std::uint64_t style = 0;

  template <class A>
  void Fields(A& a) {
    a.ThreeBD(insertion), a.ThreeBD(normal), a.ThreeBD(xAxis), a.BD(rectWidth);
    if (AtLeast(a.V(), Version::R2007)) a.BD(rectHeight);
    a.BD(height), a.BS(attachment), a.BS(direction), a.BD(extentsHeight), a.BD(extentsWidth), a.T(text);
    if (AtLeast(a.V(), Version::R2000)) a.BS(lineSpacingStyle), a.BD(lineSpacing), a.B(unknown);
    if (AtLeast(a.V(), Version::R2004)) {
      // A fill, in a colour of its own or the drawing's background colour (a mask), gives its margin, colour and
      // transparency; a frame alone gives none.
      a.BL(background);
      if ((background & 1) != 0) a.BD(backgroundScale), a.CMC(backgroundColour), a.BL(backgroundTransparency);
    }
  }
  template <class A>
  void Handles(A& a) {
    a.H(style, RefCode::HardPointer);
  }
  /// Takes what the model does not hold from the file's own version of this text: the bit after the line spacing,
  /// and the height of its frame and the box its lines fill, while the text, its height and its width are the file's.
  void KeepUnmodelled(const MTextFields& file) {
    unknown = file.unknown;
    if (text == file.text && height == file.height && rectWidth == file.rectWidth) {
      rectHeight = file.rectHeight, extentsHeight = file.extentsHeight, extentsWidth = file.extentsWidth;
    }
  }
};

struct SplineFields {
  std::uint32_t scenario = 1;  ///< 1 control points and knots, 2 fit points.
  std::uint32_t degree = 3;
  bool rational = false, closed = false, periodic = false, weighted = false;
  double knotTolerance = 1e-10, controlTolerance = 1e-10, fitTolerance = 1e-10;
  Point3 startTangent, endTangent;
  std::vector<double> knots, weights;
  std::vector<Point3> controlPoints, fitPoints;

  template <class A>
  void Fields(A& a) {
    a.BL(scenario);
    a.BL(degree);
    std::uint32_t knotCount = static_cast<std::uint32_t>(knots.size());
    std::uint32_t controlCount = static_cast<std::uint32_t>(controlPoints.size());
    std::uint32_t fitCount = static_cast<std::uint32_t>(fitPoints.size());
    if (scenario == 2) {
      a.BD(fitTolerance), a.ThreeBD(startTangent), a.ThreeBD(endTangent), a.Count(fitCount, 6);
      if (a.Reading()) {
        knotCount = controlCount = 0;
      }
    } else if (scenario == 1) {
      if (!a.Reading()) weighted = !weights.empty();
      a.B(rational), a.B(closed), a.B(periodic), a.BD(knotTolerance), a.BD(controlTolerance);
      a.Count(knotCount, 2), a.Count(controlCount, 6), a.B(weighted);
      if (a.Reading()) fitCount = 0;
    } else if constexpr (A::Reading()) {
      a.Data().Fail("a spline of unknown form " + std::to_string(scenario));
    }
    if (a.Reading()) {
      knots.resize(knotCount);
      controlPoints.resize(controlCount);
      weights.resize(weighted ? controlCount : 0);
      fitPoints.resize(fitCount);
    }
    for (double& k : knots) a.BD(k);
    for (std::size_t i = 0; i < controlPoints.size(); ++i) {
      a.ThreeBD(controlPoints[i]);
      if (weighted) a.BD(weights[i]);
    }
    for (Point3& p : fitPoints) a.ThreeBD(p);
  }
};

/// A helix ("HELIX", a class of its own): the spline that draws it, then the helix it was made from.
struct HelixFields {
  SplineFields spline;
  std::uint32_t majorVersion = 0, maintenanceVersion = 0;
  Point3 axisBase, start, axis{0, 0, 1};
  double radius = 0, turns = 0, turnHeight = 0;
  bool counterClockwise = true;
  std::uint8_t constraint = 0;  ///< 0 the turn height, 1 the turns, 2 the height is kept.

  template <class A>
  void Fields(A& a) {
    spline.Fields(a);
    a.BL(majorVersion), a.BL(maintenanceVersion), a.ThreeBD(axisBase), a.ThreeBD(start), a.ThreeBD(axis);
    a.BD(radius), a.BD(turns), a.BD(turnHeight), a.B(counterClockwise), a.RC(constraint);
  }
};

}  // namespace mbx::kit::dwg
