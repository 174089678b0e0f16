// DGN drawings through the drawing interface: real V7 and V8 files open and walk their levels and entities with
// names, colours, texts and linkages; linkages become records by the table of their kinds.

#include "cad/dgn/cad_dgn_drawing.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "cad/dgn/cad_dgn_entity.h"
#include "cad/type_names.h"
#include "dgn/core/document.h"
#include "dgn/core/graphic_element.h"
#include "dgn/core/linkage.h"
#include "dgn/elements/bspline_curve.h"
#include "dgn/elements/control_elements.h"
#include "dgn/elements/matrix_elements.h"
#include "dgn/elements/mesh_header.h"
#include "support/shared_files.h"

namespace mbx::cad {
namespace {

// Opens DGN files through the drawing interface, walks their levels, entities, children and
// linkages, and checks what comes out. Real drawings are walked recursively into a set of
// counters, which must be above zero over each corpus so that an empty walk cannot pass. Other
// tests build curves, meshes and application data in memory, save them to a temporary file and,
// for the curves and meshes, read them back through a new drawing object. The last tests fill
// linkage records straight from linkage objects and check names, without opening a drawing.
std::vector<std::filesystem::path> RealDrawings(const char* folder) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = std::filesystem::path(MBX_SHARED_DIR) / "drawings" / folder;
  // An absent folder gives an empty list, which lets the caller report the drawings as missing
  // instead of failing on an exception from the iterator.
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".dgn") files.push_back(entry.path());
  }
  // The directory iterator gives no particular order, so sorting keeps the order of the messages
  // the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// Counters that WalkEntity adds to across the recursion, so children count along with the entities
// that hold them.
struct Walked {
  int cellPoints = 0, levels = 0, namedLevels = 0, entities = 0, texts = 0, linkages = 0, coloured = 0,
      withGeometry = 0;
};

