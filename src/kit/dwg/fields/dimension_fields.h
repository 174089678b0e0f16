#pragma once

// The own fields of dimensions and leaders. Every kind of dimension shares one opening part; the object type says
// which definition points follow, so the list takes the type and never guesses it from the values.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/dwg/fields/entity_fields.h"
#include "kit/dwg/objects/types.h"

namespace mbx::kit::dwg {

/// The object type of each kind of dimension that the model numbers from 0 to 6, read and written through this one
/// table so that the two directions cannot drift apart.
inline constexpr std::array<ObjectType, 7> kDimensionKindTypes = {
    ObjectType::DimensionLinear,   ObjectType::DimensionAligned, ObjectType::DimensionAngular2Ln,
    ObjectType::DimensionDiameter, ObjectType::DimensionRadius,  ObjectType::DimensionAngular3Pt,
    ObjectType::DimensionOrdinate};

struct DimensionFields {
  ObjectType type = ObjectType::DimensionLinear;
  Point3 normal = kNormalZ;
  Point2 textMidpoint;
  double elevation = 0;
  std::uint8_t flags = 1;  ///< 1 the text stands where the style puts it, 2 the block is this dimension's alone.
  std::string text;
  double textRotation = 0, horizontalDirection = 0;
  Point3 insertionScale{1, 1, 1};
  double insertionRotation = 0;
  std::uint16_t attachment = 5, lineSpacingStyle = 1;
  double lineSpacingFactor = 1, measurement = 0;
  bool unknown = false, flipArrow1 = false, flipArrow2 = false;
  Point2 insertionPoint;  ///< Where a clone of the block goes.
  // The definition points: 10 the dimension line, 13 and 14 the extension lines or the features, 15 and 16 the
  // arc, centre or vertex; 16 is flat.
  Point3 point10, point13, point14, point15;
  Point2 point16;
  double obliqueAngle = 0, rotation = 0, leaderLength = 0;
  std::uint8_t ordinateFlags = 0;  ///< 1 an ordinate along x.
  std::uint64_t dimStyle = 0, block = 0;

  /// The part that every dimension opens with, the arc dimension too.
  template <class A>
  void Common(A& a) {
    a.ThreeBD(normal), a.TwoRD(textMidpoint), a.BD(elevation), a.RC(flags), a.T(text), a.BD(textRotation);
    a.BD(horizontalDirection), a.ThreeBD(insertionScale), a.BD(insertionRotation);
    if (AtLeast(a.V(), Version::R2000)) {
      a.BS(attachment), a.BS(lineSpacingStyle), a.BD(lineSpacingFactor), a.BD(measurement);
    }
    if (AtLeast(a.V(), Version::R2007)) a.B(unknown), a.B(flipArrow1), a.B(flipArrow2);
    a.TwoRD(insertionPoint);
  }
  template <class A>
  void Fields(A& a) {
    Common(a);
    switch (type) {
      case ObjectType::DimensionOrdinate:
        a.ThreeBD(point10), a.ThreeBD(point13), a.ThreeBD(point14), a.RC(ordinateFlags);
        break;
      case ObjectType::DimensionLinear:
        a.ThreeBD(point13), a.ThreeBD(point14), a.ThreeBD(point10), a.BD(obliqueAngle), a.BD(rotation);
        break;
      case ObjectType::DimensionAligned:
        a.ThreeBD(point13), a.ThreeBD(point14), a.ThreeBD(point10), a.BD(obliqueAngle);
        break;
      case ObjectType::DimensionAngular3Pt:
        a.ThreeBD(point10), a.ThreeBD(point13), a.ThreeBD(point14), a.ThreeBD(point15);
        break;
      case ObjectType::DimensionAngular2Ln:
        a.TwoRD(point16), a.ThreeBD(point13), a.ThreeBD(point14), a.ThreeBD(point15), a.ThreeBD(point10);
        break;
      case ObjectType::DimensionRadius:
        a.ThreeBD(point10), a.ThreeBD(point15), a.BD(leaderLength);
        break;
      case ObjectType::DimensionDiameter:
        a.ThreeBD(point15), a.ThreeBD(point10), a.BD(leaderLength);
        break;
      default:
        break;
    }
  }
  template <class A>
  void Handles(A& a) {
    a.H(dimStyle, RefCode::HardPointer), a.H(block, RefCode::HardPointer);
  }
  /// Takes what the model does not hold from the file's own version of this dimension.
  void KeepUnmodelled(const DimensionFields& file) {
    flags = static_cast<std::uint8_t>((flags & 3) | (file.flags & ~3));
    insertionScale = file.insertionScale, insertionRotation = file.insertionRotation;
    unknown = file.unknown, flipArrow1 = file.flipArrow1, flipArrow2 = file.flipArrow2;
    ordinateFlags = static_cast<std::uint8_t>((ordinateFlags & 1) | (file.ordinateFlags & ~1));
  }
};

/// An arc dimension ("ARC_DIMENSION", a class of its own): the common part of a dimension, then the arc it measures.
struct ArcDimensionFields {
  DimensionFields dimension;
  // 10 the dimension line's point, 13 and 14 the arc's ends, 15 its centre, 16 and 17 the leader's points.
  Point3 point10, point13, point14, point15, point16, point17;
  bool partial = false, leader = false;
  double startParameter = 0, endParameter = 0;

