/*
 * Checks the bookkeeping that ties curves to the points written in their place. CurveRuns tells
 * which points of a flattened shape record stand for a curve, and AdaptCurvePoints then alters the
 * coordinates of those points inside the record. PointsOf reads the points back out of the raw
 * bytes, so both are checked against what the record really holds.
 */
#include "tools/coverage/curve_points.h"

#include <cstring>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "host/geometry/shape_record.h"
#include "host/geometry/wkt.h"

namespace mbx::tools::coverage {
namespace {

struct XY {
  double x, y;
  friend bool operator==(const XY&, const XY&) = default;
};

// The two counts lie at bytes 36 and 40, followed by a 4-byte start index per part and then the
// points as pairs of doubles. With one part the points begin at byte 48. XY must stay two bare
// doubles, since whole points are copied over it.
std::vector<XY> PointsOf(std::span<const std::uint8_t> record) {
  std::int32_t parts = 0, count = 0;
  std::memcpy(&parts, record.data() + 36, 4);
  std::memcpy(&count, record.data() + 40, 4);
  std::vector<XY> points(static_cast<std::size_t>(count));
  std::memcpy(points.data(), record.data() + 44 + 4 * static_cast<std::size_t>(parts), 16 * points.size());
  return points;
}

// Record and runs must be made with the same deviation, as it decides how many points a curve
// becomes.
constexpr double kDeviation = 0.05;

TEST(CurvePoints, RunsCoverEachReplacedCurveFromStartToEnd) {
  const auto shape = host::geometry::FromWkt(
      "MULTICURVE ((0 0, 1 0), COMPOUNDCURVE ((0 0, 10 0), CIRCULARSTRING (10 0, 15 5, 10 10), (10 10, 0 10)))");
  const auto record = host::geometry::ToShapeRecord(shape, false, false, kDeviation);
  const std::vector<XY> points = PointsOf(record);
  const std::vector<CurveRun> runs = CurveRuns(shape, kDeviation);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].firstPoint, 3u);  // two points of the first part, then the straight start of the second
  EXPECT_GT(runs[0].pointCount, 3u);
  EXPECT_EQ(points[runs[0].firstPoint], (XY{10, 0}));
  EXPECT_EQ(points[runs[0].firstPoint + runs[0].pointCount - 1], (XY{10, 10}));
  // Exactly one point, (0, 10), follows the run, so the points where segments meet are written
  // once.
  EXPECT_EQ(points.size(), runs[0].firstPoint + runs[0].pointCount + 1);

  EXPECT_TRUE(CurveRuns(host::geometry::FromWkt("LINESTRING (0 0, 1 1)"), kDeviation).empty());
}

TEST(CurvePoints, EveryPointOfARunButItsLastIsAdapted) {
  const auto shape = host::geometry::FromWkt("LINESTRING (0 0, 1 0, 2 0, 3 0, 4 0, 5 0)");
  const auto before = host::geometry::ToShapeRecord(shape, false, false, kDeviation);
  struct Case {
    std::vector<CurveRun> runs;
    std::vector<bool> adapted;  // per point
  };
  // Each run is a first point and a count. {1, 3} covers points 1 to 3 and adapts 1 and 2. Runs of
  // one or no points adapt nothing, so a count of 0 must not wrap round when one is taken off.
  const std::vector<Case> cases = {
      {{{1, 3}}, {false, true, true, false, false, false}},
      {{{0, 2}, {4, 2}}, {true, false, false, false, true, false}},
      {{{2, 1}, {3, 0}}, {false, false, false, false, false, false}},
      {{}, {false, false, false, false, false, false}},
      {{{4, 10}}, {false, false, false, false, true, true}},  // a run past the end stops there
  };
  for (const Case& c : cases) {
    // A fresh copy per case, because the record is changed in place.
    auto record = before;
    AdaptCurvePoints(
        record, c.runs, [](double x) { return x + 1000; }, [](double y) { return y - 1000; });
    const std::vector<XY> points = PointsOf(record);
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Point i lies at (i, 0). The shifts differ in sign, so swapped axes would show.
      const XY expected = c.adapted[i] ? XY{static_cast<double>(i) + 1000, -1000} : XY{static_cast<double>(i), 0};
      EXPECT_EQ(points[i], expected) << "point " << i << " of case " << (&c - cases.data());
    }
  }
}

}  // namespace
}  // namespace mbx::tools::coverage
