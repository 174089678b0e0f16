/*
 * Turns points and directions by quaternions, 4x4 matrices and angle triples, and converts between
 * these forms. They agree on the sense of a turn: a positive angle about Z carries X towards Y,
 * whether it goes through AxisAngleToQuaternion or MatrixRotateZ. Angles are read off the images
 * of the Z and X axes, and go back to a quaternion through a matrix. The functions share no state.
 */
#include "dgn/core/rotation.h"

#include <cmath>

#include "dgn/core/angle.h"

namespace mbx::dgn {

namespace {

// With negateFirst false a positive angle carries axis a towards axis b. Y is passed as axes 0 and
// 2, where the swapped signs carry Z towards X, the counter-clockwise sense about Y.
Matrix4 Elementary(int a, int b, double angle, bool negateFirst) {
  // Rotation in the plane of axes a and b; row-vector form.
  Matrix4 r = MatrixSetIdentity();
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  r(a, a) = c;
  r(b, b) = c;
  r(a, b) = negateFirst ? -s : s;
  r(b, a) = negateFirst ? s : -s;
  return r;
}

Point3d Turned(const Quaternion& q, Point3d p) {
  RotatePointByQuaternion(q, p);
  return p;
}

}  // namespace

Quaternion QuaternionSetIdentity() { return {1, 0, 0, 0}; }

Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// The result is also scaled by the squared length of q: a q of length 2 puts the point four times
// as far from the origin.
void RotatePointByQuaternion(const Quaternion& q, Point3d& p) {
  const Quaternion conj{q.w, -q.x, -q.y, -q.z};
  const Quaternion r = QuaternionMultiply(QuaternionMultiply(conj, {0, p.x, p.y, p.z}), q);
  p = {r.x, r.y, r.z};
}

void RotatePointByQuaternionInverse(const Quaternion& q, Point3d& p) {
  const Quaternion conj{q.w, -q.x, -q.y, -q.z};
  const Quaternion r = QuaternionMultiply(QuaternionMultiply(q, {0, p.x, p.y, p.z}), conj);
  p = {r.x, r.y, r.z};
}

Matrix4 QuaternionToMatrix(const Quaternion& q) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  Matrix4 m;
  m.m = {1 - 2 * y * y - 2 * z * z,
         2 * x * y - 2 * w * z,
         2 * x * z + 2 * w * y,
         0,
         2 * x * y + 2 * w * z,
         1 - 2 * x * x - 2 * z * z,
         2 * y * z - 2 * w * x,
         0,
         2 * x * z - 2 * w * y,
         2 * y * z + 2 * w * x,
         1 - 2 * x * x - 2 * y * y,
         0,
         0,
         0,
         0,
         1};
  return m;
}

Quaternion MatrixToQuaternion(const Matrix4& m) {
  // For a rotation these are 4ww - 1, 4xx - 1, 4yy - 1 and 4zz - 1. They sum to zero, so the
  // largest is not negative, s is at least 0.5 and k stays finite. The identity gives 3, -1, -1,
  // -1, hence s = 1 and (1, 0, 0, 0).
  const double candidates[4] = {m(0, 0) + m(1, 1) + m(2, 2), m(0, 0) - m(1, 1) - m(2, 2), m(1, 1) - m(0, 0) - m(2, 2),
                                m(2, 2) - m(0, 0) - m(1, 1)};
  int chosen = 0;
  for (int i = 1; i < 4; ++i)
    if (candidates[i] > candidates[chosen]) chosen = i;
  const double s = 0.5 * std::sqrt(candidates[chosen] + 1);
  const double k = 0.25 / s;
  switch (chosen) {
    case 0:
      return {s, (m(2, 1) - m(1, 2)) * k, (m(0, 2) - m(2, 0)) * k, (m(1, 0) - m(0, 1)) * k};
    case 1:
      return {(m(2, 1) - m(1, 2)) * k, s, (m(1, 0) + m(0, 1)) * k, (m(2, 0) + m(0, 2)) * k};
    case 2:
      return {(m(0, 2) - m(2, 0)) * k, (m(1, 0) + m(0, 1)) * k, s, (m(2, 1) + m(1, 2)) * k};
    default:
      return {(m(1, 0) - m(0, 1)) * k, (m(2, 0) + m(0, 2)) * k, (m(2, 1) + m(1, 2)) * k, s};
  }
}

Quaternion AxisAngleToQuaternion(double angle, const Point3d& axis) {
  const double s = std::sin(angle / 2);
  // The vector part is negated because points turn by conj(q) p q. A quarter turn about Z gives
  // about (0.707, 0, 0, -0.707), which carries X to Y.
  return {std::cos(angle / 2), -s * axis.x, -s * axis.y, -s * axis.z};
}

