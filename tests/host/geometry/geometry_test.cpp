/*
 * Checks geometry code against values worked out by hand: text is parsed or paths are built
 * segment by segment, an operation runs, and lengths, areas, boxes or record bytes are compared.
 * Many inputs mix lines with arcs, since a recurring question is whether a curve is still a curve
 * afterwards. The sign of SignedArea carries the orientation: positive is counter-clockwise, and
 * CloseAndOrientRings leaves exteriors clockwise. Several operations change their argument in
 * place, so the result is read from the same object.
 */
#include "host/geometry/geometry.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "host/geometry/curve_pieces.h"
#include "host/geometry/operations.h"
#include "host/geometry/shape_record.h"
#include "host/geometry/spatial_reference.h"
#include "host/geometry/wkt.h"

namespace mbx::host::geometry {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(WktTest, RoundTripsEveryForm) {
  const char* cases[] = {
      "POINT (1 2)",
      "POINT Z (1 2 3)",
      "POINT ZM (1 2 3 4)",
      "POINT M (1 2 4)",
      "POINT EMPTY",
      "MULTIPOINT ((0 0), (1.5 -2))",
      "LINESTRING (0 0, 10 0, 10 10)",
      "LINESTRING Z (0 0 1, 10 0 2)",
      "MULTILINESTRING ((0 0, 1 1), (2 2, 3 3))",
      "CIRCULARSTRING (0 0, 1 1, 2 0)",
      "COMPOUNDCURVE ((0 0, 10 0), CIRCULARSTRING (10 0, 15 5, 10 10), (10 10, 0 10))",
      "MULTICURVE ((0 0, 1 0), CIRCULARSTRING (5 0, 6 1, 7 0))",
      "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2))",
      "MULTIPOLYGON (((0 0, 0 1, 1 1, 0 0)), ((5 5, 5 6, 6 6, 5 5)))",
      "CURVEPOLYGON (CIRCULARSTRING (0 0, 2 2, 4 0, 2 -2, 0 0))",
      "LINESTRING EMPTY",
  };
  for (const char* wkt : cases) {
    EXPECT_EQ(ToWkt(FromWkt(wkt)), wkt);
  }
}

TEST(WktTest, ReportsWhereTextIsBad) {
  // Each text breaks a different rule: a missing ordinate, an open parenthesis, an arc of two
  // points instead of three, a type that is not accepted, text after a complete geometry, and a Z
  // announced but not given.
  for (const char* bad : {"POINT (1)", "LINESTRING (0 0, 1 1", "CIRCULARSTRING (0 0, 1 1)", "TRIANGLE ((0 0))",
                          "POINT (1 2) extra", "POINT Z (1 2)"}) {
    EXPECT_THROW(FromWkt(bad), GeometryError) << bad;
  }
}

TEST(PathTest, ArcLengthEnvelopeAndArea) {
  // The lightweight polyline with a bulge-1 segment: (0,0) (10,0) arc to (10,10), (0,10), closed.
  Path ring;
  ring.AddVertex({0, 0, 7});
  ring.AddVertex({10, 0, 7});
  // The arc starts at the last vertex and turns by a signed angle about the given centre: half a
  // turn counter-clockwise from (10,0) about (10,5) ends at (10,10). That end is computed, hence
  // the tolerance below.
  ring.AddArcByAngle({10, 5}, kPi, 7);
  ring.AddVertex({0, 10, 7});
  ring.Close();
  EXPECT_NEAR(ring.Vertices()[2].x, 10, 1e-12);
  EXPECT_NEAR(ring.Vertices()[2].y, 10, 1e-12);
  EXPECT_NEAR(ring.Length(), 30 + 5 * kPi, 1e-9);  // 45.707963
  const WKSEnvelope box = ring.Envelope();
  EXPECT_DOUBLE_EQ(box.xMax, 15);  // the arc's extreme point, not a vertex
  EXPECT_NEAR(ring.SignedArea(), 100 + 12.5 * kPi, 1e-9);
  // Reversing must flip the arc's direction together with the vertex order. With its old sweep the
  // arc would bulge into the square and the area would be -(100 - 12.5 * pi).
  ring.Reverse();
  EXPECT_NEAR(ring.SignedArea(), -(100 + 12.5 * kPi), 1e-9);
  EXPECT_NEAR(ring.Length(), 30 + 5 * kPi, 1e-9);
}

TEST(PathTest, DensifyStaysWithinDeviation) {
  Path arc;
  arc.AddVertex({100, 0});
  arc.AddArcByAngle({0, 0}, kPi / 2);
  // A chord over the angle t sags 100 * (1 - cos(t / 2)) from the arc. A sag of 0.01 allows t of
  // about 0.0283, so the quarter circle needs at least 56 chords.
  const Path flat = arc.Densified(0.01);
  ASSERT_GT(flat.VertexCount(), 3u);
  for (std::size_t i = 0; i + 1 < flat.VertexCount(); ++i) {
    const Point& a = flat.Vertices()[i];
    const Point& b = flat.Vertices()[i + 1];
    EXPECT_NEAR(std::hypot(a.x, a.y), 100, 1e-9);
    const double midRadius = std::hypot((a.x + b.x) / 2, (a.y + b.y) / 2);
    EXPECT_LE(100 - midRadius, 0.01 + 1e-12);
  }
  EXPECT_NEAR(flat.Vertices().back().y, 100, 1e-12);
}

TEST(PathTest, EllipticArcAndBezierEnvelopes) {
  // Quarter of an ellipse 10 x 5 rotated 90 degrees, clockwise from parameter pi/2 to 0.
  Path e;
  // Parameter pi/2 is (0,5) before the rotation and (-5,0) after it; parameter 0 is (10,0) and
  // becomes (0,10). These two ends give the box expected below.
  EllipticArc arc{{0, 0}, 10, 0.5, kPi / 2, kPi / 2, 0, false};
  e.AddVertex({arc.PointAt(kPi / 2).x, arc.PointAt(kPi / 2).y});
  e.AddEllipticArc(arc, {arc.PointAt(0).x, arc.PointAt(0).y});
  EXPECT_NEAR(arc.Sweep(), -kPi / 2, 1e-12);
  const WKSEnvelope box = e.Envelope();
  EXPECT_NEAR(box.xMin, -5, 1e-12);
  EXPECT_NEAR(box.yMax, 10, 1e-12);
  EXPECT_NEAR(box.xMax, 0, 1e-12);
  // The quarter perimeter of a 10 x 5 ellipse.
  EXPECT_NEAR(e.Length(), 12.110560271815889, 1e-6);

  Path b;
  b.AddVertex({0, 0});
  b.AddBezier({{0, 10}, {10, 10}}, {10, 0});
  // The height along the curve is 30 * t * (1 - t), which peaks at 7.5 for t = 0.5. The control
  // points lie at 10, so a box around them would be too tall.
  EXPECT_NEAR(b.Envelope().yMax, 7.5, 1e-12);
  EXPECT_NEAR(b.Densified(1e-3).Envelope().yMax, 7.5, 1e-3);
}

TEST(PathTest, FullCircleKeepsItsCentreAndIsStoredAsTwoHalves) {
  Path circle;
  circle.AddVertex({12, 5});
  circle.AddArcByAngle({10, 5}, -2 * kPi);
  EXPECT_TRUE(circle.IsClosed());
  EXPECT_NEAR(circle.Length(), 4 * kPi, 1e-9);
  EXPECT_NEAR(circle.SignedArea(), -4 * kPi, 1e-9);
  const auto pieces = ToCurvePieces(circle, 0.01);
  ASSERT_EQ(pieces.size(), 1u);
  // Two half circles of three points each share the point opposite the start. A single three-point
  // arc cannot describe a full circle, because its two ends would coincide and leave the centre
  // open.
  ASSERT_EQ(pieces[0].points.size(), 5u);
  const Path back = FromCurvePieces(pieces);
  EXPECT_NEAR(back.SignedArea(), -4 * kPi, 1e-9);
  EXPECT_NEAR(back.Vertices()[1].x, 8, 1e-12);
}

TEST(PathTest, AppendBridgesGapsAndDropsZeroLengthSegments) {
  Path a(std::vector<Point>{{0, 0}, {1, 0}});
  Path b;
  b.AddVertex({2, 0});
  b.AddArcByAngle({3, 0}, kPi);
  a.Append(b);
  // The line of a, a bridge from (1,0) to (2,0), and the arc of b, whose curve has to move from
  // segment 0 to segment 2.
  ASSERT_EQ(a.SegmentCount(), 3u);
  EXPECT_EQ(a.Segment(1).kind, SegmentKind::Line);
  EXPECT_EQ(a.Segment(2).kind, SegmentKind::CircularArc);

  Geometry g = Geometry::MakePolyline(
      {Path(std::vector<Point>{{0, 0}, {0, 0}, {1, 1}, {1, 1}}), Path(std::vector<Point>{{5, 5}})});
  DropZeroLengthSegments(g);
  ASSERT_EQ(g.Parts().size(), 1u);
  EXPECT_EQ(g.Parts()[0].VertexCount(), 2u);
}

TEST(OperationsTest, CloseAndOrientByNestingKeepsCurves) {
  // Outer square (counter-clockwise, open), a round hole, and an island inside the hole.
  Geometry g = FromWkt(
      "MULTISURFACE (CURVEPOLYGON (CIRCULARSTRING (3 5, 5 7, 7 5, 5 3, 3 5)), ((0 0, 10 0, 10 10, 0 10, 0 0)), "
      "((4.5 4.5, 5.5 4.5, 5.5 5.5, 4.5 4.5)))");
  g.MutableParts()[1] = Path(std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}});  // open
  // Roles come from which ring lies inside which, not from the text, where the circle stands first
  // like an exterior. The exterior is put before its hole, so the square moves to index 0 and the
  // circle to index 1.
  CloseAndOrientRings(g);
  ASSERT_EQ(g.Parts().size(), 3u);
  EXPECT_LT(g.Parts()[0].SignedArea(), 0);  // exterior clockwise
  EXPECT_TRUE(g.Parts()[0].IsClosed());
  EXPECT_GT(g.Parts()[1].SignedArea(), 0);  // hole counter-clockwise
  EXPECT_TRUE(g.Parts()[1].HasCurves());
  EXPECT_LT(g.Parts()[2].SignedArea(), 0);  // island: an exterior again
  EXPECT_NEAR(g.Area(), 100 - 4 * kPi + 0.5, 1e-9);
  EXPECT_TRUE(ContainsPoint(g, {1, 1}));
  // One unit above the centre is inside the hole but above the triangle, which ends at 5.5. The
  // next point lies below the triangle's slanted edge, so it is on the island.
  EXPECT_FALSE(ContainsPoint(g, {5, 6}));
  EXPECT_TRUE(ContainsPoint(g, {5.2, 5}));
}