// Checks one entity, then calls itself for each child. It returns void because the fatal ASSERT
// macros can only be used in such functions.
void WalkEntity(CadEntity& entity, Walked& walked) {
  ++walked.entities;
  EXPECT_FALSE(entity.GetLayer().empty()) << entity.GetHandle();
  EXPECT_FALSE(entity.GetClass().empty()) << entity.GetHandle() << " type " << entity.GetType() - kDgnTypeBase;
  // Colour index 0 is not counted, so `coloured` shows that real colour values come through and
  // not just a default.
  if (entity.GetColor() != 0) ++walked.coloured;
  CadTextProperties text;
  if (entity.GetTextProperties(text)) {
    ++walked.texts;
    EXPECT_TRUE(std::isfinite(text.Number(CadTextProperties::Height))) << entity.GetHandle();
    EXPECT_FALSE(text.Text(CadTextProperties::Justification).empty()) << entity.GetHandle();
  }
  CadLinkageInfo link;
  for (bool more = entity.GetFirstLinkage(link); more; more = entity.GetNextLinkage(link)) ++walked.linkages;
  geo::Geometry g(geo::GeometryType::Polyline);
  if (entity.ToGeometry(g, nullptr)) {
    ++walked.withGeometry;
    for (const geo::Path& path : g.Parts()) {
      // A vertex that is not finite ends the walk of this entity here, before its children are
      // visited.
      for (const geo::Point& p : path.Vertices()) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
  }
  if (!entity.IsComplex()) return;
  // A cell's components are in design coordinates already: they land inside the cell's stored range.
  const auto* cell = dgn::ElementCast<dgn::DgnGraphicElement>(static_cast<CadDgnEntity&>(entity).Element());
  // Type 2 is a cell header. The cast gives null for an element that is not graphic, and without
  // its display data there is no range to check against.
  const bool isCell = entity.GetType() == kDgnTypeBase + 2 && cell != nullptr;
  dgn::Point3d low, high;
  if (isCell) {
    // The first three numbers are the low corner and the last three are sizes, not a second
    // corner, so the high corner is their sum. Each is turned into a double before the addition,
    // which keeps a large sum from overflowing an integer.
    const auto& r = cell->Display().range;
    low = {static_cast<double>(r[0]), static_cast<double>(r[1]), static_cast<double>(r[2])};
    high = {low.x + static_cast<double>(r[3]), low.y + static_cast<double>(r[4]), low.z + static_cast<double>(r[5])};
    // The range is stored in the model's own units while ToGeometry answers in master units, so
    // both corners are converted before they are compared.
    cell->GetDocument()->ModelToMasterUnits3d(cell->GetModel(), low);
    cell->GetDocument()->ModelToMasterUnits3d(cell->GetModel(), high);
  }
  std::unique_ptr<CadEntity> child;
  for (bool more = entity.GetFirstChild(child, nullptr); more; more = entity.GetNextChild(child, nullptr)) {
    // The child is walked completely before GetNextChild replaces it, and a nested cell is checked
    // against its own range in that call.
    WalkEntity(*child, walked);
    geo::Geometry part(geo::GeometryType::Polyline);
    // Nested shared-cell instances draw through their own placement; they are not checked here.
    if (!isCell || child->GetType() == kDgnTypeBase + 35 || !child->ToGeometry(part, nullptr)) continue;
    // The tolerance grows with the cell but does not fall below 1e-6: a cell 250 units wide allows
    // 0.00025. Height is not compared, only x and y.
    const double slack = 1e-6 * std::max({1.0, high.x - low.x, high.y - low.y});
    for (const geo::Path& path : part.Parts()) {
      for (const geo::Point& p : path.Vertices()) {
        EXPECT_TRUE(p.x >= low.x - slack && p.x <= high.x + slack && p.y >= low.y - slack && p.y <= high.y + slack)
            << "cell " << entity.GetHandle() << " range " << low.x << "," << low.y << " " << high.x << "," << high.y
            << " component " << child->GetHandle() << " type " << child->GetType() - kDgnTypeBase << " list "
            << static_cast<CadDgnEntity&>(*child).Element()->GetList() << " model " << child->GetModelIndex() << " at "
            << p.x << "," << p.y;
        // Counts the compared points, so that the corpus test can tell that the range check really
        // ran.
        ++walked.cellPoints;
      }
    }
  }
}

// Returns its counters by value and so cannot use ASSERT; a drawing that does not open is recorded
// as a failure and gives all zeros.
Walked WalkDrawing(const std::filesystem::path& path) {
  Walked walked;
  CadDgnDrawing drawing(path);
  EXPECT_TRUE(drawing.IsOpen()) << path << ": " << drawing.LastError();
  if (!drawing.IsOpen()) return walked;
  std::unique_ptr<CadLayerRecord> level;
  for (bool more = drawing.GetFirstLayer(level); more; more = drawing.GetNextLayer(level)) {
    ++walked.levels;
    if (!level->GetName().empty()) ++walked.namedLevels;
  }
  std::unique_ptr<CadEntity> entity;
  for (bool more = drawing.GetFirstEntity(entity); more; more = drawing.GetNextEntity(entity)) {
    WalkEntity(*entity, walked);
  }
  host::WKSEnvelope envelope;
  double zMin = 0, zMax = 0;
  // An extent is demanded only where some entity gave line work, since a drawing without it may
  // have nothing to measure.
  if (walked.withGeometry > 0) {
    EXPECT_TRUE(drawing.GetExtent(envelope, zMin, zMax)) << path;
  }
  return walked;
}

TEST(CadDgnDrawing, RealDrawingsWalkLevelsAndEntities) {
  for (const char* folder : {"dgn7", "dgn8"}) {
    const auto files = RealDrawings(folder);
    if (files.empty()) MBX_SHARED_MISSING("real drawings");
    Walked total;
    for (const auto& path : files) {
      SCOPED_TRACE(path.filename().string());
      const Walked walked = WalkDrawing(path);
      // Levels are checked per file. The other counters are summed and checked per folder, because
      // a single drawing may well have no texts or linkages.
      EXPECT_GT(walked.levels, 0);
      total.entities += walked.entities;
      total.namedLevels += walked.namedLevels;
      total.texts += walked.texts;
      total.linkages += walked.linkages;
      total.coloured += walked.coloured;
      total.withGeometry += walked.withGeometry;
      total.cellPoints += walked.cellPoints;
    }
    EXPECT_GT(total.entities, 0) << folder;
    // Across each corpus there are named levels, coloured entities, texts, linkages and line work.
    EXPECT_GT(total.namedLevels, 0) << folder;
    EXPECT_GT(total.coloured, 0) << folder;
    EXPECT_GT(total.texts, 0) << folder;
    EXPECT_GT(total.linkages, 0) << folder;
    EXPECT_GT(total.withGeometry, 0) << folder;
    EXPECT_GT(total.cellPoints, 0) << folder;
  }
}

TEST(CadDgnDrawing, TagsFollowTheirTargetsWithSetTagAndValue) {
  const auto path = std::filesystem::path(MBX_SHARED_DIR) / "drawings" / "dgn7" / "dgnlib_tag.dgn";
  MBX_REQUIRE_SHARED(path);
  CadDgnDrawing drawing(path);
  ASSERT_TRUE(drawing.IsOpen()) << drawing.LastError();
  std::unique_ptr<CadEntity> entity;
  std::string target;
  bool targetHasTags = false;
  int tags = 0, loose = 0, numbers = 0;
  // An attached tag arrives as a component after the entity it belongs to, so the loop remembers
  // the last entity that is not a component and compares the tags that follow with it.
  for (bool more = drawing.GetFirstEntity(entity); more; more = drawing.GetNextEntity(entity)) {
    CadAttributeInfo info;
    const bool isTag = entity->GetAttributeInfo(info);
    if (!entity->IsComponent()) {
      // A tag that names a target must not appear at the top level as well, or it would be
      // imported twice.
      EXPECT_FALSE(isTag && !info.GetAttrHndl().empty()) << "an attached tag in its own place: " << entity->GetHandle();
      if (isTag) ++loose;  // a tag without a target stays in its own place
      target = entity->GetHandle();
      targetHasTags = entity->IsComplex();
      // The checks below are for components, so a top-level entity, loose tags included, stops
      // here.
      continue;
    }
    ASSERT_TRUE(isTag);
    // The target has to report itself as complex, as a walker that asks for children looks at that
    // first.
    EXPECT_TRUE(targetHasTags);
    EXPECT_EQ(info.GetAttrHndl(), target);
    EXPECT_EQ(info.GetSetName(), "parcel");
    EXPECT_FALSE(info.GetAttrTag().empty());
    if (info.GetAttrType() == CadAttributeInfo::Long) ++numbers;
    CadTextProperties text;
    EXPECT_TRUE(entity->GetTextProperties(text));
    // The text properties and the attribute record describe the same tag and must agree on its
    // value.
    EXPECT_EQ(text.Text(CadTextProperties::Value), info.GetAttrStr());
    ++tags;
  }
  // Attached and loose tags together make up the fixed total, so a tag that is dropped or
  // delivered twice changes the sum.
  EXPECT_EQ(tags + loose, 138);  // every tag of the drawing, once
  EXPECT_GT(tags, 100);
  EXPECT_GT(numbers, 0);  // the 16-bit values among them
}

// A B-spline imports as its stroked curve, saved and read again: an open curve runs from its first pole to its last
// within their box, a closed one of any degree ends exactly where it starts (so that it is an area), and a curve
// whose knot element holds the whole vector without saying so is drawn with those knots, not padded ones.
TEST(CadDgnDrawing, BSplineCurvesImportAsTheirStrokedCurve) {
  namespace el = dgn::elements;
  // All cases write to this one path in turn, and the process id keeps runs at the same time
  // apart.
  const auto path =
      std::filesystem::temp_directory_path() / ("mbx_cad_dgn_bspline_" + std::to_string(::getpid()) + ".dgn");
  struct Case {
    const char* name;
    int degree;
    bool closed;
    std::vector<dgn::Point2d> poles;  // units of resolution; 10,000 to the master unit
    std::vector<double> knots;
  };
  const std::vector<dgn::Point2d> five = {{0, 0}, {10000, 20000}, {30000, 20000}, {40000, 0}, {50000, 10000}};
  // The poles have fractional coordinates, so a closing point that is computed separately from the
  // start would be likely to show a rounding difference.
  const std::vector<dgn::Point2d> ring = {{1234.5, 678.25},    {21987.75, -5123.5}, {40321.125, 17.5},
                                          {50999.5, 10234.75}, {40123.25, 20345.5}, {19876.5, 25432.25},
                                          {17.75, 20111.5}};
  // Seven poles of degree 3 take 7 + 3 + 1 = 11 knots in a full vector, which is the number that
  // the last case stores.
  const std::vector<dgn::Point2d> seven = {{10000, 10000}, {20000, 30000}, {30000, 10000}, {40000, 30000},
                                           {50000, 10000}, {60000, 30000}, {70000, 10000}};
  const Case cases[] = {
      {"open cubic", 3, false, five, {}},
      {"closed quadratic", 2, true, ring, {}},
      {"closed cubic", 3, true, ring, {}},
      {"closed quartic", 4, true, ring, {}},
      {"closed quadratic with stored knots", 2, true, ring, {0.1, 0.25, 0.4, 0.6, 0.7, 0.85}},
      {"closed quartic with stored knots", 4, true, ring, {0.1, 0.25, 0.4, 0.6, 0.7, 0.85}},
      {"cubic with its whole knot vector stored", 3, false, seven, {0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner block ends the life of the writing drawing before the file is opened again, so
      // what is read comes from the disk.
      CadDgnDrawing drawing(path, "DGN", "V8");
      ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
      dgn::DgnDocument& document = *drawing.Document();
      auto* curve = el::DgnBSplineCurve::Create(document, 1, 0);
      el::DgnBSplineCurve& header = curve->Element();
      // The order bits hold the degree less one, so a cubic stores 2. The old order has to be
      // cleared first, because OR would mix it with the new one. The full-knots flag is cleared in
      // each case, also in the one that stores a full vector, so the reader has to recognise that
      // vector without the flag.
      header.SetCurveFlags((header.GetCurveFlags() & ~el::curve_flag::kOrderMask & ~el::curve_flag::kFullKnots) |
                           static_cast<std::uint32_t>(c.degree - 1) | (c.closed ? el::curve_flag::kClosed : 0));
      ASSERT_EQ(header.Degree(), c.degree);
      auto* poleSet = el::DgnBSplinePoles2d::Create(document, 1, 0);
      poleSet->GetPoles() = c.poles;
      // The counts are taken from the inside out: each component once its data is in place, and
      // the header after the components have been appended.
      poleSet->GetImplementation()->CountComponents();
      header.AppendComponent(poleSet->GetImplementation());
      // With no knots listed no knot element is written, and the reader has to supply the knot
      // vector itself.
      if (!c.knots.empty()) {
        auto* knots = el::DgnBSplineKnots::Create(document, 1, 0);
        knots->GetKnots() = c.knots;
        knots->GetImplementation()->CountComponents();
        header.AppendComponent(knots->GetImplementation());
      }
      header.CountComponents();
      ASSERT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
    }
    // A B-spline with such knots stays inside the hull of its poles, so their box bounds the
    // curve. Poles are divided by 10,000 to compare in master units: 20000 becomes 2.
    double xMin = 1e300, yMin = 1e300, xMax = -1e300, yMax = -1e300;
    for (const dgn::Point2d& p : c.poles) {
      xMin = std::min(xMin, p.x / 1e4);
      yMin = std::min(yMin, p.y / 1e4);
      xMax = std::max(xMax, p.x / 1e4);
      yMax = std::max(yMax, p.y / 1e4);
    }
    CadDgnDrawing again(path);
    ASSERT_TRUE(again.IsOpen()) << again.LastError();
    std::unique_ptr<CadEntity> entity;
    int curves = 0;
    for (bool more = again.GetFirstEntity(entity); more; more = again.GetNextEntity(entity)) {
      if (entity->GetType() != kDgnTypeBase + 27) continue;
      ++curves;
      geo::Geometry g(geo::GeometryType::Polyline);
      ASSERT_TRUE(entity->ToGeometry(g, nullptr));
      ASSERT_EQ(g.Parts().size(), 1u);
      const geo::Path& part = g.Parts().front();
      const auto v = part.Vertices();
      // More vertices than poles shows that the curve was stroked and that its control polygon was
      // not passed on instead.
      ASSERT_GT(v.size(), c.poles.size());
      // A closed curve has to end exactly on its start, without a tolerance, for the path to count
      // as closed.
      EXPECT_EQ(part.IsClosed(), c.closed);
      if (!c.closed) {  // a clamped curve starts and ends at its end poles
        EXPECT_NEAR(v.front().x, c.poles.front().x / 1e4, 1e-9);
        EXPECT_NEAR(v.front().y, c.poles.front().y / 1e4, 1e-9);
        EXPECT_NEAR(v.back().x, c.poles.back().x / 1e4, 1e-9);
        EXPECT_NEAR(v.back().y, c.poles.back().y / 1e4, 1e-9);
      }
      for (const geo::Point& p : v) {
        EXPECT_TRUE(p.x >= xMin - 1e-9 && p.x <= xMax + 1e-9 && p.y >= yMin - 1e-9 && p.y <= yMax + 1e-9)
            << p.x << ", " << p.y;
      }
    }
    // The checks above run inside the loop, so without this count a file that lost its curve would
    // pass.
    EXPECT_EQ(curves, 1);
  }
  std::filesystem::remove(path);
}

// A mesh saved and read again imports as the visible edges of its faces, every coordinate where it was put, and an
// edge to a vertex that is no number is left out rather than drawn through NaN.
TEST(CadDgnDrawing, MeshesImportAsTheirVisibleEdges) {
  namespace el = dgn::elements;
  const auto path =
      std::filesystem::temp_directory_path() / ("mbx_cad_dgn_mesh_" + std::to_string(::getpid()) + ".dgn");
  {
    CadDgnDrawing drawing(path, "DGN", "V8");
    // The choice of a 3D seed comes before CreateNew, which makes the document; the mesh needs it
    // because its vertices have heights.
    drawing.SetSeed3d(true);
    ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
    dgn::DgnDocument& document = *drawing.Document();
    el::DgnMeshHeader& mesh = el::DgnMeshHeader::Create(document, 1, 0)->Element();
    auto* header = el::DgnMatrixHeader::Create(document, 1, 0)->GetImplementation();
    // The elements nest as mesh, matrix header, then the index and vertex matrices, so the
    // matrices are appended to the header and not to the mesh.
    mesh.AppendComponent(header);
    // Indexes count from 1, a 0 ends a face, and a negative index hides the edge that starts at
    // its vertex. In 1, 2, -3 the edges 1-2 and 2-3 are drawn and 3-1 is not.
    auto* indices = &el::DgnMatrixIntData::Create(document, 1, 0)->Element();
    // Two triangles, the first one's last edge hidden, and a third one through a vertex that is no number.
    indices->MutableBody().values = {1, 2, -3, 0, 2, 4, 3, 0, 2, 5, 4, 0};
    header->AppendComponent(indices);
    auto* vertices = &el::DgnMatrixDoubleData::Create(document, 1, 0)->Element();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Three numbers make a vertex, so there are five. The fifth has no valid x and y but a finite
    // z, so looking at z alone would not reveal it.
    vertices->MutableBody().values = {0, 0, 0, 1e4, 0, 0, 0, 1e4, 5e3, 1e4, 1e4, 5e3, nan, nan, 0};
    header->AppendComponent(vertices);
    // The list runs from the matrices to their header and then to the mesh, so each count is taken
    // after those of the elements inside it.
    for (dgn::DgnElement* e : std::initializer_list<dgn::DgnElement*>{indices, vertices, header, &mesh}) {
      e->CountComponents();
    }
    ASSERT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
  }
  CadDgnDrawing again(path);
  ASSERT_TRUE(again.IsOpen()) << again.LastError();
  std::unique_ptr<CadEntity> entity;
  int meshes = 0;
  for (bool more = again.GetFirstEntity(entity); more; more = again.GetNextEntity(entity)) {
    if (entity->GetType() != kDgnTypeBase + 105) continue;
    ++meshes;
    geo::Geometry g(geo::GeometryType::Polyline);
    ASSERT_TRUE(entity->ToGeometry(g, nullptr));
    // Edges are not merged between faces: 2-3 belongs to the first two triangles and 2-4 to the
    // last two, and both are drawn twice. Merged, there would be four parts.
    ASSERT_EQ(g.Parts().size(), 6u);  // 2 + 3, and the one edge of the third that misses the bad vertex
    for (const geo::Path& part : g.Parts()) {
      for (const geo::Point& p : part.Vertices()) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << p.x << " " << p.y << " " << p.z;
        // The stored x values are 0 and 10,000, which must come out as exactly 0 and 1 master
        // units; the comparison has no tolerance.
        EXPECT_TRUE(p.x == 0 || p.x == 1);
      }
    }
  }
  EXPECT_EQ(meshes, 1);
  std::filesystem::remove(path);
}

TEST(CadDgnDrawing, ASaveNamesTheElementsItCouldNotWrite) {
  const auto path =
      std::filesystem::temp_directory_path() / ("mbx_cad_dgn_unwritten_" + std::to_string(::getpid()) + ".dgn");
  CadDgnDrawing drawing(path, "DGN", "V8");
  ASSERT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
  // The first element just fits and the two longer ones do not, which gives the count of 2 in the
  // warning below.
  for (const std::size_t bytes : {16, 17, 40}) {  // subtype 3 holds 16 bytes of data
    auto& data = dgn::elements::DgnType57AppData::Create(*drawing.Document(), 1, 0)->Element();
    data.SetSubtype(3);
    data.GetData().assign(bytes, 0x5A);
  }
  // Elements that cannot be written do not make the save fail. They show up in Warnings, so a
  // caller that looks at the result alone would not notice the loss.
  ASSERT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
  // Elements of the same type, subtype and reason share one message with a count, instead of a
  // line each.
  EXPECT_EQ(drawing.Warnings(),
            std::vector<std::string>{"2 elements of type 57 (Unknown_57) subtype 3 could not be written: "
                                     "its data is longer than the 16 bytes that a record of its subtype holds"});
  std::filesystem::remove(path);
}

TEST(CadDgnDrawing, MissingOrForeignFileStaysClosedAndSaysWhy) {
  const auto path =
      std::filesystem::temp_directory_path() / ("mbx_cad_dgn_not_a_drawing_" + std::to_string(::getpid()) + ".dgn");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a design file at all, not even close", f);
    // The file is closed before the drawing opens it, as the text may otherwise still be in the
    // stream's buffer.
    std::fclose(f);
  }
  CadDgnDrawing foreign(path);
  EXPECT_FALSE(foreign.IsOpen());
  EXPECT_FALSE(foreign.LastError().empty());
  std::unique_ptr<CadEntity> entity;
  // Walking a drawing that did not open ends at once with false, so callers can run the usual loop
  // over it.
  EXPECT_FALSE(foreign.GetFirstEntity(entity));
  std::filesystem::remove(path);

  // The same path is used again after the removal, so this time the file is certain to be absent.
  CadDgnDrawing missing(path);
  EXPECT_FALSE(missing.IsOpen());
}

