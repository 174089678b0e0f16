// Object coordinates, extents and transforms: the places where a wrong sign or axis moves a whole drawing.
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "kit/model/entity_geometry.h"
#include "kit/model/spline_fit.h"
#include "kit/model/text_layout.h"

namespace mbx::kit {
namespace {

constexpr double kPi = std::numbers::pi;

void ExpectNear(const Point3& a, const Point3& b, double tolerance = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(KitArbitraryAxis, FollowsTheRuleForBothCases) {
  // Near the z axis the x axis comes from the world y axis, elsewhere from the world z axis.
  ExpectNear(OcsXAxis({0, 0, 1}), {1, 0, 0});
  ExpectNear(OcsXAxis({0, 0, -1}), {-1, 0, 0});
  ExpectNear(OcsXAxis({1, 0, 0}), {0, 1, 0});
  ExpectNear(OcsToWorld({1, 2, 3}, {0, 0, -1}), {-1, 2, -3});
  const Vector3 n = Point3{1, 1, 1}.Normalised();
  ExpectNear(WorldToOcs(OcsToWorld({4, -5, 6}, n), n), {4, -5, 6});
}

TEST(KitExtents, NestedBlocksAreMeasuredOnceEach) {
  // Ten levels of blocks that each insert the next ten times, a step apart: 10^10 lines if each insert were walked.
  auto db = Database::NewDrawing();
  constexpr int kLevels = 10;
  for (int level = kLevels; level >= 0; --level) {
    BlockRecord* block = db->AddBlock("L" + std::to_string(level));
    if (level == kLevels) {
      auto line = std::make_unique<Line>();
      line->end = {1, 1, 0};
      db->Append(*block, std::move(line));
      continue;
    }
    for (int i = 0; i < 10; ++i) {
      auto insert = std::make_unique<Insert>();
      insert->blockName = "L" + std::to_string(level + 1);
      insert->insertion = {static_cast<double>(i), 0, 0};
      db->Append(*block, std::move(insert));
    }
  }
  auto top = std::make_unique<Insert>();
  top->blockName = "L0";
  db->Append(*db->ModelSpace(), std::move(top));
  const Extents3d extents = BlockExtents(*db->ModelSpace(), *db);
  ASSERT_TRUE(extents.IsValid());
  ExpectNear(extents.Min(), {0, 0, 0});
  ExpectNear(extents.Max(), {9.0 * kLevels + 1, 1, 0});
}

TEST(KitExtents, CurvesCountTheirWholeSweep) {
  Database db;
  Arc arc;
  arc.radius = 2, arc.startAngle = 0, arc.endAngle = kPi;  // the upper half
  Extents3d e = EntityExtents(arc, db);
  ExpectNear(e.Min(), {-2, 0, 0});
  ExpectNear(e.Max(), {2, 2, 0});
  LwPolyline bulged;
  bulged.points = {{0, 0}, {2, 0}};
  bulged.bulges = {1, 0};  // counter-clockwise from the first point: a half circle below the chord
  e = EntityExtents(bulged, db);
  EXPECT_NEAR(e.Min().y, -1, 1e-9);
  EXPECT_NEAR(e.Max().y, 0, 1e-9);
  Circle flipped;
  flipped.center = {5, 0, 0}, flipped.radius = 1, flipped.normal = {0, 0, -1};
  e = EntityExtents(flipped, db);
  EXPECT_NEAR(e.Min().x, -6, 1e-9);  // the centre is in object coordinates: x is mirrored
  Text empty;
  empty.text.value = "";
  EXPECT_FALSE(EntityExtents(empty, db).IsValid());
}

TEST(KitExtents, BulgedPolylinesFollowTheirNormal) {
  // Polylines build their object coordinate system once; for the world's Z axis they take the identity, which must
  // be exactly what the general rule gives, or extents would move in their last bits.
  const Matrix3d worldZ = Matrix3d::FromOcs(kZAxis), identity = Matrix3d::Identity();
  EXPECT_EQ(worldZ.m, identity.m);
  EXPECT_EQ(worldZ.t, identity.t);
  Database db;
  for (const Vector3& normal : {kZAxis, Vector3{0, 0, -1}, Point3{1, 2, 3}.Normalised(), Vector3{-0.0, 0, 1}}) {
    SCOPED_TRACE(::testing::Message() << normal.x << " " << normal.y << " " << normal.z);
    LwPolyline lw;
    lw.points = {{0, 0}, {2, 0}}, lw.bulges = {1, 0}, lw.elevation = 0.5, lw.normal = normal;
    Polyline heavy;
    heavy.normal = normal, heavy.elevation = {0, 0, 0.5};
    heavy.vertices.resize(2);
    heavy.vertices[0].position = {0, 0, 0}, heavy.vertices[0].bulge = 1, heavy.vertices[1].position = {2, 0, 0};
    Arc arc;  // the same half circle below the chord
    arc.center = {1, 0, 0.5}, arc.radius = 1, arc.startAngle = kPi, arc.endAngle = 2 * kPi, arc.normal = normal;
    const Extents3d expected = EntityExtents(arc, db);
    for (const Extents3d& e : {EntityExtents(lw, db), EntityExtents(heavy, db)}) {
      ExpectNear(e.Min(), expected.Min());
      ExpectNear(e.Max(), expected.Max());
    }
  }
}

TEST(KitTransform, UnevenScaleTurnsCirclesAndArcsIntoEllipses) {
  const Matrix3d stretch = Matrix3d::Scaling(2, 1, 1);
  Circle c;
  c.radius = 1;
  auto e = TransformedCopy(c, stretch);
  const auto* ellipse = As<Ellipse>(e.get());
  ASSERT_NE(ellipse, nullptr);
  EXPECT_NEAR(ellipse->majorAxis.Length(), 2, 1e-12);
  EXPECT_NEAR(ellipse->ratio, 0.5, 1e-12);
  Arc a;
  a.radius = 1, a.startAngle = 0, a.endAngle = kPi / 2;
  e = TransformedCopy(a, stretch);
  ellipse = As<Ellipse>(e.get());
  ASSERT_NE(ellipse, nullptr);
  // The ends land where the stretched arc's ends land.
  const Vector3 minor = ellipse->normal.Cross(ellipse->majorAxis) * ellipse->ratio;
  auto at = [&](double t) { return ellipse->center + ellipse->majorAxis * std::cos(t) + minor * std::sin(t); };
  ExpectNear(at(ellipse->startParam), {2, 0, 0});
  ExpectNear(at(ellipse->endParam), {0, 1, 0});
  // A uniform scale with rotation keeps a circle a circle.
  e = TransformedCopy(c, Matrix3d::RotationZ(0.3) * Matrix3d::Scaling(3, 3, 3));
  ASSERT_NE(As<Circle>(e.get()), nullptr);
  EXPECT_NEAR(As<Circle>(e.get())->radius, 3, 1e-12);
}

TEST(KitTransform, MirrorKeepsArcsOnTheirPoints) {
  Arc a;
  a.center = {1, 0, 0}, a.radius = 1, a.startAngle = 0, a.endAngle = kPi / 2;
  const auto e = TransformedCopy(a, Matrix3d::Scaling(-1, 1, 1));
  const auto* m = As<Arc>(e.get());
  ASSERT_NE(m, nullptr);
  const Matrix3d ocs = Matrix3d::FromOcs(m->normal);
  auto at = [&](double t) { return ocs.Apply(m->center + Point3{std::cos(t), std::sin(t), 0} * m->radius); };
  ExpectNear(at(m->startAngle), {-2, 0, 0});
  ExpectNear(at(m->endAngle), {-1, 1, 0});
}

TEST(KitSplineFit, ControlPointsInterpolateTheFitPoints) {
  Spline s;
  s.fitPoints = {{0, 0, 0}, {1, 2, 0}, {3, 1, 0}, {4, 4, 0}, {6, 0, 0}};
  FitSplineControlPoints(s);
  ASSERT_EQ(s.controlPoints.size(), 5u);
  ASSERT_EQ(s.knots.size(), 9u);
  ExpectNear(s.controlPoints.front(), s.fitPoints.front());
  ExpectNear(s.controlPoints.back(), s.fitPoints.back());
  Spline two;
  two.fitPoints = {{0, 0, 0}, {1, 1, 0}};
  FitSplineControlPoints(two);
  EXPECT_EQ(two.degree, 1);
  EXPECT_EQ(two.controlPoints.size(), 2u);
}

}  // namespace
}  // namespace mbx::kit

namespace mbx::kit {
namespace {

TEST(KitMTextLayout, PlainContentsAndSize) {
  struct Case {
    const char* value;
    const char* plain;
  };
  for (const Case c : {Case{R"({\fArial|b1;Bold}\Pnext)", "Bold\nnext"}, Case{R"(a\~b \\ \{x\})", R"(a b \ {x})"},
                       Case{R"(\H2.5x;big\S1^2;)", "big1/2"}, Case{R"(\C1;red \Lunder\l)", "red under"},
                       // Not codes: a backslash before anything else is text; carets write control characters.
                       Case{R"(\: abc^\def)", "\\: abc def"}, Case{R"(50\%)", R"(50\%)"}, Case{R"(a\Xb)", "ab"},
                       Case{"x^Iy^Jz^ ", "x\ty\nz^"}}) {
    EXPECT_EQ(PlainMTextContents(c.value), c.plain) << c.value;
  }
  MText text;
  text.height = 3;
  text.value = "abcd\\Pab";
  TextSize size = MeasureMText(text, nullptr, {});
  EXPECT_DOUBLE_EQ(size.width, 0.6 * 3 * 4);
  EXPECT_DOUBLE_EQ(size.height, 3 + 5.0);
  text.value = "aaaa bbbb cccc";
  text.referenceWidth = 0.6 * 3 * 9.5;  // room for two words a line
  size = MeasureMText(text, nullptr, {});
  EXPECT_DOUBLE_EQ(size.height, 3 + 5.0);
  EXPECT_DOUBLE_EQ(size.width, 0.6 * 3 * 9);
}

}  // namespace
}  // namespace mbx::kit
