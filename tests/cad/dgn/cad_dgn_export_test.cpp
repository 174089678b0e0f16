// New DGN drawings through the drawing interface: points, lines, line strings, shapes and texts on three levels are
// written from the built-in seeds and from a real drawing as the seed, saved, and read back with their coordinates.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <optional>

#include <gtest/gtest.h>

#include "cad/color_tables.h"
#include "cad/dgn/cad_dgn_drawing.h"
#include "cad/dgn/cad_dgn_entity.h"
#include "cad/type_names.h"
#include "dgn/core/document.h"
#include "dgn/core/model_header.h"
#include "dgn/elements/conic_elements.h"
#include "support/shared_files.h"

namespace mbx::cad {
namespace {

namespace geo = host::geometry;

// Builds a path under the system's temporary directory and creates nothing there. The process id
// keeps two runs at the same time apart: process 4711 asking for "long.dgn" gets
// mbx_cad_dgn_4711_long.dgn. The tests remove what they saved themselves.
std::filesystem::path Scratch(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("mbx_cad_dgn_" + std::to_string(::getpid()) + "_" + name);
}

geo::Geometry Line(std::vector<geo::Point> points) {
  return geo::Geometry::MakePolyline({geo::Path(std::move(points))});
}

// One row to write and what is expected back. An empty text means the element kind is chosen from
// the geometry; a non-empty one makes a text element at the geometry's point.
struct Written {
  std::string layer;
  geo::Geometry g;
  std::string text;
};

// What a test drawing holds: one of each kind, on three levels, away from the origin.
std::vector<Written> Contents() {
  // The order of the rows matters: ExpectSame pairs row i with the i-th entity read back, so the
  // file has to keep the order of writing.
  std::vector<Written> w;
  w.push_back({"Roads", geo::Geometry::MakePoint({1250.5, 830.25}), ""});
  w.push_back({"Roads", Line({{1000, 800}, {1100, 850.5}}), ""});
  w.push_back({"Rivers", Line({{1000, 900}, {1010, 905}, {1030, 902}, {1055, 930}}), ""});
  // The ring repeats its first vertex, so four points are written and ExpectSame wants four back,
  // the closing one included.
  w.push_back({"Rivers",
               geo::Geometry::MakePolygon({geo::Path({{1200, 1200}, {1200, 1300}, {1300, 1300}, {1200, 1200}})}), ""});
  w.push_back({"Labels", geo::Geometry::MakePoint({1150, 1150}), "Mill Road"});
  return w;
}

// Adds the levels first and then one entity per row. The function returns void because the ASSERT
// macros need that; a fatal failure leaves this function only, and the calling test goes on to its
// own checks.
void WriteAll(CadDgnDrawing& drawing, const std::vector<Written>& contents) {
  std::unique_ptr<CadLayerRecord> unnamed;
  ASSERT_TRUE(drawing.CreateLayer(unnamed));
  // A level record that still has no name must be refused.
  EXPECT_FALSE(drawing.AddLayer(*unnamed));
  // "Roads" comes twice on purpose: adding a name the drawing already holds must succeed too and
  // still give the record a level number above 0.
  for (const char* name : {"Roads", "Rivers", "Labels", "Roads"}) {
    std::unique_ptr<CadLayerRecord> level;
    ASSERT_TRUE(drawing.CreateLayer(level));
    level->SetName(name);
    ASSERT_TRUE(drawing.AddLayer(*level)) << drawing.LastError();
    EXPECT_GT(level->GetNumber(), 0);
  }
  for (const Written& w : contents) {
    std::unique_ptr<CadEntity> entity;
    // A row without text lets the drawing map its geometry to an entity type. A row with text must
    // name type 17 itself, since its geometry is a plain point and would map to a point's type.
    ASSERT_TRUE(drawing.CreateEntityByKind(w.text.empty() ? drawing.GeometryTypeToEntityType(&w.g) : kDgnTypeBase + 17,
                                           entity));
    // The layer has to be set before SetFromGeometry, which looks for a level of this name and
    // refuses the entity when there is none, as the refusal test below shows.
    entity->SetLayer(w.layer);
    // ExpectSame looks for this same colour index, 3, on each entity it reads; change both
    // together.
    entity->SetColor(3);
    CadTextProperties text;
    text[CadTextProperties::Value] = host::Variant(w.text);
    text[CadTextProperties::Height] = host::Variant(2.5);
    ASSERT_TRUE(entity->SetFromGeometry(w.g, w.text.empty() ? nullptr : &text, nullptr));
    entity->StoreProperties(entity->GetType(), false);
  }
}

struct ReadBack {
  std::string layer;
  std::vector<geo::Point> points;
  std::string text;
  std::int16_t color = 0;
};

// Reads a drawing back as a flat list in file order. The open is checked with EXPECT because the
// ASSERT macros cannot be used in a function that returns a value.
std::vector<ReadBack> ReadOurs(const std::filesystem::path& path) {
  std::vector<ReadBack> found;
  CadDgnDrawing drawing(path);
  EXPECT_TRUE(drawing.IsOpen()) << drawing.LastError();
  std::unique_ptr<CadEntity> entity;
  for (bool more = drawing.GetFirstEntity(entity); more; more = drawing.GetNextEntity(entity)) {
    const std::string& layer = entity->GetLayer();
    // A seed can bring elements of its own. Keeping just the three level names WriteAll uses
    // leaves those out, so that the counts in ExpectSame hold, provided the seed has nothing on
    // levels of these names.
    if (layer != "Roads" && layer != "Rivers" && layer != "Labels") continue;
    ReadBack r{layer, {}, entity->GetRefName(), entity->GetColor()};
    geo::Geometry g(geo::GeometryType::Polyline);
    geo::Geometry point(geo::GeometryType::Point);
    // Line work is tried first. An entity that has none, such as a point, is read by its insertion
    // point instead and contributes one point.
    if (entity->ToGeometry(g, nullptr)) {
      for (const geo::Path& part : g.Parts())
        r.points.insert(r.points.end(), part.Vertices().begin(), part.Vertices().end());
    } else if (entity->GetInsertionPoint(point, nullptr)) {
      r.points.push_back(point.Points().front());
    }
    found.push_back(std::move(r));
  }
  return found;
}

// Compares layer, text, colour and the XY coordinates row by row. Z is not compared, so the same
// rows serve 2D and 3D seeds.
void ExpectSame(const std::vector<Written>& written, const std::vector<ReadBack>& read) {
  // Fatal, because the loop below indexes both lists by the same i. The check of the point counts
  // further down is fatal for the same reason.
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i].layer, written[i].layer);
    EXPECT_EQ(read[i].text, written[i].text);
    EXPECT_EQ(read[i].color, 3);
    // A point geometry keeps its coordinates in Points and line work keeps them in Parts. Joining
    // both into one list gives the layout ReadOurs produces, so one loop compares points, lines
    // and rings.
    std::vector<geo::Point> expected(written[i].g.Points().begin(), written[i].g.Points().end());
    for (const geo::Path& part : written[i].g.Parts())
      expected.insert(expected.end(), part.Vertices().begin(), part.Vertices().end());
    ASSERT_EQ(read[i].points.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      // A tolerance in master units, not equality: the coordinates were scaled to the drawing's
      // stored units, shifted by its origin and brought back again.
      EXPECT_NEAR(read[i].points[k].x, expected[k].x, 1e-6);
      EXPECT_NEAR(read[i].points[k].y, expected[k].y, 1e-6);
    }
  }
}

