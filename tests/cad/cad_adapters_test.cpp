// Drawing entities to host geometry and back, through the drawing interface as the tools use it.
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "cad/dwg/cad_dwg_drawing.h"
#include "cad/dwg/dwg_adapters.h"
#include "cad/dwg/export_walk.h"
#include "host/geometry/operations.h"

namespace mbx::cad {
namespace {

namespace geo = host::geometry;

// The handle is shared because a test gives the database to a CadDwgDrawing and then still looks
// into the same database through its own handle.
std::shared_ptr<kit::Database> NewDatabase() { return std::shared_ptr<kit::Database>(kit::Database::NewDrawing()); }

// Ownership of the entity passes to the database, and the reference that comes back points at the
// stored entity. The cast relies on Append answering with the entity it was just given.
template <class T>
T& Add(kit::Database& db, std::unique_ptr<T> entity) {
  return static_cast<T&>(db.Append(*db.ModelSpace(), std::move(entity)));
}

/// Every entity of the drawing in walk order.
std::vector<std::unique_ptr<CadEntity>> Walk(CadDrawing& drawing) {
  std::vector<std::unique_ptr<CadEntity>> out;
  std::unique_ptr<CadEntity> entity;
  // Moving the entity into the list leaves the pointer null for the next call, so the position in
  // the walk is kept by the drawing and not by the pointer.
  for (bool more = drawing.GetFirstEntity(entity); more; more = drawing.GetNextEntity(entity)) {
    out.push_back(std::move(entity));
  }
  return out;
}

// The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
// After a failure the caller still receives a geometry and runs on, so its own checks may fail as
// well.
geo::Geometry LineWorkOf(CadEntity& entity, const ShapeOffset* offset = nullptr) {
  geo::Geometry g(geo::GeometryType::Polyline);
  EXPECT_TRUE(entity.MakeShape(ShapeKind::LineWork, g, offset));
  return g;
}

TEST(CadLwPolyline, ClosedWithBulgeReadsAsTrueArcAtElevationAndWritesBack) {
  auto db = NewDatabase();
  auto lw = std::make_unique<kit::LwPolyline>();
  lw->points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // A bulge is the tangent of a quarter of the arc's sweep and belongs to the segment that starts
  // at its vertex. The 1 on the second vertex therefore bends the side from (10, 0) to (10, 10)
  // into a half circle, since tan(π/4) = 1.
  lw->bulges = {0, 1, 0, 0};
  lw->elevation = 7;
  lw->flags = kit::LwPolyline::Closed;
  Add(*db, std::move(lw));
  CadDwgDrawing drawing(db);
  auto entities = Walk(drawing);
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0]->GetTypeName(), "LW Pline");
  EXPECT_EQ(entities[0]->GetElevation(), 7.0);

  const auto g = LineWorkOf(*entities[0]);
  ASSERT_EQ(g.Parts().size(), 1u);
  const auto& path = g.Parts()[0];
  // Three straight sides of 10 and a half circle of radius 5 give 30 + 5π = 45.707963.
  EXPECT_NEAR(g.Length(), 45.707963, 1e-6);
  ASSERT_EQ(path.Curves().size(), 1u);
  const auto& arc = std::get<geo::CircularArc>(path.Curves()[0].curve);
  EXPECT_NEAR(arc.centralAngle, M_PI, 1e-12);  // counter-clockwise half circle about (10, 5)
  // The half circle bulges outward from x = 10 by its radius of 5, so the envelope must follow the
  // curve and not just the vertices.
  EXPECT_NEAR(path.Envelope().xMax, 15.0, 1e-12);
  for (const auto& v : path.Vertices()) EXPECT_EQ(v.z, 7.0);
  EXPECT_TRUE(path.IsClosed());

  // Back again: one closed polyline of four vertices, the bulge on the second, at elevation 7.
  auto target = NewDatabase();
  CadDwgDrawing out(target);
  std::unique_ptr<CadEntity> writer;
  ASSERT_TRUE(out.CreateEntityByKind(out.GeometryTypeToEntityType(&g), writer));
  // Properties go onto the writer before SetFromGeometry, because that call puts the entity into
  // model space, where the next line looks for it.
  writer->SetElevation(7.0);
  ASSERT_TRUE(writer->SetFromGeometry(g, nullptr, nullptr));
  const auto* written = kit::As<kit::LwPolyline>(target->ModelSpace()->entities.back().get());
  ASSERT_NE(written, nullptr);
  EXPECT_TRUE(written->IsClosed());
  // The path repeats its start to close, which makes five vertices. The polyline holds four and
  // carries the closing side in its flag, so a fifth point here would be a side of no length.
  ASSERT_EQ(written->points.size(), 4u);
  EXPECT_EQ(written->points[1], (kit::Point2{10, 0}));
  EXPECT_NEAR(written->Bulge(1), 1.0, 1e-12);
  EXPECT_EQ(written->Bulge(0), 0.0);
  EXPECT_EQ(written->elevation, 7.0);
}

