#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "host/framework/gp_function_base.h"
#include "host/framework/text_table.h"

namespace mbx::host::framework {
namespace {

/// A catalog of two datasets, enough to see which checks validation makes.
class FakeCatalog final : public DatasetCatalog {
 public:
  std::optional<DatasetDescription> Describe(std::string_view path) const override {
    if (path != "city.gpkg/roads") return std::nullopt;
    return DatasetDescription{DataTypeKind::FeatureClass, 3, {{"NAME", "", 4}, {"LANES", "", 1}}};
  }
  Status Delete(std::string_view, const std::vector<DataTypeKind>&) const override { return Status::Ok; }
  std::optional<std::string> CheckWhereClause(std::string_view, std::string_view clause) const override {
    if (clause.find("LANES") == std::string_view::npos) return "no such column";
    return std::nullopt;
  }
};

ParameterArray Parameters() {
  ParameterList list;
  list.Add("in_features", "Input Features", DataType::Of(DataTypeKind::FeatureLayer));
  list.Add("value_field", "Value field", DataType::Of(DataTypeKind::Field))
      .DependsOn("in_features")
      .WithDomain(FieldTypeDomain{{0, 1, 2, 3}, "NONE"});
  list.Add("where_clause", "Expression", DataType::Of(DataTypeKind::SqlExpression)).Optional().DependsOn("in_features");
  list.Add("config_keyword", "Configuration Keyword", DataType::Of(DataTypeKind::String))
      .Optional()
      .Environment(std::string(env::kConfigKeyword));
  list.Add("out_feature_class", "Output", DataType::Of(DataTypeKind::FeatureClass)).Output().Derived();
  return list.Take();
}

std::string Message(const ParameterArray& values, std::string_view name) {
  return values[*FindParameter(values, name)].message.text;
}

TEST(Validation, ChecksRequiredValuesDatasetsFieldsAndClauses) {
  const GPUtilities utilities(std::make_shared<FakeCatalog>());
  EnvironmentManager environment;
  auto values = Parameters();
  ASSERT_EQ(utilities.InternalValidate(values, true, environment), Status::Ok);
  EXPECT_EQ(Message(values, "in_features"), "a value is required");
  EXPECT_EQ(Message(values, "where_clause"), "");       // optional
  EXPECT_EQ(Message(values, "out_feature_class"), "");  // derived: the tool's to fill

  values[0].SetByUser(Value::Dataset({"city.gpkg/rivers", "", ""}));
  values[1].SetByUser(Value::Text("NAME"));
  utilities.InternalValidate(values, true, environment);
  EXPECT_EQ(Message(values, "in_features"), "\"city.gpkg\" does not exist");
  EXPECT_EQ(Message(values, "value_field"), "");  // not checked against an input that is wrong

  values[0].SetByUser(Value::Dataset({"city.gpkg/roads", "", ""}));
  values[2].SetByUser(Value::Text("WIDTH > 2"));
  utilities.InternalValidate(values, true, environment);
  EXPECT_EQ(Message(values, "in_features"), "");
  EXPECT_EQ(Message(values, "value_field"), "field \"NAME\" has a type this parameter does not take");
  EXPECT_EQ(Message(values, "where_clause"), "invalid where clause on \"city.gpkg/roads\": no such column");

  values[1].SetByUser(Value::Text("none"));
  values[2].SetByUser(Value::Text("LANES > 2"));
  utilities.InternalValidate(values, true, environment);
  EXPECT_FALSE(GPUtilities::HasError(values, std::nullopt));
  EXPECT_TRUE(values[1].validated);
}

TEST(Validation, EnvironmentSettingsFillEmptyBoundParametersOnlyWhenUpdating) {
  const GPUtilities utilities(nullptr);
  EnvironmentManager environment;
  environment.Set(env::kConfigKeyword, "DEFAULTS");
  auto values = Parameters();
  utilities.InternalValidate(values, false, environment);
  EXPECT_TRUE(values[3].value.IsEmpty());
  utilities.InternalValidate(values, true, environment);
  EXPECT_EQ(values[3].value.AsText(), "DEFAULTS");
  values[3].SetByUser(Value::Text("OTHER"));
  utilities.InternalValidate(values, true, environment);
  EXPECT_EQ(values[3].value.AsText(), "OTHER");
}

TEST(RunChecks, ErrorsInTheSinkFailTheRun) {
  GPMessages messages;
  EXPECT_EQ(GPFunctionBase::CheckForErrors(Status::Ok, messages), Status::Ok);
  messages.AddWarning("careful");
  EXPECT_EQ(GPFunctionBase::CheckForErrors(Status::Ok, messages), Status::Ok);
  messages.AddError(1, "broken");
  EXPECT_EQ(GPFunctionBase::CheckForErrors(Status::Ok, messages), Status::Fail);
  EXPECT_EQ(GPFunctionBase::CheckForErrors(Status::Abort, messages), Status::Abort);
  EXPECT_EQ(GPFunctionBase::GPChainOtherError(Status::Ok, "x", messages), Status::Fail);
  EXPECT_EQ(messages.Messages().back().code, static_cast<std::int32_t>(0x80004005u));
}

TEST(RunChecks, ACancelledTrackerAnswersFalseAndAborts) {
  std::vector<std::int64_t> positions;
  TrackCancel tracker([&](const Progress& progress) { positions.push_back(progress.position); });
  GPMessages messages;
  EXPECT_EQ(tracker.Continue(), Status::Ok);
  EXPECT_EQ(GPFunctionBase::CheckTrackCancel(tracker, messages), Status::Ok);
  tracker.StartProgress("Copying", 10);
  tracker.StepProgress(4);
  tracker.Cancel();
  EXPECT_EQ(tracker.Continue(), Status::False);
  EXPECT_FALSE(tracker.ContinueRun());
  EXPECT_EQ(GPFunctionBase::CheckTrackCancel(tracker, messages), Status::Abort);
  EXPECT_TRUE(messages.HasError());
  EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 4}));
}

