/*
 * Copies small tables with RunCopy in a temporary folder and checks the results by opening the
 * output again from disk. The fixture writes one source table with three rows, and Request builds
 * a CopyRequest that reads it, so a test changes just the fields it is about. Status comes from
 * the return value, while details come from messages_, which nothing clears between two runs in
 * the same test. Workspaces and cursors used for setup end with their scope before RunCopy opens
 * the same file.
 */
#include "tools/copy/copy_worker.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/geodata/annotation_class.h"
#include "host/geodata/annotation_source.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/workspace.h"
#include "host/geometry/wkt.h"

namespace mbx::tools::copy {
namespace {

namespace fs = std::filesystem;
using host::FileSystemPath;
using host::Status;
using host::Variant;
using host::geodata::Field;
using host::geodata::FieldType;

/// The rows of a table, each without its id and its shape.
std::vector<std::vector<Variant>> ReadBack(const std::string& catalogPath) {
  auto table = host::geodata::OpenTableAt(FileSystemPath(catalogPath));
  std::vector<std::vector<Variant>> rows;
  for (const host::geodata::Row& row : table->Search()) {
    std::vector<Variant> values;
    for (std::size_t i = 0; i < row.Count(); ++i) {
      // Position 0 is taken to be the id, and the shape is skipped wherever it stands. In the
      // places table (id, shape, NAME, CODE, POP, BIG) result index 0 is therefore NAME and index
      // 3 is BIG. In a table without a shape, index 0 is the field right after the id.
      if (static_cast<int>(i) != table->ShapeFieldIndex() && i != 0) values.push_back(row.Value(i));
    }
    rows.push_back(std::move(values));
  }
  return rows;
}

// GoogleTest builds a new fixture object for each test, so environment settings and messages from
// one test do not reach the next.
class CopyWorkerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run side by side out of each
    // other's folder.
    folder_ = fs::temp_directory_path() / ("mbx_copy_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended before TearDown can leave a folder of the same name, since process ids are
    // reused. Its old database would make table creation start from stale content.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    MakePlaces(Path("in.gpkg"), "places");
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  /// (NAME, CODE, POP, BIG) = (Alpha, x, 5, 2^53 + 1), (Beta, y, 50, -2^62), (Gamma, z, null, null), points at (i, i).
  static void MakePlaces(const std::string& database, const std::string& name) {
    // CreateIfMissing lets the same helper build the source in in.gpkg and an already present
    // output in out.gpkg.
    auto workspace = host::geodata::OpenWorkspace(FileSystemPath(database), host::geodata::OpenMode::CreateIfMissing);
    // The order matters: the id at 0 and the shape at 1 put the first attribute at 2, which the
    // insert loop below and the indices used with ReadBack rely on.
    std::vector<Field> fields(6);
    fields[0].name = "OBJECTID";
    fields[0].type = FieldType::ObjectId;
    fields[0].nullable = false;
    fields[1].name = "SHAPE";
    fields[1].type = FieldType::Geometry;
    fields[1].geometryDef = host::geodata::GeometryDef{host::geometry::GeometryType::Point, false, false,
                                                       host::geometry::SpatialReference::FromEpsg(32633)};
    // NAME and CODE keep the default type of Field, and the rows below store text in them.
    fields[2].name = "NAME";
    fields[3].name = "CODE";
    fields[4].name = "POP";
    fields[4].type = FieldType::Integer;
    fields[5].name = "BIG";
    fields[5].type = FieldType::BigInteger;
    auto table = workspace->CreateTable(name, host::geodata::Fields(fields));
    auto insert = table->Insert();
    // 2^53 + 1 is the smallest positive integer a double cannot hold, so a copy that passed
    // through double would come back as 9007199254740992. -2^62 lies far outside 32 bits. Gamma
    // supplies the nulls.
    const std::vector<std::vector<Variant>> rows = {
        {Variant("Alpha"), Variant("x"), Variant(std::int32_t{5}), Variant(std::int64_t{9007199254740993})},
        {Variant("Beta"), Variant("y"), Variant(std::int32_t{50}), Variant(std::int64_t{-4611686018427387904})},
        {Variant("Gamma"), Variant("z"), Variant::Null(), Variant::Null()}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      host::geodata::Row row = insert.NewRow();
      // The attributes start after id and shape: j = 0 fills field 2 (NAME) and j = 3 fills field
      // 5 (BIG). The id is not set here.
      for (std::size_t j = 0; j < rows[i].size(); ++j) row.SetValue(j + 2, rows[i][j]);
      row.SetShape(host::geometry::FromWkt("POINT (" + std::to_string(i) + " " + std::to_string(i) + ")"));
      insert.Insert(row);
    }
    insert.Commit();
  }

  /// A copy of the places into `name` at `location`.
  CopyRequest Request(const std::string& location, const std::string& name, const std::string& extension = "") const {
    CopyRequest request;
    request.input.catalogPath = Path("in.gpkg") + "/places";
    request.outputLocation = location;
    request.outputName = name;
    // The extension goes into the path but not into the name: "census" with ".dbf" gives the name
    // census and a path ending in census.dbf. A test whose output lies elsewhere must set
    // outputPath itself.
    request.outputPath = location + "/" + name + extension;
    return request;
  }

  // Joins the text of every message so far, whatever its type, for failure output and for
  // searching.
  std::string Said() const {
    std::string text;
    for (const auto& message : messages_.Messages()) text += message.text + "\n";
    return text;
  }

  host::framework::EnvironmentManager environment_;
  host::framework::GPMessages messages_;
  fs::path folder_;
};

TEST_F(CopyWorkerTest, SelectsJoinsCutsAndCounts) {
  CopyRequest request = Request(Path("out.gpkg"), "result");
  // Beta alone passes: Alpha has 5, and a comparison with Gamma's null is not true.
  request.whereClause = "POP > 10";
  // Traced for Beta (y, 50, -2^62): LABEL joins to "Beta-y"; SHORT takes characters 0 to 1 with
  // the end included, "Be"; N has three inputs that are all filled, 3; TOTAL names POP twice and
  // adds it twice, 50 + 50 = 100.
  request.fieldMappingText = R"([
      {"name": "LABEL", "type": "text", "rule": "join", "joiner": "-", "inputs": ["NAME", "CODE"]},
      {"name": "SHORT", "inputs": [{"field": "NAME", "start": 0, "end": 1}]},
      {"name": "N", "rule": "count", "inputs": ["POP", "BIG", "NAME"]},
      {"name": "TOTAL", "type": "double", "rule": "sum", "inputs": ["POP", "POP"]}])";
  // An ASSERT, because the lines after it open the output and index into its rows.
  ASSERT_EQ(RunCopy(request, environment_, nullptr, messages_), Status::Ok) << Said();
  const auto rows = ReadBack(request.outputPath);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], Variant("Beta-y"));
  EXPECT_EQ(rows[0][1], Variant("Be"));
  EXPECT_EQ(rows[0][2].AsInt64(), 3);
  EXPECT_EQ(rows[0][3].AsDouble(), 100.0);
}