TEST(CadLwPolyline, RepeatedVerticesAreDroppedAndStraightOnesKeptAsTheyStand) {
  struct Case {
    const char* name;
    std::vector<kit::Point2> points;
    std::vector<double> bulges;
    bool closed;
    std::vector<double> xs;  // the x of each vertex of the part read back
    std::size_t arcs;
  };
  // Bulge lists may be shorter than the point lists, even empty, and the sides without a bulge are
  // straight. In the last case the first side has no length and is dropped, while the bulge of 1
  // stays with the side from (0, 0) to (2, 0). Both closed cases must read alike, whether or not
  // the points already return to the start.
  const std::vector<Case> cases = {
      {"straight", {{0, 0}, {1, 0}, {2, 0}}, {}, false, {0, 1, 2}, 0},
      {"repeated", {{0, 0}, {1, 0}, {1, 0}, {2, 0}}, {0, 0, 0, 0}, false, {0, 1, 2}, 0},
      {"closed", {{0, 0}, {1, 0}, {1, 1}}, {}, true, {0, 1, 1, 0}, 0},
      {"closed on its start", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {}, true, {0, 1, 1, 0}, 0},
      {"bent and repeated", {{0, 0}, {0, 0}, {2, 0}, {3, 0}}, {0, 1, 0}, false, {0, 2, 3}, 1},
  };
  for (const Case& c : cases) {
    // The name is added to each failure message of this pass, since the checks below are shared by
    // all cases.
    SCOPED_TRACE(c.name);
    auto db = NewDatabase();
    auto lw = std::make_unique<kit::LwPolyline>();
    lw->points = c.points, lw->bulges = c.bulges, lw->elevation = 2;
    if (c.closed) lw->flags = kit::LwPolyline::Closed;
    Add(*db, std::move(lw));
    CadDwgDrawing drawing(db);
    auto entities = Walk(drawing);
    const auto g = LineWorkOf(*entities[0]);
    ASSERT_EQ(g.Parts().size(), 1u);
    const auto& path = g.Parts()[0];
    std::vector<double> xs;
    for (const auto& v : path.Vertices()) {
      xs.push_back(v.x);
      EXPECT_EQ(v.z, 2.0);
    }
    EXPECT_EQ(xs, c.xs);
    ASSERT_EQ(path.Curves().size(), c.arcs);
    // The arc follows the dropped segment: it is the path's first segment.
    if (c.arcs != 0) {
      EXPECT_EQ(path.Curves()[0].segment, 0u);
    }
  }
}

TEST(CadLwPolyline, FullCircleIsWrittenAsTwoHalfCircles) {
  auto target = NewDatabase();
  CadDwgDrawing out(target);
  std::unique_ptr<CadEntity> writer;
  ASSERT_TRUE(out.CreateEntityByKind(static_cast<std::int32_t>(DwgType::LwPolyline), writer));
  geo::Path ring;
  ring.AddVertex({5, 0});
  // A full turn ends where it starts, and its bulge would be tan(π/2), which has no finite value.
  // One bulged side cannot hold it, so the writer has to split it at the opposite point, (-5, 0),
  // into two sides of bulge 1.
  ring.AddCircularArc({{0, 0}, 2 * M_PI}, {5, 0});
  ASSERT_TRUE(writer->SetFromGeometry(geo::Geometry::MakePolygon({ring}), nullptr, nullptr));
  const auto* lw = kit::As<kit::LwPolyline>(target->ModelSpace()->entities.back().get());
  ASSERT_NE(lw, nullptr);
  ASSERT_EQ(lw->points.size(), 2u);
  EXPECT_TRUE(lw->IsClosed());
  EXPECT_NEAR(lw->points[1].x, -5.0, 1e-12);
  EXPECT_NEAR(lw->Bulge(0), 1.0, 1e-12);
  EXPECT_NEAR(lw->Bulge(1), 1.0, 1e-12);
}

TEST(CadLwPolyline, ReversedNormalIsMirroredIntoTheWorld) {
  auto db = NewDatabase();
  auto lw = std::make_unique<kit::LwPolyline>();
  lw->points = {{1, 0}, {3, 0}};
  lw->bulges = {1, 0};
  // With the normal pointing down, the entity's own x axis runs along the world's negative x while
  // its y axis stays. A point (1, 0) at elevation 7 thus lands at (-1, 0, -7), and (3, 0) at (-3,
  // 0, -7).
  lw->normal = {0, 0, -1};
  lw->elevation = 7;
  Add(*db, std::move(lw));
  CadDwgDrawing drawing(db);
  auto entities = Walk(drawing);
  const auto g = LineWorkOf(*entities[0]);
  const auto& path = g.Parts()[0];
  EXPECT_EQ(path.Start().x, -1.0);
  EXPECT_EQ(path.End().x, -3.0);
  // One height: the elevation lies below the world's plane, and the field says where.
  for (const auto& v : path.Vertices()) EXPECT_EQ(v.z, -7.0);
  EXPECT_EQ(entities[0]->GetElevation(), -7.0);
  // Counter-clockwise about the reversed normal is clockwise seen from above.
  EXPECT_NEAR(std::get<geo::CircularArc>(path.Curves()[0].curve).centralAngle, -M_PI, 1e-12);
  // In its own plane the arc runs counter-clockwise from (1, 0) to (3, 0) about (2, 0), dipping to
  // y = -1. The mirroring changes x only, so the dip stays below the axis although the direction
  // of turn is reversed.
  EXPECT_NEAR(path.Envelope().yMin, -1.0, 1e-12);
}

