/*
 * Builds coverages from small classes with known coordinates and compares the stored nodes, arcs,
 * polygons, labels and subclasses with counts and measures worked out by hand. AddClass writes the
 * inputs into one GeoPackage, Run and RunRows set the tool's parameters and call Execute, and the
 * result is mostly read with GDAL from coverage.gpkg in the output folder. Execute reports through
 * messages_, which RunRows clears first, whereas Validate leaves its findings and the filled
 * feature types in the input parameter. The last tests need no files: they check the stored value
 * and the keyword codes.
 */
#include <ogrsf_frmts.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "host/framework/geodata_catalog.h"
#include "host/geodata/annotation_class.h"
#include "host/geodata/workspace.h"
#include "host/geometry/wkt.h"
#include "tools/coverage/build_cover_tool.h"

namespace mbx::tools::coverage {
namespace {

namespace fs = std::filesystem;
using host::Status;
using host::framework::Value;
using host::geodata::Field;
using host::geodata::FieldType;

/// The tool without the component frame's counting, which these tests do not exercise.
class Tool final : public GPBuildCover {
 public:
  host::Status QueryInterface(const host::InterfaceId&, void**) override { return host::Status::NoInterface; }
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }
};

/// The feature count of each layer of a coverage's store; empty when it cannot be opened.
std::map<std::string, GIntBig> LayerCounts(const std::string& coverage) {
  std::map<std::string, GIntBig> counts;
  // GDAL finds a driver for the file only after the drivers are registered, so this must come
  // before Open.
  GDALAllRegister();
  auto* ds = GDALDataset::Open((coverage + "/coverage.gpkg").c_str(), GDAL_OF_VECTOR);
  // With an empty map, the at() calls in the tests throw, so a coverage that cannot be opened
  // fails the test instead of looking like a count of 0.
  if (ds == nullptr) return counts;
  for (auto* layer : ds->GetLayers()) counts[layer->GetName()] = layer->GetFeatureCount();
  GDALClose(ds);
  return counts;
}

class BuildCoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set for each test, so that none depends on another having run before it.
    host::framework::SetDefaultCatalog(host::framework::MakeGeodataCatalog());
    dir_ = fs::temp_directory_path() / ("build_cover_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    input_ = (dir_ / "in.gpkg").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Adds a class with id, Shape and code to the input database, which the first call creates and
  // later calls extend. An empty list of shapes gives a class without rows. hasM must be true for
  // shapes that carry measures.
  void AddClass(const std::string& name, host::geometry::GeometryType type, const std::vector<std::string>& wkts,
                bool hasM = false) {
    auto workspace =
        host::geodata::OpenWorkspace(host::FileSystemPath(input_), host::geodata::OpenMode::CreateIfMissing);
    host::geodata::Fields fields;
    Field id;
    id.name = "OBJECTID";
    id.type = FieldType::ObjectId;
    fields.Append(id);
    Field shape;
    shape.name = "Shape";
    shape.type = FieldType::Geometry;
    shape.geometryDef =
        host::geodata::GeometryDef{type, false, hasM, host::geometry::SpatialReference::FromEpsg(32633)};
    fields.Append(shape);
    Field code;
    code.name = "code";
    code.type = FieldType::Integer;
    fields.Append(code);
    auto table = workspace->CreateTable(name, fields);
    auto cursor = table->Insert();
    auto row = cursor.NewRow();
    std::int32_t n = 0;
    for (const auto& wkt : wkts) {
      // Field 2 is code, after id and Shape. The counter is raised first, so the rows get 10, 20,
      // 30 and so on, which lets a test tell from which row an output value came.
      row.SetValue(2, host::Variant(++n * 10));
      row.SetShape(host::geometry::FromWkt(wkt));
      cursor.Insert(row);
    }
    cursor.Commit();
  }

  Status Run(const std::vector<std::pair<std::string, std::string>>& inputs, const std::string& output,
             bool cancel = false, bool overwrite = false, bool single = false) {
    std::vector<host::framework::DatasetRef> rows;
    rows.reserve(inputs.size());
    // The middle member of the reference is the where clause, left empty here; RunRows takes
    // references that have one.
    for (const auto& [path, type] : inputs) rows.push_back({path, "", type});
    return RunRows(rows, output, cancel, overwrite, single);
  }

  Status RunRows(const std::vector<host::framework::DatasetRef>& inputs, const std::string& output, bool cancel = false,
                 bool overwrite = false, bool single = false) {
    Tool tool;
    host::framework::ParameterArray values;
    // Fills the array with the tool's parameters, so it has to run before values is indexed.
    tool.ParameterInfo(&values);
    std::vector<Value> rows;
    rows.reserve(inputs.size());
    for (const auto& input : inputs) rows.push_back(Value::Dataset(input));
    values[kInFeatures].SetByUser(Value::List(rows));
    values[kOutCover].SetByUser(Value::Text(output));
    // Left alone, the parameter keeps the tool's default; false asks for single precision
    // coordinates.
    if (single) values[kPrecision].SetByUser(Value::Boolean(false));
    host::framework::EnvironmentManager environment;
    environment.SetOverwriteOutputs(overwrite);
    host::framework::TrackCancel trackCancel;
    // The cancel is already set when Execute begins, so the build meets it at its first check.
    if (cancel) trackCancel.Cancel();
    // Keeps ErrorText and HasWarning to the latest run in tests that build several times.
    messages_.Clear();
    return tool.Execute(values, trackCancel, environment, messages_);
  }

  // Collects errors only; warnings are left out, so text found here belongs to a failure.
  std::string ErrorText() const {
    std::string text;
    for (const auto& m : messages_.Messages()) {
      if (m.type == host::framework::MessageType::Error) text += m.text + "\n";
    }
    return text;
  }

  fs::path dir_;
  std::string input_;
  host::framework::GPMessages messages_;
};

TEST_F(BuildCoverTest, TwoAdjacentSquaresShareOneArc) {
  // The squares touch along x = 10. Three arcs meet at (10 0) and at (10 10), which makes two
  // nodes. The shared edge is stored once with length 10, and the rest of each square is one arc
  // of 30, so there are three arcs and not eight edges. The two polygons have one label each, and
  // the area outside is not counted.
  AddClass("squares", host::geometry::GeometryType::Polygon,
           {"POLYGON((0 0,10 0,10 10,0 10,0 0))", "POLYGON((10 0,20 0,20 10,10 10,10 0))"});
  const std::string out = (dir_ / "sq").string();
  ASSERT_EQ(Run({{input_ + "/squares", "POLYGON"}}, out), Status::Ok) << ErrorText();
  const auto counts = LayerCounts(out);
  EXPECT_EQ(counts.at("node"), 2);
  EXPECT_EQ(counts.at("arc"), 3);
  EXPECT_EQ(counts.at("polygon"), 2);
  EXPECT_EQ(counts.at("label"), 2);
  EXPECT_TRUE(fs::is_regular_file(out + "/prj.adf"));

  GDALAllRegister();
  auto* ds = GDALDataset::Open((out + "/coverage.gpkg").c_str(), GDAL_OF_VECTOR);
  ASSERT_NE(ds, nullptr);
  // A multiset keeps both outer arcs of length 30 and puts the lengths in order, so the order of
  // the arcs in the layer does not matter.
  std::multiset<double> lengths;
  for (auto& feature : *ds->GetLayerByName("arc")) lengths.insert(feature->GetFieldAsDouble("LENGTH"));
  EXPECT_EQ(lengths, (std::multiset<double>{10, 30, 30}));
  // Keyed by the polygon number, so two entries show that the two polygons have different numbers.
  std::map<GIntBig, std::int32_t> codes;
  for (auto& feature : *ds->GetLayerByName("polygon")) {
    EXPECT_DOUBLE_EQ(feature->GetFieldAsDouble("AREA"), 100.0);
    codes[feature->GetFieldAsInteger("POLY#")] = feature->GetFieldAsInteger("code");
  }
  EXPECT_EQ(codes.size(), 2u);
  GDALClose(ds);
}

TEST_F(BuildCoverTest, CrossingLinesAreSplitAtTheirCrossing) {
  // The diagonals cross at (5 5). Four ends and the crossing make five nodes, and each line falls
  // into two arcs.
  AddClass("lines", host::geometry::GeometryType::Polyline, {"LINESTRING(0 0,10 10)", "LINESTRING(0 10,10 0)"});
  const std::string out = (dir_ / "ln").string();
  ASSERT_EQ(Run({{input_ + "/lines", "ARC"}}, out), Status::Ok) << ErrorText();
  const auto counts = LayerCounts(out);
  EXPECT_EQ(counts.at("node"), 5);
  EXPECT_EQ(counts.at("arc"), 4);
}

TEST_F(BuildCoverTest, FailuresLeaveNoOutputAndNameTheirCause) {
  AddClass("lines", host::geometry::GeometryType::Polyline, {"LINESTRING(0 0,10 10)"});
  AddClass("points", host::geometry::GeometryType::Point, {"POINT(1 1)"});
  const std::string out = (dir_ / "cov").string();

  EXPECT_NE(Run({{input_ + "/lines", "ARC"}}, out, /*cancel=*/true), Status::Ok);
  EXPECT_FALSE(fs::exists(out));

  // The class does not exist in the database. The same output path is used for the cancelled run
  // and this one, so each check also shows that the run before left nothing there.
  EXPECT_EQ(Run({{input_ + "/missing", "ARC"}}, out), Status::Fail);
  EXPECT_FALSE(fs::exists(out));

  // An output that holds an input is refused before anything is written.
  EXPECT_NE(Run({{input_ + "/lines", "ARC"}}, input_), Status::Ok);
  EXPECT_TRUE(fs::is_regular_file(input_));

  // A file where the coverage would go is never replaced.
  std::ofstream(dir_ / "file") << "keep";
  // Overwriting is allowed here, so the refusal must come from finding a file and not from a
  // missing permission.
  EXPECT_NE(Run({{input_ + "/lines", "ARC"}}, (dir_ / "file").string(), false, true), Status::Ok);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "file"));
  EXPECT_FALSE(fs::exists(out));
  for (const auto& entry : fs::directory_iterator(dir_)) {
    // rfind with position 0 matches only at the start of the name, so this holds for names that do
    // not begin with a dot. It shows that no failed run left a hidden working entry beside the
    // output.
    EXPECT_EQ(entry.path().filename().string().rfind('.', 0), std::string::npos) << entry.path();
  }
}