TEST(CadDgnExport, KindsOnThreeLevelsComeBackFromEachSeed) {
  // An empty file means a built-in seed, and is3d then picks which one.
  struct Seed {
    std::string name;
    std::filesystem::path file;
    bool is3d;
  };
  std::vector<Seed> seeds = {{"2d", {}, false}, {"3d", {}, true}};
  const auto real = std::filesystem::path(MBX_SHARED_DIR) / "drawings" / "dgn8" / "dsisnero_drawing_no_block.dgn";
  // The shared drawings are optional here. When one is absent its case is left out and the test
  // still runs with the built-in seeds.
  if (std::filesystem::exists(real)) seeds.push_back({"real", real, false});
  // A real drawing of 1000 units of resolution per master unit, its origin moved far from 0.
  const auto other = std::filesystem::path(MBX_SHARED_DIR) / "drawings" / "dgn8" / "tika_testDGN8.dgn";
  const auto shifted = Scratch("shifted_seed.dgn");
  if (std::filesystem::exists(other)) {
    CadDgnDrawing source(other);
    ASSERT_TRUE(source.IsOpen()) << source.LastError();
    // The header of model 0 is changed in place through the open document, and saving under the
    // scratch name then makes a seed with the moved origin while the shared drawing stays as it
    // is.
    dgn::DgnModelHeader* model = source.Document()->GetModelRecord(0);
    ASSERT_NE(model, nullptr);
    // With 1000 stored units per master unit, the point (1250.5, 830.25) is stored at x = 1250500
    // - 2500000 = -1249500 and y = 830250 + 7250000 = 8080250. An export that forgot the origin or
    // the scale would read back thousands of units away.
    model->MutableInfo().globalOrigin = {-2.5e6, 7.25e6, 1000.0};
    ASSERT_TRUE(source.SaveDrawingAs(shifted)) << source.LastError();
    seeds.push_back({"shifted", shifted, false});
  }
  for (const Seed& seed : seeds) {
    SCOPED_TRACE(seed.name);
    const auto path = Scratch("export_" + seed.name + ".dgn");
    CadDgnDrawing drawing(path, "DGN", "V8");
    // The seed settings must be in place before CreateNew, which starts the drawing from them.
    drawing.SetSeedFile(seed.file);
    drawing.SetSeed3d(seed.is3d);
    ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
    WriteAll(drawing, Contents());
    ASSERT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
    // ReadOurs opens the same path with a second drawing object, so the writer is closed first.
    drawing.Close();
    ExpectSame(Contents(), ReadOurs(path));
    if (seed.name == "shifted") {
      // The origin and units are the seed's: the stored coordinates are (x * 1000 + origin x) and so on.
      CadDgnDrawing again(path);
      ASSERT_TRUE(again.IsOpen());
      const dgn::Point3d origin = again.Document()->GetGlobalOrigin(0);
      // Exact equality is right here: the origin and the units are whole numbers a double holds
      // exactly, and they are carried over from the seed, not computed.
      EXPECT_EQ(origin.x, -2.5e6);
      EXPECT_EQ(origin.y, 7.25e6);
      EXPECT_EQ(again.Document()->GetUorPerMaster(0), 1000.0);
    }
    std::filesystem::remove(path);
  }
  // Removing a file that does not exist is no error, so this line also serves the run where the
  // shared drawing was absent and no shifted seed was saved.
  std::filesystem::remove(shifted);
}

// One line of 150000 vertices sits between two short ones, so a reader that loses its place in the
// long element also loses the short line after it. At 5000 vertices a string with shared ends, as
// in the chain test below, the long line needs 31 strings, yet it must come back as one entity
// with each vertex once.
TEST(CadDgnExport, ALongLineBetweenTwoShortOnesComesBackWithBoth) {
  const auto path = Scratch("long.dgn");
  CadDgnDrawing drawing(path, "DGN", "V8");
  ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
  std::vector<geo::Point> many;
  many.reserve(150000);
  // x rises by 0.01 up to 1499.99 and y cycles through 0, 0.5 ... 3.0, so neighbouring vertices
  // differ and a dropped or swapped one shows up in ExpectSame.
  for (int i = 0; i < 150000; ++i) many.push_back({i * 0.01, (i % 7) * 0.5});
  std::vector<Written> contents = {
      {"Roads", Line({{0, 0}, {1, 1}}), ""}, {"Roads", Line(many), ""}, {"Roads", Line({{5, 5}, {6, 7}}), ""}};
  WriteAll(drawing, contents);
  ASSERT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
  drawing.Close();
  ExpectSame(contents, ReadOurs(path));
  std::filesystem::remove(path);
}

// What one entity of a drawing reads back as: its type, the types of its components, and its line work.
struct ReadEntity {
  // The types are kept relative to kDgnTypeBase, so the tests can write plain element numbers: 3
  // for a line, 4 for a line string, 12 for a chain.
  int type = 0;
  std::vector<int> components;
  std::vector<std::vector<geo::Point>> parts;
};

// Reads the top-level entities of one layer in file order. Unlike ReadOurs it keeps the parts
// apart and records the types of the direct children, which is what the tests of complex elements
// compare.
std::vector<ReadEntity> ReadLayer(const std::filesystem::path& path, const std::string& layer) {
  std::vector<ReadEntity> read;
  CadDgnDrawing drawing(path);
  EXPECT_TRUE(drawing.IsOpen()) << drawing.LastError();
  std::unique_ptr<CadEntity> entity;
  for (bool more = drawing.GetFirstEntity(entity); more; more = drawing.GetNextEntity(entity)) {
    if (entity->GetLayer() != layer) continue;
    ReadEntity r{entity->GetType() - kDgnTypeBase, {}, {}};
    std::unique_ptr<CadEntity> child;
    // For an entity without children GetFirstChild returns false at once and components stays
    // empty, which is what the tests expect of simple elements.
    for (bool c = entity->GetFirstChild(child, nullptr); c; c = entity->GetNextChild(child, nullptr)) {
      r.components.push_back(child->GetType() - kDgnTypeBase);
    }
    geo::Geometry g(geo::GeometryType::Polyline);
    if (entity->ToGeometry(g, nullptr)) {
      for (const geo::Path& part : g.Parts()) r.parts.emplace_back(part.Vertices().begin(), part.Vertices().end());
    }
    read.push_back(std::move(r));
  }
  return read;
}