TEST(OperationsTest, RingsThatCrossNestNoHoleIntoAHole) {
  // A U, a band across its arms (inside the U by its first vertex, yet crossing its gap) and a square in the band
  // over the gap: the square lies in the band only, a hole of a hole, and becomes an exterior of its own.
  const std::vector<std::vector<std::size_t>> groups = GroupRingsByNesting(std::vector<Path>{
      Path(std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 3}, {3, 3}, {3, 10}, {0, 10}, {0, 0}}),
      Path(std::vector<Point>{{1, 4}, {9, 4}, {9, 9}, {1, 9}, {1, 4}}),
      Path(std::vector<Point>{{4, 5}, {6, 5}, {6, 7}, {4, 7}, {4, 5}})});
  // A group holds indices into the input, the exterior first and its holes after it: ring 1 is a
  // hole of ring 0.
  EXPECT_EQ(groups, (std::vector<std::vector<std::size_t>>{{0, 1}, {2}}));
}

TEST(OperationsTest, HatchWithRoundIsland) {
  Geometry g(GeometryType::Polygon);
  g.MutableParts().push_back(Path(std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
  g.MutableParts().push_back(Path::Circle({5, 5}, 2, true));
  CloseAndOrientRings(g);
  EXPECT_NEAR(g.Area(), 87.433629, 1e-6);
  EXPECT_EQ(ToWkt(g), "CURVEPOLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), CIRCULARSTRING (7 5, 5 7, 3 5, 5 3, 7 5))");
}

TEST(OperationsTest, MissingZ) {
  Geometry g = Geometry::MakePolyline({Path(std::vector<Point>{{0, 0}, {1, 0, 10}, {2, 0}, {4, 0, 40}, {5, 0}}),
                                       Path(std::vector<Point>{{0, 0}, {1, 1}})});
  EXPECT_EQ(MinimumZ(g), 10.0);
  // Gaps are filled by distance along the path: x = 2 is a third of the way from 1 to 4, giving 10
  // + 30 / 3 = 20, where counting vertices would give 25. The ends take the nearest known Z, and a
  // path without a Z takes the fallback -1.
  InterpolateMissingZ(g, -1);
  const auto v = g.Parts()[0].Vertices();
  EXPECT_EQ(v[0].z, 10);
  EXPECT_EQ(v[2].z, 20);
  EXPECT_EQ(v[4].z, 40);
  EXPECT_EQ(g.Parts()[1].Vertices()[1].z, -1);
}

TEST(SpatialReferenceTest, TransformsAndCarriesArcs) {
  const SpatialReference wgs = SpatialReference::FromEpsg(4326);
  const SpatialReference utm = SpatialReference::FromEpsg(32631);
  EXPECT_TRUE(wgs.IsGeographic());
  EXPECT_EQ(utm.EpsgCode(), 32631);
  EXPECT_EQ(SpatialReference::FromDefinition(utm.Wkt()).EpsgCode(), 32631);
  EXPECT_TRUE(SpatialReference::FromDefinition(utm.Wkt()).IsEquivalentTo(utm));
  EXPECT_THROW(SpatialReference::FromDefinition("EPSG:999999"), GeometryError);

  Geometry point = Geometry::MakePoint({3, 0});  // longitude first, whatever the authority's axis order
  // Longitude 3 is the central meridian of UTM zone 31, where the easting is 500000, and the
  // equator has northing 0.
  CoordinateTransform(wgs, utm).Transform(point);
  EXPECT_NEAR(point.Points()[0].x, 500000, 1e-3);
  EXPECT_NEAR(point.Points()[0].y, 0, 1e-3);

  Geometry arc = FromWkt("CIRCULARSTRING (500000 10000, 501000 11000, 502000 10000)");
  CoordinateTransform(utm, wgs).Transform(arc);
  ASSERT_TRUE(arc.HasCurves());
  EXPECT_TRUE(arc.GetSpatialReference().IsEquivalentTo(wgs));
}

TEST(SpatialReferenceTest, UnitsAreThoseOfTheHorizontalAxes) {
  // A WKT with TOWGS84 reads as a bound system, a height beside it as a compound one: x and y are still those of the
  // horizontal system inside.
  const std::string boundGeographic =
      R"(GEOGCS["DHDN",DATUM["Deutsches_Hauptdreiecksnetz",SPHEROID["Bessel 1841",6377397.155,299.1528128],)"
      R"(TOWGS84[598.1,73.7,418.2,0.202,0.045,-2.455,6.7]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]])";
  const std::string boundProjected =
      R"(PROJCS["DHDN / 3-degree Gauss-Kruger zone 3",)" + boundGeographic +
      R"(,PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",9],)"
      R"(PARAMETER["scale_factor",1],PARAMETER["false_easting",3500000],PARAMETER["false_northing",0],)"
      R"(UNIT["US survey foot",0.304800609601219]])";
  const struct {
    std::string definition;
    bool geographic;
    std::optional<double> metres;
  } cases[] = {
      {"EPSG:4326", true, std::nullopt},
      {boundGeographic, true, std::nullopt},
      {"EPSG:4326+5773", true, std::nullopt},
      {"EPSG:32631", false, 1.0},
      {"EPSG:2227", false, 1200.0 / 3937.0},
      {boundProjected, false, 0.304800609601219},
      {"EPSG:2227+6360", false, 1200.0 / 3937.0},
      {R"(LOCAL_CS["site",LOCAL_DATUM["site",0],UNIT["foot",0.3048],AXIS["E",EAST],AXIS["N",NORTH]])", false, 0.3048},
  };
  for (const auto& c : cases) {
    const SpatialReference reference = SpatialReference::FromDefinition(c.definition);
    EXPECT_EQ(reference.IsGeographic(), c.geographic) << c.definition;
    ASSERT_EQ(reference.MetresPerUnit().has_value(), c.metres.has_value()) << c.definition;
    if (c.metres) {
      // The comparison allows a few units in the last place, tight enough to tell the US survey
      // foot, 0.3048006, from the international foot, 0.3048.
      EXPECT_DOUBLE_EQ(*reference.MetresPerUnit(), *c.metres) << c.definition;
    }
  }
  EXPECT_FALSE(SpatialReference().IsGeographic());
  EXPECT_FALSE(SpatialReference().MetresPerUnit());
}

