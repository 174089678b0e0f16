/*
 * Exercises the feature and table copy tools up to validation, without running a copy. A test
 * fills a parameter array through Values(), passes it to OutputPath() or Validate(), and reads the
 * outcome from the message or enabled flag of a parameter. Most paths only need to be named; the
 * last test creates a real GeoPackage and installs a catalog, because it depends on what exists in
 * the store.
 */
#include "tools/copy/copy_tool.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "host/framework/geodata_catalog.h"
#include "host/geodata/workspace.h"

namespace mbx::tools::copy {
namespace {

namespace fs = std::filesystem;
using host::framework::ParameterArray;
using host::framework::Value;

/// A tool without the component frame around it: the counting that the frame supplies does nothing here.
template <class Tool>
class Bare final : public Tool {
 public:
  // With a fixed count of 1 and no delete in Release, a tool can live on the stack or as a
  // temporary.
  host::Status QueryInterface(const host::InterfaceId&, void**) override { return host::Status::NoInterface; }
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }
};
using FeatureCopy = Bare<GPFC2FC>;
using RowCopy = Bare<GPTable2Table>;

TEST(CopyTools, DeclareTheirParametersInOrder) {
  ParameterArray features, rows;
  ASSERT_EQ(FeatureCopy().ParameterInfo(&features), host::Status::Ok);
  ASSERT_EQ(RowCopy().ParameterInfo(&rows), host::Status::Ok);
  // The order is part of the contract: constants such as kWhereClause and kOutput are positions in
  // this array.
  const std::vector<std::string> featureNames = {"in_features",   "out_path",       "out_name",         "where_clause",
                                                 "field_mapping", "config_keyword", "out_feature_class"};
  const std::vector<std::string> rowNames = {"in_rows",       "out_path",       "out_name", "where_clause",
                                             "field_mapping", "config_keyword", "out_table"};
  ASSERT_EQ(features.size(), featureNames.size());
  // Both sizes are checked first, because the loop below runs to features.size() and indexes rows
  // as well.
  ASSERT_EQ(rows.size(), rowNames.size());
  for (std::size_t i = 0; i < features.size(); ++i) {
    EXPECT_EQ(features[i].name, featureNames[i]);
    EXPECT_EQ(rows[i].name, rowNames[i]);
  }
  EXPECT_EQ(features[kWhereClause].dependencies, std::vector<std::string>{"in_features"});
  EXPECT_EQ(features[kOutput].direction, host::framework::ParameterDirection::Output);
  EXPECT_EQ(features[kOutput].kind, host::framework::ParameterKind::Derived);
  // A null array is answered with a status, not a crash.
  EXPECT_EQ(FeatureCopy().ParameterInfo(nullptr), host::Status::Pointer);
}

// Gives each test a folder named after the process id and a fresh environment, since GoogleTest
// builds a new fixture object for each test. A setting changed in one test thus does not reach the
// next.
class CopyToolValidation : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("mbx_copy_tool_" + std::to_string(::getpid()));
    // "shapes" exists as a plain folder, so a location can be a folder as well as a database.
    fs::create_directories(folder_ / "shapes");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Sets the input, location and name as a user would and leaves the other parameters as
  // ParameterInfo declared them. The input is in.gpkg/places for both tools, a table that only the
  // last test creates.
  ParameterArray Values(CopyTool& tool, const std::string& location, const std::string& name) {
    ParameterArray values;
    tool.ParameterInfo(&values);
    values[kInput].SetByUser(Value::Text((folder_ / "in.gpkg/places").string()));
    values[kOutPath].SetByUser(Value::Text(location));
    values[kOutName].SetByUser(Value::Text(name));
    return values;
  }

  fs::path folder_;
  host::framework::EnvironmentManager environment_;
};

TEST_F(CopyToolValidation, FolderOutputsAreNamedByTheirFiles) {
  FeatureCopy features;
  ParameterArray values = Values(features, (folder_ / "shapes").string(), "roads");
  // In a plain folder the output is a file, so the extension is added: .shp for features and .dbf
  // for rows. Inside a database the name stays bare.
  EXPECT_EQ(features.OutputPath(values), (folder_ / "shapes/roads.shp").string());
  EXPECT_EQ(features.OutputPath(Values(features, (folder_ / "city.gpkg").string(), "roads")),
            (folder_ / "city.gpkg/roads").string());

  RowCopy rows;
  EXPECT_EQ(rows.OutputPath(Values(rows, (folder_ / "shapes").string(), "roads")),
            (folder_ / "shapes/roads.dbf").string());
  // A table does not go into a feature dataset, so "ds" is dropped from the path; the feature
  // class below keeps it.
  EXPECT_EQ(rows.OutputPath(Values(rows, (folder_ / "city.gpkg/ds").string(), "roads")),
            (folder_ / "city.gpkg/roads").string());
  EXPECT_EQ(features.OutputPath(Values(features, (folder_ / "city.gpkg/ds").string(), "roads")),
            (folder_ / "city.gpkg/ds/roads").string());
}