// True when p lies within a millionth of a master unit of (x, y). Z is ignored, and a NaN
// coordinate makes it false.
bool Near(const geo::Point& p, double x, double y) { return std::hypot(p.x - x, p.y - y) < 1e-6; }

TEST(CadDgnExport, PartsWithArcsBecomeOneComplexChainEach) {
  // Both passes use this one path, so the 3D pass creates and saves its drawing over the file the
  // 2D pass left behind.
  const auto path = Scratch("arcs.dgn");
  for (bool is3d : {false, true}) {
    SCOPED_TRACE(is3d ? "3d" : "2d");
    CadDgnDrawing drawing(path, "DGN", "V8");
    drawing.SetSeed3d(is3d);
    ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
    // A line, then a clockwise quarter arc from (110, 0) about (100, 0) ending at (100, -10), then a line again; a
    // second part after a gap; a circle; a ring with an arc side.
    geo::Path bent({{90, 0}, {110, 0}});
    bent.AddArcByAngle({100, 0}, -std::numbers::pi / 2);
    bent.AddVertex({100, -30});
    geo::Path apart({{300, 0}});
    // AddArcByAngle starts at the path's last vertex and turns about the given centre, a positive
    // angle being counter-clockwise. From (300, 0) half a turn about (310, 0) ends at (320, 0),
    // the end checked below.
    apart.AddArcByAngle({310, 0}, std::numbers::pi);
    const geo::Path circle = geo::Path::Circle({500, 500}, 25, true);
    geo::Path ring({{0, 100}, {20, 100}});
    // Half a turn about (20, 110) leads from (20, 100) through (30, 110) to (20, 120). The two
    // vertices added next lead back to the start at (0, 100) and close the ring.
    ring.AddArcByAngle({20, 110}, std::numbers::pi);
    ring.AddVertex({0, 120});
    ring.AddVertex({0, 100});
    std::vector<Written> contents = {{"Roads", geo::Geometry::MakePolyline({bent, apart}), ""},
                                     {"Roads", geo::Geometry::MakePolyline({circle}), ""},
                                     {"Roads", geo::Geometry::MakePolygon({ring}), ""}};
    WriteAll(drawing, contents);
    ASSERT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
    drawing.Close();

    const std::vector<ReadEntity> read = ReadLayer(path, "Roads");
    ASSERT_EQ(read.size(), 4u);  // two chains for the two parts, the circle, the ring
    EXPECT_EQ(read[0].type, 12);
    // Each run of straight segments between curves becomes one component. The runs before and
    // after the arc have one segment each and become lines, type 3, around the arc, type 16.
    EXPECT_EQ(read[0].components, (std::vector<int>{3, 16, 3}));
    ASSERT_EQ(read[0].parts.size(), 1u);
    const auto& first = read[0].parts.front();
    EXPECT_TRUE(Near(first.front(), 90, 0));
    EXPECT_TRUE(Near(first.back(), 100, -30));
    // Every stroked point of the arc lies on its circle: it turned the way it was given, not the long way round.
    for (const geo::Point& p : first) {
      // Picks the stroked points inside the quadrant right of and below the centre, where the
      // quarter arc lies. The small margins leave out the closing line at x = 100 and the opening
      // one at y = 0, whose points are not 10 from the centre.
      if (p.x > 100 + 1e-9 && p.y < -1e-9) {
        EXPECT_NEAR(std::hypot(p.x - 100, p.y), 10, 1e-6);
      }
      // The way round tells here: a counter-clockwise three-quarter turn to the same end would
      // pass through (100, 10), above the axis.
      EXPECT_LE(p.y, 1e-9);
    }
    EXPECT_EQ(read[1].type, 12);  // the second part, one arc, a chain of its own: not joined across the gap
    EXPECT_EQ(read[1].components, (std::vector<int>{16}));
    ASSERT_EQ(read[1].parts.size(), 1u);
    EXPECT_TRUE(Near(read[1].parts.front().front(), 300, 0));
    EXPECT_TRUE(Near(read[1].parts.front().back(), 320, 0));

    EXPECT_EQ(read[2].type, 12);
    // The full circle is stored as a chain of two arcs, so it has to start and end at the same
    // place, (525, 500), the rightmost point of radius 25 about (500, 500).
    EXPECT_EQ(read[2].components, (std::vector<int>{16, 16}));
    ASSERT_EQ(read[2].parts.size(), 1u);
    EXPECT_TRUE(Near(read[2].parts.front().front(), 525, 500));
    EXPECT_TRUE(Near(read[2].parts.front().back(), 525, 500));
    for (const geo::Point& p : read[2].parts.front()) EXPECT_NEAR(std::hypot(p.x - 500, p.y - 500), 25, 1e-6);

    EXPECT_EQ(read[3].type, 14);
    // The two straight sides after the arc, (20, 120) to (0, 120) to (0, 100), are one run of two
    // segments and so become a single line string, type 4. The one side before the arc stays a
    // line, type 3.
    EXPECT_EQ(read[3].components, (std::vector<int>{3, 16, 4}));
    ASSERT_EQ(read[3].parts.size(), 1u);
    EXPECT_TRUE(Near(read[3].parts.front().front(), 0, 100));
    EXPECT_TRUE(Near(read[3].parts.front().back(), 0, 100));
  }
  std::filesystem::remove(path);
}