TEST(CadHatch, LoopWithRoundIslandIsOnePolygonWithAHole) {
  auto db = NewDatabase();
  auto hatch = std::make_unique<kit::Hatch>();
  kit::HatchLoop outer;
  outer.flags = kit::HatchLoop::External | kit::HatchLoop::PolylineLoop;
  outer.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  kit::HatchLoop island;
  // Without the polyline flag the loop's boundary comes from its edges and not from its points. It
  // is not marked external either, yet it still has to become the hole of the loop around it.
  island.flags = 0;
  island.edges.emplace_back(kit::HatchArcEdge{{5, 5}, 2, 0, 2 * M_PI, true});
  hatch->loops = {outer, island};
  Add(*db, std::move(hatch));
  CadDwgDrawing drawing(db);
  auto entities = Walk(drawing);
  ASSERT_EQ(entities.size(), 1u);
  geo::Geometry area(geo::GeometryType::Polygon);
  ASSERT_TRUE(entities[0]->MakeShape(ShapeKind::Area, area, nullptr));
  ASSERT_EQ(area.Parts().size(), 2u);
  // The square of 100 less a circle of radius 2 leaves 100 - 4π = 87.433629, which holds to this
  // tolerance only if the island is measured as a true circle.
  EXPECT_NEAR(area.Area(), 87.433629, 1e-6);
  // The outer loop was given counter-clockwise, so the reading has to turn it around: the sign of
  // the area tells exterior from hole.
  EXPECT_LT(area.Parts()[0].SignedArea(), 0);  // exterior clockwise
  EXPECT_GT(area.Parts()[1].SignedArea(), 0);  // hole counter-clockwise
  EXPECT_TRUE(area.Parts()[1].HasCurves());
}

TEST(CadArc, AnglesDirectionAndExport) {
  struct Case {
    double start, end;
    kit::Vector3 normal;
    double sweep;
  };
  // An arc runs counter-clockwise from start to end, so 270° to 90° passes through 0° and sweeps
  // half a turn. The rounded full turn in that row is about 1.4e-14 off 2π, well within the
  // tolerance. Equal angles mean a sweep of 0, not a whole circle, and a reversed normal turns the
  // sign of the sweep.
  const Case cases[] = {
      {0, M_PI / 2, kit::kZAxis, M_PI / 2},
      {3 * M_PI / 2, M_PI / 2, kit::kZAxis, 6.2831853071796 - M_PI},
      {1, 1, kit::kZAxis, 0},
      {0, M_PI / 2, {0, 0, -1}, -M_PI / 2},
  };
  for (const auto& c : cases) {
    auto db = NewDatabase();
    auto arc = std::make_unique<kit::Arc>();
    arc->center = {10, 20, 0};
    arc->radius = 5;
    arc->startAngle = c.start;
    arc->endAngle = c.end;
    arc->normal = c.normal;
    Add(*db, std::move(arc));
    CadDwgDrawing drawing(db);
    auto entities = Walk(drawing);
    const auto g = LineWorkOf(*entities[0]);
    ASSERT_EQ(g.Parts().size(), 1u);
    const auto& curves = g.Parts()[0].Curves();
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_NEAR(std::get<geo::CircularArc>(curves[0].curve).centralAngle, c.sweep, 1e-12) << c.start;
  }

  // A clockwise host arc from angle 1.0 to 0.5 is written counter-clockwise from 0.5 to 1.0.
  auto target = NewDatabase();
  CadDwgDrawing out(target);
  std::unique_ptr<CadEntity> writer;
  ASSERT_TRUE(out.CreateEntityByKind(static_cast<std::int32_t>(DwgType::Arc), writer));
  geo::Path path;
  path.AddVertex({std::cos(1.0), std::sin(1.0)});
  // The sweep of -0.5 starts at angle 1.0, so the path ends at 0.5. The stored arc has no
  // direction of its own, which is why its two ends must change places.
  path.AddArcByAngle({0, 0}, -0.5);
  ASSERT_TRUE(writer->SetFromGeometry(geo::Geometry::MakePolyline({path}), nullptr, nullptr));
  const auto* written = kit::As<kit::Arc>(target->ModelSpace()->entities.back().get());
  ASSERT_NE(written, nullptr);
  EXPECT_NEAR(written->startAngle, 0.5, 1e-12);
  EXPECT_NEAR(written->endAngle, 1.0, 1e-12);
}

TEST(CadEllipse, ClockwiseArcIsWrittenAsItselfNotItsComplement) {
  auto target = NewDatabase();
  CadDwgDrawing out(target);
  std::unique_ptr<CadEntity> writer;
  ASSERT_TRUE(out.CreateEntityByKind(static_cast<std::int32_t>(DwgType::Ellipse), writer));
  // The arc runs clockwise from parameter 1.0 down to 0.25, a sweep of 0.75. Stored in that order,
  // a counter-clockwise ellipse would run from 1.0 on past 2π to 0.25 and cover the other 5.53
  // radians.
  geo::EllipticArc arc{{0, 0}, 4, 0.5, 0, 1.0, 0.25, false};
  geo::Path path;
  const auto from = arc.PointAt(1.0), to = arc.PointAt(0.25);
  path.AddVertex({from.x, from.y, 3.0});
  path.AddEllipticArc(arc, {to.x, to.y, 3.0});
  auto g = geo::Geometry::MakePolyline({path});
  // The heights of the vertices count only when the geometry is declared to have them, and the
  // centre's z of 3 below is taken from them.
  g.SetHasZ(true);
  ASSERT_TRUE(writer->SetFromGeometry(g, nullptr, nullptr));
  const auto* e = kit::As<kit::Ellipse>(target->ModelSpace()->entities.back().get());
  ASSERT_NE(e, nullptr);
  EXPECT_NEAR(e->startParam, 0.25, 1e-12);
  EXPECT_NEAR(e->endParam, 1.0, 1e-12);
  EXPECT_EQ(e->center.z, 3.0);
}

