// Key points and snap points of lines, line strings, shapes, arcs and ellipses, and the transforms of conics and
// texts on the elements themselves.

#include <numbers>

#include <gtest/gtest.h>

#include "dgn/core/range_collector.h"
#include "dgn/elements/conic_elements.h"
#include "dgn/elements/linear_elements.h"
#include "dgn/elements/text_element.h"
#include "library_fixture.h"

namespace mbx::dgn::elements::testing {
namespace {

// Checks the points that elements answer with: key points by index, and snap points by a request
// whose kind selects a fraction of a segment, an intersection or a conic's point. The last test
// checks that a translation moves an arc and a text but keeps their size. Each test creates
// elements in the fixture's own document, sets their data directly and then asks. A point comes
// back through an out-parameter beside a success flag, so a refusal is tested by the flag alone.
class SnapPoints : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    document_ = &DgnCreateDocument()->Document();
  }
  void TearDown() override {
    // SetUp reached the document through its companion, and it is the companion that is deleted
    // here, before the base fixture is torn down.
    delete document_->GetCompanion();
    LibraryTest::TearDown();
  }
  DgnDocument* document_ = nullptr;
};

// The point lies numerator / denominator of the way along the segment, counted from 0. Nothing is
// checked here, so tests can also ask past the segment's end or with a zero denominator.
DgnSnapRequest Fraction(std::uint16_t segment, std::uint16_t numerator, std::uint16_t denominator) {
  DgnSnapRequest request;
  request.kind = DgnSnapRequest::kFraction;
  request.index = segment;
  request.numerator = numerator;
  request.denominator = denominator;
  return request;
}

