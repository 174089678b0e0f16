/*
 * Runs the two annotation import tools on small inputs written into a temporary folder and reads
 * the resulting tables back. The fixture registers the drawing opener and the default catalog; its
 * Run fills the parameters, executes the tool and keeps the messages and subtype labels of that
 * run for the checks that follow. A cancel is raised from inside the progress listener, so it
 * falls at a chosen point of the run. The adding of subtypes, the naming rules and the unit
 * factors are also called directly, without a run.
 */
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "cad/source/drawing_annotation.h"
#include "host/framework/geodata_catalog.h"
#include "host/geodata/annotation_source.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/coverage_store.h"
#include "tools/annotation/anno_import_tool.h"
#include "tools/annotation/annotation_subtypes.h"

namespace mbx::tools::annotation {
namespace {

namespace gd = host::geodata;
using host::framework::ParameterArray;
using host::framework::Value;

/// A tool without the component frame around it: the counting that the frame supplies does nothing here.
template <class Tool>
class Bare final : public Tool {
 public:
  // The tests hold tools as local objects whose scope ends their life, so the counts can stay at 1
  // and Release must not delete anything.
  host::Status QueryInterface(const host::InterfaceId&, void**) override { return host::Status::NoInterface; }
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }
};
using CadAnno = Bare<GPImportCadAnno>;
using CovAnno = Bare<GPImportCovAnno>;

// Position and height are in drawing units, the angle in degrees, as DXF takes it.
struct PlacedText {
  std::string layer, text;
  double x, y, height, angle;
};

/// A drawing of single-line texts, written as the oldest text form of the format: no handles, no tables.
void WriteDxf(const std::filesystem::path& path, const std::vector<PlacedText>& texts) {
  // DXF alternates a line with a group code and a line with its value. Here 8 is the layer, 10, 20
  // and 30 the position, 40 the height, 1 the text and 50 the rotation; a code 0 ends one entity
  // and starts the next.
  std::ofstream out(path);
  out << "0\nSECTION\n2\nENTITIES\n";
  for (const auto& t : texts)
    out << "0\nTEXT\n8\n"
        << t.layer << "\n10\n"
        << t.x << "\n20\n"
        << t.y << "\n30\n0\n40\n"
        << t.height << "\n1\n"
        << t.text << "\n50\n"
        << t.angle << "\n";
  out << "0\nENDSEC\n0\nEOF\n";
}

class AnnoImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run side by side out of each other's
    // folder. What an earlier run left under the same name is removed, so each test starts without
    // an output.
    dir_ = std::filesystem::temp_directory_path() /
           ("mbx_annoimport_" + std::to_string(::getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    cad::source::RegisterDrawingAnnotationOpener();
    host::framework::SetDefaultCatalog(host::framework::MakeGeodataCatalog());
  }
  void TearDown() override {
    // The default catalog is shared by the whole process and would outlast this test, so it is
    // taken away again.
    host::framework::SetDefaultCatalog(nullptr);
    std::filesystem::remove_all(dir_);
  }

  /// One run; `cancelWhen` may cancel it at a progress report, as a user would while that report shows.
  host::Status Run(AnnoImportBase& tool, const std::vector<std::string>& inputs, const std::string& output,
                   double scale, bool useLevels = true,
                   const std::function<bool(const host::framework::Progress&)>& cancelWhen = {}) {
    // ParameterInfo has to come first: it fills the array that the k... constants then index.
    ParameterArray values;
    tool.ParameterInfo(&values);
    std::vector<Value> items;
    items.reserve(inputs.size());
    for (const auto& input : inputs) items.push_back(Value::Text(input));
    values[kInputFeatures].SetByUser(Value::List(std::move(items)));
    values[kOutputClass].SetByUser(Value::Text(output));
    values[kReferenceScale].SetByUser(Value::Number(scale));
    values[kUseLevels].SetByUser(Value::Boolean(useLevels));
    host::framework::TrackCancel cancel;
    // The listener is called while Execute runs. It stores the label before it asks cancelWhen, so
    // the label that sets off a cancel is counted too; the set counts a label reported twice once.
    cancel.SetProgressListener([&](const host::framework::Progress& progress) {
      if (progress.label.starts_with("Adding subtype")) subtypeLabels_.insert(progress.label);
      if (cancelWhen && cancelWhen(progress)) cancel.Cancel();
    });
    host::framework::EnvironmentManager environment;
    // A test may call Run several times; clearing here makes the messages and labels those of the
    // last run alone.
    messages_.Clear();
    subtypeLabels_.clear();
    return tool.Execute(values, cancel, environment, messages_);
  }

  // Joins the messages without looking at their severity, so after a run that returned Ok it can
  // also be searched for what was logged along the way.
  std::string Errors() const {
    std::string text;
    for (const auto& m : messages_.Messages()) text += m.text + "\n";
    return text;
  }

  std::filesystem::path dir_;
  host::framework::GPMessages messages_;
  std::set<std::string> subtypeLabels_;  ///< the progress texts of the last run that name a subtype
};

TEST_F(AnnoImportTest, LayersBecomeClassesAndHeightsPointsAtTheScale) {
  const auto dxf = dir_ / "plan.dxf";
  WriteDxf(dxf, {{"A", "one", 10, 20, 2.5, 0},
                 {"B", "two", 30, 40, 2.5, 90},
                 {"A", "three", 50, 60, 2.5, 45},
                 {"C", "four", 70, 80, 2.5, 0}});
  const std::string output = (dir_ / "anno.gpkg/labels").string();
  CadAnno tool;
  ASSERT_EQ(Run(tool, {(dxf / "Annotation").string()}, output, 1000), host::Status::Ok) << Errors();

  auto table = gd::OpenTableAt(host::FileSystemPath(output));
  const auto properties = gd::ReadAnnotationProperties(*table);
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->referenceScale, 1000);
  std::vector<std::string> names;
  for (const auto& c : properties->classes) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(table->GetSubtypes().subtypes, (std::vector<gd::Subtype>{{0, "A"}, {1, "B"}, {2, "C"}}));
  EXPECT_EQ(subtypeLabels_, (std::set<std::string>{R"(Adding subtype "A" (1/3))", R"(Adding subtype "B" (2/3))",
                                                   R"(Adding subtype "C" (3/3))"}));

