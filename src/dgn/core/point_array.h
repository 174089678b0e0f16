#pragma once

// The library's arrays of points.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dgn/core/rotation.h"

namespace mbx::dgn {

/// Points of a line string, shape, curve or stroked arc. Indexes beyond the count give null, never a stray point.
template <class Point>
class PointArray {
 public:
  PointArray() { points_.reserve(16); }
  static PointArray CreateFromPoints(std::span<const Point> points) {
    PointArray array;
    array.points_.assign(points.begin(), points.end());
    return array;
  }
  /// `count` points, zero-initialised.
  static PointArray CreateSized(std::size_t count) {
    PointArray array;
    array.points_.resize(count);
    return array;
  }

  PointArray Clone() const { return CreateFromPoints(points_); }
  std::size_t GetCount() const { return points_.size(); }
  /// Grows (new points zeroed) or shrinks to `count`; the first points survive. 0 keeps the storage.
  Point* SetCount(std::size_t count) {
    points_.resize(count);
    if (count == 0) return nullptr;
    points_.shrink_to_fit();
    return points_.data();
  }
  Point* SetPoint(std::size_t index, const Point& point) {
    Point* slot = GetPointer(index);
    if (slot != nullptr) *slot = point;
    return slot;
  }
  /// Opens `count` places at `index` (at most the count); returns the first of them (zeroed).
  Point* InsertPoints(std::size_t index, std::size_t count) {
    if (index > points_.size()) return nullptr;
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(index), count, Point{});
    return count == 0 ? nullptr : points_.data() + index;
  }
  /// Removes up to `count` points from `index`; an index at or past the end changes nothing.
  void RemovePoints(std::size_t index, std::size_t count) {
    if (index >= points_.size()) return;
    const std::size_t end = count > points_.size() - index ? points_.size() : index + count;
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(index),
                  points_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  Point* GetPointer(std::size_t index) { return index < points_.size() ? points_.data() + index : nullptr; }
  const Point* GetPointer(std::size_t index) const { return index < points_.size() ? points_.data() + index : nullptr; }
  std::size_t Transform(const Matrix4& matrix);

  std::span<const Point> Points() const { return points_; }
  std::span<Point> Points() { return points_; }
  void Append(const Point& point) { points_.push_back(point); }

 private:
  std::vector<Point> points_;
};

using PointArray2d = PointArray<Point2d>;
using PointArray3d = PointArray<Point3d>;

template <>
std::size_t PointArray2d::Transform(const Matrix4& matrix);
template <>
std::size_t PointArray3d::Transform(const Matrix4& matrix);

}  // namespace mbx::dgn
