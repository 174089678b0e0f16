/*
 * Builds curves and surfaces from small sets of poles and compares knots, wrapped poles and
 * evaluated points with values worked out by hand. The cases cover what Create does on its own: it
 * makes up knots when none are given, extends the poles of closed curves, separates repeated inner
 * knots of a surface and returns null for input it cannot use. The curve parameter runs from 0 to
 * 1 in all cases, open or closed.
 */
#include "dgn/core/nurbs.h"

#include <cmath>

#include <gtest/gtest.h>

namespace mbx::dgn {
namespace {

void ExpectKnots(std::span<const double> got, const std::vector<double>& want) {
  // A wrong count leaves only this helper, before the loop could read past the shorter list; the
  // calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

TEST(Nurbs, OpenKnotsAndEndPoints) {
  const std::vector<Point2d> four = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
  const auto cubic = CGNurb2::Create(3, false, four);
  ASSERT_NE(cubic, nullptr);
  // Pole count + degree + 1 knots, so 4 + 3 + 1 = 8, with each end value repeated degree + 1 times
  // to make the curve start and end on its outer poles.
  ExpectKnots(cubic->Knots(), {0, 0, 0, 0, 1, 1, 1, 1});
  EXPECT_EQ(cubic->Evaluate(0), four.front());
  EXPECT_EQ(cubic->Evaluate(1), four.back());
  // A single Bezier span: at 0.5 the point is (P0 + 3 P1 + 3 P2 + P3) / 8 = (2, 1.5).
  const Point2d middle = cubic->Evaluate(0.5);
  EXPECT_NEAR(middle.x, 2, 1e-12);
  EXPECT_NEAR(middle.y, 1.5, 1e-12);

  const std::vector<Point2d> six = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}};
  // Six poles need ten knots; the two left between the ends are spaced evenly.
  ExpectKnots(CGNurb2::Create(3, false, six)->Knots(), {0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1});

  const auto stroked = cubic->Stroke(4);
  // The argument counts segments, so there is one more point than that, and the last one is the
  // end pole itself.
  ASSERT_EQ(stroked.GetCount(), 5u);
  EXPECT_EQ(*stroked.GetPointer(4), four.back());

  // Weights of 1 change nothing.
  const std::vector<double> ones(4, 1.0);
  const auto rational = CGNurb2::Create(3, false, four, std::nullopt, ones);
  const Point2d same = rational->Evaluate(0.3);
  EXPECT_NEAR(same.x, cubic->Evaluate(0.3).x, 1e-12);
  EXPECT_NEAR(same.y, cubic->Evaluate(0.3).y, 1e-12);
  // A quarter circle as a rational quadratic.
  const std::vector<Point2d> arc = {{1, 0}, {1, 1}, {0, 1}};
  // The middle weight is the cosine of half the arc's angle, cos 45° = sqrt(0.5); with any other
  // the points would leave the circle.
  const std::vector<double> weights = {1, std::sqrt(0.5), 1};
  const auto circle = CGNurb2::Create(2, false, arc, std::nullopt, weights);
  for (double t : {0.1, 0.5, 0.8}) {
    const Point2d p = circle->Evaluate(t);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-12) << t;
  }

  EXPECT_EQ(CGNurb2::Create(0, false, four), nullptr);
  EXPECT_EQ(CGNurb2::Create(34, false, four), nullptr);
  // Degree 4 needs at least five poles and gets four.
  EXPECT_EQ(CGNurb2::Create(4, false, four), nullptr);
}