  std::vector<std::int32_t> classIds;
  std::vector<std::string> texts;
  for (const gd::Row& row : table->Search()) {
    const auto feature = gd::GetAnnotationValues(row);
    classIds.push_back(feature.classId);
    texts.push_back(feature.element.text);
    // At 1:1000 one drawing unit comes to 3.937 points, so the height of 2.5 gives 9.8425.
    EXPECT_NEAR(feature.element.size, 9.8425, 1e-4);
    EXPECT_EQ(feature.status, 0);
    EXPECT_TRUE(row.Value("LinkedID").IsNull());
    // Ties the two ways a row names its class together: the class id, used as an index into the
    // stored classes, must lead to the layer that the text came from.
    EXPECT_EQ(row.Value("Layer").AsText(), properties->classes[static_cast<std::size_t>(feature.classId)].name);
    ASSERT_TRUE(feature.shape);
    EXPECT_GT(feature.shape->Area(), 0);
  }
  // The third text lies on layer A again and takes up class 0 instead of opening a new one.
  EXPECT_EQ(classIds, (std::vector<std::int32_t>{0, 1, 0, 2}));
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three", "four"}));

  // With levels off the four texts share one class, no subtype field is set and no subtype label
  // is reported. The output goes into the GeoPackage that the first run made, beside its table.
  CadAnno single;
  const std::string second = (dir_ / "anno.gpkg/single").string();
  ASSERT_EQ(Run(single, {(dxf / "Annotation").string()}, second, 1000, false), host::Status::Ok) << Errors();
  auto one = gd::OpenTableAt(host::FileSystemPath(second));
  const auto oneProperties = gd::ReadAnnotationProperties(*one);
  ASSERT_EQ(oneProperties->classes.size(), 1u);
  EXPECT_EQ(oneProperties->classes[0].name, "Default");
  EXPECT_TRUE(one->GetSubtypes().fieldName.empty());
  EXPECT_TRUE(subtypeLabels_.empty());
}