void ExpectPoint(const Point3d& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

TEST_F(SnapPoints, LinesAnswerFractionsKeyPointsAndCrossings) {
  auto& line = DgnLine2d::Create(*document_, 1, 0)->Element();
  line.MutableBody() = {{1, 2}, {11, 2}};
  // Starts away from zero, so the z of 0 expected from a 2D line must have been written by the
  // call.
  Point3d p{7, 7, 7};
  ASSERT_TRUE(line.GetKeyPoint(0, 0, p));
  ExpectPoint(p, 1, 2, 0);
  EXPECT_FALSE(line.GetKeyPoint(4, 0, p));
  // The second argument counts in 65536ths of the line: 32768 is one half, so x = 1 + 0.5 * 10 =
  // 6.
  ASSERT_TRUE(line.GetKeyPoint(1, 32768, p));
  ExpectPoint(p, 6, 2, 0);
  // Key point 3 answers with the difference 11 - 1 = 10 in x, not with the end at 11.
  ASSERT_TRUE(line.GetKeyPoint(3, 0, p));
  EXPECT_DOUBLE_EQ(p.x, 10);

  for (auto [numerator, x] : {std::pair{0, 1.0}, {1, 6.0}, {2, 11.0}}) {
    ASSERT_TRUE(line.GetSnapPoint(Fraction(0, static_cast<std::uint16_t>(numerator), 2), p));
    ExpectPoint(p, x, 2, 0);
  }
  // A zero denominator is refused instead of being divided by.
  EXPECT_FALSE(line.GetSnapPoint(Fraction(0, 1, 0), p));

  auto& crossing = DgnLine2d::Create(*document_, 1, 0)->Element();
  crossing.MutableBody() = {{5, -5}, {5, 5}};
  auto& parallel = DgnLine2d::Create(*document_, 1, 0)->Element();
  parallel.MutableBody() = {{0, 0}, {10, 0}};
  auto& arc = DgnArc2d::Create(*document_, 1, 0)->Element();
  DgnSnapRequest meet;
  meet.kind = DgnSnapRequest::kIntersection;
  // The other line is named by its id only, so it has to be in the same document to be found.
  meet.secondElementId = crossing.GetElementId();
  ASSERT_TRUE(line.GetSnapPoint(meet, p));
  ExpectPoint(p, 5, 2, 0);
  // Three refusals: a parallel line, an element that is not a line, and an id that no element here
  // has.
  for (std::uint64_t other : {parallel.GetElementId(), arc.GetElementId(), std::uint64_t{999999}}) {
    meet.secondElementId = other;
    EXPECT_FALSE(line.GetSnapPoint(meet, p)) << other;
  }
  DgnSnapRequest conic;
  conic.kind = DgnSnapRequest::kConicPoint;
  EXPECT_FALSE(line.GetSnapPoint(conic, p));
}

TEST_F(SnapPoints, VertexListsSnapAlongTheirSegments) {
  auto& path = DgnLineString2d::Create(*document_, 1, 0)->Element();
  path.MutableBody().points = {{0, 0}, {10, 0}, {10, 10}};
  Point3d p;
  ASSERT_TRUE(path.GetKeyPoint(0, 0, p));
  ExpectPoint(p, 0, 0, 0);
  // Only index 0 is a key point here, although the path has three vertices.
  EXPECT_FALSE(path.GetKeyPoint(1, 0, p));
  ASSERT_TRUE(path.GetSnapPoint(Fraction(1, 4, 4), p));  // the last segment's end
  ExpectPoint(p, 10, 10, 0);
  ASSERT_TRUE(path.GetSnapPoint(Fraction(1, 3, 2), p));  // not clamped
  ExpectPoint(p, 10, 15, 0);
  // Three vertices make segments 0 and 1, so 2 is past the last one.
  EXPECT_FALSE(path.GetSnapPoint(Fraction(2, 1, 2), p));

  auto& shape = DgnShape3d::Create(*document_, 1, 0)->Element();
  EXPECT_FALSE(shape.GetKeyPoint(0, 0, p));  // no vertices
  shape.MutableBody().points = {{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 0, 1}};
  ASSERT_TRUE(shape.GetSnapPoint(Fraction(0, 1, 4), p));
  ExpectPoint(p, 1, 0, 1);

  // A curve holds a vertex list too, but refuses both kinds of question even with points present.
  auto& curve = DgnCurve2d::Create(*document_, 1, 0)->Element();
  curve.MutableBody().points = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
  EXPECT_FALSE(curve.GetKeyPoint(0, 0, p));
  EXPECT_FALSE(curve.GetSnapPoint(Fraction(0, 1, 2), p));
}

TEST_F(SnapPoints, ConicsAnswerCentreAndParameters) {
  auto& arc = DgnArc2d::Create(*document_, 1, 0)->Element();
  // Start angle 0.7 and rotation 1.1 are set to show that they do not enter the answers below.
  arc.MutableBody().p = {0.7, std::numbers::pi / 2, 10, 5, 1.1, {100, 200}};
  auto& ellipse = DgnEllipse2d::Create(*document_, 1, 0)->Element();
  ellipse.MutableBody().p = {10, 5, 0.3, {100, 200}};
  DgnSnapRequest request;
  request.kind = DgnSnapRequest::kConicPoint;
  struct Case {
    std::uint16_t index;
    Point3d arc;
    Point3d ellipse;
  };
  // Index 1 is the centre and 2 is the centre plus the primary axis. Index 3 takes the arc's sweep
  // as the parameter: (100 + 10 cos(pi/2), 200 + 5 sin(pi/2)) = (100, 205). An ellipse has no
  // sweep and answers as for 2.
  for (const Case& c : {Case{1, {100, 200, 0}, {100, 200, 0}}, Case{2, {110, 200, 0}, {110, 200, 0}},
                        Case{3, {100, 205, 0}, {110, 200, 0}}}) {
    request.index = c.index;
    Point3d p;
    ASSERT_TRUE(arc.GetSnapPoint(request, p));
    ExpectPoint(p, c.arc.x, c.arc.y, c.arc.z);
    ASSERT_TRUE(ellipse.GetSnapPoint(request, p));
    ExpectPoint(p, c.ellipse.x, c.ellipse.y, c.ellipse.z);
  }
  // Here the request's own angle is the parameter: 100 + 10 cos(pi) = 90.
  request.index = 9;
  request.angle = std::numbers::pi;
  Point3d p;
  ASSERT_TRUE(ellipse.GetSnapPoint(request, p));
  ExpectPoint(p, 90, 200, 0);
  EXPECT_FALSE(ellipse.GetSnapPoint(Fraction(0, 1, 2), p));

  auto& solid = DgnArc3d::Create(*document_, 1, 0)->Element();
  solid.MutableBody().p = {0, 1, 10, 5, {}, {1, 2, 3}};
  // The angle of pi is still set in the request but plays no part for index 2: x = 1 + 10.
  request.index = 2;
  ASSERT_TRUE(solid.GetSnapPoint(request, p));
  ExpectPoint(p, 11, 2, 3);
}

TEST_F(SnapPoints, TransformsRewriteThePlacementAndTheRecord) {
  Matrix4 shift = MatrixSetIdentity();
  MatrixTranslate(shift, 10, 20, 0);
  auto& arc = DgnArc2d::Create(*document_, 1, 0)->Element();
  arc.MutableBody().p = {0.5, 1, 4, 2, 0, {1, 1}};
  ASSERT_TRUE(arc.Transform(shift));
  EXPECT_NEAR(arc.Params().centre.x, 11, 1e-9);
  EXPECT_NEAR(arc.Params().primary, 4, 1e-9);
  EXPECT_NEAR(arc.Params().start, 0.5, 1e-9);

  auto& text = DgnText2d::Create(*document_, 1, 0)->Element();
  text.MutableText() = "AB";
  ASSERT_TRUE(text.Transform(shift));
  EXPECT_NEAR(text.Params().origin.y, 20, 1e-9);
  // The height is compared with that of a freshly made parameter set, since the text was never
  // given one.
  EXPECT_NEAR(text.Params().height, Text2dParams{}.height, 1e-6);
  DgnRange drawn;
  text.GetRange(drawn);
  ASSERT_TRUE(drawn.hasPoints);
  EXPECT_GE(drawn.low.x, 10 - 1e-9);
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