/// What the adapter of `kind` wrote for `g` into a new drawing: its answer and the entities of type T.
template <class T>
struct Written {
  Written(DwgType kind, const geo::Geometry& g) {
    // The drawing is local and ends with the constructor, while the database member is initialised
    // before this body runs and outlives it.
    CadDwgDrawing out(database);
    std::unique_ptr<CadEntity> writer;
    EXPECT_TRUE(out.CreateEntityByKind(static_cast<std::int32_t>(kind), writer));
    answered = writer->SetFromGeometry(g, nullptr, nullptr);
    for (const auto& e : database->ModelSpace()->entities)
      if (const auto* t = kit::As<T>(e.get())) entities.push_back(t);
  }
  std::shared_ptr<kit::Database> database = NewDatabase();  // the entities live as long as their drawing
  // The answer is kept beside the entities so that a test can tell a refusal from a success that
  // wrote nothing of type T.
  bool answered = false;
  std::vector<const T*> entities;
};

TEST(CadCircle, ArcsOnOneCircleInARowAreOneCircleAndNoArcIsNoCircle) {
  // A store's two half circles, and a circle's four quarters.
  for (int pieces : {2, 4}) {
    geo::Path path;
    path.AddVertex({13, 5, 0});
    // From (13, 5) about (10, 5) the radius is 3. Each piece sweeps 2π / pieces, so the sweeps add
    // up to one full turn and the pieces must be joined into a single circle.
    for (int i = 0; i < pieces; ++i) path.AddArcByAngle({10, 5}, 2 * M_PI / pieces, 0);
    const Written<kit::Circle> circles(DwgType::Circle, geo::Geometry::MakePolyline({path}));
    EXPECT_TRUE(circles.answered);
    ASSERT_EQ(circles.entities.size(), 1u) << pieces;
    EXPECT_NEAR(circles.entities[0]->center.x, 10, 1e-12);
    EXPECT_NEAR(circles.entities[0]->radius, 3, 1e-12);
  }
  // Two circles that touch stay two; an arc that turns back is another arc.
  geo::Path two;
  // Both circles have radius 1 and start and end at (2, 0), where they touch. Meeting end to end
  // is therefore not enough for joining; the centres must agree too.
  two.AddVertex({2, 0, 0});
  two.AddArcByAngle({1, 0}, 2 * M_PI, 0);
  two.AddArcByAngle({3, 0}, 2 * M_PI, 0);
  EXPECT_EQ(Written<kit::Circle>(DwgType::Circle, geo::Geometry::MakePolyline({two})).entities.size(), 2u);
  geo::Path back;
  back.AddVertex({1, 0, 0});
  // Here the centre and the radius agree and only the direction differs. Joined, the quarter turns
  // of +π/2 and -π/2 would cancel to a sweep of 0 and both arcs would be lost.
  back.AddArcByAngle({0, 0}, M_PI / 2, 0);
  back.AddArcByAngle({0, 0}, -M_PI / 2, 0);
  EXPECT_EQ(Written<kit::Arc>(DwgType::Arc, geo::Geometry::MakePolyline({back})).entities.size(), 2u);
  // Straight sides hold no circle: the adapter says so instead of answering true.
  const auto square = geo::Geometry::MakePolyline({geo::Path({{0, 0}, {1, 0}, {1, 1}, {0, 0}})});
  const Written<kit::Circle> none(DwgType::Circle, square);
  EXPECT_TRUE(none.entities.empty());
  EXPECT_FALSE(none.answered);
}