TEST(ShapeRecordTest, PolylineZLayout) {
  const Geometry g = FromWkt("LINESTRING Z (0 0 1, 10 5 2)");
  const auto bytes = ToShapeRecord(g, true, false, 0.01);
  // type, box, parts, points, part index, 2 points, Z range, 2 Z.
  ASSERT_EQ(bytes.size(), 4u + 32 + 4 + 4 + 4 + 32 + 16 + 16);
  EXPECT_EQ(bytes[0], 13);
  const auto measured = ToShapeRecord(FromWkt("LINESTRING M (0 0 5, 10 5 7)"), false, true, 0.01);
  EXPECT_EQ(measured[0], 23);
  double mMin = 0;
  // Without a Z block the M range follows the points directly, at byte 80, and its first value is
  // the minimum.
  std::memcpy(&mMin, measured.data() + 4 + 32 + 4 + 4 + 4 + 32, 8);
  EXPECT_EQ(mMin, 5);
  const auto plain = ToShapeRecord(g, false, false, 0.01);
  EXPECT_EQ(plain[0], 3);
  EXPECT_EQ(plain.size(), 4u + 32 + 4 + 4 + 4 + 32);
}

}  // namespace
}  // namespace mbx::host::geometry

namespace mbx::host::geometry {
namespace {

TEST(OperationsTest, BeziersPassThroughTheSameVertices) {
  Geometry g = FromWkt("LINESTRING (0 0, 10 0, 10 10, 20 10)");
  const Geometry sampled = FromWkt("CIRCULARSTRING (0 0, 1 1, 2 0)");
  SmoothWithBeziers(g);
  ASSERT_EQ(g.Parts()[0].SegmentCount(), 3u);
  EXPECT_EQ(g.Parts()[0].Segment(1).kind, SegmentKind::Bezier);
  EXPECT_EQ(g.Parts()[0].Vertices()[2].y, 10);
  // Symmetric about the middle segment's centre: its tangents meet the neighbours' directions.
  const auto& middle = std::get<BezierCurve>(*g.Parts()[0].Segment(1).curve);
  // A control point is offset from its vertex by a sixth of the vector between that vertex's two
  // neighbours: (10 - 0) / 6 forward from (10,0), and (20 - 10) / 6 back from (10,10).
  EXPECT_NEAR(middle.control1.x, 10 + 10.0 / 6, 1e-12);
  EXPECT_NEAR(middle.control2.x, 10 - 10.0 / 6, 1e-12);
  Geometry arc = sampled;
  SmoothWithBeziers(arc);
  // A path that already has curves is left as it was, hence full equality with the untouched copy.
  EXPECT_TRUE(arc == sampled);
}

}  // namespace
}  // namespace mbx::host::geometry