TEST_F(AnnoImportTest, SubtypesAreAddedOneAtATimeSoThatACancelKeepsThoseAdded) {
  const auto dxf = dir_ / "plan.dxf";
  WriteDxf(dxf,
           {{"A", "one", 1, 1, 1, 0}, {"B", "two", 2, 2, 1, 0}, {"C", "three", 3, 3, 1, 0}, {"D", "four", 4, 4, 1, 0}});
  using Progress = host::framework::Progress;
  const struct {
    std::string output;
    std::function<bool(const Progress&)> cancelWhen;
    std::int64_t rows;
    std::vector<gd::Subtype> subtypes;
    std::size_t texts;  ///< a text follows each addition that the run went on after
  } cases[] = {
      {"all", {}, 4, {{0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}}, 4},
      // The cancel comes while C is being added: C is kept, D is not added.
      {"cancelled_in_subtypes",
       [](const Progress& p) { return p.label == R"(Adding subtype "B" (2/4))"; },
       4,
       {{0, "A"}, {1, "B"}, {2, "C"}},
       2},
      // A cancel during the conversion keeps the rows and classes written so far and adds no subtype after it.
      {"cancelled_in_rows",
       [](const Progress& p) { return p.label.starts_with("Converting") && p.position == 2; },
       2,
       {},
       0},
  };
  for (const auto& c : cases) {
    CadAnno tool;
    const std::string output = (dir_ / "anno.gpkg").string() + "/" + c.output;
    // A cancelled run returns Ok as well, so only the rows, classes and subtypes left behind tell
    // the cases apart.
    ASSERT_EQ(Run(tool, {(dxf / "Annotation").string()}, output, 1000, true, c.cancelWhen), host::Status::Ok)
        << c.output << Errors();
    auto table = gd::OpenTableAt(host::FileSystemPath(output));
    EXPECT_EQ(table->RowCount(), c.rows) << c.output;
    // Each text has a layer of its own, so classes and rows grow together: a cancel at position 2
    // leaves two rows and the classes A and B.
    EXPECT_EQ(gd::ReadAnnotationProperties(*table)->classes.size(), static_cast<std::size_t>(c.rows)) << c.output;
    const gd::Subtypes subtypes = table->GetSubtypes();
    EXPECT_EQ(subtypes.subtypes, c.subtypes) << c.output;
    EXPECT_EQ(subtypes.fieldName.empty(), c.subtypes.empty()) << c.output;
    if (!c.subtypes.empty()) {
      EXPECT_EQ(subtypes.defaultCode, 0) << c.output;
    }
    // In cancelled_in_subtypes the second label sets off the cancel, C is still added, and the run
    // ends before it reports C: two labels, three subtypes.
    EXPECT_EQ(subtypeLabels_.size(), c.texts) << c.output;
  }
}