TEST_F(CopyToolValidation, OutputNamesMustBePlain) {
  FeatureCopy features;
  // Separators of either kind and ".." are refused, as they would move the output away from the
  // chosen location.
  for (const std::string name : {"../escape", "sub/name", "sub\\name", ".."}) {
    ParameterArray values = Values(features, (folder_ / "out.gpkg").string(), name);
    // Validate returns Ok even for a bad value. The status tells that the check ran, and the
    // verdict is in the parameter's message.
    ASSERT_EQ(features.Validate(values, true, environment_), host::Status::Ok);
    EXPECT_TRUE(host::framework::GPUtilities::HasError(values, kOutName)) << name;
  }
  ParameterArray good = Values(features, (folder_ / "out.gpkg").string(), "roads");
  ASSERT_EQ(features.Validate(good, true, environment_), host::Status::Ok);
  EXPECT_FALSE(host::framework::GPUtilities::HasError(good, kOutName)) << good[kOutName].message.text;
}

TEST_F(CopyToolValidation, KeywordsOnlyForFolderGeodatabases) {
  FeatureCopy features;
  // The upper-case extension counts too, and neither database exists: the path alone decides
  // whether the keyword is enabled.
  ParameterArray gdb = Values(features, (folder_ / "X.GDB").string(), "roads");
  features.Validate(gdb, true, environment_);
  EXPECT_TRUE(gdb[kConfigKeyword].enabled);
  ParameterArray gpkg = Values(features, (folder_ / "x.gpkg").string(), "roads");
  features.Validate(gpkg, true, environment_);
  EXPECT_FALSE(gpkg[kConfigKeyword].enabled);
}

TEST_F(CopyToolValidation, ABadFieldMappingIsAnErrorOnItsParameter) {
  FeatureCopy features;
  ParameterArray values = Values(features, (folder_ / "out.gpkg").string(), "roads");
  // The text is well-formed JSON, so the error comes from the rule name, which the message must
  // repeat.
  values[kFieldMapping].SetByUser(Value::Text(R"([{"name": "A", "rule": "median", "inputs": ["B"]}])"));
  ASSERT_EQ(features.Validate(values, true, environment_), host::Status::Ok);
  EXPECT_TRUE(host::framework::GPUtilities::HasError(values, kFieldMapping));
  EXPECT_NE(values[kFieldMapping].message.text.find("median"), std::string::npos);
}

TEST_F(CopyToolValidation, ExistingOutputsAndNewDatabasesAgainstTheStores) {
  // The default catalog is shared beyond this fixture, so the test's last line takes it out again.
  host::framework::SetDefaultCatalog(host::framework::MakeGeodataCatalog());
  {
    // The block closes the workspace once both tables are made, before validation looks at the
    // file.
    auto workspace = host::geodata::OpenWorkspace(host::FileSystemPath((folder_ / "in.gpkg").string()),
                                                  host::geodata::OpenMode::CreateIfMissing);
    std::vector<host::geodata::Field> fields(2);
    fields[0].name = "OID";
    fields[0].type = host::geodata::FieldType::ObjectId;
    fields[0].nullable = false;
    fields[1].name = "NAME";
    workspace->CreateTable("places", host::geodata::Fields(fields));
    workspace->CreateTable("towns", host::geodata::Fields(fields));
  }
  RowCopy rows;
  // Another table of the input's database is an existing output: refused without overwriting, a warning with it.
  ParameterArray existing = Values(rows, (folder_ / "in.gpkg").string(), "towns");
  ASSERT_EQ(rows.Validate(existing, true, environment_), host::Status::Ok);
  EXPECT_EQ(existing[kOutName].message.severity, host::framework::MessageSeverity::Error);
  EXPECT_NE(existing[kOutName].message.text.find("already exists"), std::string::npos);
  // Stays on for the rest of the test. The error for the input itself further down therefore does
  // not come from the ban on overwriting.
  environment_.SetOverwriteOutputs(true);
  ParameterArray overwrite = Values(rows, (folder_ / "in.gpkg").string(), "towns");
  ASSERT_EQ(rows.Validate(overwrite, true, environment_), host::Status::Ok);
  EXPECT_EQ(overwrite[kOutName].message.severity, host::framework::MessageSeverity::Warning);
  // The input itself is refused even so: replacing it would delete what the copy reads.
  ParameterArray itself = Values(rows, (folder_ / "in.gpkg").string(), "places");
  ASSERT_EQ(rows.Validate(itself, true, environment_), host::Status::Ok);
  EXPECT_EQ(itself[kOutName].message.severity, host::framework::MessageSeverity::Error);
  EXPECT_NE(itself[kOutName].message.text.find("is the input"), std::string::npos);

  // A database that does not exist yet is made by the run; a feature dataset in it cannot be.
  ParameterArray fresh = Values(rows, (folder_ / "new.gpkg").string(), "copy");
  ASSERT_EQ(rows.Validate(fresh, true, environment_), host::Status::Ok);
  EXPECT_FALSE(host::framework::GPUtilities::HasError(fresh, std::nullopt)) << fresh[kOutPath].message.text;
  // Here the database exists and only the dataset "nowhere" is missing, so the error belongs to
  // the location, not to the output name.
  ParameterArray missingDataset = Values(rows, (folder_ / "in.gpkg/nowhere").string(), "copy");
  ASSERT_EQ(rows.Validate(missingDataset, true, environment_), host::Status::Ok);
  EXPECT_TRUE(host::framework::GPUtilities::HasError(missingDataset, kOutPath));
  host::framework::SetDefaultCatalog(nullptr);
}

}  // namespace
}  // namespace mbx::tools::copy
