/*
 * Moves the stored points in place, one specialisation per dimension, and returns how many there
 * are, 0 when empty.
 */
#include "dgn/core/point_array.h"

namespace mbx::dgn {

template <>
std::size_t PointArray2d::Transform(const Matrix4& matrix) {
  for (auto& p : points_) MatrixTransformPoint2d(&matrix, p);
  return points_.size();
}

template <>
std::size_t PointArray3d::Transform(const Matrix4& matrix) {
  for (auto& p : points_) MatrixTransformPoint3d(matrix, p);
  return points_.size();
}

}  // namespace mbx::dgn
