// New drawings written in every version pass ezdxf's audit untouched; values that could break the file are made safe.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numbers>

#include <gtest/gtest.h>

#include "ezdxf_runner.h"
#include "kit/dxf/dxf_reader.h"
#include "kit/dxf/dxf_writer.h"
#include "kit/model/audit.h"

namespace mbx::kit::dxf {
namespace {

namespace fs = std::filesystem;

// Builds new drawings in memory, writes them and checks the result with this kit's reader and,
// where installed, with ezdxf's audit. Add hands an entity over to the database's model space and
// returns a reference to it there. EveryEntity uses it to fill one drawing, which the
// parameterized test saves in each version it is given. The remaining tests cover names holding
// line feeds, a version the writer refuses and saves that fail.
template <class T>
T& Add(Database& db, std::unique_ptr<T> e) {
  return static_cast<T&>(db.Append(*db.ModelSpace(), std::move(e)));
}

/// One of every entity the writer knows, with extended data on one of them.
std::unique_ptr<Database> EveryEntity(Version version) {
  // The order of the entities below matters: the read-back test finds the line at index 0, the
  // spline at 5, the text at 6 and the multiline text at 7. Append new kinds after these.
  auto db = Database::NewDrawing(version);
  db->AddLayer("Walls").color = Color::Index(1);
  BlockRecord* door = db->AddBlock("DOOR");
  auto line = std::make_unique<Line>();
  line->end = {1, 0, 0};
  db->Append(*door, std::move(line));
  auto def = std::make_unique<AttDef>();
  def->tag = "WIDTH", def->prompt = "Width", def->text.value = "0.9";
  db->Append(*door, std::move(def));

  auto l = std::make_unique<Line>();
  l->start = {0, 0, 0}, l->end = {10, 5, 0}, l->layer = "Walls";
  l->SetXData({"MBX_TEST", {{1000, std::string("label")}, {1070, std::int16_t{7}}, {1010, Point3{1, 2, 3}}}});
  Add(*db, std::move(l));
  auto p = std::make_unique<PointEntity>();
  p->position = {3, 3, 0};
  Add(*db, std::move(p));
  auto c = std::make_unique<Circle>();
  c->center = {5, 5, 0}, c->radius = 2;
  Add(*db, std::move(c));
  auto a = std::make_unique<Arc>();
  a->center = {5, 5, 0}, a->radius = 3, a->startAngle = 0, a->endAngle = std::numbers::pi / 2;
  Add(*db, std::move(a));
  auto el = std::make_unique<Ellipse>();
  el->center = {0, 10, 0}, el->majorAxis = {4, 0, 0}, el->ratio = 0.5;
  Add(*db, std::move(el));
  auto sp = std::make_unique<Spline>();
  // Only fit points are given, yet the read-back test expects four control points, so they have to
  // be worked out before the spline reaches the file.
  sp->fitPoints = {{0, 0, 0}, {1, 2, 0}, {3, 1, 0}, {4, 4, 0}};
  Add(*db, std::move(sp));
  auto t = std::make_unique<Text>();
  t->text.value = "Line one\nstill one";  // a line feed must not start a new group code
  Add(*db, std::move(t));
  auto mt = std::make_unique<MText>();
  // DXF stores long MTEXT in pieces of at most 250 characters, so 300 forces a split that the
  // reader must join again. The line feed has to come back as the paragraph code \P.
  mt->value = std::string(300, 'x') + "\nsecond paragraph \xC3\xA9\xE2\x82\xAC";
  Add(*db, std::move(mt));
  auto ins = std::make_unique<Insert>();
  ins->blockName = "DOOR", ins->insertion = {20, 0, 0};
  Attrib attrib;
  attrib.tag = "WIDTH", attrib.text.value = "1.0";
  ins->attributes.push_back(attrib);
  Add(*db, std::move(ins));
  auto minsert = std::make_unique<Insert>();
  // Two rows by three columns place the block six times, but this is still one entity in the
  // counts.
  minsert->blockName = "DOOR", minsert->rowCount = 2, minsert->columnCount = 3, minsert->rowSpacing = 2;
  minsert->columnSpacing = 2;
  Add(*db, std::move(minsert));
  auto lw = std::make_unique<LwPolyline>();
  // Bulges run parallel to the points, each shaping the segment that starts at its point: 0.5 at
  // index 1 bends the side from (1,0) to (1,1) into an arc of 4*atan(0.5), about 106 degrees.
  lw->points = {{0, 0}, {1, 0}, {1, 1}}, lw->bulges = {0, 0.5, 0}, lw->flags = LwPolyline::Closed;
  Add(*db, std::move(lw));
  auto p2 = std::make_unique<Polyline>();
  p2->vertices = {{{0, 0, 0}}, {{2, 0, 0}}, {{2, 2, 0}}};
  Add(*db, std::move(p2));
  auto p3 = std::make_unique<Polyline>();
  p3->flags = Polyline::Is3d;
  p3->vertices = {{{0, 0, 0}}, {{2, 0, 1}}, {{2, 2, 2}}};
  Add(*db, std::move(p3));
  auto ml = std::make_unique<MLine>();
  for (double x : {0.0, 5.0}) {
    MLine::Segment s;
    s.position = {x, 20, 0};
    // Each segment has one parameter list per line element, here two at offsets 0.5 and -0.5, and
    // fillParams keeps the same length with empty lists.
    s.elementParams = {{0.5}, {-0.5}};
    s.fillParams = {{}, {}};
    ml->segments.push_back(s);
  }
  ml->start = {0, 20, 0};
  Add(*db, std::move(ml));
  auto dim = std::make_unique<Dimension>();
  dim->dimensionType = 1, dim->point13 = {0, 0, 0}, dim->point14 = {10, 0, 0}, dim->definitionPoint = {10, 2, 0};
  Add(*db, std::move(dim));
  auto h = std::make_unique<Hatch>();
  HatchLoop polyLoop;
  // The flag decides which form the loop takes: this one is given by its points, the next one,
  // without PolylineLoop, by its edges.
  polyLoop.flags = HatchLoop::External | HatchLoop::PolylineLoop;
  polyLoop.points = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  h->loops.push_back(polyLoop);
  HatchLoop edgeLoop;
  edgeLoop.flags = HatchLoop::Outermost;
  edgeLoop.edges = {HatchLineEdge{{1, 1}, {3, 1}}, HatchArcEdge{{2, 1}, 1, 0, std::numbers::pi, true},
                    HatchEllipseEdge{{2, 2}, {1, 0}, 0.5, 0, std::numbers::pi, true}};
  HatchSplineEdge spline;
  // Eight knots for four control points is what a cubic needs: 4 + 3 + 1.
  spline.knots = {0, 0, 0, 0, 1, 1, 1, 1}, spline.controlPoints = {{1, 2}, {1.5, 3}, {2.5, 3}, {3, 2}};
  edgeLoop.edges.emplace_back(spline);
  h->loops.push_back(edgeLoop);
  Add(*db, std::move(h));
  auto face = std::make_unique<Face3d>();
  face->corners = {Point3{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 1}};
  Add(*db, std::move(face));
  auto solid = std::make_unique<Solid>();
  // A SOLID lists its corners in zigzag, so (0,1) before (1,1) gives a square; the order that goes
  // round, as the 3D face above has it, would give a bow tie.
  solid->corners = {Point3{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  Add(*db, std::move(solid));
  auto trace = std::make_unique<Trace>();
  trace->corners = {Point3{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  Add(*db, std::move(trace));
  auto leader = std::make_unique<Leader>();
  leader->vertices = {{0, 0, 0}, {2, 2, 0}, {4, 2, 0}};
  Add(*db, std::move(leader));
  auto ray = std::make_unique<Ray>();
  Add(*db, std::move(ray));
  auto xline = std::make_unique<XLine>();
  Add(*db, std::move(xline));
  auto ole = std::make_unique<Ole2Frame>();
  ole->data = {1, 2, 3, 4}, ole->lowerRight = {5, -5, 0};
  Add(*db, std::move(ole));
  // Runs last, when every entity is in place, so that the writer receives a drawing that has been
  // audited whole.
  Audit(*db);
  return db;
}

class DxfNewDrawingTest : public ::testing::TestWithParam<std::tuple<Version, bool>> {};

TEST_P(DxfNewDrawingTest, PassesEzdxfAuditAndReadsBack) {
  const auto [version, binary] = GetParam();
  auto db = EveryEntity(version);
  // The version, the "b" for binary and the process number keep apart the files of different cases
  // and of test runs going on at once.
  const fs::path path =
      fs::temp_directory_path() / ("mbx_new_" + std::to_string(::getpid()) + "_" + std::string(VersionText(version)) +
                                   (binary ? "b" : "") + std::to_string(::getpid()) + ".dxf");
  WriteDxfFile(*db, path, {version, binary});

  // Our own reader gets everything back.
  auto again = ReadDxfFile(path);
  // Fatal on a mismatch, because the lines below index into the list and cast by position without
  // checking the type.
  ASSERT_EQ(again->ModelSpace()->entities.size(), db->ModelSpace()->entities.size());
  const auto& text = static_cast<const Text&>(*again->ModelSpace()->entities[6]);
  EXPECT_EQ(text.text.value, "Line one still one");
  const auto& mtext = static_cast<const MText&>(*again->ModelSpace()->entities[7]);
  EXPECT_EQ(mtext.value, std::string(300, 'x') + "\\Psecond paragraph \xC3\xA9\xE2\x82\xAC");
  const XData* x = again->ModelSpace()->entities[0]->FindXData("MBX_TEST");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->items.size(), 3u);
  const auto& spline = static_cast<const Spline&>(*again->ModelSpace()->entities[5]);
  EXPECT_EQ(spline.controlPoints.size(), 4u);

  // Comes after the checks with our own reader, so those have run even where ezdxf is absent.
  if (!testing::EzdxfAvailable()) GTEST_SKIP() << "ezdxf is not installed for /usr/bin/python3";
  const auto findings = testing::RunEzdxf({path});
  ASSERT_TRUE(findings[0].opened);
  EXPECT_FALSE(findings[0].recovered);
  EXPECT_TRUE(findings[0].auditErrors.empty()) << (findings[0].messages.empty() ? "" : findings[0].messages[0]);
  // A new drawing has no inherited defects to excuse, so even a repair that ezdxf makes by itself
  // counts as a failure.
  EXPECT_TRUE(findings[0].auditFixes.empty()) << (findings[0].messages.empty() ? "" : findings[0].messages[0]);
  int total = 0;
  for (const auto& [type, n] : findings[0].entities) total += n;
  EXPECT_EQ(total, static_cast<int>(db->ModelSpace()->entities.size()));
  fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(DxfVersions, DxfNewDrawingTest,
                         ::testing::Values(std::tuple{Version::AC1014, false}, std::tuple{Version::AC1015, false},
                                           std::tuple{Version::AC1018, false}, std::tuple{Version::AC1021, false},
                                           std::tuple{Version::AC1015, true}));

// Written as it stands, the name would put a group code 0 with the value EOF into the file and end
// it early. Each line feed becomes an underscore and the spaces stay. The layer table and the
// entity must change the name in the same way, or the line would lose its layer.
TEST(DxfWrite, NamesCannotInjectGroupCodes) {
  auto db = Database::NewDrawing();
  db->AddLayer("bad\n  0\nEOF");
  auto l = std::make_unique<Line>();
  l->layer = "bad\n  0\nEOF";
  db->Append(*db->ModelSpace(), std::move(l));
  const auto bytes = WriteDxf(*db, {});
  auto again = ReadDxf(bytes);
  ASSERT_EQ(again->ModelSpace()->entities.size(), 1u);
  EXPECT_EQ(again->ModelSpace()->entities[0]->layer, "bad_  0_EOF");
  EXPECT_TRUE(again->layers.Has("bad_  0_EOF"));
}

TEST(DxfWrite, RefusesVersionsItCannotWrite) {
  auto db = Database::NewDrawing();
  EXPECT_THROW(WriteDxf(*db, {Version::AC1009, false}), KitError);
}

// Two ways to fail: a version that is refused, where the existing file must keep its content, and
// a folder that does not exist, which is reported as a FileException.
TEST(DxfWrite, FailedSaveLeavesTheTargetAlone) {
  const fs::path path = fs::temp_directory_path() / ("mbx_keep_" + std::to_string(::getpid()) + ".dxf");
  { std::ofstream(path) << "old"; }
  auto db = Database::NewDrawing();
  EXPECT_THROW(WriteDxfFile(*db, path, {Version::AC1009, false}), KitError);
  EXPECT_THROW(WriteDxfFile(*db, "/proc/no/such/folder/x.dxf", {}), FileException);
  std::ifstream in(path);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "old");
  fs::remove(path);
}

}  // namespace
}  // namespace mbx::kit::dxf