TEST_F(AnnoImportTest, SubtypesAlreadyThereStayAndAnotherSubtypeFieldIsRefused) {
  auto workspace =
      gd::OpenWorkspace(host::FileSystemPath((dir_ / "anno.gpkg").string()), gd::OpenMode::CreateIfMissing);
  auto table =
      gd::CreateAnnotationClass(*workspace, "labels", {}, host::geometry::SpatialReference::FromEpsg(32631), {});
  gd::AnnotationProperties properties;
  properties.classes = {{0, "A", ""}, {1, "B", ""}, {2, "C", ""}};
  gd::StoreAnnotationProperties(*table, properties);
  // No class has the id -1, so finding it unchanged after the calls shows that none of them handed
  // a default back.
  std::int32_t defaultSubtype = -1;

  // A table has one subtype field. Where another field than the class id already holds it, the
  // call fails and leaves those subtypes in place.
  table->SetSubtypes({"SymbolID", 7, {{7, "other"}}});
  EXPECT_EQ(AddAnnotationClassSubtypes(nullptr, *table, defaultSubtype), host::Status::Fail);
  EXPECT_EQ(table->GetSubtypes().subtypes, (std::vector<gd::Subtype>{{7, "other"}}));

  // Only the missing codes are added; the default stays as it was and is not handed back.
  table->SetSubtypes({"AnnotationClassID", 1, {{1, "kept"}}});
  EXPECT_EQ(AddAnnotationClassSubtypes(nullptr, *table, defaultSubtype), host::Status::Ok);
  // Code 1 keeps the name "kept" although its class is called B. Codes 0 and 2 are appended after
  // it, so the order is 1, 0, 2.
  EXPECT_EQ(table->GetSubtypes(), (gd::Subtypes{"AnnotationClassID", 1, {{1, "kept"}, {0, "A"}, {2, "C"}}}));
  EXPECT_EQ(defaultSubtype, -1);

  // A cancel seen first adds nothing; a table that holds no annotation classes has none to add.
  table->SetSubtypes({"AnnotationClassID", 0, {}});
  host::framework::TrackCancel cancelled;
  cancelled.Cancel();
  // Called directly, a cancelled addition returns Fail, unlike a whole run, which returns Ok after
  // a cancel.
  EXPECT_EQ(AddAnnotationClassSubtypes(&cancelled, *table, defaultSubtype), host::Status::Fail);
  EXPECT_TRUE(table->GetSubtypes().subtypes.empty());
  // This table has the base fields of an annotation class but never got annotation properties, so
  // the refusal does not come from a missing column.
  auto plain =
      workspace->CreateTable("plain", gd::AnnotationBaseFields(host::geometry::SpatialReference::FromEpsg(32631)));
  EXPECT_EQ(AddAnnotationClassSubtypes(nullptr, *plain, defaultSubtype), host::Status::Fail);
}

TEST_F(AnnoImportTest, RejectsAreLoggedAndRefusedOutputsLeaveDataAlone) {
  const auto dxf = dir_ / "plan.dxf";
  // The second text is empty: it is rejected and counted in the messages, while the run goes on
  // and returns Ok with one row.
  WriteDxf(dxf, {{"A", "kept", 1, 2, 1, 0}, {"A", "", 3, 4, 1, 0}});
  CadAnno tool;
  const std::string output = (dir_ / "anno.gpkg/labels").string();
  ASSERT_EQ(Run(tool, {(dxf / "Annotation").string()}, output, 500), host::Status::Ok) << Errors();
  EXPECT_EQ(gd::OpenTableAt(host::FileSystemPath(output))->RowCount(), 1);
  EXPECT_NE(Errors().find("1 annotation(s) rejected"), std::string::npos) << Errors();

  // A folder cannot hold annotation; an input that is no text source is skipped, and none at all fails.
  EXPECT_NE(Run(tool, {(dxf / "Annotation").string()}, (dir_ / "out/labels").string(), 500), host::Status::Ok);
  // The input is the annotation table made above, not a drawing or coverage text source. With no
  // usable input left the run fails, and it must not leave an empty output behind.
  EXPECT_NE(Run(tool, {output}, (dir_ / "anno.gpkg/again").string(), 500), host::Status::Ok);
  EXPECT_FALSE(gd::DatasetExists(host::FileSystemPath((dir_ / "anno.gpkg/again").string())));
  // NaN is in the list because it compares false with everything: a test for scale <= 0 alone
  // would let it pass.
  for (double bad : {0.0, -1.0, std::nan("")})
    EXPECT_NE(Run(tool, {(dxf / "Annotation").string()}, (dir_ / "anno.gpkg/bad").string(), bad), host::Status::Ok);
}