TEST_F(CopyWorkerTest, CopiesEveryFieldAndKeepsBigIntegers) {
  // Without a clause and a mapping, all three rows and all attributes are expected in their source
  // order.
  const CopyRequest request = Request(Path("out.gpkg"), "all");
  ASSERT_EQ(RunCopy(request, environment_, nullptr, messages_), Status::Ok) << Said();
  const auto rows = ReadBack(request.outputPath);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], Variant("Alpha"));
  EXPECT_EQ(rows[0][3].AsInt64(), std::int64_t{9007199254740993});
  EXPECT_EQ(rows[1][3].AsInt64(), std::int64_t{-4611686018427387904});
  // Gamma's POP has to stay null and not turn into 0.
  EXPECT_TRUE(rows[2][2].IsNull());
}

TEST_F(CopyWorkerTest, AnAnnotationClassTravelsWhole) {
  namespace gd = host::geodata;
  gd::AnnotationProperties properties;
  properties.referenceScale = 2500;
  properties.autoCreate = true;
  properties.classes = {{0, "A", ""}, {1, "B", ""}};
  properties.symbols = {{0, "A_0", {}}, {1, "B_0", {}}};
  {
    auto workspace = gd::OpenWorkspace(FileSystemPath(Path("in.gpkg")), gd::OpenMode::Update);
    auto table = gd::CreateAnnotationClass(*workspace, "labels", {}, host::geometry::SpatialReference::FromEpsg(32633),
                                           properties);
    auto insert = table->Insert();
    gd::Row row = insert.NewRow();
    // One feature of class 0 and two of class 1, so the clause below must keep two of three rows,
    // both with the text "t1". The row object is reused and its annotation values are set again
    // before each insert.
    for (std::int32_t classId : {0, 1, 1}) {
      gd::AnnotationFeature feature{classId, classId, 0, {}, std::nullopt};
      feature.element.text = "t" + std::to_string(classId);
      gd::SetAnnotationValues(row, feature);
      insert.Insert(row);
    }
    insert.Commit();
  }
  CopyRequest request = Request(Path("out.gpkg"), "copied");
  request.input.catalogPath = Path("in.gpkg") + "/labels";
  request.whereClause = "AnnotationClassID = 1";
  ASSERT_EQ(RunCopy(request, environment_, nullptr, messages_), Status::Ok) << Said();
  auto output = gd::OpenTableAt(FileSystemPath(request.outputPath));
  EXPECT_EQ(gd::ReadAnnotationProperties(*output), properties);
  EXPECT_EQ(gd::FeatureTypeOf(*output), gd::kAnnotationFeatureType);
  // Both classes remain as subtypes although the clause let through rows of class 1 only: the
  // definition is copied whole, not derived from the rows.
  EXPECT_EQ(output->GetSubtypes().subtypes.size(), 2u);
  EXPECT_EQ(output->RowCount(), 2);
  for (const gd::Row& row : output->Search()) EXPECT_EQ(gd::GetAnnotationValues(row).element.text, "t1");

  // A folder keeps no classes or symbols: refused before anything is made.
  CopyRequest folder = Request(Path("shapes"), "copied", ".shp");
  folder.input.catalogPath = request.input.catalogPath;
  EXPECT_NE(RunCopy(folder, environment_, nullptr, messages_), Status::Ok);
  EXPECT_NE(Said().find("annotation class"), std::string::npos) << Said();
  // The folder did not exist before the call, so finding it would show that the copy had begun to
  // write.
  EXPECT_FALSE(fs::exists(Path("shapes")));
}