TEST(CadDgnLinkage, RecordsFollowTheTableOfKinds) {
  // One linkage and the record expected from it. An empty `value` means that the text is not
  // compared word for word, although it still must not be empty.
  struct Case {
    std::unique_ptr<dgn::DgnLinkage> linkage;
    std::string dbType;
    std::int32_t catalogId, link, link2, linkType;
    std::string value;
  };
  std::vector<Case> cases;
  // The MSLINK is split into 16-bit words: 70000 = 1 x 65536 + 4464, so `link` is 4464 and `link2`
  // is 1, while the text keeps the whole number.
  cases.push_back({std::make_unique<dgn::DgnDmrsLinkage>(12, 70000, 1), "DMRS", 12, 4464, 1, 1,
                   "DMRS attribute: id = 12, mslink = 70000, ltype = 1"});
  // An MSLINK of -1 splits into its low word and its sign-kept high word.
  cases.push_back({std::make_unique<dgn::DgnDbLinkLinkage>(24721, 7, 0xFFFFFFFFu, 2), "Oracle", 7, 65535, -1, 2, ""});
  // 0x00020005 has the low word 5 and the high word 2. The Informix case below has the same number
  // and keeps it in one piece.
  cases.push_back({std::make_unique<dgn::DgnDbLinkLinkage>(32, 3, 0x00020005u, 1), "Framme", 3, 5, 2, 1, ""});
  // The whole-number kind keeps the MSLINK as it is.
  cases.push_back(
      {std::make_unique<dgn::DgnDbLinkLinkage>(14664, 4, 0x00020005u, 1), "Informix", 4, 0x00020005, 0, 1, ""});
  // An id the table does not name still gives a record, with no kind and no numbers.
  cases.push_back({std::make_unique<dgn::DgnDbLinkLinkage>(500, 4, 99, 1), "", 0, 0, 0, 0, ""});
  for (const Case& c : cases) {
    CadLinkageInfo info;
    // The record starts with a leftover number, so the case with an unknown id shows that old
    // values are reset to 0 and not left standing.
    info.link = 12345;
    FillLinkageInfo(*c.linkage, info);
    SCOPED_TRACE(c.dbType);
    EXPECT_EQ(info.dbType, c.dbType);
    EXPECT_EQ(info.catalogId, c.catalogId);
    EXPECT_EQ(info.link, c.link);
    EXPECT_EQ(info.link2, c.link2);
    EXPECT_EQ(info.linkType, c.linkType);
    EXPECT_FALSE(info.value.empty());
    if (!c.value.empty()) {
      EXPECT_EQ(info.value, c.value);
    }
  }
}