// Circles, ellipses and their arcs come back as the curves they were, not as chords: the same length, the same area,
// and a full turn that ends exactly on its start, so that a disc is an area again. A 3D arc out of the XY plane has no
// such curve in the host and stays stroked, on its circle.
TEST(CadDgnExport, ArcsAndEllipsesReadBackAsTrueCurves) {
  const auto path = Scratch("true_arcs.dgn");
  const double turn = std::numbers::pi / 6;
  // The semi-major axis is 8 and the ratio 0.5, so the semi-minor axis is 4; the major axis is
  // turned by 30 degrees. Equal start and end parameters, both 0 here, mean the whole ellipse.
  const geo::EllipticArc ellipse{{100, 100}, 8, 0.5, turn, 0, 0, true};
  // Evaluates the shared ellipse at parameter t. The partial arcs below have the same centre, axes
  // and rotation, so these points are exactly their ends; an end taken from anywhere else would
  // not fit its arc.
  auto onEllipse = [&](double t) {
    const host::WKSPoint p = ellipse.PointAt(t);
    return geo::Point{p.x, p.y};
  };
  geo::Path whole({onEllipse(0)});
  whole.AddEllipticArc(ellipse, onEllipse(0));
  geo::Path quarter({onEllipse(0.25)});
  quarter.AddEllipticArc({{100, 100}, 8, 0.5, turn, 0.25, 1.75, true}, onEllipse(1.75));
  // Runs from parameter 2.0 down to -1.0 with the last flag false: a clockwise sweep of 3 radians.
  // Read the other way round it would cover the rest of the ellipse, and the length and the
  // envelope would differ.
  geo::Path backwards({onEllipse(2.0)});
  backwards.AddEllipticArc({{100, 100}, 8, 0.5, turn, 2.0, -1.0, false}, onEllipse(-1.0));
  // Radius 25 about (200, 200) for a full turn, so the end falls on the start. Written as an arc,
  // type 16, and not as an ellipse, it must still read back as closed.
  geo::Path round({{225, 200}});
  round.AddArcByAngle({200, 200}, 2 * std::numbers::pi);
  geo::Path bend({{310, 0}});
  bend.AddArcByAngle({300, 0}, -2.5);
  // elementType is both the kind asked for and the one type looked for when reading. closed says
  // whether the curve must end on its start, which also turns the area check on.
  struct Case {
    const char* name;
    int elementType;
    geo::Geometry g;
    bool closed;
  };
  const Case cases[] = {
      {"circle", 15, geo::Geometry::MakePolygon({geo::Path::Circle({50, 50}, 5, true)}), true},
      {"tilted ellipse", 15, geo::Geometry::MakePolygon({whole}), true},
      {"elliptic arc", 16, geo::Geometry::MakePolyline({quarter}), false},
      {"clockwise elliptic arc", 16, geo::Geometry::MakePolyline({backwards}), false},
      {"full-turn arc", 16, geo::Geometry::MakePolyline({round}), true},
      {"clockwise arc", 16, geo::Geometry::MakePolyline({bend}), false},
  };
  for (bool is3d : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (is3d ? " 3d" : " 2d"));
      {
        // The writing drawing and its entity live in a block of their own, so both are gone, the
        // entity first, before the file is opened again for reading.
        CadDgnDrawing drawing(path, "DGN", "V8");
        drawing.SetSeed3d(is3d);
        ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
        std::unique_ptr<CadEntity> entity;
        ASSERT_TRUE(drawing.CreateEntityByKind(kDgnTypeBase + c.elementType, entity));
        ASSERT_TRUE(entity->SetFromGeometry(c.g, nullptr, nullptr));
        ASSERT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
      }
      CadDgnDrawing drawing(path);
      ASSERT_TRUE(drawing.IsOpen()) << drawing.LastError();
      std::unique_ptr<CadEntity> entity;
      std::vector<geo::Geometry> read;
      for (bool more = drawing.GetFirstEntity(entity); more; more = drawing.GetNextEntity(entity)) {
        // Skips elements of other types, including those a seed may bring. The check for exactly
        // one match below then also catches an arc that was split in two.
        if (entity->GetType() != kDgnTypeBase + c.elementType) continue;
        read.emplace_back(geo::GeometryType::Polyline);
        EXPECT_TRUE(entity->ToGeometry(read.back(), nullptr));
      }
      ASSERT_EQ(read.size(), 1u);
      ASSERT_EQ(read[0].Parts().size(), 1u);
      const geo::Path& back = read[0].Parts().front();
      const geo::Path& given = c.g.Parts().front();
      EXPECT_TRUE(back.HasCurves());
      for (const geo::CurveSegment& curve : back.Curves()) {
        // The curve kind must survive as well: each curve read back has to be of the kind of the
        // given path's first curve.
        EXPECT_EQ(geo::KindOf(curve.curve), geo::KindOf(given.Curves().front().curve));
      }
      EXPECT_EQ(back.IsClosed(), c.closed);
      // The tolerance grows with the length: for the circle of radius 5, about 31.4 long, it is
      // about 3e-8. A chain of chords is always shorter than its curve and would fail.
      EXPECT_NEAR(back.Length(), given.Length(), 1e-9 * given.Length());
      if (c.closed) {
        // The absolute values are compared, so the ring may come back in either direction. The
        // expected areas include 25 pi for the circle and 32 pi for the ellipse of 8 by 4.
        EXPECT_NEAR(std::fabs(back.SignedArea()), std::fabs(given.SignedArea()), 1e-9);
      }
      const host::WKSEnvelope a = back.Envelope(), b = given.Envelope();
      // The four sides are compared in pairs. For the tilted ellipse the half width is sqrt(64 *
      // 0.75 + 16 * 0.25) = 7.211, so a reader that dropped the rotation, giving 8, fails here
      // though length and area still agree.
      for (auto [x, y] : {std::pair{a.xMin, b.xMin}, {a.xMax, b.xMax}, {a.yMin, b.yMin}, {a.yMax, b.yMax}}) {
        EXPECT_NEAR(x, y, 1e-9);
      }
    }
  }

  // A quarter circle of radius 10 turned up into the XZ plane.
  {
    CadDgnDrawing drawing(path, "DGN", "V8");
    drawing.SetSeed3d(true);
    ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
    dgn::DgnDocument& document = *drawing.Document();
    // The element is filled in directly, not through SetFromGeometry, so its sizes must be in the
    // document's stored units: a radius of 10 master units is 10 * perMaster.
    const double perMaster = document.GetUorPerMaster(0);
    const dgn::Point3d origin = document.GetGlobalOrigin(0);
    auto* arc = dgn::elements::DgnArc3d::Create(document, 1, 0);
    auto& p = *arc->GetParams();
    p.start = 0;
    p.sweep = std::numbers::pi / 2;
    p.primary = p.secondary = 10 * perMaster;
    // A unit quaternion with its scalar part first: cosine and sine of 45 degrees, half the angle
    // of the turn.
    p.orientation = {std::sqrt(0.5), std::sqrt(0.5), 0, 0};  // a quarter turn about X
    // The global origin is where master coordinates are 0, so the arc is centred on (0, 0, 0) and
    // the distance check below can measure straight from there.
    p.centre = origin;
    arc->GetImplementation()->CountComponents();
    ASSERT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
  }
  CadDgnDrawing drawing(path);
  std::unique_ptr<CadEntity> entity;
  // Counted so that the test cannot pass with no arc found, when none of the checks inside the
  // loop would run.
  int arcs = 0;
  for (bool more = drawing.GetFirstEntity(entity); more; more = drawing.GetNextEntity(entity)) {
    if (entity->GetType() != kDgnTypeBase + 16) continue;
    ++arcs;
    geo::Geometry g(geo::GeometryType::Polyline);
    ASSERT_TRUE(entity->ToGeometry(g, nullptr));
    const geo::Path& back = g.Parts().front();
    EXPECT_FALSE(back.HasCurves());
    EXPECT_GT(back.VertexCount(), 2u);
    for (const geo::Point& v : back.Vertices()) EXPECT_NEAR(std::hypot(v.x, v.y, v.z), 10, 1e-6);
    // After the quarter sweep the arc ends 10 above or below the XY plane. The absolute value
    // accepts either side; an arc left flat would end at z = 0.
    EXPECT_GT(std::fabs(back.End().z), 9.0);
  }
  EXPECT_EQ(arcs, 1);
  std::filesystem::remove(path);
}