TEST(Nurbs, ClosedCurvesWrapAndClose) {
  // Five distinct poles with the first repeated at the end: two poles wrap around.
  const std::vector<Point3d> repeated = {{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, 0}, {-1, 1, 0}, {0, 0, 0}};
  const std::vector<double> weights = {1, 2, 3, 4, 5, 1};
  const auto closed = CGNurb3::Create(3, true, repeated, std::nullopt, weights);
  ASSERT_NE(closed, nullptr);
  // Five distinct poles and as many wrapped ones as the degree: 5 + 3 = 8. The repeated first
  // pole, at index 5, already counts as one of the three.
  ASSERT_EQ(closed->Poles().size(), 8u);
  EXPECT_EQ(closed->Poles()[6], repeated[1]);
  EXPECT_EQ(closed->Poles()[7], repeated[2]);
  // Weights must wrap along with their poles, or the curve would not close.
  EXPECT_EQ(closed->Weights()[6], 2);
  EXPECT_EQ(closed->Weights()[7], 3);
  ASSERT_EQ(closed->Knots().size(), 12u);
  // Closed knots are evenly spaced by 1/5 and start three steps before 0, so that knot 3 is 0 and
  // the curve is traced from 0 to 1.
  EXPECT_NEAR(closed->Knots()[0], -0.6, 1e-12);
  EXPECT_NEAR(closed->Knots()[3], 0, 1e-12);
  EXPECT_NEAR(closed->Knots()[1] - closed->Knots()[0], 0.2, 1e-12);

  const std::vector<Point3d> distinct(repeated.begin(), repeated.end() - 1);
  // Leaving out the repeated pole gives the same eight.
  EXPECT_EQ(CGNurb3::Create(3, true, distinct)->Poles().size(), 8u);

  // Every degree closes: the curve ends where it starts.
  const std::vector<Point2d> ring = {{1, 0}, {0.3, 1}, {-0.8, 0.6}, {-0.8, -0.6}, {0.3, -1}, {1.2, -0.4}};
  for (int degree : {1, 2, 3, 4, 5}) {
    const auto curve = CGNurb2::Create(degree, true, ring);
    ASSERT_NE(curve, nullptr) << degree;
    const Point2d start = curve->Evaluate(0);
    const Point2d end = curve->Evaluate(1);
    EXPECT_NEAR(start.x, end.x, 1e-9) << degree;
    EXPECT_NEAR(start.y, end.y, 1e-9) << degree;
  }
}

TEST(Nurbs, SurfaceKnotsArePulledApartAndEvaluate) {
  CGNurbSurf::Direction u{1, false, 4, std::vector<double>{0, 0, 0.5, 0.5, 1, 1}};
  CGNurbSurf::Direction v{1, false, 2, std::nullopt};
  std::vector<SurfacePole> poles;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) poles.push_back({double(i), double(j), double(i * j), 1});
  const auto surface = CGNurbSurf::Create(u, v, poles, false);
  ASSERT_NE(surface, nullptr);
  // The second 0.5 moves up by 0.00001, while the repeated knots at both ends stay as they are.
  ExpectKnots(surface->GetKnotsU(), {0, 0, 0.5, 0.50001, 1, 1});
  // With no knots given, this direction gets the even open ones.
  ExpectKnots(surface->GetKnotsV(), {0, 0, 1, 1});
  const Point3d corner = surface->Evaluate(0, 0);
  EXPECT_NEAR(corner.x, 0, 1e-12);
  EXPECT_NEAR(corner.y, 0, 1e-12);
  // The parameter 1 lies on the last knot and must still fall in the last span. It gives the pole
  // i = 3, j = 1, whose z is 3 * 1.
  const Point3d far = surface->Evaluate(1, 1);
  EXPECT_NEAR(far.x, 3, 1e-9);
  EXPECT_NEAR(far.y, 1, 1e-9);
  EXPECT_NEAR(far.z, 3, 1e-9);
  EXPECT_EQ(CGNurbSurf::Create(u, v, {}, false), nullptr);
}

TEST(Nurbs, DumpLines) {
  const std::vector<Point2d> line = {{0, 0}, {1, 1}};
  std::vector<std::string> lines;
  // Dump passes null after the points and again after the knots, so a callback has to test the
  // pointer before it makes a string of it.
  CGNurb2::Create(1, false, line)->Dump([&](const char* text) { lines.emplace_back(text ? text : "<end>"); });
  const std::vector<std::string> expected = {"\nCGNurb2 object: Rational = 0\n",
                                             " degree: 1\n closed: 0\n nPts: 2\n nKnots: 4\n",
                                             "point 0: x=0.000000, y=0.000000",
                                             "point 1: x=1.000000, y=1.000000",
                                             "<end>",
                                             "  knot 0: 0",
                                             "  knot 1: 0",
                                             "  knot 2: 1",
                                             "  knot 3: 1",
                                             "<end>"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace mbx::dgn