TEST_F(AnnoImportTest, CoverageSubclassLevelsAreNumbersAndDollarAttributesAreRenamed) {
  // A coverage holding one annotation subclass: heights in map units, levels 5 and 12.
  const auto cover = dir_ / "cover";
  gd::WriteCoverage(host::FileSystemPath(cover.string()), {}, host::geometry::SpatialReference::FromEpsg(32631));
  {
    // The inner scope ends the cursor, the table and the workspace before the tool opens the same
    // file.
    auto workspace = gd::OpenWorkspace(host::FileSystemPath((cover / "coverage.gpkg").string()), gd::OpenMode::Update);
    gd::Fields extra;
    for (const char* name : {"$ID", "$LEVEL", "$SYMBOL"}) extra.Append({.name = name, .type = gd::FieldType::Integer});
    gd::AnnotationProperties source;
    source.featureType = gd::kCadAnnotationFeatureType;
    auto table = gd::CreateAnnotationClass(*workspace, "annotation.roads", extra,
                                           host::geometry::SpatialReference::FromEpsg(32631), source);
    gd::InsertCursor cursor = table->Insert();
    gd::Row row = cursor.NewRow();
    int id = 1;
    for (std::int32_t level : {5, 12, 5}) {
      gd::TextElement element;
      element.text = "road " + std::to_string(id);
      element.size = 5.0;
      element.anchor = {100.0 * id, 200};
      gd::SetAnnotationValues(row, {0, 0, 0, element, std::nullopt});
      // The increment waits until the text and the anchor have used the number, so "road 1" at x =
      // 100 has $ID 1.
      row.SetValue("$ID", host::Variant(std::int32_t{id++}));
      row.SetValue("$LEVEL", host::Variant(level));
      row.SetValue("$SYMBOL", host::Variant(std::int32_t{1}));
      cursor.Insert(row);
    }
    cursor.Commit();
  }
  CovAnno tool;
  const std::string output = (dir_ / "anno.gpkg/roads").string();
  ASSERT_EQ(Run(tool, {(cover / "annotation.roads").string()}, output, 2000), host::Status::Ok) << Errors();
  auto table = gd::OpenTableAt(host::FileSystemPath(output));
  for (const char* name : {"ID", "LEVEL", "SYMBOL"}) EXPECT_GE(table->FindField(name), 0) << name;
  EXPECT_LT(table->FindField("$ID"), 0);
  std::vector<std::int32_t> classIds;
  for (const gd::Row& row : table->Search()) {
    const auto feature = gd::GetAnnotationValues(row);
    classIds.push_back(feature.classId);
    // The map unit of this reference is the metre, so the height of 5 needs no unit factor, only
    // the points per metre at 1:2000.
    EXPECT_NEAR(feature.element.size, 5.0 * gd::PointsPerMetre(2000), 1e-9);
  }
  // Class ids in the output count up from 0, while the level survives as the class name: level 5
  // is class 0, level 12 is class 1.
  EXPECT_EQ(classIds, (std::vector<std::int32_t>{0, 1, 0}));
  const auto properties = gd::ReadAnnotationProperties(*table);
  ASSERT_EQ(properties->classes.size(), 2u);
  EXPECT_EQ(properties->classes[0].name, "5");
  EXPECT_EQ(properties->classes[1].name, "12");
}

