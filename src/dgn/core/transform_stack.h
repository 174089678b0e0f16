#pragma once

// The placement nesting of a sink: 32 levels of matrices.
//
// Level 0 never transforms, whatever its matrix holds: top-level elements are drawn in model coordinates as they
// are, and only what a shared cell pushes takes effect. Pushing beyond level 31 is ignored, so callers keep their
// nesting within it (the shared cells bound their depth for this reason).

#include <array>
#include <memory>
#include <type_traits>

#include "dgn/core/rotation.h"

namespace mbx::dgn {

class TransformStack {
 public:
  static constexpr int kTopLevel = 31;

  TransformStack() { std::construct_at(&levels_[0].matrix); }

  int Level() const { return level_; }
  /// A copy of the current matrix one level up; ignored at the top level.
  void Push();
  /// Back one level; ignored at level 0.
  void Pop();
  /// current := current x M: points go through the current matrix first, then M.
  void PostMultiply(const Matrix4& m);
  /// current := M x current: points go through M first.
  void PreMultiply(const Matrix4& m);
  void SetIdentity();
  void SetCurrent(const Matrix4& m);
  const Matrix4& GetCurrent() const { return levels_[static_cast<std::size_t>(level_)].matrix; }

  void TranslatePost(double dx, double dy, double dz);
  void TranslatePre(double dx, double dy, double dz);
  void ScalePost(double sx, double sy, double sz);
  void ScalePre(double sx, double sy, double sz);
  void RotateZPost(double angle);
  void RotateZPre(double angle);
  void RotateXPost(double angle);
  void RotateXPre(double angle);
  void RotateYPost(double angle);
  void RotateYPre(double angle);

  /// Through the current matrix, only above level 0.
  void TransformPoint3d(Point3d& p) const;
  void TransformPoint2d(Point2d& p) const;

 private:
  Matrix4& Current() { return levels_[static_cast<std::size_t>(level_)].matrix; }

  // A level's matrix is made when the level is pushed, never before: a sink is made for every element whose range
  // is taken, and 32 identity matrices cost more to make than most elements' ranges.
  union Slot {
    Slot() {}  // leaves the matrix unmade
    Matrix4 matrix;
  };
  static_assert(std::is_trivially_copyable_v<Matrix4> && std::is_trivially_destructible_v<Matrix4>);
  std::array<Slot, kTopLevel + 1> levels_;
  int level_ = 0;
};

}  // namespace mbx::dgn
