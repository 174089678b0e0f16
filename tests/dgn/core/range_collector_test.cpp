/*
 * Checks how DgnRangeCollector turns drawing calls into a bounding box, and the transform stack,
 * curve stroking, point arrays and fill settings that are tested with it. A drawing call passes
 * its points through the collector's transform stack and widens the box that GetRange returns.
 * Both box and stack keep their state between calls, so a test takes a fresh collector or calls
 * Reset before it measures anew. Curves are first broken into chords, which is why their results
 * are compared with a tolerance.
 */
#include "dgn/core/range_collector.h"

#include <cmath>

#include <gtest/gtest.h>

#include "dgn/core/arc_stroke.h"
#include "dgn/core/fill_settings.h"
#include "dgn/core/linkage.h"

namespace mbx::dgn {
namespace {

const double kPi = std::acos(-1.0);

TEST(RangeCollector, WidensOverPointsInAnyOrder) {
  DgnRangeCollector empty;
  EXPECT_FALSE(empty.GetRange().hasPoints);
  // The first order starts at the middle point, so both corners must still move. The second ends
  // with it, so the last point must change nothing.
  for (const auto& order :
       {std::vector<Point2d>{{1, 1}, {0, 0}, {2, 2}}, std::vector<Point2d>{{0, 0}, {2, 2}, {1, 1}}}) {
    DgnRangeCollector collector;
    collector.Polyline2d(order);
    const auto& r = collector.GetRange();
    EXPECT_TRUE(r.hasPoints);
    EXPECT_EQ(r.low, (Point3d{0, 0, 0}));
    EXPECT_EQ(r.high, (Point3d{2, 2, 0}));
  }
  DgnRangeCollector raster;
  raster.Raster2d({}, {0, 10}, 5, 10);
  EXPECT_EQ(raster.GetRange().low, (Point3d{0, 0, 0}));
  EXPECT_EQ(raster.GetRange().high, (Point3d{5, 10, 0}));
}

TEST(RangeCollector, TransformsOnlyAbovePushedLevels) {
  DgnRangeCollector collector;
  auto& stack = collector.GetTransformStack();
  stack.TranslatePost(10, 0, 0);
  collector.SinglePoint2d({1, 1});
  EXPECT_EQ(collector.GetRange().high, (Point3d{1, 1, 0}));
  collector.Reset();
  // Reset is followed by SetIdentity because a pushed level starts from the matrix below it: with
  // the old translation left in place, x would come to 21 and not 11.
  stack.SetIdentity();
  stack.Push();
  stack.TranslatePost(10, 0, 0);
  collector.SinglePoint2d({1, 1});
  EXPECT_EQ(collector.GetRange().high, (Point3d{11, 1, 0}));
  stack.Pop();

  // A nested placement applies first, the enclosing one after.
  stack.Push();
  stack.PreMultiply(QuaternionToMatrix(AnglesToQuaternion({kPi / 2, 0, 0})));
  stack.Push();
  stack.TranslatePre(1, 0, 0);
  Point3d p{0, 0, 0};
  // The origin goes to (1, 0, 0) by the inner translation, then to (0, 1, 0) by the outer quarter
  // turn. The reverse order would leave it at (1, 0, 0).
  stack.TransformPoint3d(p);
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);
  stack.Pop();
  stack.Pop();