TEST(AnnoNamesTest, NamesFromPathsAndLevels) {
  // The last part of the path is dropped and the extension taken off the part before it, with
  // either kind of slash. A path of a single part has nothing before it and gives itself.
  for (const auto& [path, name] :
       std::vector<std::pair<std::string, std::string>>{{"data/plan.dxf/Annotation", "plan"},
                                                        {R"(C:\data\plan.dwg\Annotation)", "plan"},
                                                        {"plan.dxf/Annotation", "plan"},
                                                        {"Annotation", "Annotation"}})
    EXPECT_EQ(GetNameFromPath(path), name) << path;
  // Each separator and the leading dot become an underscore, while the second dot stays, so the
  // result can neither name a parent folder nor lead into another one.
  EXPECT_EQ(SanitiseFileName("../a/b\\c"), "_._a_b_c");

  CadAnno cad;
  std::vector<std::int32_t> indexes;
  for (const char* level : {"A", "B", "A", "a", ""})
    indexes.push_back(cad.ClassIndex(host::Variant(std::string(level))));
  // The tool remembers the levels it has seen, and a new one takes the next number. Case counts,
  // so "a" is not "A", and the empty text is a level of its own; only null has no class and gives
  // -1.
  EXPECT_EQ(indexes, (std::vector<std::int32_t>{0, 1, 0, 2, 3}));
  EXPECT_EQ(cad.ClassIndex(host::Variant(host::Variant::NullValue{})), -1);

  CovAnno coverage;
  // A coverage level is already a number and serves as the index unchanged; the run over a
  // coverage above still stores consecutive class ids.
  EXPECT_EQ(coverage.ClassIndex(host::Variant(std::int32_t{12})), 12);
  EXPECT_EQ(coverage.ClassName(host::Variant(std::int32_t{5})), "5");
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"$symbol", "SYMBOL"}, {"$Level", "LEVEL"}, {"$ID", "ID"}, {"NAME", "NAME"}}) {
    // The filter writes the new name into its argument, hence the copy. A leading dollar sign goes
    // and the rest turns to upper case.
    std::string name = in;
    EXPECT_TRUE(coverage.FilterAttributeField(5, name));
    EXPECT_EQ(name, out);
  }
  std::string text = "$text";
  EXPECT_FALSE(coverage.FilterAttributeField(5, text));
  // NAME was accepted at position 5 above and is refused at position 1, so the position decides as
  // well as the name.
  std::string first = "NAME";
  EXPECT_FALSE(coverage.FilterAttributeField(1, first));
}

TEST(AnnoUnitsTest, UnitFactors) {
  using host::geometry::SpatialReference;
  struct Case {
    const char* name;
    SpatialReference reference;
    double metres;
  };
  // Both geographic systems expect the same length of a degree, 6378137 * pi / 180. The Bessel
  // radius given in the DHDN definition would make it about 111306.58, so the factor does not
  // follow the system's own spheroid. In the compound system the horizontal unit counts, not the
  // metre of the heights.
  const Case cases[] = {
      {"unknown", SpatialReference(), 1.0},
      {"a degree at the equator", SpatialReference::FromEpsg(4326), 111319.490793},
      {"a degree of a system with TOWGS84",
       SpatialReference::FromDefinition(R"(GEOGCS["DHDN",DATUM["DHDN",SPHEROID["Bessel 1841",6377397.155,299.1528128],)"
                                        R"(TOWGS84[598.1,73.7,418.2,0.202,0.045,-2.455,6.7]],PRIMEM["Greenwich",0],)"
                                        R"(UNIT["degree",0.0174532925199433]])"),
       111319.490793},
      {"US survey feet beside a height in metres", SpatialReference::FromDefinition("EPSG:2227+5703"), 1200.0 / 3937.0},
      {"metres", SpatialReference::FromEpsg(32631), 1.0},
      {"US survey feet", SpatialReference::FromEpsg(2227), 1200.0 / 3937.0},
      {"feet of a local system",
       SpatialReference::FromDefinition(R"(LOCAL_CS["site",LOCAL_DATUM["site",0],UNIT["foot",0.3048],)"
                                        R"(AXIS["Easting",EAST],AXIS["Northing",NORTH]])"),
       0.3048},
  };
  // EXPECT_DOUBLE_EQ allows four units in the last place. That tells the survey foot, 0.3048006,
  // from the foot of 0.3048, and it also means that a degree must be exactly the rounded
  // 111319.490793: a product with more decimals would not match.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(UnitFactor(c.reference), c.metres) << c.name;
}

}  // namespace
}  // namespace mbx::tools::annotation