TEST(OutputNames, RefuseSeparatorsAndDotsInsideAGeodatabase) {
  ParameterList list;
  list.Add("out_path", "Output Location", DataType::Of(DataTypeKind::Workspace));
  list.Add("out_name", "Output Name", DataType::Of(DataTypeKind::String));
  auto values = list.Take();
  const std::pair<const char*, const char*> refused[] = {{"out.gpkg", "../roads"},
                                                         {"out.gpkg", "a/b"},
                                                         {"out.gdb", "a\\b"},
                                                         {"out.gpkg", ".."},
                                                         {"out.gpkg", "roads.shp"}};
  for (const auto& [location, name] : refused) {
    values[0].value = Value::Text(location);
    values[1].value = Value::Text(name);
    values[1].message = {};
    GPFunctionBase::TestOutputName(values, 1);
    GPFunctionBase::TestForDotsInOutput(values, 0, 1);
    EXPECT_EQ(values[1].message.severity, MessageSeverity::Error) << location << " " << name;
  }
  values[0].value = Value::Text(::testing::TempDir());
  values[1].value = Value::Text("roads.shp");
  values[1].message = {};
  GPFunctionBase::TestOutputName(values, 1);
  GPFunctionBase::TestForDotsInOutput(values, 0, 1);
  EXPECT_EQ(values[1].message.severity, MessageSeverity::None);
}

TEST(Texts, BuiltInTextsAndPrintfFields) {
  EXPECT_EQ(LoadText(2043), "Input Features");
  EXPECT_EQ(LoadText(2145), "Output %s already exists");
  EXPECT_EQ(LoadText(1), "");
  EXPECT_EQ(FormatText(2119, {"12", "a.dxf"}), "......12 entities imported from a.dxf");
  EXPECT_EQ(FormatText("%s at %ld%% of %s", {"copy", "50"}), "copy at 50% of ");  // a missing argument stays empty
}

}  // namespace
}  // namespace mbx::host::framework

namespace mbx::host::framework {
namespace {

class NamedTool final : public GPFunctionBase {
 public:
  NamedTool() : GPFunctionBase("ExportCAD", kGPToolDialogClassId) {}
  Status QueryInterface(const InterfaceId&, void**) override { return Status::NoInterface; }
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }
  Status ParameterInfo(ParameterArray*) override { return Status::Ok; }
  Status Validate(ParameterArray&, bool, EnvironmentManager&) override { return Status::Ok; }
  Status Execute(ParameterArray&, TrackCancel&, EnvironmentManager&, GPMessages&) override { return Status::Ok; }
};

TEST(DefaultOutputs, BesideTheInputsDatabaseNumberedUntilFree) {
  const std::string folder = ::testing::TempDir() + "mbx_default_output";
  std::filesystem::create_directories(folder);
  ParameterList list;
  list.Add("in_features", "Input", DataType::MultiValue(DataTypeKind::FeatureLayer));
  list.Add("out_file", "Output", DataType::Of(DataTypeKind::File)).Output();
  auto values = list.Take();
  values[0].value = Value::List({Value::Dataset({folder + "/city.gpkg/roads", "", ""})});
  EnvironmentManager environment;
  const NamedTool tool;

  ASSERT_EQ(GPFunctionBase::GenerateDefaultOutputPath(environment, tool, values, 1, 0, "dwg", nullptr), Status::Ok);
  EXPECT_EQ(values[1].value.AsText(), folder + "/roads_ExportCAD.dwg");

  std::ofstream(folder + "/roads_ExportCAD.dwg") << "taken";
  values[1].value = {};
  GPFunctionBase::GenerateDefaultOutputPath(environment, tool, values, 1, 0, "dwg", nullptr);
  EXPECT_EQ(values[1].value.AsText(), folder + "/roads_ExportCAD1.dwg");

  environment.Set(env::kWorkspace, folder + "/out");
  values[1].value = {};
  GPFunctionBase::GenerateDefaultOutputPath(environment, tool, values, 1, 0, "dwg", nullptr);
  EXPECT_EQ(values[1].value.AsText(), folder + "/out/roads_ExportCAD.dwg");

  values[1].SetByUser(Value::Text("mine.dwg"));  // a given output stands
  EXPECT_EQ(GPFunctionBase::GenerateDefaultOutputPath(environment, tool, values, 1, 0, "dwg", nullptr), Status::False);
  EXPECT_EQ(values[1].value.AsText(), "mine.dwg");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mbx::host::framework