  // Pushing without matching pops must not take the level beyond kTopLevel.
  for (int i = 0; i < 40; ++i) stack.Push();
  EXPECT_EQ(stack.Level(), TransformStack::kTopLevel);
}

TEST(RangeCollector, StrokesEllipsesAndArcs) {
  DgnRangeCollector collector;
  collector.Ellipse2d({1, 1, 0, {0, 0}});
  const auto& r = collector.GetRange();
  // Chords lie inside the curve, so the box reaches -1 and 1 only if a vertex falls on each half
  // axis. A chord count not divisible by four would miss one.
  EXPECT_NEAR(r.low.x, -1, 1e-9);
  EXPECT_NEAR(r.low.y, -1, 1e-9);
  EXPECT_NEAR(r.high.x, 1, 1e-9);
  EXPECT_NEAR(r.high.y, 1, 1e-9);
}

TEST(ArcStroke, ChordCountsAndPoints) {
  struct Case {
    unsigned chords;
    std::size_t points;
  };
  // A count of n chords gives n + 1 points, as the start is repeated at the end. Zero selects 64
  // chords, 5 is raised to 16, and 100 is used as given.
  for (const Case c : {Case{0, 65}, Case{5, 17}, Case{100, 101}}) {
    EXPECT_EQ(StrokeEllipse2d({1, 1, 0, {0, 0}}, c.chords).GetCount(), c.points);
  }
  struct ArcCase {
    double sweep;
    std::size_t points;
  };
  // Chords follow the size of the sweep at 64 to a full turn: a quarter gives 16 + 1 points, and
  // -kPi gives 32 + 1. Huge, infinite and NaN sweeps must end at the full-turn count and not drive
  // the size of the array.
  for (const ArcCase c : {ArcCase{kPi / 2, 17}, ArcCase{2 * kPi, 65}, ArcCase{-kPi, 33}, ArcCase{1e300, 65},
                          ArcCase{double(INFINITY), 65}, ArcCase{double(NAN), 65}}) {
    EXPECT_EQ(StrokeArc2d({0, c.sweep, 1, 1, 0, {0, 0}}).GetCount(), c.points) << c.sweep;
  }
  // Clockwise arcs run clockwise.
  const auto clockwise = StrokeArc2d({0, -kPi, 1, 1, 0, {0, 0}});
  EXPECT_LT(clockwise.GetPointer(1)->y, 0);

  const auto circle = StrokeEllipse2d({2, 2, 0, {1, 1}}, 64);
  EXPECT_NEAR(circle.GetPointer(0)->x, 3, 1e-12);
  EXPECT_NEAR(circle.GetPointer(0)->y, 1, 1e-12);
  // With 64 chords, index 16 is a quarter turn: from the centre (1, 1) and radius 2 that is (1,
  // 3).
  EXPECT_NEAR(circle.GetPointer(16)->x, 1, 1e-9);
  EXPECT_NEAR(circle.GetPointer(16)->y, 3, 1e-9);

  // A 3D half arc turned onto the XZ plane keeps y and reaches z = 5 + 2 at its middle.
  const auto arc3d = StrokeArc3d({0, kPi, 2, 2, AnglesToQuaternion({0, kPi / 2, 0}), {0, 0, 5}});
  ASSERT_EQ(arc3d.GetCount(), 33u);
  EXPECT_NEAR(arc3d.GetPointer(16)->z, 7, 1e-9);
  EXPECT_NEAR(arc3d.GetPointer(16)->y, 0, 1e-9);

  // A 3D ellipse turned onto the XZ plane.
  const auto turned = StrokeEllipse3d({2, 1, AnglesToQuaternion({0, kPi / 2, 0}), {0, 0, 5}}, 4);
  for (const auto& p : turned.Points()) EXPECT_NEAR(p.y, 0, 1e-9);
}

TEST(PointArray, EditsKeepTheirPoints) {
  PointArray2d array;
  EXPECT_EQ(array.GetCount(), 0u);
  EXPECT_EQ(array.GetPointer(0), nullptr);
  const std::vector<Point2d> abc = {{1, 1}, {2, 2}, {3, 3}};
  auto grown = PointArray2d::CreateFromPoints(abc);
  grown.SetCount(5);
  EXPECT_EQ(*grown.GetPointer(2), (Point2d{3, 3}));
  EXPECT_EQ(grown.GetCount(), 5u);

  auto inserted = PointArray2d::CreateFromPoints(abc);
  // The gap of two opens before index 1, so {2, 2} moves from index 1 to 3. The returned pointer
  // addresses the first new point.
  Point2d* first = inserted.InsertPoints(1, 2);
  EXPECT_EQ(first, inserted.GetPointer(1));
  EXPECT_EQ(*inserted.GetPointer(3), (Point2d{2, 2}));
  EXPECT_EQ(inserted.GetCount(), 5u);

  struct Removal {
    std::size_t index, count, left;
  };
  // A count that runs past the end is cut to what is there: 5 from index 1 removes two of three.
  // An index equal to the size removes nothing.
  for (const Removal r : {Removal{1, 5, 1}, Removal{1, 1, 2}, Removal{3, 1, 3}}) {
    auto a = PointArray2d::CreateFromPoints(abc);
    a.RemovePoints(r.index, r.count);
    EXPECT_EQ(a.GetCount(), r.left);
  }
  Matrix4 shift;
  MatrixTranslate(shift, 1, 0, 0);
  auto moved = PointArray3d::CreateSized(2);
  // CreateSized starts its points at the origin, so the shift by 1 shows directly. The return
  // value is the number of points transformed.
  EXPECT_EQ(moved.Transform(shift), 2u);
  EXPECT_EQ(*moved.GetPointer(1), (Point3d{1, 0, 0}));
}

TEST(FillSettings, ModesFromLinkages) {
  struct Case {
    bool solid;
    std::optional<std::uint32_t> pattern;
    FillMode mode;
    int subMode;
    std::uint32_t color;
  };
  // Solid fill wins over a pattern even when the pattern was added first. Without it, flags 0x0001
  // and 0x0005 give hatch sub-modes 1 and 2, while 0x0004 and 0 give a pattern. Flags 0x0021 give
  // no fill, yet the pattern's colour is still reported.
  for (const Case c :
       {Case{false, std::nullopt, FillMode::None, 0, kDefaultFillColor},
        Case{true, std::nullopt, FillMode::Solid, 0, 0xFF0000}, Case{true, 0x0001, FillMode::Solid, 0, 0xFF0000},
        Case{false, 0x0021, FillMode::None, 0, 0x808080}, Case{false, 0x0001, FillMode::Hatch, 1, 0x808080},
        Case{false, 0x0005, FillMode::Hatch, 2, 0x808080}, Case{false, 0x0004, FillMode::Pattern, 0, 0x808080},
        Case{false, 0, FillMode::Pattern, 0, 0x808080}}) {
    DgnLinkageList list;
    if (c.pattern) list.AddPatternFill().MutableRecord().flags = *c.pattern;
    if (c.solid) list.AddSolidFill(0xFF0000);
    const FillSettings fill(list);
    EXPECT_EQ(fill.GetMode(), c.mode);
    EXPECT_EQ(fill.GetSubMode(), c.subMode);
    EXPECT_EQ(fill.GetColor(), c.color);
  }
}

}  // namespace
}  // namespace mbx::dgn