// Each entity type makes the elements it names, in 2D and 3D models alike, and they read back as they were drawn.
TEST(CadDgnExport, EntityTypesChooseTheirElements) {
  const auto path = Scratch("kinds.dgn");
  geo::Path bowed({{0, 0}, {10, 0}});
  // A cubic from (10, 0) to (20, 0) with both control points at y = 4. Its highest point is
  // halfway, at y = 0.75 * 4 = 3, which is the bulge looked for further down.
  bowed.AddBezier({{13, 4}, {17, 4}}, {20, 0});
  bowed.AddVertex({30, 0});
  // A whole ellipse, 8 by 4, its major axis at 30 degrees, about (100, 100).
  const double turn = std::numbers::pi / 6;
  const geo::EllipticArc ellipse{{100, 100}, 8, 0.5, turn, 0, 0, true};
  const host::WKSPoint onIt = ellipse.PointAt(0);
  geo::Path tilted({{onIt.x, onIt.y}});
  tilted.AddEllipticArc(ellipse, {onIt.x, onIt.y});
  // Two straight sides and a half circle: the arc goes from (20, 200) about (20, 210) to (20,
  // 220), and one slanting side leads back to the start. That gives the line, arc and line
  // expected for type 16.
  geo::Path edged({{0, 200}, {20, 200}});
  edged.AddArcByAngle({20, 210}, std::numbers::pi);
  edged.AddVertex({0, 200});
  // The first part has two segments and the second has one, so type 3 makes three lines while type
  // 4 makes two line strings.
  const auto twoParts =
      geo::Geometry::MakePolyline({geo::Path({{0, 0}, {5, 5}, {10, 0}}), geo::Path({{20, 0}, {25, 5}})});
  // The second triangle lies inside the first, and both run clockwise. The pair is still expected
  // as one cell, type 2, so the case does not depend on the hole running the opposite way.
  const auto twoRings = geo::Geometry::MakePolygon(
      {geo::Path({{0, 0}, {0, 10}, {10, 10}, {0, 0}}), geo::Path({{2, 5}, {2, 7}, {4, 7}, {2, 5}})});
  geo::Path half({{40, 0}});
  half.AddArcByAngle({45, 0}, std::numbers::pi);
  // made is the result SetFromGeometry must give. Where it is false, tops is empty, which means
  // the refused call must leave nothing on the level. components left out means the first element
  // has no children.
  struct Case {
    const char* name;
    int elementType;
    bool made;
    geo::Geometry g;
    std::vector<int> tops;        // the types of the elements made, components not counted
    std::vector<int> components;  // the types of the first one's components
  };
  const Case cases[] = {
      {"lines per segment", 3, true, twoParts, {3, 3, 3}},
      {"line strings per part", 4, true, twoParts, {4, 4}},
      // A ring with its hole is a grouped hole: a cell of one shape per ring.
      {"shapes of a ring and its hole", 6, true, twoRings, {2}, {6, 6}},
      {"ellipse of an elliptic arc", 15, true, geo::Geometry::MakePolygon({tilted}), {15}},
      {"ellipse of a circle", 15, true, geo::Geometry::MakePolyline({geo::Path::Circle({50, 50}, 5, true)}), {15}},
      {"arcs and lines", 16, true, geo::Geometry::MakePolygon({edged}), {3, 16, 3}},
      {"curve per part", 11, true, twoParts, {11, 11}},
      {"b-spline as curve", 27, true, geo::Geometry::MakePolyline({bowed}), {11}},
      {"chain with a curve", 12, true, geo::Geometry::MakePolyline({bowed}), {12}, {3, 11, 3}},
      {"chain of a straight part", 12, true, twoParts, {12, 12}, {4}},
      {"chain of a single arc", 12, true, geo::Geometry::MakePolyline({half}), {12}, {16}},
      {"complex shape of a ring and its hole", 14, true, twoRings, {2}, {6, 6}},
      {"complex shape of a straight ring", 14, true, geo::Geometry::MakePolygon({twoRings.Parts().front()}), {14}, {4}},
      {"no curve of a point", 11, false, geo::Geometry::MakePoint({1, 1}), {}},
      {"no dimension", 33, false, twoParts, {}},
      {"no multiline", 36, false, twoParts, {}},
      {"no tag", 37, false, geo::Geometry::MakePoint({1, 1}), {}},
  };
  for (bool is3d : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (is3d ? " 3d" : " 2d"));
      CadDgnDrawing drawing(path, "DGN", "V8");
      drawing.SetSeed3d(is3d);
      ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
      std::unique_ptr<CadLayerRecord> level;
      ASSERT_TRUE(drawing.CreateLayer(level));
      level->SetName("Roads");
      ASSERT_TRUE(drawing.AddLayer(*level));
      std::unique_ptr<CadEntity> entity;
      ASSERT_TRUE(drawing.CreateEntityByKind(kDgnTypeBase + c.elementType, entity));
      entity->SetLayer("Roads");
      EXPECT_EQ(entity->SetFromGeometry(c.g, nullptr, nullptr), c.made);
      ASSERT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
      drawing.Close();
      const std::vector<ReadEntity> read = ReadLayer(path, "Roads");
      std::vector<int> tops;
      tops.reserve(read.size());
      for (const ReadEntity& r : read) tops.push_back(r.type);
      EXPECT_EQ(tops, c.tops);
      // The refused cases end here, since they have no first element to look at.
      if (read.empty()) continue;
      EXPECT_EQ(read.front().components, c.components);
      const auto& first = read.front().parts.front();
      // Only the tilted ellipse is given as a polygon. The circle of the same element type is a
      // polyline about (50, 50) and would fail a check made around (100, 100).
      if (c.elementType == 15 && c.g.Type() == geo::GeometryType::Polygon) {
        // The stroked ellipse lies on the tilted one: its rotation came from the segment.
        for (const geo::Point& p : first) {
          const double dx = p.x - 100, dy = p.y - 100;
          // Turns the offset from the centre back by the 30 degrees, so u runs along the major
          // axis and v along the minor one. On the ellipse u²/8² + v²/4² is 1, hence the 64 and
          // 16.
          const double u = dx * std::cos(turn) + dy * std::sin(turn), v = -dx * std::sin(turn) + dy * std::cos(turn);
          EXPECT_NEAR(u * u / 64 + v * v / 16, 1.0, 1e-6);
        }
      }
      if (c.elementType == 11 || c.elementType == 27) {
        // A curve draws from its first curve point to its last; its tangent points are not drawn.
        EXPECT_TRUE(Near(first.front(), 0, 0));
        // Type 11 makes a curve per part and the first part ends at (10, 0); type 27 was given the
        // single bowed path, which ends at (30, 0).
        EXPECT_TRUE(Near(first.back(), c.elementType == 11 ? 10 : 30, 0));
        if (c.elementType == 27) {  // the Bézier bulge is kept, not chorded away
          const double top =
              std::max_element(first.begin(), first.end(), [](auto& a, auto& b) { return a.y < b.y; })->y;
          EXPECT_NEAR(top, 3.0, 0.01);
        }
      }
      // A chain reads back as the part it was made of, end to end.
      const geo::Path& given = c.g.Parts().front();
      if (c.elementType == 12 || c.elementType == 14) {
        EXPECT_TRUE(Near(first.front(), given.Start().x, given.Start().y));
        EXPECT_TRUE(Near(first.back(), given.End().x, given.End().y));
      }
    }
  }
  std::filesystem::remove(path);
}