Quaternion QuaternionFromVectors(const Point3d& u, const Point3d& v) {
  // Rounding can push the dot product of unit vectors just past 1, where acos gives NaN.
  const double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, DotProduct3d(u, v))));
  Point3d axis = CrossProduct3d(u, v);
  if (!NormalizeVector3d(axis)) {
    // Parallel or opposite: any axis perpendicular to u.
    axis = CrossProduct3d(u, std::fabs(u.x) < 0.9 ? Point3d{1, 0, 0} : Point3d{0, 1, 0});
    NormalizeVector3d(axis);
  }
  return AxisAngleToQuaternion(angle, axis);
}

Quaternion AnglesToQuaternion(const RotationAngles& angles) {
  Matrix4 m = MatrixSetIdentity();
  MatrixRotateZ(m, angles.a0);
  MatrixRotateX(m, angles.a1);
  MatrixRotateY(m, angles.a2);
  return MatrixToQuaternion(m);
}

RotationAngles QuaternionToAngles(const Quaternion& q) {
  return AxesToAngles(Turned(q, {0, 0, 1}), Turned(q, {1, 0, 0}));
}

// Undoes the turns last to first. Z is unmoved by a0, so its image yields a2, then a1 once a2 is
// undone; the X image, freed of both, yields a0. After the first step zImage.z is not negative, so
// angles with a1 past a quarter turn come back as a different triple for the same rotation.
RotationAngles AxesToAngles(Point3d zImage, Point3d xImage) {
  RotationAngles angles;
  angles.a2 = LineAngle2dXY(0, 0, zImage.z, zImage.x);
  Matrix4 m = MatrixSetIdentity();
  MatrixRotateY(m, -angles.a2);
  MatrixTransformPoint3d(m, zImage);
  MatrixTransformPoint3d(m, xImage);
  angles.a1 = LineAngle2dXY(0, 0, zImage.z, -zImage.y);
  m = MatrixSetIdentity();
  MatrixRotateX(m, -angles.a1);
  MatrixTransformPoint3d(m, xImage);
  angles.a0 = LineAngle2dXY(0, 0, xImage.x, xImage.y);
  return angles;
}

// The image of Y is not looked at, so a mirroring matrix still yields a plain rotation.
void QuaternionApplyMatrix(const Matrix4& matrix, Quaternion& q) {
  Point3d a = Turned(q, {0, 0, 1});
  Point3d b = Turned(q, {1, 0, 0});
  MatrixRotatePoint3d(matrix, a);
  MatrixRotatePoint3d(matrix, b);
  NormalizeVector3d(a);
  NormalizeVector3d(b);
  q = AnglesToQuaternion(AxesToAngles(a, b));
}

Matrix4 MatrixSetIdentity() { return Matrix4{}; }

Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b) {
  // A separate result lets callers assign the product back to one of the operands.
  Matrix4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c) + a(r, 3) * b(3, c);
  return out;
}

void MatrixTransformPoint3d(const Matrix4& m, Point3d& p) {
  const double x = p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0);
  const double y = p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1);
  const double z = p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2);
  const double w = p.x * m(0, 3) + p.y * m(1, 3) + p.z * m(2, 3) + m(3, 3);
  // With w = 0 the point has no finite image, and its coordinates stay undivided.
  if (w != 1 && w != 0 && (m(0, 3) != 0 || m(1, 3) != 0 || m(2, 3) != 0)) {
    p = {x / w, y / w, z / w};  // a perspective matrix: the homogeneous divide
  } else {
    p = {x, y, z};
  }
}

void MatrixTransformPoint2d(const Matrix4* matrix, Point2d& p) {
  if (matrix == nullptr) return;
  Point3d q{p.x, p.y, 0};
  MatrixTransformPoint3d(*matrix, q);
  p = {q.x, q.y};
}

void MatrixRotatePoint3d(const Matrix4& m, Point3d& p) {
  p = {p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0), p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1),
       p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2)};
}

void MatrixRotateZ(Matrix4& matrix, double angle) { matrix = MatrixMultiply(matrix, Elementary(0, 1, angle, false)); }
void MatrixRotateX(Matrix4& matrix, double angle) { matrix = MatrixMultiply(matrix, Elementary(1, 2, angle, false)); }
void MatrixRotateY(Matrix4& matrix, double angle) { matrix = MatrixMultiply(matrix, Elementary(0, 2, angle, true)); }

// Applied after what the matrix already does, so its translation is scaled too: a shift of 10 in x
// followed by sx = 2 becomes 20.
void MatrixScale(Matrix4& matrix, double sx, double sy, double sz) {
  Matrix4 s;
  s(0, 0) = sx;
  s(1, 1) = sy;
  s(2, 2) = sz;
  matrix = MatrixMultiply(matrix, s);
}

void MatrixTranslate(Matrix4& matrix, double dx, double dy, double dz) {
  Matrix4 t;
  t(3, 0) = dx;
  t(3, 1) = dy;
  t(3, 2) = dz;
  matrix = MatrixMultiply(matrix, t);
}

void MatrixTranspose(Matrix4& matrix) {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) std::swap(matrix(r, c), matrix(c, r));
}

}  // namespace mbx::dgn