TEST_F(CopyWorkerTest, RefusalsKeepTheExistingOutput) {
  // The output holds the same rows as the source, so the one snapshot in before serves to check
  // both at the end.
  MakePlaces(Path("out.gpkg"), "result");
  const std::string output = Path("out.gpkg") + "/result";
  const auto before = ReadBack(output);

  CopyRequest existing = Request(Path("out.gpkg"), "result");
  EXPECT_EQ(RunCopy(existing, environment_, nullptr, messages_), host::geodata::kOutputExists);

  CopyRequest badClause = Request(Path("out.gpkg"), "result");
  // With overwriting allowed, the refusal has to come from the clause. A copy that dropped the old
  // table before checking its clause or mapping would fail the comparison at the end.
  badClause.overwrite = true;
  badClause.whereClause = "NO_SUCH_FIELD > 1";
  EXPECT_TRUE(host::Failed(RunCopy(badClause, environment_, nullptr, messages_)));

  CopyRequest badMapping = Request(Path("out.gpkg"), "result");
  badMapping.overwrite = true;
  badMapping.fieldMappingText = R"([{"name": "X", "inputs": ["MISSING"]}])";
  EXPECT_TRUE(host::Failed(RunCopy(badMapping, environment_, nullptr, messages_)));

  // The "./" and the capitals spell the source table differently, so comparing plain text would
  // not notice that input and output are one. Overwriting would then destroy the rows still to be
  // read.
  CopyRequest same = Request(Path("./in.gpkg"), "PLACES");
  same.overwrite = true;
  EXPECT_TRUE(host::Failed(RunCopy(same, environment_, nullptr, messages_)));

  EXPECT_EQ(ReadBack(output), before);
  EXPECT_EQ(ReadBack(Path("in.gpkg") + "/places"), before);
  EXPECT_TRUE(messages_.HasError());
}

TEST_F(CopyWorkerTest, ValueThatCannotConvertNamesRowAndField) {
  // "Alpha" in the first row is no integer, so the run stops there, and the last message must name
  // both the row and the output field.
  CopyRequest request = Request(Path("out.gpkg"), "bad");
  request.fieldMappingText = R"([{"name": "NUMBER", "type": "integer", "inputs": ["NAME"]}])";
  EXPECT_TRUE(host::Failed(RunCopy(request, environment_, nullptr, messages_)));
  ASSERT_FALSE(messages_.Messages().empty());
  const std::string& text = messages_.Messages().back().text;
  EXPECT_NE(text.find("Row 1"), std::string::npos) << text;
  EXPECT_NE(text.find("NUMBER"), std::string::npos) << text;
}

TEST_F(CopyWorkerTest, CancelWritesNothing) {
  host::framework::TrackCancel cancel;
  // Cancelled before the run starts, so the copy has to notice it without any progress. The status
  // must be Abort itself, not just some failure.
  cancel.Cancel();
  const CopyRequest request = Request(Path("out.gpkg"), "cancelled");
  EXPECT_EQ(RunCopy(request, environment_, &cancel, messages_), Status::Abort);
  EXPECT_FALSE(host::geodata::DatasetExists(FileSystemPath(request.outputPath)));
}

