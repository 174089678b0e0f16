/*
 * Implements the vector, box and matrix arithmetic that places drawing geometry. Products apply
 * the right operand first, so chains of transforms read from right to left. OcsXAxis fixes the x
 * axis for a normal, FromOcs completes it to a right-handed frame, and OcsToWorld and WorldToOcs
 * use that frame in opposite directions. The two undo each other only when given the same normal.
 */
#include "kit/model/geometry.h"

#include <algorithm>

namespace mbx::kit {

Point3 Point3::Normalised() const {
  const double length = Length();
  return length > 0 ? Point3{x / length, y / length, z / length} : *this;
}

void Extents3d::Add(const Point3& p) {
  // One infinite coordinate would stretch the box for good, so such points are dropped whole and a
  // valid box holds only finite numbers.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
  if (!valid_) {
    min_ = max_ = p;
    valid_ = true;
    return;
  }
  min_ = {std::min(min_.x, p.x), std::min(min_.y, p.y), std::min(min_.z, p.z)};
  max_ = {std::max(max_.x, p.x), std::max(max_.y, p.y), std::max(max_.z, p.z)};
}

void Extents3d::Add(const Extents3d& other) {
  // An empty box has finite placeholder corners that the check on points would let through, so it
  // must be skipped here.
  if (other.valid_) {
    Add(other.min_);
    Add(other.max_);
  }
}

Matrix3d Matrix3d::Translation(const Vector3& v) {
  Matrix3d r;
  r.t = v;
  return r;
}

Matrix3d Matrix3d::Scaling(double sx, double sy, double sz) {
  Matrix3d r;
  r.m = {sx, 0, 0, 0, sy, 0, 0, 0, sz};
  return r;
}

Matrix3d Matrix3d::RotationZ(double radians) {
  Matrix3d r;
  const double c = std::cos(radians), s = std::sin(radians);
  r.m = {c, -s, 0, s, c, 0, 0, 0, 1};
  return r;
}

Matrix3d Matrix3d::FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis, const Point3& origin) {
  Matrix3d r;
  // The array is row-major, so each axis runs down a column: the x axis fills elements 0, 3 and 6.
  r.m = {xAxis.x, yAxis.x, zAxis.x, xAxis.y, yAxis.y, zAxis.y, xAxis.z, yAxis.z, zAxis.z};
  r.t = origin;
  return r;
}

Matrix3d Matrix3d::FromOcs(const Vector3& normal) {
  const Vector3 n = normal.Length() > 0 ? normal.Normalised() : kZAxis;
  const Vector3 ax = OcsXAxis(n);
  // The order n x ax makes the frame right-handed. For the normal (0,0,1) it yields the identity.
  const Vector3 ay = n.Cross(ax).Normalised();
  return FromAxes(ax, ay, n, {});
}

Point3 Matrix3d::Apply(const Point3& p) const { return ApplyLinear(p) + t; }

Vector3 Matrix3d::ApplyLinear(const Vector3& v) const {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

Matrix3d Matrix3d::operator*(const Matrix3d& r) const {
  Matrix3d out;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      out.m[i * 3 + j] = m[i * 3] * r.m[j] + m[i * 3 + 1] * r.m[3 + j] + m[i * 3 + 2] * r.m[6 + j];
    }
  }
  // The right translation passes through this matrix before this translation is added: scaling by
  // 2 after moving by 3 in x moves by 6.
  out.t = Apply(r.t);
  return out;
}

double Matrix3d::Determinant() const {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

std::optional<Matrix3d> Matrix3d::Inverse() const {
  const double d = Determinant();
  // Tested before the divisions below. A NaN determinant fails the first comparison, so the finite
  // check is needed to catch it.
  if (std::abs(d) < 1e-300 || !std::isfinite(d)) return std::nullopt;
  Matrix3d r;
  r.m = {(m[4] * m[8] - m[5] * m[7]) / d, (m[2] * m[7] - m[1] * m[8]) / d, (m[1] * m[5] - m[2] * m[4]) / d,
         (m[5] * m[6] - m[3] * m[8]) / d, (m[0] * m[8] - m[2] * m[6]) / d, (m[2] * m[3] - m[0] * m[5]) / d,
         (m[3] * m[7] - m[4] * m[6]) / d, (m[1] * m[6] - m[0] * m[7]) / d, (m[0] * m[4] - m[1] * m[3]) / d};
  // Undoing p -> Mp + t needs the translation -(inverse of M)t: a scale of 2 with a shift of 6 in
  // x inverts to a scale of 0.5 with a shift of -3.
  const Point3 tt = r.ApplyLinear(t);
  r.t = {-tt.x, -tt.y, -tt.z};
  return r;
}

bool Matrix3d::IsUniformScale(double tolerance) const {
  const Vector3 x = ApplyLinear({1, 0, 0}), y = ApplyLinear({0, 1, 0}), z = ApplyLinear({0, 0, 1});
  const double lx = x.Length(), ly = y.Length(), lz = z.Length();
  // Lengths are compared relative to the longest axis, and dot products relative to its square, so
  // the result does not depend on the drawing's units.
  const double scale = std::max({lx, ly, lz, 1e-300});
  return std::abs(lx - ly) <= tolerance * scale && std::abs(lx - lz) <= tolerance * scale &&
         std::abs(x.Dot(y)) <= tolerance * scale * scale && std::abs(x.Dot(z)) <= tolerance * scale * scale &&
         std::abs(y.Dot(z)) <= tolerance * scale * scale;
}

double Matrix3d::UniformScaleFactor() const { return ApplyLinear({1, 0, 0}).Length(); }

Vector3 OcsXAxis(const Vector3& normal) {
  const Vector3 n = normal.Length() > 0 ? normal.Normalised() : kZAxis;
  constexpr double kLimit = 1.0 / 64.0;
  // Close to the z axis, crossing with z would give a nearly zero vector of unstable direction, so
  // y is used there. The normal (0,0,-1) gives the x axis (-1,0,0).
  const Vector3 axis = (std::abs(n.x) < kLimit && std::abs(n.y) < kLimit) ? Vector3{0, 1, 0}.Cross(n) : kZAxis.Cross(n);
  return axis.Normalised();
}

Point3 OcsToWorld(const Point3& p, const Vector3& normal) {
  // The frame of the z axis is the identity, so the commonest case skips the matrix and keeps its
  // coordinates exact.
  if (normal == kZAxis) return p;
  return Matrix3d::FromOcs(normal).Apply(p);
}

Point3 WorldToOcs(const Point3& p, const Vector3& normal) {
  if (normal == kZAxis) return p;
  const Matrix3d m = Matrix3d::FromOcs(normal);
  // The OCS matrix is orthonormal: its inverse is its transpose.
  return {m.m[0] * p.x + m.m[3] * p.y + m.m[6] * p.z, m.m[1] * p.x + m.m[4] * p.y + m.m[7] * p.z,
          m.m[2] * p.x + m.m[5] * p.y + m.m[8] * p.z};
}

}  // namespace mbx::kit