TEST(CadEllipse, PointsAlongAnEllipseAreThatEllipseAgainAndOtherPointsAreNot) {
  struct Case {
    geo::EllipticArc arc;
    bool whole;
  };
  // Equal parameters stand for the whole ellipse, as in the first case. The second is a
  // counter-clockwise part of 3.5 radians and the third a clockwise one of 4.5.
  const Case cases[] = {{{{20, 5}, 4, 0.5, 0.25, 0, 0, true}, true},
                        {{{-3, 7}, 30, 0.1, 2.0, 0.5, 4.0, true}, false},
                        {{{0, 0}, 5, 0.75, -1.0, 5.5, 1.0, false}, false}};
  for (const auto& c : cases) {
    geo::Path exact;
    const auto from = c.arc.PointAt(c.arc.fromParameter), to = c.arc.PointAt(c.arc.toParameter);
    exact.AddVertex({from.x, from.y, 0});
    exact.AddEllipticArc(c.arc, {to.x, to.y, 0});
    // Tolerances grow with the ellipse, so semi-axes from 4 to 30 are judged alike. The points are
    // made with 1e-6 of the semi-major axis and fitted with 1e-4 of it, which leaves the fit a
    // hundred times more room than the points need.
    const geo::Path points = exact.Densified(c.arc.semiMajor * 1e-6);
    const auto fitted = EllipticArcOfPoints(points, c.arc.semiMajor * 1e-4);
    ASSERT_TRUE(fitted.has_value()) << c.arc.semiMajor;
    EXPECT_NEAR(fitted->centre.x, c.arc.centre.x, 1e-9 * c.arc.semiMajor);
    EXPECT_NEAR(fitted->centre.y, c.arc.centre.y, 1e-9 * c.arc.semiMajor);
    EXPECT_NEAR(fitted->semiMajor, c.arc.semiMajor, 1e-9 * c.arc.semiMajor);
    EXPECT_NEAR(fitted->minorRatio, c.arc.minorRatio, 1e-9);
    // An ellipse turned by half a turn is the same curve, so the fit may find either end of the
    // major axis. The remainder by π makes both answers count as a difference of 0.
    EXPECT_NEAR(std::remainder(fitted->rotation - c.arc.rotation, M_PI), 0.0, 1e-9);
    EXPECT_EQ(fitted->counterClockwise, c.arc.counterClockwise);
    EXPECT_EQ(fitted->fromParameter == fitted->toParameter, c.whole);
    // Written as an ellipse, it runs between the points it was drawn from.
    const Written<kit::Ellipse> ellipses(DwgType::Ellipse, geo::Geometry::MakePolyline({points}));
    ASSERT_EQ(ellipses.entities.size(), 1u);
    const kit::Ellipse& e = *ellipses.entities[0];
    // This evaluates the stored ellipse by hand: the minor axis is the major one turned by 90°
    // about z and shortened by the ratio, and the parameter runs from the major axis toward it.
    const auto at = [&](double t) {
      const kit::Vector3 minor = kit::kZAxis.Cross(e.majorAxis) * e.ratio;
      return e.center + e.majorAxis * std::cos(t) + minor * std::sin(t);
    };
    // The stored ellipse runs counter-clockwise from startParam to endParam. An arc drawn
    // clockwise therefore has its first point at the end parameter.
    const auto start = at(c.arc.counterClockwise ? e.startParam : e.endParam);
    EXPECT_NEAR(start.x, from.x, 1e-9 * c.arc.semiMajor);
    EXPECT_NEAR(start.y, from.y, 1e-9 * c.arc.semiMajor);
  }
  // A hexagon's corners lie on a circle, but its sides do not; a zigzag and a line lie on no ellipse.
  geo::Path hexagon;
  // The seventh vertex closes the ring. The middle of a side lies cos(30°) = 0.866 from the
  // centre, 0.134 inside the circle through the corners and far beyond the tolerance, so a fit
  // that looked only at the vertices would accept it wrongly.
  for (int i = 0; i <= 6; ++i) hexagon.AddVertex({std::cos(i * M_PI / 3), std::sin(i * M_PI / 3), 0});
  EXPECT_FALSE(EllipticArcOfPoints(hexagon, 1e-4).has_value());
  geo::Path zigzag, line;
  for (int i = 0; i < 12; ++i) zigzag.AddVertex({i * 1.0, (i % 2) * 1.0, 0}), line.AddVertex({i * 1.0, 2.0, 0});
  EXPECT_FALSE(EllipticArcOfPoints(zigzag, 1e-4).has_value());
  EXPECT_FALSE(EllipticArcOfPoints(line, 1e-4).has_value());
}

TEST(CadPolyline2d, SplineFitClosesToFirstUsedVertexAndKeepsElevation) {
  auto db = NewDatabase();
  auto p = std::make_unique<kit::Polyline>();
  p->flags = kit::Polyline::Closed | kit::Polyline::SplineFit;
  p->elevation = {0, 0, 4};
  auto vertex = [](double x, double y, std::int16_t flags) {
    kit::Vertex v;
    // The height of 99 is a decoy: in a flat polyline the entity's elevation of 4 has to win over
    // the z of its vertices.
    v.position = {x, y, 99};
    v.flags = flags;
    return v;
  };
  // The spline frame vertex only steers the curve and is no point on it. Three vertices remain,
  // and the closing one repeats (0, 0), the first of those, not (-5, -5); that makes four.
  p->vertices = {vertex(-5, -5, kit::Vertex::SplineFrame), vertex(0, 0, kit::Vertex::SplineFit),
                 vertex(1, 0, kit::Vertex::SplineFit), vertex(1, 1, kit::Vertex::SplineFit)};
  Add(*db, std::move(p));
  CadDwgDrawing drawing(db);
  auto entities = Walk(drawing);
  const auto g = LineWorkOf(*entities[0]);
  const auto& path = g.Parts()[0];
  ASSERT_EQ(path.VertexCount(), 4u);
  EXPECT_TRUE(path.End().SameXY({0, 0}));
  for (const auto& v : path.Vertices()) EXPECT_EQ(v.z, 4.0);
}

TEST(CadLwPolyline, ShapeHeightsStandOverTheElevationField) {
  auto target = NewDatabase();
  CadDwgDrawing out(target);
  const geo::Path ring({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 0, 5}});
  geo::Geometry flat = geo::Geometry::MakePolygon({ring});
  flat.SetHasZ(false);
  // The same ring is written twice. With heights, its z of 5 overrides the elevation of 2 set on
  // the writer; declared flat, it has none to offer and the field's 2 is used.
  for (const auto& [shape, expected] : {std::pair{geo::Geometry::MakePolygon({ring}), 5.0}, std::pair{flat, 2.0}}) {
    std::unique_ptr<CadEntity> writer;
    ASSERT_TRUE(out.CreateEntityByKind(static_cast<std::int32_t>(DwgType::LwPolyline), writer));
    writer->SetElevation(2.0);
    ASSERT_TRUE(writer->SetFromGeometry(shape, nullptr, nullptr));
    const auto* p = kit::As<kit::LwPolyline>(target->ModelSpace()->entities.back().get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->elevation, expected);
  }
}