TEST_F(BuildCoverTest, AnEmptyBuildWarnsAndSucceedsWithoutOutput) {
  // No shapes are given, so the class exists and can be read but has nothing to build from.
  AddClass("empty", host::geometry::GeometryType::Polyline, {});
  const std::string out = (dir_ / "cov").string();
  EXPECT_EQ(Run({{input_ + "/empty", "ARC"}}, out), Status::Ok) << ErrorText();
  // The warning is the only sign that nothing was built, as the status is Ok and there is no
  // output folder.
  EXPECT_TRUE(messages_.HasWarning());
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(BuildCoverTest, AnExistingCoverageIsReplacedOnlyWhenAllowed) {
  AddClass("lines", host::geometry::GeometryType::Polyline, {"LINESTRING(0 0,10 10)", "LINESTRING(0 10,10 0)"});
  const std::string out = (dir_ / "cov").string();
  ASSERT_EQ(Run({{input_ + "/lines", "ARC"}}, out), Status::Ok) << ErrorText();
  // Overwriting is off by default in Run, so the second build of the same path must fail and leave
  // the first in place.
  EXPECT_EQ(Run({{input_ + "/lines", "ARC"}}, out), Status::Fail);
  EXPECT_NE(ErrorText().find("already exists"), std::string::npos);
  EXPECT_EQ(Run({{input_ + "/lines", "ARC"}}, out, false, /*overwrite=*/true), Status::Ok) << ErrorText();
  // Four arcs as after one build: eight would mean that the new features were added to the old
  // ones.
  EXPECT_EQ(LayerCounts(out).at("arc"), 4);
}

TEST_F(BuildCoverTest, RegionsKeepOverlapsRoutesListTheirSectionsLabelsReplaceGenerated) {
  // Two overlapping squares: three faces; the first region holds two of them, the second two, sharing the middle.
  AddClass("zones", host::geometry::GeometryType::Polygon,
           {"POLYGON((0 0,10 0,10 10,0 10,0 0))", "POLYGON((5 0,15 0,15 10,5 10,5 0))"});
  AddClass("roads", host::geometry::GeometryType::Polyline, {"LINESTRING(-5 5,20 5)"});
  // The parcel has the outline of the first zone. The second zone's edge at x = 5 and the road at
  // y = 5 cut it into two by two faces.
  AddClass("parcels", host::geometry::GeometryType::Polygon, {"POLYGON((0 0,10 0,10 10,0 10,0 0))"});
  AddClass("tags", host::geometry::GeometryType::Point, {"POINT(1 1)"});
  const std::string out = (dir_ / "cov").string();
  ASSERT_EQ(Run({{input_ + "/parcels", "POLYGON"},
                 {input_ + "/zones", "REGION"},
                 {input_ + "/roads", "ROUTE"},
                 {input_ + "/tags", "LABEL"}},
                out),
            Status::Ok)
      << ErrorText();
  GDALAllRegister();
  auto* ds = GDALDataset::Open((out + "/coverage.gpkg").c_str(), GDAL_OF_VECTOR);
  ASSERT_NE(ds, nullptr);
  auto* regions = ds->GetLayerByName("region.zones");
  ASSERT_NE(regions, nullptr);
  std::vector<double> areas;
  for (auto& feature : *regions) areas.push_back(OGR_G_Area(OGRGeometry::ToHandle(feature->GetGeometryRef())));
  // Each region keeps its full 100, together 200 over a ground area of 150, so the strip from x =
  // 5 to 10 belongs to both. The comparison is exact, which works for these whole coordinates.
  EXPECT_EQ(areas, (std::vector<double>{100, 100}));
  auto* sections = ds->GetLayerByName("section.roads");
  ASSERT_NE(sections, nullptr);
  std::vector<std::pair<double, double>> measures;
  for (auto& feature : *sections)
    measures.emplace_back(feature->GetFieldAsDouble("F-MEAS"), feature->GetFieldAsDouble("T-MEAS"));
  // The road is cut at x = 0, 5, 10 and 15: five sections in order of their running length.
  const std::vector<std::pair<double, double>> expected{{0, 5}, {5, 10}, {10, 15}, {15, 20}, {20, 25}};
  EXPECT_EQ(measures, expected);
  // The road stays one route however many sections it is cut into.
  EXPECT_EQ(ds->GetLayerByName("route.roads")->GetFeatureCount(), 1);
  // The parcel is cut into four faces by the zone edge and the road; the given label stands in the one at (1 1),
  // the other three keep their generated labels, which carry no label attributes.
  auto* labels = ds->GetLayerByName("label");
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(labels->GetFeatureCount(), 4);
  int given = 0;
  for (auto& feature : *labels) {
    // A null code marks a generated label. The given label carries 10, the code of the first and
    // only row of tags.
    if (feature->IsFieldNull(feature->GetFieldIndex("code"))) continue;
    ++given;
    EXPECT_EQ(feature->GetFieldAsInteger("code"), 10);
    EXPECT_EQ(feature->GetGeometryRef()->toPoint()->getX(), 1.0);
  }
  // Without this count the loop would also pass if every label had been skipped.
  EXPECT_EQ(given, 1);
  GDALClose(ds);
}

TEST_F(BuildCoverTest, ValidationFillsTypesAndKeepsEveryRowsError) {
  AddClass("lines", host::geometry::GeometryType::Polyline, {"LINESTRING(0 0,1 1)"});
  AddClass("areas", host::geometry::GeometryType::Polygon, {"POLYGON((0 0,1 0,1 1,0 0))"});
  AddClass("points", host::geometry::GeometryType::Point, {"POINT(0 0)"});
  // The rows hold a class name and a feature type; the loop below puts the path of the database in
  // front of the name.
  struct Case {
    std::vector<std::pair<std::string, std::string>> rows;
    std::string error;  ///< "" for none
  };
  // Keywords are compared without regard to case, so ARC and arc are two of the same. POINT and
  // LABEL also count as the same kind, and the second is reported as one POINT too many. Several
  // ROUTE rows are accepted beside one LABEL and one POLYGON. In the third case both POLYGON and
  // ARC are doubled, and the message must still contain the POLYGON error found first.
  const std::vector<Case> cases{
      {{{"lines", "POLYGON"}, {"areas", ""}}, "Mismatch"},  // the fill of row 1 keeps row 0's error
      {{{"lines", "ARC"}, {"lines", "arc"}}, "more than one ARC"},
      {{{"areas", "POLYGON"}, {"areas", "POLYGON"}, {"lines", "ARC"}, {"lines", "ARC"}}, "more than one POLYGON"},
      {{{"points", "POINT"}, {"areas", "REGION"}}, "POINT feature type with area"},
      {{{"points", "POINT"}, {"points", "LABEL"}}, "more than one POINT"},
      {{{"points", "LABEL"}, {"areas", "POLYGON"}, {"lines", "ROUTE"}, {"lines", "ROUTE"}}, ""},
      {{{"points", "NODE"}}, "Mismatch"},
  };
  for (const Case& c : cases) {
    Tool tool;
    host::framework::ParameterArray values;
    tool.ParameterInfo(&values);
    std::vector<Value> rows;
    for (const auto& [name, type] : c.rows) rows.push_back(Value::Dataset({input_ + "/" + name, "", type}));
    values[kInFeatures].SetByUser(Value::List(rows));
    host::framework::EnvironmentManager environment;
    // Validate returns Ok even for bad input; what is wrong shows in the severity and text of the
    // parameter's message.
    ASSERT_EQ(tool.Validate(values, true, environment), Status::Ok);
    const auto& message = values[kInFeatures].message;
    if (c.error.empty()) {
      // Only an error is ruled out here, so a warning would still pass.
      EXPECT_NE(message.severity, host::framework::MessageSeverity::Error) << message.text;
    } else {
      EXPECT_EQ(message.severity, host::framework::MessageSeverity::Error) << c.error;
      EXPECT_NE(message.text.find(c.error), std::string::npos) << message.text;
    }
  }
  // Empty types are filled from the geometry: ROUTE, REGION and POINT, never ARC or POLYGON.
  Tool tool;
  host::framework::ParameterArray values;
  tool.ParameterInfo(&values);
  values[kInFeatures].SetByUser(
      Value::List({Value::Dataset({input_ + "/lines", "", ""}), Value::Dataset({input_ + "/areas", "", ""}),
                   Value::Dataset({input_ + "/points", "", ""})}));
  host::framework::EnvironmentManager environment;
  ASSERT_EQ(tool.Validate(values, true, environment), Status::Ok);
  std::vector<std::string> types;
  // Validate writes the types it fills in back into the parameter's value, so they are read from
  // there, in input order.
  for (const Value& row : values[kInFeatures].value.Items()) types.push_back(row.AsDataset()->featureType);
  EXPECT_EQ(types, (std::vector<std::string>{"ROUTE", "REGION", "POINT"}));
}

TEST_F(BuildCoverTest, RouteSectionsAreMeasuredByTheRoutesOwnMWhereItHasThem) {
  // The same road, once with measures from 100 to 300 and once without; a crossing line cuts it at x = 5.
  AddClass("measured", host::geometry::GeometryType::Polyline, {"LINESTRING M (0 0 100,20 0 300)"}, true);
  AddClass("plain", host::geometry::GeometryType::Polyline, {"LINESTRING(0 0,20 0)"});
  AddClass("cross", host::geometry::GeometryType::Polyline, {"LINESTRING(5 -5,5 5)"});
  for (const auto& [input, expected] : std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>>{
           {"measured", {{100, 150}, {150, 300}}}, {"plain", {{0, 5}, {5, 20}}}}) {
    // Each input builds into a folder of its own name, so the second build does not meet the
    // output of the first.
    const std::string out = (dir_ / input).string();
    ASSERT_EQ(Run({{input_ + "/" + input, "ROUTE"}, {input_ + "/cross", "ARC"}}, out), Status::Ok) << ErrorText();
    GDALAllRegister();
    auto* ds = GDALDataset::Open((out + "/coverage.gpkg").c_str(), GDAL_OF_VECTOR);
    ASSERT_NE(ds, nullptr);
    auto* sections = ds->GetLayerByName(("section." + input).c_str());
    ASSERT_NE(sections, nullptr);
    std::vector<std::pair<double, double>> measures;
    for (auto& feature : *sections) {
      measures.emplace_back(feature->GetFieldAsDouble("F-MEAS"), feature->GetFieldAsDouble("T-MEAS"));
    }
    EXPECT_EQ(measures, expected) << input;
    GDALClose(ds);
  }
}

TEST_F(BuildCoverTest, AnnotationBecomesASubclassWithHeightsAndCutTexts) {
  namespace gd = host::geodata;
  const auto reference = host::geometry::SpatialReference::FromEpsg(32633);
  {
    auto workspace = gd::OpenWorkspace(host::FileSystemPath(input_), gd::OpenMode::CreateIfMissing);
    gd::Fields extra;
    // The field is wider than the 255 characters that the coverage keeps, so building must shorten
    // it and warn.
    extra.Append({.name = "note", .type = FieldType::String, .length = 300});
    gd::AnnotationProperties properties;
    properties.referenceScale = 1000;
    properties.classes = {{0, "roads", ""}, {1, "rivers", ""}};
    auto table = gd::CreateAnnotationClass(*workspace, "labels", extra, reference, properties);
    auto cursor = table->Insert();
    auto row = cursor.NewRow();
    // Class 1 is written before class 0, so the levels read back show both that the class id
    // becomes the level and that row order is kept.
    for (std::int32_t classId : {1, 0}) {
      gd::AnnotationFeature feature;
      feature.classId = classId;
      feature.element.text = "label " + std::to_string(classId);
      // The size is given in points for a height of 2.5 metres on the ground at the reference
      // scale of 1000. The coverage has to turn it back into 2.5.
      feature.element.size = 2.5 * gd::PointsPerMetre(1000);
      feature.element.anchor = {10.0 * classId, 5};
      // The row object is reused, so values of the previous annotation are cleared before the next
      // ones are set.
      row.Clear();
      gd::SetAnnotationValues(row, feature);
      std::string note;
      for (int i = 0; i < 300; ++i) note += "\u00e9";  // two bytes each: a byte cut would split one
      row.SetValue("note", host::Variant(note));
      cursor.Insert(row);
    }
    cursor.Commit();
  }
  AddClass("lines", host::geometry::GeometryType::Polyline, {"LINESTRING(0 0,10 10)"});
  const std::string out = (dir_ / "cov").string();
  ASSERT_EQ(Run({{input_ + "/lines", "ARC"}, {input_ + "/labels", "ANNO"}}, out), Status::Ok) << ErrorText();
  bool warned = false;
  for (const auto& m : messages_.Messages()) warned = warned || m.text.find("from 300 to 255") != std::string::npos;
  EXPECT_TRUE(warned);

  auto coverage = gd::OpenWorkspace(host::FileSystemPath(out + "/coverage.gpkg"), gd::OpenMode::ReadOnly);
  auto subclass = coverage->OpenTable("annotation.labels");
  const auto properties = gd::ReadAnnotationProperties(*subclass);
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->featureType, gd::kCadAnnotationFeatureType);
  std::vector<std::int32_t> levels;
  for (const gd::Row& row : subclass->Search()) {
    levels.push_back(static_cast<std::int32_t>(*row.Value("$LEVEL").AsDouble()));
    // The height is checked twice, once in the plain $SIZE field and once in the stored annotation
    // element, because both have to carry the converted value.
    EXPECT_NEAR(*row.Value("$SIZE").AsDouble(), 2.5, 1e-9);
    EXPECT_NEAR(gd::GetAnnotationValues(row).element.size, 2.5, 1e-9);
    const std::string note = *row.Value("note").AsText();
    // 255 characters of two bytes each make 510 bytes. A cut at 255 bytes would end in the middle
    // of a character and fail the UTF-8 check below.
    EXPECT_EQ(note.size(), 510u);
    EXPECT_TRUE(IsValidUtf8(note));
  }
  EXPECT_EQ(levels, (std::vector<std::int32_t>{1, 0}));
  // The single line gives one arc, so the annotation shapes add none to the build.
  EXPECT_EQ(LayerCounts(out).at("arc"), 1);

  // An annotation input without a type is typed ANNO and counts as no area of the build.
  {
    Tool tool;
    host::framework::ParameterArray values;
    tool.ParameterInfo(&values);
    values[kInFeatures].SetByUser(
        Value::List({Value::Dataset({input_ + "/labels", "", ""}), Value::Dataset({input_ + "/lines", "", "ARC"})}));
    host::framework::EnvironmentManager environment;
    ASSERT_EQ(tool.Validate(values, true, environment), Status::Ok);
    EXPECT_NE(values[kInFeatures].message.severity, host::framework::MessageSeverity::Error)
        << values[kInFeatures].message.text;
    EXPECT_EQ(values[kInFeatures].value.Items()[0].AsDataset()->featureType, "ANNO");
  }

  // The input's where clause selects the annotation it carries; one that cannot run fails the build.
  ASSERT_EQ(RunRows({{input_ + "/labels", "AnnotationClassID = 0", "ANNO"}}, (dir_ / "some").string()), Status::Ok)
      << ErrorText();
  // One of the two annotations has class 0.
  EXPECT_EQ(LayerCounts((dir_ / "some").string()).at("annotation.labels"), 1);
  // The clause names a field that the class does not have. The build must fail as a whole and not
  // leave out the annotation and go on.
  EXPECT_NE(RunRows({{input_ + "/labels", "nosuch = 1", "ANNO"}}, (dir_ / "none").string()), Status::Ok);
  EXPECT_FALSE(fs::exists(dir_ / "none"));

  // Annotation alone makes a coverage of its subclasses; a class that is no annotation cannot be typed ANNO.
  ASSERT_EQ(Run({{input_ + "/labels", "ANNO"}}, (dir_ / "texts").string()), Status::Ok) << ErrorText();
  // Both annotations arrive although no lines or areas were built.
  EXPECT_EQ(LayerCounts((dir_ / "texts").string()).at("annotation.labels"), 2);
  EXPECT_NE(Run({{input_ + "/lines", "ANNO"}}, (dir_ / "bad").string()), Status::Ok);
  EXPECT_NE(ErrorText().find("holds no annotation"), std::string::npos) << ErrorText();
  EXPECT_FALSE(fs::exists(dir_ / "bad"));
}