  template <class A>
  void Fields(A& a) {
    dimension.Common(a);
    a.ThreeBD(point10), a.ThreeBD(point13), a.ThreeBD(point14), a.ThreeBD(point15), a.B(partial);
    a.BD(startParameter), a.BD(endParameter), a.B(leader), a.ThreeBD(point16), a.ThreeBD(point17);
  }
  template <class A>
  void Handles(A& a) {
    dimension.Handles(a);
  }
};

/// A jogged radius dimension ("LARGE_RADIAL_DIMENSION", a class of its own): the common part of a dimension, then the
/// centre of the circle it measures, the point measured on it, the angle of the jog, the centre the dimension line is
/// drawn from in place of the true one, and where the jog stands.
struct LargeRadialDimensionFields {
  DimensionFields dimension;
  Point3 centre, chordPoint;
  double jogAngle = 0;
  Point3 overrideCentre, jogPoint;

  template <class A>
  void Fields(A& a) {
    dimension.Common(a);
    a.ThreeBD(centre), a.ThreeBD(chordPoint), a.BD(jogAngle), a.ThreeBD(overrideCentre), a.ThreeBD(jogPoint);
  }
  template <class A>
  void Handles(A& a) {
    dimension.Handles(a);
  }
};

struct LeaderFields {
  bool unknown = false;
  std::uint16_t annotationType = 3;  ///< 0 a multiline text, 1 a tolerance, 2 an insert, 3 none.
  std::uint16_t pathType = 0;        ///< 0 straight, 1 a spline.
  std::vector<Point3> points;
  Point3 origin, normal = kNormalZ, xDirection{1, 0, 0}, blockOffset, endProjection;
  double dimGap = 0.625;
  double boxHeight = 0, boxWidth = 0;
  bool hookOnXDirection = true, arrowhead = true;
  std::uint16_t arrowheadType = 0;
  double arrowSize = 2.5;
  bool unknown2 = false, unknown3 = false;
  std::uint16_t unknown4 = 0, byBlockColour = 0;
  bool hookline = false, unknown5 = false;
  std::uint64_t annotation = 0, dimStyle = 0;

  template <class A>
  void Fields(A& a) {
    const bool r14 = !AtLeast(a.V(), Version::R2000);
    a.B(unknown), a.BS(annotationType), a.BS(pathType);
    std::uint32_t count = static_cast<std::uint32_t>(points.size());
    a.Count(count, 6);
    if (a.Reading()) points.resize(count);
    for (Point3& p : points) a.ThreeBD(p);
    a.ThreeBD(origin), a.ThreeBD(normal), a.ThreeBD(xDirection), a.ThreeBD(blockOffset), a.ThreeBD(endProjection);
    if (r14) a.BD(dimGap);
    a.BD(boxHeight), a.BD(boxWidth), a.B(hookOnXDirection), a.B(arrowhead);
    if (r14) {
      a.BS(arrowheadType), a.BD(arrowSize), a.B(unknown2), a.B(unknown3), a.BS(unknown4), a.BS(byBlockColour);
    } else {
      a.BS(byBlockColour);
    }
    a.B(hookline), a.B(unknown5);
  }
  template <class A>
  void Handles(A& a) {
    a.H(annotation, RefCode::HardPointer), a.H(dimStyle, RefCode::HardPointer);
  }
  void KeepUnmodelled(const LeaderFields& file) {
    unknown = file.unknown, origin = file.origin, endProjection = file.endProjection, dimGap = file.dimGap;
    arrowheadType = file.arrowheadType, arrowSize = file.arrowSize, unknown2 = file.unknown2;
    unknown3 = file.unknown3, unknown4 = file.unknown4, unknown5 = file.unknown5;
  }
};

}  // namespace mbx::kit::dwg
