#pragma once
// Inserts of blocks, with their attributes, and the entities drawn by a block of their own (dimensions).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/model/text_entities.h"

namespace mbx::kit {

/// INSERT and MINSERT: a block placed at a point in object coordinates, scaled, rotated, and repeated in rows and
/// columns when either count exceeds 1. Attributes belong to the insert and are written after it.
struct Insert : EntityOf<Insert, EntityKind::Insert> {
  std::string blockName;
  Point3 insertion;
  Vector3 scale{1, 1, 1};
  double rotation = 0;  // radians
  std::int16_t columnCount = 1, rowCount = 1;
  double columnSpacing = 0, rowSpacing = 0;
  Vector3 normal = kZAxis;
  std::vector<Attrib> attributes;
  Handle seqEndHandle;

  bool IsMultiple() const { return columnCount > 1 || rowCount > 1; }
  /// Block coordinates to world coordinates for the cell at `row`, `column`, given the block's base point.
  Matrix3d BlockTransform(const Point3& basePoint, int row = 0, int column = 0) const;
  template <class A>
  void Fields(A& a) {
    a.Subclass(IsMultiple() && !a.Reading() ? "AcDbMInsertBlock" : "AcDbBlockReference");
    if (a.Reading() || !attributes.empty()) a.Count(66, 1);  // attributes follow
    a(2, blockName), a(10, insertion), a(41, scale.x), a(42, scale.y), a(43, scale.z), a.Angle(50, rotation);
    if (a.Reading() || IsMultiple()) {
      a(70, columnCount), a(71, rowCount), a(44, columnSpacing), a(45, rowSpacing);
    }
    a(210, normal);
  }
};

/// Every kind of dimension; `dimensionType & 15` tells which: 0 rotated, 1 aligned, 2 angular, 3 diameter, 4 radius,
/// 5 three-point angular, 6 ordinate. Its picture is the block it names.
struct Dimension : EntityOf<Dimension, EntityKind::Dimension> {
  std::string blockName;
  std::string dimStyle = "Standard";
  std::string text;  // "" measured, "<>" measured within, " " none
  Point3 definitionPoint, textMidpoint, insertionPoint;
  Point3 point13, point14, point15, point16;  // the definition points of the kind
  std::int16_t dimensionType = 0;
  std::int16_t attachment = 5;
  std::int16_t lineSpacingStyle = 1;
  double lineSpacingFactor = 1;
  double measurement = 0;
  double textRotation = 0, horizontalDirection = 0;  // radians
  double angle = 0, oblique = 0;                     // rotated and aligned dimensions, radians
  double leaderLength = 0;                           // radius and diameter dimensions
  Vector3 normal = kZAxis;
  Handle block;  // the block by handle, where anonymous blocks share a name

  int Kind() const { return dimensionType & 15; }
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbDimension");
    a(2, blockName), a(10, definitionPoint), a(11, textMidpoint);
    if (a.Reading() || insertionPoint != Point3{}) a(12, insertionPoint);
    a(70, dimensionType), a(71, attachment), a(72, lineSpacingStyle), a(41, lineSpacingFactor);
    a(42, measurement), a(1, text), a.Angle(53, textRotation), a.Angle(51, horizontalDirection), a(210, normal);
    a(3, dimStyle);
    const int k = Kind();
    const bool r = a.Reading();
    if (r || k == 0 || k == 1) {
      a.Subclass("AcDbAlignedDimension");
      a(13, point13), a(14, point14);
      if (r || k == 0) a.Angle(50, angle);
      if (r || k == 0) {
        a.Subclass("AcDbRotatedDimension");
        a.Angle(52, oblique);
      }
    }
    if (r || k == 2) a.Subclass("AcDb2LineAngularDimension");
    if (r || k == 5) a.Subclass("AcDb3PointAngularDimension");
    if (r || k == 6) a.Subclass("AcDbOrdinateDimension");
    if (r || k == 2 || k == 5 || k == 6) a(13, point13), a(14, point14);
    if (r || k == 2 || k == 5) a(15, point15);
    if (r || k == 2) a(16, point16);
    if (r || k == 3) a.Subclass("AcDbDiametricDimension");
    if (r || k == 4) a.Subclass("AcDbRadialDimension");
    if (r || k == 3 || k == 4) a(15, point15), a(40, leaderLength);
  }
};

}  // namespace mbx::kit