TEST_F(BuildCoverTest, SinglePrecisionRoundsEveryVertexOfLaterPartsAndCurves) {
  // Coordinates such as 0.1 and 20.1 have no exact value in float or double, and the two types
  // round them differently, so a vertex that was not rounded to single precision shows up. The
  // second part is a curve, which tests later parts and curve points as well as the first line.
  AddClass("curves", host::geometry::GeometryType::Polyline,
           {"MULTICURVE((0.1 0.1,10.1 0.1),CIRCULARSTRING(20.1 0.3,25.3 5.7,30.1 0.3))"});
  const std::string out = (dir_ / "single").string();
  ASSERT_EQ(Run({{input_ + "/curves", "ARC"}}, out, false, false, /*single=*/true), Status::Ok) << ErrorText();
  GDALAllRegister();
  auto* ds = GDALDataset::Open((out + "/coverage.gpkg").c_str(), GDAL_OF_VECTOR);
  ASSERT_NE(ds, nullptr);
  std::size_t vertices = 0;
  for (auto& feature : *ds->GetLayerByName("arc")) {
    OGRGeometry* shape = feature->GetGeometryRef();
    // The pointers belong to the feature, which the loop frees after each pass, so they are
    // collected and used within one pass.
    std::vector<const OGRLineString*> lines;
    // Flattening removes the Z and M variants from the type code, so a line collection is
    // recognised whether or not it has them.
    if (wkbFlatten(shape->getGeometryType()) == wkbMultiLineString) {
      for (const OGRLineString* line : *shape->toMultiLineString()) lines.push_back(line);
    } else {
      lines.push_back(shape->toLineString());
    }
    for (const OGRLineString* line : lines) {
      for (int i = 0; i < line->getNumPoints(); ++i, ++vertices) {
        // A double equals its own round trip through float only if it already holds a value that
        // float can represent.
        EXPECT_EQ(line->getX(i), static_cast<double>(static_cast<float>(line->getX(i)))) << i;
        EXPECT_EQ(line->getY(i), static_cast<double>(static_cast<float>(line->getY(i)))) << i;
      }
    }
  }
  // The input names only five points, two in the line and three on the curve. The count also keeps
  // the test from passing when the loops saw no vertices at all.
  EXPECT_GT(vertices, 6u);  // the arc of the second part is densified, not cut to its three points
  GDALClose(ds);
}

