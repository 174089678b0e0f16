#pragma once

// Rotation quaternions and 4x4 placement matrices.
//
// Matrices are row-major and act on row vectors: a point is [x y z 1] x M, so row 3 holds the translation, and
// "post-multiplying" M by R means points go through M first and R second. Quaternions are (w, x, y, z) and are never
// normalised here: a matrix with a uniform scale gives a quaternion of that length, which is why callers with scaled
// matrices go through QuaternionApplyMatrix.

#include <array>

#include "dgn/core/vector.h"

namespace mbx::dgn {

struct Quaternion {
  double w = 1;
  double x = 0;
  double y = 0;
  double z = 0;
  friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

struct Matrix4 {
  std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  double& operator()(int row, int column) { return m[Index(row, column)]; }
  double operator()(int row, int column) const { return m[Index(row, column)]; }
  friend bool operator==(const Matrix4&, const Matrix4&) = default;

  /// Row-major: the four values of a row lie together.
  static std::size_t Index(int row, int column) {
    return (4 * static_cast<std::size_t>(row)) + static_cast<std::size_t>(column);
  }
};

/// Three turns: about Z by a0, then about X by a1, then about Y by a2.
struct RotationAngles {
  double a0 = 0;
  double a1 = 0;
  double a2 = 0;
};

Quaternion QuaternionSetIdentity();
/// Hamilton product a x b.
Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b);
/// p := conj(q) (0, p) q: the same turn as QuaternionToMatrix(q) applied to a row vector.
void RotatePointByQuaternion(const Quaternion& q, Point3d& p);
void RotatePointByQuaternionInverse(const Quaternion& q, Point3d& p);
Matrix4 QuaternionToMatrix(const Quaternion& q);
/// The rotation part of a matrix (upper-left 3x3) by Shepperd's selection; the chosen component is positive.
Quaternion MatrixToQuaternion(const Matrix4& matrix);
/// Counter-clockwise turn by `angle` about the unit `axis`.
Quaternion AxisAngleToQuaternion(double angle, const Point3d& axis);
/// The turn that carries unit u onto unit v; for (anti)parallel vectors any axis perpendicular to u.
Quaternion QuaternionFromVectors(const Point3d& u, const Point3d& v);
Quaternion AnglesToQuaternion(const RotationAngles& angles);
RotationAngles QuaternionToAngles(const Quaternion& q);
/// `zImage` and `xImage` are the images of the unit Z and X axes.
RotationAngles AxesToAngles(Point3d zImage, Point3d xImage);
/// q followed by the rotation part of `matrix`, with any scale removed.
void QuaternionApplyMatrix(const Matrix4& matrix, Quaternion& q);

Matrix4 MatrixSetIdentity();
Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b);
void MatrixTransformPoint3d(const Matrix4& matrix, Point3d& p);
/// [x y 0 1] x M; a null matrix leaves the point alone.
void MatrixTransformPoint2d(const Matrix4* matrix, Point2d& p);
/// The upper-left 3x3 only: directions, no translation.
void MatrixRotatePoint3d(const Matrix4& matrix, Point3d& p);
void MatrixRotateZ(Matrix4& matrix, double angle);
void MatrixRotateX(Matrix4& matrix, double angle);
void MatrixRotateY(Matrix4& matrix, double angle);
void MatrixScale(Matrix4& matrix, double sx, double sy, double sz);
void MatrixTranslate(Matrix4& matrix, double dx, double dy, double dz);
void MatrixTranspose(Matrix4& matrix);

}  // namespace mbx::dgn