TEST(CadPolyline2d, RingAtElevationIsWrittenClosed) {
  auto target = NewDatabase();
  CadDwgDrawing out(target);
  std::unique_ptr<CadEntity> writer;
  ASSERT_TRUE(out.CreateEntityByKind(static_cast<std::int32_t>(DwgType::Polyline2d), writer));
  writer->SetElevation(5.0);
  geo::Path ring({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 0, 5}});
  ASSERT_TRUE(writer->SetFromGeometry(geo::Geometry::MakePolygon({ring}), nullptr, nullptr));
  const auto* p = kit::As<kit::Polyline>(target->ModelSpace()->entities.back().get());
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->IsClosed());
  // The fourth vertex of the ring repeats the first and is replaced by the closed flag.
  EXPECT_EQ(p->vertices.size(), 3u);
  EXPECT_EQ(p->elevation.z, 5.0);
}

TEST(CadEntityWalk, InsertIsFollowedByItsAttributesThenChildrenInTheWorld) {
  auto db = NewDatabase();
  auto* block = db->AddBlock("TREE");
  auto circle = std::make_unique<kit::Circle>();
  circle->radius = 1;
  db->Append(*block, std::move(circle));
  auto insert = std::make_unique<kit::Insert>();
  insert->blockName = "TREE";
  insert->insertion = {100, 50, 0};
  insert->scale = {2, 2, 2};
  for (const char* tag : {"KIND", "HEIGHT"}) {
    kit::Attrib a;
    a.tag = tag;
    a.text.value = std::string(tag) + "-value";
    a.flags = 8;
    insert->attributes.push_back(a);
  }
  Add(*db, std::move(insert));
  // The line after the insert shows that the walk goes on in model space once the attributes have
  // been handed out.
  Add(*db, std::make_unique<kit::Line>());
  CadDwgDrawing drawing(db);
  auto entities = Walk(drawing);
  // Insert, two attributes and line make four. The circle inside the block is not part of this
  // walk and is reached only through the insert's children.
  ASSERT_EQ(entities.size(), 4u);
  EXPECT_EQ(entities[0]->GetTypeName(), "Insert");
  EXPECT_EQ(entities[0]->GetRefName(), "TREE");
  EXPECT_TRUE(entities[0]->IsComplex());
  CadAttributeInfo info;
  ASSERT_TRUE(entities[1]->GetAttributeInfo(info));
  EXPECT_EQ(info.GetAttrTag(), "KIND");
  // An attribute names the block of its insert as its set, which ties it back to the reference it
  // came with.
  EXPECT_EQ(info.GetSetName(), "TREE");
  EXPECT_EQ(info.GetAttrFlag(), 8);
  EXPECT_EQ(info.GetAttrType(), CadAttributeInfo::Text);
  EXPECT_EQ(entities[2]->GetTypeName(), "Attribute");
  EXPECT_EQ(entities[3]->GetTypeName(), "Line");

  std::unique_ptr<CadEntity> child;
  ASSERT_TRUE(entities[0]->GetFirstChild(child, nullptr));
  EXPECT_EQ(child->GetTypeName(), "Circle");
  const auto g = LineWorkOf(*child);
  // The child comes already placed: a radius of 1 scaled by 2 about the insertion point reaches
  // 100 + 2 = 102.
  EXPECT_NEAR(g.Envelope().xMax, 102.0, 1e-9);
  EXPECT_FALSE(entities[0]->GetNextChild(child, nullptr));
}

TEST(CadBlockReference, ExportPlacesBlockWithItsHeightAndAttributesFromTheRow) {
  struct Row : CadFeatureRow {
    std::optional<host::Variant> ValueOfFieldContaining(std::string_view text) const override {
      if (text == "KIND") return host::Variant("oak");
      return std::nullopt;
    }
  };
  auto target = NewDatabase();
  auto* block = target->AddBlock("TREE");
  auto def = std::make_unique<kit::AttDef>();
  // The blanks must be gone both when the row is asked and in the attribute that is written.
  def->tag = " KIND ";
  def->text.insertion = {0, 1, 0};
  target->Append(*block, std::move(def));
  CadDwgDrawing out(target);
  std::unique_ptr<CadEntity> writer;
  ASSERT_TRUE(out.CreateEntityByKind(static_cast<std::int32_t>(DwgType::Insert), writer));
  writer->SetRefName("TREE");
  auto point = geo::Geometry::MakePoint({10, 20, 3});
  point.SetHasZ(true);
  Row row;
  ASSERT_TRUE(writer->SetFromGeometry(point, nullptr, &row));
  const auto* insert = kit::As<kit::Insert>(target->ModelSpace()->entities.back().get());
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(insert->insertion, (kit::Point3{10, 20, 3}));
  ASSERT_EQ(insert->attributes.size(), 1u);
  EXPECT_EQ(insert->attributes[0].tag, "KIND");
  EXPECT_EQ(insert->attributes[0].text.value, "oak");
  // The definition's place within the block, (0, 1, 0), is moved by the insertion point (10, 20,
  // 3), so the attribute takes the point's height as well.
  EXPECT_EQ(insert->attributes[0].text.insertion, (kit::Point3{10, 21, 3}));

  // A block the drawing lacks gets the placeholder circle.
  writer->SetRefName("MISSING");
  // The same writer serves a second time, now without a row, and the reference must still be
  // written although its block has to be made first.
  ASSERT_TRUE(writer->SetFromGeometry(point, nullptr, nullptr));
  const auto* missing = target->blocks.Find("MISSING");
  ASSERT_NE(missing, nullptr);
  ASSERT_EQ(missing->entities.size(), 1u);
  EXPECT_EQ(kit::As<kit::Circle>(missing->entities[0].get())->radius, 10.0);
}