TEST(BuildCoverStoredValue, IsKeptAndHandedBack) {
  Tool tool;
  void* out = nullptr;
  // An interface that the tool does not offer is answered with NoInterface. The request after it,
  // for the stored value, must succeed before the pointer is cast.
  EXPECT_EQ(tool.QueryToolInterface(host::IClassFactory::kId, &out), Status::NoInterface);
  ASSERT_EQ(tool.QueryToolInterface(IStoredValue::kId, &out), Status::Ok);
  auto* stored = static_cast<IStoredValue*>(out);
  EXPECT_EQ(stored->PutValue(-7), Status::Ok);
  std::int32_t value = 0;
  EXPECT_EQ(stored->GetValue(&value), Status::Ok);
  EXPECT_EQ(value, -7);
  // A null target is reported by status and not written to.
  EXPECT_EQ(stored->GetValue(nullptr), Status::Pointer);
}

TEST(BuildCoverKeywords, ClassCodes) {
  using host::topology::CoverageClass;
  // Case does not matter in keywords. The flag changes the result for a label: true gives Label,
  // false gives Point. An empty keyword gives None.
  EXPECT_EQ(ClassCodeOfKeyword("label", true), CoverageClass::Label);
  EXPECT_EQ(ClassCodeOfKeyword("LABEL", false), CoverageClass::Point);
  EXPECT_EQ(ClassCodeOfKeyword("Region", false), CoverageClass::Region);
  EXPECT_EQ(ClassCodeOfKeyword("SECTION", false), CoverageClass::Section);
  EXPECT_EQ(ClassCodeOfKeyword("", false), CoverageClass::None);
  EXPECT_EQ(ClassCodeOfGeometry(3, false), CoverageClass::Route);
  EXPECT_EQ(ClassCodeOfGeometry(4, false), CoverageClass::Region);
  // The flag works for geometry codes as it does for keywords: with true, code 2 gives Label.
  EXPECT_EQ(ClassCodeOfGeometry(2, true), CoverageClass::Label);
}

}  // namespace
}  // namespace mbx::tools::coverage
