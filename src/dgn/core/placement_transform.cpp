/*
 * Transforms text, ellipse and arc parameters by moving probe points and measuring the results.
 * Each function builds its probes from the old parameters, moves them through the matrix, and only
 * then overwrites the parameters in place. That order matters, because a field assigned too early
 * would feed into the remaining probes. The 3D ellipse and arc share one template, which touches
 * only centre, axes and orientation.
 */
#include "dgn/core/placement_transform.h"

#include "dgn/core/angle.h"

namespace mbx::dgn {

namespace {

Point2d Moved(const Matrix4& matrix, Point2d p) {
  MatrixTransformPoint2d(&matrix, p);
  return p;
}

Point3d Moved(const Matrix4& matrix, Point3d p) {
  MatrixTransformPoint3d(matrix, p);
  return p;
}

/// `origin` plus `offset` given in the frame of `q`.
Point3d AlongFrame(const Quaternion& q, Point3d origin, const Point3d& offset) {
  // Taking the origin into the frame, adding the offset there and rotating back equals adding the
  // rotated offset, since rotation is linear.
  RotatePointByQuaternionInverse(q, origin);
  origin.x += offset.x;
  origin.y += offset.y;
  origin.z += offset.z;
  RotatePointByQuaternion(q, origin);
  return origin;
}

/// Centre and axes of a 3D conic, moved.
template <class Params>
void TransformAxes3d(const Matrix4& matrix, Params& p) {
  const Point3d c = Moved(matrix, p.centre);
  const Point3d a = Moved(matrix, AlongFrame(p.orientation, p.centre, {p.primary, 0, 0}));
  const Point3d b = Moved(matrix, AlongFrame(p.orientation, p.centre, {0, p.secondary, 0}));
  p.primary = Distance3d(c, a);
  p.secondary = Distance3d(c, b);
  p.centre = c;
  // Comes last because both AlongFrame calls above need the orientation from before the move.
  QuaternionApplyMatrix(matrix, p.orientation);
}

}  // namespace

void TransformText2dPlacement(const Matrix4& matrix, Text2dParams& text) {
  const Point2d o = Moved(matrix, text.origin);
  const Point2d up =
      Moved(matrix, PolarPoint2d(text.origin.x, text.origin.y, text.rotation + kQuarterTurn, text.height));
  // Only the direction to this point is used, while `up` supplies the new height. Scaling x by 2
  // and y by 3 turns an unrotated text of height 10 into height 30, still at rotation 0.
  const Point2d along = Moved(matrix, PolarPoint2d(text.origin.x, text.origin.y, text.rotation, text.height));
  text.height = Distance2d(o, up);
  text.rotation = LineAngle2d(o, along);
  text.origin = o;
}

void TransformText3dPlacement(const Matrix4& matrix, Text3dParams& text) {
  const Point3d o = Moved(matrix, text.origin);
  const Point3d up = Moved(matrix, AlongFrame(text.orientation, text.origin, {0, text.height, 0}));
  text.height = Distance3d(o, up);
  text.origin = o;
  QuaternionApplyMatrix(matrix, text.orientation);
}

void TransformEllipse2d(const Matrix4& matrix, Ellipse2dParams& ellipse) {
  // A reference, not a copy, so the centre may be assigned only after both axis ends are built.
  const Point2d& c0 = ellipse.centre;
  const Point2d c = Moved(matrix, c0);
  const Point2d a = Moved(matrix, PolarPoint2d(c0.x, c0.y, ellipse.rotation, ellipse.primary));
  const Point2d b = Moved(matrix, PolarPoint2d(c0.x, c0.y, ellipse.rotation + kQuarterTurn, ellipse.secondary));
  ellipse.rotation = LineAngle2d(c, a);
  ellipse.primary = Distance2d(c, a);
  ellipse.secondary = Distance2d(c, b);
  ellipse.centre = c;
}

void TransformEllipse3d(const Matrix4& matrix, Ellipse3dParams& ellipse) { TransformAxes3d(matrix, ellipse); }

void TransformArc2d(const Matrix4& matrix, Arc2dParams& arc) {
  const Point2d c0 = arc.centre;
  const Point2d c = Moved(matrix, c0);
  const Point2d a = Moved(matrix, PolarPoint2d(c0.x, c0.y, arc.rotation, arc.primary));
  const Point2d b = Moved(matrix, PolarPoint2d(c0.x, c0.y, arc.rotation + kQuarterTurn, arc.secondary));
  // The arc's ends serve only as directions from the centre, so the primary length suits both even
  // when the axes differ.
  const Point2d s = Moved(matrix, PolarPoint2d(c0.x, c0.y, arc.rotation + arc.start, arc.primary));
  const Point2d t = Moved(matrix, PolarPoint2d(c0.x, c0.y, arc.rotation + arc.start + arc.sweep, arc.primary));
  arc.rotation = LineAngle2d(c, a);
  arc.primary = Distance2d(c, a);
  arc.secondary = Distance2d(c, b);
  arc.centre = c;
  // Start is relative to the rotation, so the new rotation must already be stored.
  arc.start = LineAngle2d(c, s) - arc.rotation;
  // Rotation plus start is the direction of `s`, leaving the angle from `s` to `t`. With `s` at
  // 350 and `t` at 20 degrees, -330 normalises to 30.
  arc.sweep = NormalizeAngle(LineAngle2d(c, t) - arc.rotation - arc.start);
}

void TransformArc3d(const Matrix4& matrix, Arc3dParams& arc) { TransformAxes3d(matrix, arc); }

}  // namespace mbx::dgn
