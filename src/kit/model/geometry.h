#pragma once
// Points, vectors, extents and affine transforms of drawing geometry, with the arbitrary-axis rule that places an
// entity's object coordinates in the world.
#include <array>
#include <cmath>
#include <optional>

namespace mbx::kit {

struct Point3 {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const Point3&, const Point3&) = default;
  Point3 operator+(const Point3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Point3 operator-(const Point3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Point3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(const Point3& o) const { return x * o.x + y * o.y + z * o.z; }
  Point3 Cross(const Point3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double Length() const { return std::sqrt(Dot(*this)); }
  /// The unit vector, or the zero vector itself when its length is zero.
  Point3 Normalised() const;
};
using Vector3 = Point3;

struct Point2 {
  double x = 0, y = 0;
  friend bool operator==(const Point2&, const Point2&) = default;
};

inline constexpr Point3 kZAxis{0, 0, 1};

/// A box in world coordinates. An empty box has no points; widening it by a point makes that point the box.
class Extents3d {
 public:
  bool IsValid() const { return valid_; }
  const Point3& Min() const { return min_; }
  const Point3& Max() const { return max_; }
  void Add(const Point3& p);
  void Add(const Extents3d& other);

 private:
  Point3 min_{1e20, 1e20, 1e20};
  Point3 max_{-1e20, -1e20, -1e20};
  bool valid_ = false;
};

/// An affine transform of 3-D space: a 3x3 linear part (columns are the images of the axes) and a translation.
struct Matrix3d {
  std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major linear part
  Point3 t{};

  static Matrix3d Identity() { return {}; }
  static Matrix3d Translation(const Vector3& v);
  static Matrix3d Scaling(double sx, double sy, double sz);
  static Matrix3d RotationZ(double radians);
  /// Object coordinates of an entity with this extrusion direction to world coordinates.
  static Matrix3d FromOcs(const Vector3& normal);
  /// The columns as axes and an origin.
  static Matrix3d FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis, const Point3& origin);

  Point3 Apply(const Point3& p) const;
  Vector3 ApplyLinear(const Vector3& v) const;
  Matrix3d operator*(const Matrix3d& right) const;  ///< this after right
  std::optional<Matrix3d> Inverse() const;
  double Determinant() const;
  /// True when the linear part scales every direction by the same factor (rotation, mirror and uniform scale).
  bool IsUniformScale(double tolerance = 1e-10) const;
  double UniformScaleFactor() const;  ///< The length of the image of the x axis.
};

/// The x axis of the object coordinate system for an extrusion direction (the arbitrary-axis rule).
Vector3 OcsXAxis(const Vector3& normal);
Point3 OcsToWorld(const Point3& p, const Vector3& normal);
Point3 WorldToOcs(const Point3& p, const Vector3& normal);

}  // namespace mbx::kit