// Each case must make SetFromGeometry return false and leave its reason in ExportRefusal. The
// messages are compared word for word, so a change of wording has to be made here too.
TEST(CadDgnExport, RowsThatCannotBeWrittenSayWhy) {
  const auto path = Scratch("refused.dgn");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto point = geo::Geometry::MakePoint({1, 1});
  const auto line = Line({{0, 0}, {10, 0}});
  struct Case {
    const char* name;
    int elementType;
    geo::Geometry g;
    std::string text;  // a text record with this value; none when empty
    std::string refName;
    std::string layer;
    std::string cause;
  };
  const Case cases[] = {
      {"dimension", 33, line, "", "", "Roads", "the export makes no Dimension from a feature's shape"},
      {"multiline", 36, line, "", "", "Roads", "the export makes no Multiline from a feature's shape"},
      {"tag", 37, point, "", "", "Roads", "the export makes no Attribute from a feature's shape"},
      {"curve of a point", 11, point, "", "", "Roads", "its shape is a point, which only a line can hold"},
      {"line string of no part", 4, geo::Geometry::MakePolyline({}), "", "", "Roads", "its shape has no line work"},
      {"text of a line", 17, line, "Mill Road", "", "Roads", "its shape is not a point"},
      {"text without a text", 17, point, "", "", "Roads", "it has no text: TxtValue and TxtMemo are empty"},
      {"text without coordinates", 17, geo::Geometry::MakePoint({nan, nan}), "Mill Road", "", "Roads",
       "its point has no coordinates"},
      {"shared cell without a name", 35, point, "", "", "Roads", "it names no shared cell: RefName is empty"},
      {"shared cell of a line", 35, line, "", "Tree", "Roads", "its shape is not a point"},
      {"layer without a level", 3, line, "", "", "Nowhere",
       "no level of its layer's name could be made in the drawing"},
  };
  // One drawing serves all the cases. "Roads" is added as a level and "Nowhere" is not, so a case
  // on "Roads" fails for its own reason and not for a missing level.
  CadDgnDrawing drawing(path, "DGN", "V8");
  ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
  std::unique_ptr<CadLayerRecord> level;
  ASSERT_TRUE(drawing.CreateLayer(level));
  level->SetName("Roads");
  ASSERT_TRUE(drawing.AddLayer(*level));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CadEntity> entity;
    ASSERT_TRUE(drawing.CreateEntityByKind(kDgnTypeBase + c.elementType, entity));
    entity->SetLayer(c.layer);
    entity->SetRefName(c.refName);
    CadTextProperties text;
    text[CadTextProperties::Value] = host::Variant(c.text);
    // Only text elements get the text record. In the case without a text its value is an empty
    // string, which must be refused the same as no text at all.
    EXPECT_FALSE(entity->SetFromGeometry(c.g, c.elementType == 17 ? &text : nullptr, nullptr));
    EXPECT_EQ(entity->ExportRefusal(), c.cause);
  }

  // A seed whose level numbers are all taken makes no level for a new layer: its rows are refused, not moved to
  // another level.
  std::string full;
  // Adds levels L0, L1 and so on until AddLayer refuses one. Storing the refused name in full ends
  // the loop, and that name is then known to have no level in the drawing.
  for (int i = 0; full.empty(); ++i) {
    ASSERT_TRUE(drawing.CreateLayer(level));
    level->SetName("L" + std::to_string(i));
    if (!drawing.AddLayer(*level)) full = level->GetName();
  }
  std::unique_ptr<CadEntity> entity;
  ASSERT_TRUE(drawing.CreateEntityByKind(kDgnTypeBase + 3, entity));
  entity->SetLayer(full);
  EXPECT_FALSE(entity->SetFromGeometry(line, nullptr, nullptr));
  EXPECT_EQ(entity->ExportRefusal(), "no level of its layer's name could be made in the drawing");
  drawing.Close();
  std::filesystem::remove(path);
}

TEST(CadDgnExport, NearestColourPrefersAnExactMatchAndNeverTheLastEntry) {
  const auto& table = CadDgnColorTable();
  // Packs a colour as 0xRRGGBB, the form NearestDgnColorIndex takes: red 250, green 5 and blue 5
  // give 0xFA0505.
  auto packed = [](const Rgb& c) { return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue; };
  for (std::size_t i : {1u, 7u, 100u, 254u}) {
    // The first entry holding this colour wins: an exact match at once.
    std::size_t first = 1;
    while (packed(table[first]) != packed(table[i])) ++first;
    // The search above starts at 1, so the expected index is never 0, and it stops at i at the
    // latest because entry i matches itself. Where the table holds a colour twice, the lower index
    // is the right answer.
    EXPECT_EQ(NearestDgnColorIndex(packed(table[i])), first) << i;
  }
  // Even the last entry's own colour, an exact match, must be answered with another index.
  EXPECT_NE(NearestDgnColorIndex(packed(table[255])), 255);
}

