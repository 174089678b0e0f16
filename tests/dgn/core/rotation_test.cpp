/*
 * Checks that quaternions, matrices and angle triples describe the same turns and convert into one
 * another without loss. Points are transformed in place, so a test keeps or rebuilds the starting
 * point before it compares two routes. The order of matrix calls matters, and the expected points
 * are chosen to expose a swapped order.
 */
#include "dgn/core/rotation.h"

#include <cmath>

#include <gtest/gtest.h>

#include "dgn/core/angle.h"

namespace mbx::dgn {
namespace {

constexpr double kEps = 1e-9;

// Compares by component, so q and -q count as different although they turn points alike. Expected
// values must therefore have the sign the conversions return.
void ExpectNear(const Quaternion& a, const Quaternion& b) {
  EXPECT_NEAR(a.w, b.w, kEps);
  EXPECT_NEAR(a.x, b.x, kEps);
  EXPECT_NEAR(a.y, b.y, kEps);
  EXPECT_NEAR(a.z, b.z, kEps);
}

void ExpectNear(const Point3d& a, const Point3d& b) {
  EXPECT_NEAR(a.x, b.x, kEps);
  EXPECT_NEAR(a.y, b.y, kEps);
  EXPECT_NEAR(a.z, b.z, kEps);
}

TEST(Rotation, MatrixAndQuaternionRoundTrip) {
  const double h = std::sqrt(0.5);
  // Several cases have w = 0, a half turn, where a conversion that divides by w would break down.
  for (const Quaternion q :
       {Quaternion{1, 0, 0, 0}, Quaternion{0, 1, 0, 0}, Quaternion{0.5, 0.5, 0.5, 0.5}, Quaternion{0, h, h, 0},
        Quaternion{0, 0, 0, 1}, Quaternion{std::cos(0.3), 0, std::sin(0.3), 0}}) {
    ExpectNear(MatrixToQuaternion(QuaternionToMatrix(q)), q);
    // The matrix and the quaternion turn a point the same way.
    Point3d byQuaternion{1, 2, 3};
    Point3d byMatrix = byQuaternion;
    RotatePointByQuaternion(q, byQuaternion);
    MatrixTransformPoint3d(QuaternionToMatrix(q), byMatrix);
    ExpectNear(byQuaternion, byMatrix);
    // The point was already turned in place, so the inverse has to bring it back to its start.
    RotatePointByQuaternionInverse(q, byQuaternion);
    ExpectNear(byQuaternion, {1, 2, 3});
  }
}

TEST(Rotation, AnglesRoundTripThroughQuaternions) {
  struct Case {
    RotationAngles in, out;
  };
  // Angles come back within one positive turn, so -1 returns as kFullTurn - 1.
  for (const Case c : {Case{{0, 0, 0}, {0, 0, 0}}, Case{{3, 0, 0}, {3, 0, 0}}, Case{{-1, 0, 0}, {kFullTurn - 1, 0, 0}},
                       Case{{0.4, 0.3, 1.2}, {0.4, 0.3, 1.2}}, Case{{5, 6, 0.1}, {5, 6, 0.1}}}) {
    const RotationAngles back = QuaternionToAngles(AnglesToQuaternion(c.in));
    EXPECT_NEAR(back.a0, c.out.a0, 1e-8);
    EXPECT_NEAR(back.a1, c.out.a1, 1e-8);
    EXPECT_NEAR(back.a2, c.out.a2, 1e-8);
  }
  ExpectNear(AnglesToQuaternion({0, 0, 0}), {1, 0, 0, 0});
}

TEST(Rotation, TurnsAreCounterClockwiseAndComposeInOrder) {
  Point3d p{1, 0, 0};
  RotatePointByQuaternion(AxisAngleToQuaternion(std::acos(-1.0) / 2, {0, 0, 1}), p);
  ExpectNear(p, {0, 1, 0});

  // Post-multiplying: points go through the translation first, then the turn.
  Matrix4 m = MatrixSetIdentity();
  MatrixTranslate(m, 1, 0, 0);
  MatrixRotateZ(m, std::acos(-1.0) / 2);
  Point3d q{1, 0, 0};
  MatrixTransformPoint3d(m, q);
  // The point moves to (2, 0, 0), then turns to (0, 2, 0). Turning first would give (1, 1, 0).
  ExpectNear(q, {0, 2, 0});

  // Products may be taken in place of an operand.
  Matrix4 a = m;
  a = MatrixMultiply(a, m);
  EXPECT_EQ(a, MatrixMultiply(m, m));
  Point2d flat{5, 6};
  // A null matrix stands for no transformation.
  MatrixTransformPoint2d(nullptr, flat);
  EXPECT_EQ(flat, (Point2d{5, 6}));

  // A scaled matrix still gives a unit orientation.
  Quaternion turn = QuaternionSetIdentity();
  Matrix4 scaled = MatrixSetIdentity();
  MatrixRotateZ(scaled, 0.7);
  MatrixScale(scaled, 3, 3, 3);
  QuaternionApplyMatrix(scaled, turn);
  ExpectNear(turn, AnglesToQuaternion({0.7, 0, 0}));
}

TEST(Rotation, QuaternionFromVectorsCarriesUOntoV) {
  // The last pair is opposite: its cross product is zero and many axes would do, so the test
  // checks where the point lands and not the quaternion.
  for (const auto& [u, v] :
       {std::pair{Point3d{1, 0, 0}, Point3d{0, 1, 0}}, std::pair{Point3d{0, 0, 1}, Point3d{0, 0, 1}},
        std::pair{Point3d{1, 0, 0}, Point3d{-1, 0, 0}}}) {
    Point3d p = u;
    RotatePointByQuaternion(QuaternionFromVectors(u, v), p);
    ExpectNear(p, v);
  }
}

}  // namespace
}  // namespace mbx::dgn