TEST(CadText, PropertiesReadAndWrittenBack) {
  auto db = NewDatabase();
  auto text = std::make_unique<kit::Text>();
  text->text.value = std::string(300, 'x');
  // The value is a sum of bits: 2 mirrors the text and 4 turns it upside down, so 6 reads as both
  // in the generation type.
  text->text.generation = 6;
  text->text.horizontal = 4;
  text->text.vertical = 2;
  text->text.height = 3.5;
  Add(*db, std::move(text));
  CadDwgDrawing drawing(db);
  auto entities = Walk(drawing);
  CadTextProperties props;
  ASSERT_TRUE(entities[0]->GetTextProperties(props));
  // The value field ends at 254 characters, while the memo keeps all 300. Text beyond the limit
  // survives a round trip only through the memo.
  EXPECT_EQ(props.Text(CadTextProperties::Value).size(), 254u);
  EXPECT_EQ(props.Text(CadTextProperties::Memo).size(), 300u);
  EXPECT_EQ(props.Text(CadTextProperties::GenerationType), "RightToLeftUpsideDown");
  EXPECT_EQ(props.Text(CadTextProperties::Justification), "Middle");
  EXPECT_EQ(props.Text(CadTextProperties::VerticalAlignment), "Middle");
  EXPECT_TRUE(props[CadTextProperties::BoxHeight].IsNull());

  // Written back with a font and no style: a style named for the font is made once.
  props[CadTextProperties::Style] = host::Variant::Null();
  props[CadTextProperties::Font] = "Arial";
  props[CadTextProperties::FaceFont] = true;
  props[CadTextProperties::Bold] = true;
  props[CadTextProperties::Italic] = true;
  auto target = NewDatabase();
  CadDwgDrawing out(target);
  // The second pass meets the style that the first one left in the same drawing and must work with
  // it.
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<CadEntity> writer;
    ASSERT_TRUE(out.CreateEntityByKind(static_cast<std::int32_t>(DwgType::Text), writer));
    ASSERT_TRUE(writer->SetFromGeometry(geo::Geometry::MakePoint({1, 2}), &props, nullptr));
  }
  const auto* written = kit::As<kit::Text>(target->ModelSpace()->entities.back().get());
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->text.value.size(), 300u);
  EXPECT_EQ(written->text.generation, 6);
  EXPECT_EQ(written->text.horizontal, 4);
  EXPECT_EQ(written->text.style, "Arial_Bold_Italic");
  ASSERT_NE(target->textStyles.Find("Arial_Bold_Italic"), nullptr);
  EXPECT_EQ(target->textStyles.Find("Arial_Bold_Italic")->typeface, "Arial");
}

TEST(CadMText, LongTextIsWrittenWholeFromTheMemo) {
  auto target = NewDatabase();
  CadDwgDrawing out(target);
  CadTextProperties props;
  const std::string whole(400, 'm');
  // The value is a true beginning of the memo, as reading a long text would leave it, so the
  // writer has to prefer the memo to get all 400 characters.
  props[CadTextProperties::Value] = whole.substr(0, 254);
  props[CadTextProperties::Memo] = whole;
  std::unique_ptr<CadEntity> writer;
  ASSERT_TRUE(out.CreateEntityByKind(static_cast<std::int32_t>(DwgType::MText), writer));
  ASSERT_TRUE(writer->SetFromGeometry(geo::Geometry::MakePoint({0, 0}), &props, nullptr));
  const auto* m = kit::As<kit::MText>(target->ModelSpace()->entities.back().get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->value, whole);
}

TEST(CadEntities, WithoutGeometryGiveNone) {
  auto db = NewDatabase();
  Add(*db, std::make_unique<kit::Leader>());
  Add(*db, std::make_unique<kit::Proxy>());
  CadDwgDrawing drawing(db);
  auto entities = Walk(drawing);
  ASSERT_EQ(entities.size(), 2u);
  geo::Geometry leader(geo::GeometryType::Polyline);
  // A leader answers true with an empty geometry, while the proxy answers false. Callers therefore
  // have to check for emptiness even after a true answer.
  ASSERT_TRUE(entities[0]->MakeShape(ShapeKind::LineWork, leader, nullptr));
  EXPECT_TRUE(leader.IsEmpty());
  geo::Geometry proxyPoint(geo::GeometryType::Point);
  EXPECT_FALSE(entities[1]->MakeShape(ShapeKind::Point, proxyPoint, nullptr));
}

