/*
 * Keeps the matrix through which a sink's points are placed, one per nesting level. A placement is
 * bracketed by Push and Pop: Push starts from a copy of the enclosing matrix, so nested placements
 * accumulate, and Pop returns to that matrix unchanged. In between, the Post forms act on points
 * after what is already there and the Pre forms before it.
 */
#include "dgn/core/transform_stack.h"

namespace mbx::dgn {

namespace {

Matrix4 Translation(double dx, double dy, double dz) {
  Matrix4 m;
  MatrixTranslate(m, dx, dy, dz);
  return m;
}

Matrix4 Scaling(double sx, double sy, double sz) {
  Matrix4 m;
  MatrixScale(m, sx, sy, sz);
  return m;
}

template <void (*Rotate)(Matrix4&, double)>
Matrix4 Rotation(double angle) {
  Matrix4 m;
  Rotate(m, angle);
  return m;
}

}  // namespace

void TransformStack::Push() {
  if (level_ >= kTopLevel) return;
  // The slot above may hold no live matrix, so one is constructed there rather than assigned. The
  // level rises only afterwards, because Current() must still name the old level.
  std::construct_at(&levels_[static_cast<std::size_t>(level_) + 1].matrix, Current());
  ++level_;
}

void TransformStack::Pop() {
  if (level_ > 0) --level_;
}

void TransformStack::PostMultiply(const Matrix4& m) { Current() = MatrixMultiply(Current(), m); }
void TransformStack::PreMultiply(const Matrix4& m) { Current() = MatrixMultiply(m, Current()); }
void TransformStack::SetIdentity() { Current() = MatrixSetIdentity(); }
void TransformStack::SetCurrent(const Matrix4& m) { Current() = m; }

void TransformStack::TranslatePost(double dx, double dy, double dz) { PostMultiply(Translation(dx, dy, dz)); }
void TransformStack::TranslatePre(double dx, double dy, double dz) { PreMultiply(Translation(dx, dy, dz)); }
void TransformStack::ScalePost(double sx, double sy, double sz) { PostMultiply(Scaling(sx, sy, sz)); }
void TransformStack::ScalePre(double sx, double sy, double sz) { PreMultiply(Scaling(sx, sy, sz)); }
void TransformStack::RotateZPost(double angle) { PostMultiply(Rotation<MatrixRotateZ>(angle)); }
void TransformStack::RotateZPre(double angle) { PreMultiply(Rotation<MatrixRotateZ>(angle)); }
void TransformStack::RotateXPost(double angle) { PostMultiply(Rotation<MatrixRotateX>(angle)); }
void TransformStack::RotateXPre(double angle) { PreMultiply(Rotation<MatrixRotateX>(angle)); }
void TransformStack::RotateYPost(double angle) { PostMultiply(Rotation<MatrixRotateY>(angle)); }
void TransformStack::RotateYPre(double angle) { PreMultiply(Rotation<MatrixRotateY>(angle)); }

void TransformStack::TransformPoint3d(Point3d& p) const {
  // A matrix set at level 0 is skipped here but still inherited: with a shift of 10 at level 0, x
  // = 5 stays 5, and after a Push it becomes 15.
  if (level_ > 0) MatrixTransformPoint3d(GetCurrent(), p);
}

void TransformStack::TransformPoint2d(Point2d& p) const {
  if (level_ > 0) MatrixTransformPoint2d(&GetCurrent(), p);
}

}  // namespace mbx::dgn