// The annotation path: a text at the point, coloured by the nearest table colour unless the record names an index.
TEST(CadDgnExport, AnnotationTextsTakeTheNearestColourWithoutAnIndex) {
  const auto path = Scratch("anno.dgn");
  CadDgnDrawing drawing(path, "DGN", "V8");
  ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
  struct Case {
    std::optional<std::int16_t> index;
    std::uint32_t rgb;
    std::int16_t expected;
  };
  // The first two rows give just a colour: 0xFA0505 is nearest to entry 3 and pure blue to entry
  // 1. The third has the first row's colour and index 6 as well, and the index must win.
  const Case cases[] = {{std::nullopt, 0xFA0505, 3}, {std::nullopt, 0x0000FF, 1}, {6, 0xFA0505, 6}};
  double x = 0;
  for (const Case& c : cases) {
    std::unique_ptr<CadEntity> entity;
    ASSERT_TRUE(drawing.CreateEntityByKind(kDgnTypeBase + 14, entity));  // the class's own kind: its box
    // The test adds no level, so "Default" has to come with the built-in seed.
    entity->SetLayer("Default");
    if (c.index) entity->SetColor(*c.index);
    CadTextProperties text;
    // Each entry is set to null first, so the record holds no value but those the test sets next.
    for (auto& e : text.entries) e = host::Variant(host::Variant::NullValue{});
    text[CadTextProperties::Value] = host::Variant(std::string("Mill"));
    if (c.index) text[CadTextProperties::EntityColor] = host::Variant(*c.index);
    text.color = c.rgb;
    // A geometry without a point is refused. The same entity must then still accept a real point,
    // and the three colours expected at the end show that the refused call left no text behind.
    EXPECT_FALSE(entity->StoreNewEntity(geo::Geometry(geo::GeometryType::Point), text));
    ASSERT_TRUE(entity->StoreNewEntity(geo::Geometry::MakePoint({x, 10}), text));
    x += 100;
  }
  ASSERT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
  drawing.Close();
  CadDgnDrawing again(path);
  std::vector<std::int16_t> colours;
  std::unique_ptr<CadEntity> entity;
  for (bool more = again.GetFirstEntity(entity); more; more = again.GetNextEntity(entity)) {
    if (entity->GetType() == kDgnTypeBase + 17) colours.push_back(entity->GetColor());
  }
  EXPECT_EQ(colours, (std::vector<std::int16_t>{3, 1, 6}));
  std::filesystem::remove(path);
}

TEST(CadDgnExport, LongLinesBecomeChainsOfLineStringsThatReadBackWhole) {
  const auto path = Scratch("chain.dgn");
  CadDgnDrawing drawing(path, "DGN", "V8");
  ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
  std::vector<geo::Point> many;
  many.reserve(12001);
  // y cycles through 0, 0.25 and 0.5, so the line is not straight and no vertex lies on the line
  // between its neighbours.
  for (int i = 0; i < 12001; ++i) many.push_back({i * 0.5, (i % 3) * 0.25});
  WriteAll(drawing, {{"Roads", Line(many), ""}});
  ASSERT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
  drawing.Close();
  const std::vector<ReadEntity> read = ReadLayer(path, "Roads");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].type, 12);
  // The counts add up to 12003, two more than were written, because the vertex where two strings
  // meet is stored in both.
  EXPECT_EQ(read[0].components, (std::vector<int>{4, 4, 4}));  // 5000, 5000 and 2003 vertices
  ASSERT_EQ(read[0].parts.size(), 1u);
  // The joined line has 12001 vertices again: the reader must drop the doubled vertex at each of
  // the two joins.
  ASSERT_EQ(read[0].parts.front().size(), many.size());
  // Checks 13 vertices, from 0 to 11964 in steps of 997. With the total already known to be right,
  // a vertex lost early and made up for later would still shift the samples in between.
  for (std::size_t i = 0; i < many.size(); i += 997) EXPECT_TRUE(Near(read[0].parts.front()[i], many[i].x, many[i].y));
  std::filesystem::remove(path);
}

// Nothing in the test defines the cell. The first placement has to bring the definition into the
// drawing and must still be drawn as an instance itself.
TEST(CadDgnExport, EverySharedCellInstanceIsPlacedTheFirstToo) {
  const auto path = Scratch("cells.dgn");
  CadDgnDrawing drawing(path, "DGN", "V8");
  ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
  struct Placement {
    double x, y, angle;
    const char* name;
  };
  // The second row differs in the case of its name and is turned by a quarter, so sharing the
  // definition and applying each instance's own angle are tested together.
  const Placement placements[] = {{100, 100, 0, "Valve"}, {200, 50, std::numbers::pi / 2, "VALVE"}};
  for (const Placement& p : placements) {
    std::unique_ptr<CadEntity> entity;
    ASSERT_TRUE(drawing.CreateEntityByKind(kDgnTypeBase + 35, entity));
    entity->SetRefName(p.name);
    entity->SetCadAngle(p.angle);
    ASSERT_TRUE(entity->SetFromGeometry(geo::Geometry::MakePoint({p.x, p.y}), nullptr, nullptr));
    entity->StoreProperties(entity->GetType(), false);
  }
  ASSERT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
  drawing.Close();

  CadDgnDrawing again(path);
  std::vector<std::vector<geo::Point>> diagonals;
  std::vector<std::string> names;
  std::vector<double> angles;
  std::unique_ptr<CadEntity> entity;
  for (bool more = again.GetFirstEntity(entity); more; more = again.GetNextEntity(entity)) {
    if (entity->GetType() != kDgnTypeBase + 35) continue;
    names.push_back(entity->GetRefName());
    angles.push_back(entity->GetCadAngle());
    geo::Geometry g(geo::GeometryType::Polyline);
    ASSERT_TRUE(entity->ToGeometry(g, nullptr));
    // Fatal, because the diagonal is taken by its index, 1, right below.
    ASSERT_EQ(g.Parts().size(), 2u);  // the half circle and the diagonal
    auto v = g.Parts()[1].Vertices();
    diagonals.emplace_back(v.begin(), v.end());
  }
  ASSERT_EQ(diagonals.size(), 2u);
  // Each instance keeps the name it was given; both place the one definition, whose name compares case-blind.
  EXPECT_EQ(names, (std::vector<std::string>{"Valve", "VALVE"}));
  ASSERT_EQ(angles.size(), 2u);
  EXPECT_NEAR(angles[0], 0.0, 1e-9);
  EXPECT_NEAR(angles[1], std::numbers::pi / 2, 1e-9);
  auto near = [](const geo::Point& p, double x, double y) { return std::hypot(p.x - x, p.y - y) < 1e-6; };
  // The definition's diagonal runs from (-1, -1) to (1, 1) about the insertion point. Unturned at
  // (100, 100) that gives (99, 99) to (101, 101). A quarter turn takes (x, y) to (-y, x), so at
  // (200, 50) it runs from (201, 49) to (199, 51).
  EXPECT_TRUE(near(diagonals[0].front(), 99, 99));
  EXPECT_TRUE(near(diagonals[0].back(), 101, 101));
  EXPECT_TRUE(near(diagonals[1].front(), 201, 49))
      << diagonals[1].front().x << "," << diagonals[1].front().y;  // turned a quarter counter-clockwise
  EXPECT_TRUE(near(diagonals[1].back(), 199, 51));
  std::filesystem::remove(path);
}