TEST(CadEntityRecord, DefaultsAndCommonProperties) {
  auto db = NewDatabase();
  db->AddLayer("Roads").color = kit::Color::Index(3);
  auto line = std::make_unique<kit::Line>();
  line->layer = "Roads";
  line->color = kit::Color::Index(5);
  // Two strings share the code 1000, so the second needs a number in its column name, APP_XDStr_1,
  // to stay apart from the first.
  line->SetXData({"APP", {{1000, std::string("a")}, {1000, std::string("b")}, {1040, 2.5}}});
  Add(*db, std::move(line));
  CadDwgDrawing drawing(db);
  auto entities = Walk(drawing);
  auto& e = *entities[0];
  EXPECT_EQ(e.GetLayer(), "Roads");
  // The layer's own colour, 3, is reported beside the entity's 5, so neither hides the other.
  EXPECT_EQ(e.GetLayerZeroColor(), 3);
  EXPECT_EQ(e.GetColor(), 5);
  EXPECT_NE(e.GetXDList().find("APP_XDStr_1"), std::string::npos);
  EXPECT_NE(e.GetXDList().find("APP_XDDouble"), std::string::npos);

  CadDwgLine fresh;
  // Colour 256 and line weight -1 both mean that the layer decides, so a fresh entity follows its
  // layer until something is set.
  EXPECT_EQ(fresh.GetColor(), 256);
  EXPECT_EQ(fresh.GetLineWt(), -1);
  EXPECT_EQ(fresh.GetExtZ(), 1.0);
  fresh.SetScaleX(2.5);
  // A scale of zero would flatten the entity and is ignored. Negative zero compares equal to zero,
  // so it is ignored too and 2.5 stays.
  fresh.SetScaleX(-0.0);
  EXPECT_EQ(fresh.GetScaleX(), 2.5);
  fresh.SetLayer("  a ");
  // Layer names lose the blanks around them, but a handle is kept exactly as given.
  fresh.SetHandle("  a ");
  EXPECT_EQ(fresh.GetLayer(), "a");
  EXPECT_EQ(fresh.GetHandle(), "  a ");

  // Stored back: an unknown linetype is added, the extended data returns in its order.
  auto target = NewDatabase();
  CadDwgDrawing out(target);
  std::unique_ptr<CadEntity> writer;
  ASSERT_TRUE(out.CreateEntityByKind(1, writer));
  writer->SetLinetype("DASHED2");
  writer->SetColor(0);
  writer->SetXDList(e.GetXDList());
  ASSERT_TRUE(writer->SetFromGeometry(geo::Geometry::MakePolyline({geo::Path({{0, 0}, {1, 1}})}), nullptr, nullptr));
  const auto& written = *target->ModelSpace()->entities.back();
  EXPECT_EQ(written.linetype, "DASHED2");
  EXPECT_TRUE(target->linetypes.Has("DASHED2"));
  // Colour 0 set on the writer is stored as 256, the same as on an entity that was given no
  // colour.
  EXPECT_EQ(written.color.index, 256);
  ASSERT_NE(written.FindXData("APP"), nullptr);
  EXPECT_EQ(written.FindXData("APP")->items.size(), 3u);
}

TEST(CadEntityRecord, ManyApplicationsAreStoredInLinearTime) {
  // A row's "XDList" naming 20,000 applications, the first one again last in other letters: it takes the first
  // one's place with the later data.
  std::string document = "<CADXData>";
  // Names and values go into the markup unescaped, so they must not hold characters such as < or
  // &.
  auto application = [&document](const std::string& name, const std::string& value) {
    document += "<CADRegApp CADRegApp=\"" + name + "\"><ADE>0</ADE><DXFCode>1000</DXFCode><ColName>v</ColName><Value>" +
                value + "</Value></CADRegApp>";
  };
  for (int i = 0; i < 20000; ++i) application("APP" + std::to_string(i), std::to_string(i));
  application("app0", "again");
  document += "</CADXData>";
  auto target = NewDatabase();
  CadDwgDrawing out(target);
  std::unique_ptr<CadEntity> writer;
  ASSERT_TRUE(out.CreateEntityByKind(1, writer));
  writer->SetXDList(document);
  // The clock starts after the list has been set, so the limit applies to the write alone and not
  // to building the document.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(writer->SetFromGeometry(geo::Geometry::MakePolyline({geo::Path({{0, 0}, {1, 1}})}), nullptr, nullptr));
#if defined(__SANITIZE_ADDRESS__)
  constexpr auto kLinearPass = std::chrono::seconds(15);  // the sanitizers slow every allocation
#else
  constexpr auto kLinearPass = std::chrono::seconds(3);
#endif
  EXPECT_LT(std::chrono::steady_clock::now() - start, kLinearPass);  // a quadratic pass takes 8 s in a release build
  const auto* list = target->ModelSpace()->entities.back()->XDataList();
  ASSERT_NE(list, nullptr);
  // The count stays at 20000 because app0 and APP0 are one application: the later data replaces
  // the earlier in place, and APP19999 remains last.
  ASSERT_EQ(list->size(), 20000u);
  EXPECT_EQ(std::get<std::string>(list->front().items.at(0).value), "again");
  EXPECT_EQ(list->back().application, "APP19999");
}

}  // namespace
}  // namespace mbx::cad
