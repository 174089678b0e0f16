// Placements move as the shapes they describe: built into points, moved, measured again.

#include "dgn/core/placement_transform.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace mbx::dgn {
namespace {

constexpr double kPi = std::numbers::pi;

Matrix4 Scaled(double sx, double sy, double sz) {
  Matrix4 m = MatrixSetIdentity();
  MatrixScale(m, sx, sy, sz);
  return m;
}

TEST(PlacementTransform, EllipsesAndArcsFollowTheirShape) {
  Ellipse2dParams ellipse{3, 1, 0, {1, 1}};
  TransformEllipse2d(Scaled(2, 1, 1), ellipse);
  EXPECT_NEAR(ellipse.primary, 6, 1e-9);
  EXPECT_NEAR(ellipse.secondary, 1, 1e-9);
  EXPECT_NEAR(ellipse.rotation, 0, 1e-9);
  EXPECT_NEAR(ellipse.centre.x, 2, 1e-9);

  Arc2dParams arc{0.5, 1.0, 10, 5, 0.25, {100, 200}};
  TransformArc2d(MatrixSetIdentity(), arc);
  EXPECT_NEAR(arc.start, 0.5, 1e-9);
  EXPECT_NEAR(arc.sweep, 1.0, 1e-9);
  EXPECT_NEAR(arc.primary, 10, 1e-9);
  EXPECT_NEAR(arc.secondary, 5, 1e-7);  // the quarter turn is the stored truncated constant

  // A clockwise sweep comes back as its complement; a quarter turn about z turns the rotation with it.
  Arc2dParams clockwise{0, -kPi / 2, 1, 1, 0, {}};
  TransformArc2d(MatrixSetIdentity(), clockwise);
  EXPECT_NEAR(clockwise.sweep, 3 * kPi / 2, 1e-9);
  Matrix4 turn = MatrixSetIdentity();
  MatrixRotateZ(turn, kPi / 2);
  Arc2dParams turned{0, 1, 2, 1, 0, {1, 0}};
  TransformArc2d(turn, turned);
  EXPECT_NEAR(std::abs(turned.rotation), kPi / 2, 1e-9);
  EXPECT_NEAR(std::hypot(turned.centre.x, turned.centre.y), 1, 1e-9);
  EXPECT_NEAR(turned.sweep, 1, 1e-9);

  Arc3dParams solid{0.5, 2, 4, 2, {}, {1, 2, 3}};
  TransformArc3d(Scaled(3, 3, 3), solid);
  EXPECT_NEAR(solid.primary, 12, 1e-9);
  EXPECT_NEAR(solid.secondary, 6, 1e-9);
  EXPECT_NEAR(solid.centre.z, 9, 1e-9);
  EXPECT_DOUBLE_EQ(solid.start, 0.5);
  EXPECT_DOUBLE_EQ(solid.sweep, 2);
}

TEST(PlacementTransform, TextsKeepTheirLengthAndMultipliers) {
  Text2dParams text;
  text.height = 10;
  text.length = 40;
  text.origin = {5, 5};
  TransformText2dPlacement(Scaled(1, 3, 1), text);
  EXPECT_NEAR(text.height, 30, 1e-7);  // height follows the text's up direction
  EXPECT_NEAR(text.rotation, 0, 1e-9);
  EXPECT_NEAR(text.origin.y, 15, 1e-9);
  EXPECT_DOUBLE_EQ(text.length, 40);
  EXPECT_DOUBLE_EQ(text.lengthMultiplier, Text2dParams{}.lengthMultiplier);

  Text3dParams solid;
  solid.height = 2;
  solid.origin = {1, 1, 1};
  TransformText3dPlacement(Scaled(2, 2, 2), solid);
  EXPECT_NEAR(solid.height, 4, 1e-9);
  EXPECT_NEAR(solid.origin.z, 2, 1e-9);
}

}  // namespace
}  // namespace mbx::dgn