TEST(CadDgnExport, TextsKeepJustificationWidthFontAndEveryCharacter) {
  const auto path = Scratch("texts.dgn");
  for (bool is3d : {false, true}) {
    SCOPED_TRACE(is3d ? "3d" : "2d");
    CadDgnDrawing drawing(path, "DGN", "V8");
    drawing.SetSeed3d(is3d);
    ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
    struct Case {
      std::string text, horizontal, vertical;
      std::int32_t type;
      bool second;
    };
    // Unicode beyond the code page; a centred node with its second point; a right-aligned node without one keeps
    // its point (it never jumps to x = 0); a plain text is left-aligned whatever the record says.
    const Case cases[] = {{"Straße über Ωmega", "Left", "Bottom", 272, false},
                          {"Mill Road", "Center", "Middle", 262, true},
                          {"Weir", "Right", "Top", 262, false},
                          {"Ford", "Right", "Bottom", 272, false}};
    double y = 100;
    for (const Case& c : cases) {
      std::unique_ptr<CadEntity> entity;
      // The case's type is the whole kind number, so kDgnTypeBase is not added here as it is in
      // the other tests.
      ASSERT_TRUE(drawing.CreateEntityByKind(c.type, entity));
      entity->SetLayer("Default");
      CadTextProperties text;
      for (auto& e : text.entries) e = host::Variant(host::Variant::NullValue{});
      // The words go into the memo entry and the value entry stays null, so this also covers a
      // record that has its text in the memo alone.
      text[CadTextProperties::Memo] = host::Variant(c.text);
      text[CadTextProperties::Height] = host::Variant(2.0);
      text[CadTextProperties::Width] = host::Variant(0.5);
      text[CadTextProperties::Justification] = host::Variant(c.horizontal);
      text[CadTextProperties::VerticalAlignment] = host::Variant(c.vertical);
      text[CadTextProperties::Font] = host::Variant(std::string("3"));
      // The alignment coordinates are set for each case, but they count only when this flag is
      // true. If the flag were ignored, "Weir" would land at x = 250 instead of staying at 200.
      text.hasAlignmentPoint = c.second;
      text.alignmentX = 250;
      text.alignmentY = y;
      ASSERT_TRUE(entity->SetFromGeometry(geo::Geometry::MakePoint({200, y}), &text, nullptr));
      entity->StoreProperties(entity->GetType(), false);
      y += 50;
    }
    ASSERT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
    drawing.Close();

    CadDgnDrawing again(path);
    std::vector<CadTextProperties> read;
    std::vector<geo::Point> origins;
    std::unique_ptr<CadEntity> entity;
    for (bool more = again.GetFirstEntity(entity); more; more = again.GetNextEntity(entity)) {
      CadTextProperties text;
      // Texts and nodes alike are expected to read back as type 17, so one filter finds all four.
      if (entity->GetType() != kDgnTypeBase + 17 || !entity->GetTextProperties(text)) continue;
      read.push_back(text);
      geo::Geometry at(geo::GeometryType::Point);
      ASSERT_TRUE(entity->GetInsertionPoint(at, nullptr));
      origins.push_back(at.Points().front());
    }
    ASSERT_EQ(read.size(), 4u);
    // What must come back, in the order written. The last row differs from what was asked: "Ford"
    // was given as right-aligned and reads back as left.
    const std::pair<const char*, const char*> alignments[] = {
        {"Left", "Bottom"}, {"Center", "Middle"}, {"Right", "Top"}, {"Left", "Bottom"}};
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(read[i].Text(CadTextProperties::Memo), cases[i].text);
      EXPECT_EQ(read[i].Text(CadTextProperties::Justification), alignments[i].first);
      EXPECT_EQ(read[i].Text(CadTextProperties::VerticalAlignment), alignments[i].second);
      EXPECT_EQ(read[i].Text(CadTextProperties::Font), "3");
      EXPECT_NEAR(read[i].Number(CadTextProperties::Height), 2.0, 1e-9);
    }
    // A text is read back at its justification point, where it was put: the node's at its second point, the one
    // without a second point at its own point, the left texts at theirs.
    EXPECT_TRUE(Near(origins[1], 250, 150));
    EXPECT_TRUE(Near(origins[2], 200, 200));
    EXPECT_TRUE(Near(origins[0], 200, 100));
    EXPECT_TRUE(Near(origins[3], 200, 250));
  }
  std::filesystem::remove(path);
}

TEST(CadDgnExport, V7SeedsAndV7FilesAreRefusedAndLeftAlone) {
  const auto v7 = std::filesystem::path(MBX_SHARED_DIR) / "drawings" / "dgn7" / "dgnlib_samp4.dgn";
  MBX_REQUIRE_SHARED(v7);
  const auto target = Scratch("from_v7.dgn");
  CadDgnDrawing seeded(target, "DGN", "V8");
  seeded.SetSeedFile(v7);
  EXPECT_FALSE(seeded.CreateNew(target));
  EXPECT_FALSE(seeded.LastError().empty());
  // The refusal must come before anything is written: no file may be left at the target path.
  EXPECT_FALSE(std::filesystem::exists(target));

  // Appending to a V7 file would rewrite it as a V8 file under its name: refused, the file untouched.
  const auto copy = Scratch("v7_copy.dgn");
  // Works on a copy so that the shared drawing is never at risk; overwriting lets the copy succeed
  // even if an earlier run left one behind.
  std::filesystem::copy_file(v7, copy, std::filesystem::copy_options::overwrite_existing);
  const auto size = std::filesystem::file_size(copy);
  CadDgnDrawing opened(copy);
  // A V7 file can be opened and read; it is only the saving that is refused.
  ASSERT_TRUE(opened.IsOpen());
  EXPECT_FALSE(opened.SaveToOwnPath());
  // Closed before the size is measured, so that anything written on closing would show up in it.
  opened.Close();
  EXPECT_EQ(std::filesystem::file_size(copy), size);
  std::filesystem::remove(copy);
}

}  // namespace
}  // namespace mbx::cad
