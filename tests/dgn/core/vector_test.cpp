/*
 * Checks the geometry helpers with values worked out by hand, mostly as small tables of inputs and
 * expected results run through one loop. The cases sit on the boundaries: ties between axes,
 * halves when rounding, NaN and huge numbers, and degenerate lines or arcs for which the helper
 * must return nothing. Each test stands alone and shares no state beyond kPi.
 */
#include "dgn/core/vector.h"

#include <cmath>

#include <gtest/gtest.h>

#include "dgn/core/angle.h"

namespace mbx::dgn {
namespace {

const double kPi = std::acos(-1.0);

TEST(Angle, NormalizeKeepsTheLibrarysTurnAndIsBounded) {
  struct Case {
    double in, out;
  };
  // The first case expects 6.283185307 - 0.5, not 2 pi - 0.5; the two differ by about 1.8e-10, far
  // more than the 1e-12 allowed. A whole turn stays a whole turn and does not fold to 0.
  for (const Case c : {Case{-0.5, 5.783185307}, Case{kFullTurn, kFullTurn}, Case{13, 13 - 2 * kFullTurn}, Case{0, 0}}) {
    EXPECT_NEAR(NormalizeAngle(c.in), c.out, 1e-12) << c.in;
  }
  // Angles from damaged files end at once, in range.
  for (double wild : {1e300, -1e300, double(INFINITY), -double(INFINITY), double(NAN)}) {
    const double a = NormalizeAngle(wild);
    EXPECT_TRUE(a >= 0 && a <= kFullTurn) << wild;
  }
  EXPECT_NEAR(LineAngle2d({0, 0}, {0, -1}), kFullTurn - kQuarterTurn, 1e-9);
  EXPECT_FALSE(IsNearZero(1e-11));
  EXPECT_TRUE(IsNearZero(9.9e-12));
}

TEST(Vector, SegmentParameterPicksTheDominantAxis) {
  struct Case {
    Point3d end;
    Point3d probe;
    double t;
  };
  // The probe differs per axis, so only the chosen axis gives the expected parameter.
  for (const Case c :
       {Case{{1, 1, 1}, {9, 9, 0.5}, 0.5}, Case{{2, 2, 1}, {9, 1, 9}, 0.5}, Case{{2, 1, 1}, {1, 9, 9}, 0.5}}) {
    // Ties go to z before y and to y before x: the end {1, 1, 1} divides z, 0.5 / 1, and {2, 2, 1}
    // divides y, 1 / 2.
    EXPECT_DOUBLE_EQ(SegmentParameter3d({{0, 0, 0}, c.end}, c.probe), c.t);
  }
}

TEST(Vector, LineIntersections) {
  EXPECT_FALSE(IntersectLines2d({{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}));
  const auto cross = IntersectLines2d({{0, 0}, {1, 0}}, {{5, -1}, {5, 1}});
  ASSERT_TRUE(cross);
  EXPECT_NEAR(cross->x, 5, 1e-12);
  EXPECT_NEAR(cross->y, 0, 1e-12);

  EXPECT_FALSE(IntersectLines3d({{0, 0, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, 1, 1}}));
  const auto meet = IntersectLines3d({{-1, 0, 0}, {1, 0, 0}}, {{0.5, -1, 2}, {0.5, 1, -2}});
  ASSERT_TRUE(meet);
  EXPECT_NEAR(meet->x, 0.5, 1e-9);
  EXPECT_NEAR(meet->y, 0, 1e-9);
  EXPECT_NEAR(meet->z, 0, 1e-9);

  double side = 0;
  EXPECT_NEAR(DistancePointToLine2d({{0, 0}, {2, 0}}, {1, 3}, &side), 3, 1e-12);
  EXPECT_EQ(side, -1.0);
}

TEST(Vector, RoundingAndChordCounts) {
  struct Round {
    double x, step, rounded, floored;
  };
  // Halves round away from zero, so -2.5 gives -3, while flooring goes towards minus infinity, so
  // -0.1 in steps of 0.25 gives -0.25.
  for (const Round r : {Round{2.5, 1, 3, 2}, Round{-2.5, 1, -3, -3}, Round{7, 5, 5, 5}, Round{-0.1, 0.25, 0, -0.25}}) {
    EXPECT_DOUBLE_EQ(RoundToMultiple(r.x, r.step), r.rounded) << r.x;
    EXPECT_DOUBLE_EQ(FloorToMultiple(r.x, r.step), r.floored) << r.x;
  }
  EXPECT_EQ(FloorToInt(1e300), 2147483647);
  EXPECT_EQ(FloorToInt(double(NAN)), -2147483647 - 1);
  struct Chords {
    double radius, tolerance;
    int count;
  };
  for (const Chords c :
       {Chords{0, 1, 0}, Chords{0.4, 1, 0}, Chords{1, 1, 8}, Chords{1e9, 1, 256}, Chords{10, 0.01, 99}}) {
    EXPECT_EQ(ArcSegmentCount(c.radius, c.tolerance), c.count) << c.radius;
  }
  const Point2d foot = FootOfPerpendicular2d({{0, 0}, {2, 2}}, {2, 0});
  EXPECT_NEAR(foot.x, 1, 1e-12);
  EXPECT_NEAR(foot.y, 1, 1e-12);
}

TEST(Angle, ArcsFromPointsAndBulges) {
  struct Case {
    Point2d a, b, c;
    double start, sweep;
  };
  for (const Case c : {Case{{1, 0}, {0, 1}, {-1, 0}, 0, kPi}, Case{{1, 0}, {0, -1}, {-1, 0}, 0, -kPi}}) {
    const auto arc = ArcFromThreePoints2d(c.a, c.b, c.c);
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->centre.x, 0, 1e-9);
    EXPECT_NEAR(arc->centre.y, 0, 1e-9);
    EXPECT_NEAR(arc->primary, 1, 1e-9);
    EXPECT_NEAR(arc->start, c.start, 1e-9);
    EXPECT_NEAR(arc->sweep, c.sweep, 1e-8);
  }
  // A bulge is the tangent of a quarter of the sweep, so 1 is a half turn. Counterclockwise from
  // angle pi about (1, 0), the arc passes below the chord.
  const auto below = ArcFromChordAndBulge({0, 0}, {2, 0}, 1);
  ASSERT_TRUE(below);
  EXPECT_NEAR(below->centre.x, 1, 1e-9);
  EXPECT_NEAR(below->start, kPi, 1e-8);
  EXPECT_NEAR(below->sweep, kPi, 1e-8);
  const auto above = ArcFromChordAndBulge({0, 0}, {2, 0}, -1);
  ASSERT_TRUE(above);
  EXPECT_LT(above->sweep, 0);
  EXPECT_FALSE(CircleThroughThreePoints({0, 0}, {1, 1}, {2, 2}));
  EXPECT_FALSE(ArcFromChordAndBulge({0, 0}, {2, 0}, 0));
}

}  // namespace
}  // namespace mbx::dgn