TEST(CadDgnLinkage, ValueIsTheLastLineOfTheDump) {
  // The value is built without the dump for the database kinds: it must still read exactly as the dump ends, for
  // every kind and for numbers at the limits of their fields.
  std::vector<std::unique_ptr<dgn::DgnLinkage>> linkages;
  linkages.push_back(std::make_unique<dgn::DgnDmrsLinkage>(0, 0, 0));
  // These are the largest values of 16, 24 and 8 bits, where a wrong width or sign in the
  // formatting would show.
  linkages.push_back(std::make_unique<dgn::DgnDmrsLinkage>(65535, 0xFFFFFFu, 255));
  linkages.push_back(std::make_unique<dgn::DgnDbLinkLinkage>(24721, 7, 0xFFFFFFFFu, 2));
  // With the top bit set the number turns negative if it is read as signed, so both ways of
  // building the text have to treat the sign alike.
  linkages.push_back(std::make_unique<dgn::DgnDbLinkLinkage>(14664, 65535, 0x80000000u, 255));
  linkages.push_back(std::make_unique<dgn::DgnDbLinkLinkage>(500, 4, 99, 1));
  linkages.push_back(std::make_unique<dgn::DgnStringLinkage>(3, "name"));
  linkages.push_back(std::make_unique<dgn::DgnEntityIdLinkage>(42));
  linkages.push_back(std::make_unique<dgn::DgnSolidFillLinkage>(0x00ff00u));
  linkages.push_back(std::make_unique<dgn::DgnGenericLinkage>(0x1234, 0x10, std::vector<std::uint8_t>(6, 0)));
  for (const auto& linkage : linkages) {
    std::string lastLine;
    // Dump hands over one line at a time and each overwrites the one before, so the last remains.
    // The text is copied into a string, since the pointer need not outlive the call.
    linkage->Dump([&lastLine](const char* line) { lastLine = line; });
    CadLinkageInfo info;
    FillLinkageInfo(*linkage, info);
    EXPECT_EQ(info.value, lastLine);
  }
}

TEST(CadDgnEntity, ClassAndLineStyleNames) {
  EXPECT_EQ(DgnClassName(0), "Primary");
  EXPECT_EQ(DgnClassName(6), "Construction Rule");
  // A class number beyond the named ones keeps its number in the name, so such classes can still
  // be told apart.
  EXPECT_EQ(DgnClassName(9), "Unknown Class_9");
  EXPECT_EQ(DgnLineStyleName(0), "Solid");
  EXPECT_EQ(DgnLineStyleName(7), "Long dash-short dash");
  // A style of 8 or more, or a custom one, is named by its number.
  EXPECT_EQ(DgnLineStyleName(8), "8");
  EXPECT_EQ(DgnLineStyleName(-3), "-3");
}

}  // namespace
}  // namespace mbx::cad