TEST_F(CopyWorkerTest, OutputZFollowsTheEnvironment) {
  // The source points are defined without Z, so a Z in the output can come only from this setting.
  environment_.Set(host::framework::env::kOutputZFlag, "ENABLED");
  const CopyRequest request = Request(Path("out.gpkg"), "z");
  ASSERT_EQ(RunCopy(request, environment_, nullptr, messages_), Status::Ok) << Said();
  auto table = host::geodata::OpenTableAt(FileSystemPath(request.outputPath));
  ASSERT_NE(table->GetGeometryDef(), nullptr);
  EXPECT_TRUE(table->GetGeometryDef()->hasZ);
}

TEST_F(CopyWorkerTest, TableCopyIntoAFolderRenamesAndKeepsData) {
  fs::create_directories(folder_ / "tables");
  CopyRequest request = Request(Path("tables"), "census", ".dbf");
  request.kind = CopyKind::Rows;
  // dBASE field names hold at most ten characters, so the 15 characters of POPULATION_2020 are cut
  // to POPULATION.
  request.fieldMappingText = R"([{"name": "POPULATION_2020", "inputs": ["POP"]}])";
  ASSERT_EQ(RunCopy(request, environment_, nullptr, messages_), Status::Ok) << Said();
  auto table = host::geodata::OpenTableAt(FileSystemPath(Path("tables") + "/census.dbf"));
  EXPECT_FALSE(table->IsFeatureClass());
  EXPECT_GE(table->FindField("POPULATION"), 0);
  const auto rows = ReadBack(Path("tables") + "/census.dbf");
  ASSERT_EQ(rows.size(), 3u);
  // The mapping leaves one attribute, which ReadBack puts at index 0; the second row is Beta with
  // 50.
  EXPECT_EQ(rows[1][0].AsInt64(), 50);
}

TEST_F(CopyWorkerTest, FeaturesGoIntoTheFeatureDatasetAndTablesBesideIt) {
  {
    auto workspace =
        host::geodata::OpenWorkspace(FileSystemPath(Path("out.gpkg")), host::geodata::OpenMode::CreateIfMissing);
    workspace->CreateFeatureDataset("ds", host::geometry::SpatialReference::FromEpsg(32633));
  }
  const CopyRequest features = Request(Path("out.gpkg") + "/ds", "inside");
  ASSERT_EQ(RunCopy(features, environment_, nullptr, messages_), Status::Ok) << Said();
  EXPECT_EQ(host::geodata::OpenTableAt(FileSystemPath(features.outputPath))->FeatureDataset(), "ds");

  CopyRequest rows = Request(Path("out.gpkg") + "/ds", "beside");
  rows.kind = CopyKind::Rows;
  // Request would have produced out.gpkg/ds/beside. The location still names the feature dataset,
  // but a table without shapes is expected at the top level of the database.
  rows.outputPath = Path("out.gpkg") + "/beside";
  ASSERT_EQ(RunCopy(rows, environment_, nullptr, messages_), Status::Ok) << Said();
  auto table = host::geodata::OpenTableAt(FileSystemPath(Path("out.gpkg") + "/beside"));
  EXPECT_EQ(table->FeatureDataset(), "");
  EXPECT_FALSE(table->IsFeatureClass());
}

TEST_F(CopyWorkerTest, CopiesWithinOneDatabase) {
  // Enough rows that the writer's cache overflows while the reader is still open: two connections to one file
  // would wait on each other for ever.
  {
    auto workspace = host::geodata::OpenWorkspace(FileSystemPath(Path("in.gpkg")), host::geodata::OpenMode::Update);
    std::vector<Field> fields(2);
    fields[0].name = "OID";
    fields[0].type = FieldType::ObjectId;
    fields[0].nullable = false;
    fields[1].name = "TEXT";
    auto table = workspace->CreateTable("many", host::geodata::Fields(fields));
    auto insert = table->Insert();
    host::geodata::Row row = insert.NewRow();
    // 60000 rows of 200 characters make 12,000,000 bytes of text. One row object serves all
    // inserts.
    row.SetValue(1, Variant(std::string(200, 'x')));
    for (int i = 0; i < 60000; ++i) insert.Insert(row);
    insert.Commit();
  }
  CopyRequest request = Request(Path("in.gpkg"), "copied");
  request.kind = CopyKind::Rows;
  request.input.catalogPath = Path("in.gpkg") + "/many";
  ASSERT_EQ(RunCopy(request, environment_, nullptr, messages_), Status::Ok) << Said();
  // The full count shows that the reader saw every source row while the output was being written
  // to the same file.
  EXPECT_EQ(host::geodata::OpenTableAt(FileSystemPath(request.outputPath))->RowCount(), 60000);
}

}  // namespace
}  // namespace mbx::tools::copy
