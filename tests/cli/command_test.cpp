/*
 * Runs the command line in process against a fake copy tool and checks the exit code and the text
 * on both output streams. RunWith passes the arguments to RunCommand, which gets its tools from a
 * ToolProvider, so no real tool or dataset is touched. The fake tool's "behaviour" parameter
 * selects how a run ends, and its static list of validated values shows the order in which the
 * command set them. The list is shared by all instances, so RunWith empties it before a run. A
 * second tool, which throws, checks that an exception ends as a failed run.
 */
#include "cli/command.h"

#include <array>
#include <span>
#include <sstream>

#include <gtest/gtest.h>

#include "frame/tool_object.h"
#include "host/geodata/geodata_error.h"

namespace mbx::cli {
namespace {

using namespace host::framework;
using host::Status;

/// A copy tool in miniature: proposes an output name from its input, as a dialog would see it, and records the
/// values it was validated with.
class FakeCopyTool : public GPFunctionBase {
 public:
  // This is the same name that the providers below register. The command line offers the tool as
  // copy-features and accepts this name too.
  static constexpr std::string_view kClassName = "GPFC2FC";
  static constexpr bool kAnswersClassId = true;
  FakeCopyTool() : GPFunctionBase("FeatureClassToFeatureClass", kGPToolDialogClassId) {
    SetDisplayName("Feature Class To Feature Class");
  }

  // Validate and Execute reach the values by position, so the order here is fixed: 0 is the input,
  // 1 the output name and 3 the behaviour. A new parameter belongs at the end unless those indexes
  // change with it.
  Status ParameterInfo(ParameterArray* out) override {
    ParameterList list;
    list.Add("in_features", "Input Features", DataType::Of(DataTypeKind::FeatureLayer));
    list.Add("out_name", "Output Feature Class", DataType::Of(DataTypeKind::String));
    list.Add("method", "Method", DataType::Of(DataTypeKind::String))
        .Optional()
        .Default(Value::Text("FIRST"))
        .WithDomain(KeywordDomain::FromCodes({"FIRST", "LAST"}));
    // It is optional so that tests of other matters can leave it out and get a plain successful
    // copy.
    list.Add("behaviour", "What Execute does", DataType::Of(DataTypeKind::String)).Optional();
    list.Add("out_feature_class", "Output", DataType::Of(DataTypeKind::FeatureClass)).Output().Derived();
    *out = list.Take();
    return Status::Ok;
  }

  Status Validate(ParameterArray& values, bool updateValues, EnvironmentManager& environment) override {
    GPUtilities(nullptr).InternalValidate(values, updateValues, environment);
    // Recorded before the proposal below is made, so an entry shows the values as the command
    // passed them in. A proposal can appear first in the entry of the next validation.
    seen.push_back(values[0].value.AsText() + "|" + values[1].value.AsText());
    // The altered flag marks a name that the user gave, which must stand. Without the flag check,
    // "main" would be overwritten by the input's name plus "_copy".
    if (updateValues && !values[1].altered && !values[0].value.IsEmpty()) {
      values[1].value = Value::Text(values[0].value.AsText() + "_copy");
    }
    return Status::Ok;
  }

  Status Execute(ParameterArray& values, TrackCancel& trackCancel, EnvironmentManager& environment,
                 GPMessages& messages) override {
    // Execution validates once more, which adds to the recorded list. Tests should therefore
    // expect a minimum number of entries, not an exact one.
    if (Failed(ValidateValues(*this, values, environment, messages))) return Status::Fail;
    const std::string behaviour = values[3].value.AsText();
    messages.AddMessage("copying " + values[0].value.AsText() + " to " + values[1].value.AsText());
    if (environment.OverwriteOutputs()) messages.AddMessage("overwriting");
    if (behaviour == "warn") messages.AddWarning("a row was skipped");
    if (behaviour == "error") messages.AddError(1, "Unable to create out.gpkg: disk full");
    if (behaviour == "exists") {
      // The command has to recognise this case by its code, since the hint about --overwrite and
      // the exit code depend on it. The plain error above uses code 1 and gets neither.
      messages.AddError(static_cast<std::int32_t>(host::geodata::kOutputExists), "Output out.gpkg/main already exists");
    }
    // Fails without a message, so the command has to find words for the failure itself.
    if (behaviour == "fail-silently") return Status::Fail;
    // This just marks the tracker. The check in the return statement turns the mark into the
    // status of the run.
    if (behaviour == "cancel") trackCancel.Cancel();
    if (behaviour == "progress") {
      trackCancel.StartProgress("Copying", 4);
      for (int i = 0; i < 4; ++i) trackCancel.StepProgress();
      messages.AddMessage("done");
    }
    return CheckForErrors(CheckTrackCancel(trackCancel, messages), messages);
  }

  // The help lists options for these settings and no others, so a setting added here also changes
  // the expected help text.
  std::span<const std::string_view> EnvironmentSettings() const override {
    // The returned span does not own its elements, so the array must be static to outlive the
    // call.
    static constexpr std::array kSettings{env::kOverwriteOutput, env::kExtent};
    return kSettings;
  }

  // The tool object is created inside RunCommand, out of the test's reach. A static list is how
  // the test gets at what the tool saw.
  inline static std::vector<std::string> seen;
};

class FakeTools final : public ToolProvider {
 public:
  std::vector<std::string> RegisteredNames() const override { return {"GPFC2FC"}; }
  host::Ref<IGPFunction> Create(const std::string&, std::string&) const override {
    // Each call makes a new object, so a run does not inherit state from the tool object of an
    // earlier one.
    auto* object = new frame::GPToolObject<FakeCopyTool>(nullptr, {});
    return host::Ref<IGPFunction>::Adopt(object);
  }
};

struct Result {
  ExitCode code;
  std::string out;
  std::string err;
};

// By default the run is not on a terminal, which keeps the progress bar out of the error stream
// and lets tests compare that stream exactly.
Result RunWith(std::vector<std::string> args, bool terminal = false) {
  FakeCopyTool::seen.clear();
  std::ostringstream out;
  std::ostringstream err;
  TrackCancel tracker;
  const ExitCode code = RunCommand(args, FakeTools(), {out, err, terminal}, tracker);
  return {code, out.str(), err.str()};
}

TEST(Command, ListsToolsAndTheirOptions) {
  const auto list = RunWith({});
  EXPECT_EQ(list.code, ExitCode::Success);
  EXPECT_NE(list.out.find("copy-features"), std::string::npos);
  EXPECT_NE(list.out.find("Copies a feature class into a new one, with a where clause and a field mapping (GPFC2FC)"),
            std::string::npos)
      << list.out;

  const auto help = RunWith({"copy-features", "--help"});
  EXPECT_EQ(help.code, ExitCode::Success);
  EXPECT_NE(help.out.find("--in-features DATASET[|where=EXPR]"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("optional; default FIRST; one of FIRST, LAST"), std::string::npos) << help.out;
  // The environment that the tool reads, and no other.
  EXPECT_NE(help.out.find("--overwrite"), std::string::npos);
  EXPECT_NE(help.out.find("--extent XMIN,YMIN,XMAX,YMAX"), std::string::npos) << help.out;
  // These options exist and are accepted, but the fake tool does not name their settings, so its
  // help must leave them out.
  for (const char* unread : {"--output-z", "--output-crs", "--workspace", "--xy-tolerance"})
    EXPECT_EQ(help.out.find(unread), std::string::npos) << unread;
  EXPECT_NE(help.out.find("--quiet"), std::string::npos);
  EXPECT_EQ(help.out.find("--out-feature-class"), std::string::npos);  // derived: not an option

  EXPECT_EQ(RunWith({"GPFC2FC", "--help"}).code, ExitCode::Success);  // the registered name is accepted too
  // MBX_VERSION must be a string literal, because the expected line is joined from three literals
  // at compile time.
  EXPECT_EQ(RunWith({"--version"}).out, "mondrabex " MBX_VERSION "\n");
}

TEST(Command, BadUsageExitsWithTwoAndNamesTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The command must refuse all of these itself. A setting that the tool does not read, such as
  // --output-z, still has its value checked. Two words after --in-features are counted as two
  // values of that option, while a word before any option belongs to none.
  const Case cases[] = {
      {{"copy-everything"}, "unknown tool \"copy-everything\""},
      {{"copy-features", "roads"}, "\"roads\" is not an option"},
      {{"copy-features", "--in-features", "a", "--colour", "red"}, "unknown option --colour"},
      {{"copy-features", "--in-features", "a", "--method", "MEDIAN"}, "--method: \"MEDIAN\" is not one of FIRST, LAST"},
      {{"copy-features", "--in-features", "a", "b"}, "--in-features: takes one value, not 2"},
      {{"copy-features", "--method", "LAST"}, "--in-features: a value is required"},
      {{"copy-features", "--in-features", "a", "--extent", "1,2,3"}, "--extent expects XMIN,YMIN,XMAX,YMAX"},
      {{"copy-features", "--in-features", "a", "--output-z", "maybe"}, "--output-z expects Enabled, Disabled"},
      {{"copy-features", "--in-features", "a", "--in-features", "b"}, "--in-features is given twice"},
      // A short option is refused as one, not taken as a value of the option before it.
      {{"copy-features", "--in-features", "a", "-q"}, "unknown option -q; mondrabex copy-features --help"},
      {{"copy-features", "-x", "a"}, "unknown option -x"},
      {{"copy-features"}, "no options given; mondrabex copy-features --help lists its options"},
      {{"copy-features", "--in-features", "a", "--output-crs", "nonsense"}, "--output-crs expects EPSG:CODE"},
  };
  for (const auto& c : cases) {
    const auto result = RunWith(c.args);
    EXPECT_EQ(result.code, ExitCode::Usage) << c.message;
    // Searched for as a part, since the error text may hold more than the fragment listed.
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST(Command, SetsValuesInParameterOrderSoProposedDefaultsApplyAndGivenValuesStand) {
  // Given out of order, set in parameter order, each followed by a validation.
  auto result = RunWith({"copy-features", "--out-name", "main", "--in-features", "city.gpkg/roads"});
  EXPECT_EQ(result.code, ExitCode::Success) << result.err;
  EXPECT_NE(result.out.find("copying city.gpkg/roads to main"), std::string::npos) << result.out;
  // An assertion rather than an expectation, because the lines below index the first three
  // entries.
  ASSERT_GE(FakeCopyTool::seen.size(), 3u);
  EXPECT_EQ(FakeCopyTool::seen[0], "|");                     // the dialog opens
  EXPECT_EQ(FakeCopyTool::seen[1], "city.gpkg/roads|");      // the first parameter first
  // Setting the input made the tool propose "city.gpkg/roads_copy". The command then set "main",
  // so the proposal never shows up in a recorded entry here.
  EXPECT_EQ(FakeCopyTool::seen[2], "city.gpkg/roads|main");  // the given name replaces the proposal

  // With no name given, the proposal from validation stays in place and reaches Execute.
  result = RunWith({"copy-features", "--in-features", "city.gpkg/roads"});
  EXPECT_NE(result.out.find("copying city.gpkg/roads to city.gpkg/roads_copy"), std::string::npos) << result.out;
}

TEST(Command, RunOutcomesAndTheirExitCodes) {
  auto result = RunWith({"copy-features", "--in-features", "a", "--behaviour", "warn", "--overwrite"});
  EXPECT_EQ(result.code, ExitCode::Success);
  EXPECT_NE(result.out.find("overwriting"), std::string::npos);
  EXPECT_NE(result.err.find("warning: a row was skipped"), std::string::npos);

  // A setting that the tool does not read is still accepted, so that a script may give it to every tool.
  result = RunWith({"copy-features", "--in-features", "a", "--output-z", "Enabled", "--workspace", "w.gpkg"});
  EXPECT_EQ(result.code, ExitCode::Success) << result.err;

  result = RunWith({"copy-features", "--in-features", "a", "--behaviour", "warn", "--quiet"});
  // --quiet empties the standard output, while warnings still go to the error stream.
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("warning: a row was skipped"), std::string::npos);

  result = RunWith({"copy-features", "--in-features", "a", "--behaviour", "error"});
  EXPECT_EQ(result.code, ExitCode::Failed);
  EXPECT_NE(result.err.find("error: Unable to create out.gpkg: disk full"), std::string::npos);

  // An output that exists is a refused value, and gets the option that replaces it, unless that option was given.
  result = RunWith({"copy-features", "--in-features", "a", "--behaviour", "exists"});
  // The same failure from the tool's side as "error" above, but the user can cure it by changing
  // the command, hence the exit code for usage.
  EXPECT_EQ(result.code, ExitCode::Usage);
  EXPECT_NE(result.err.find("error: Output out.gpkg/main already exists; give --overwrite to replace it\n"),
            std::string::npos)
      << result.err;
  result = RunWith({"copy-features", "--in-features", "a", "--behaviour", "exists", "--overwrite"});
  // Compared as a whole, so that a leftover hint to give an option already given would fail the
  // test.
  EXPECT_EQ(result.err, "error: Output out.gpkg/main already exists\n");

  result = RunWith({"copy-features", "--in-features", "a", "--behaviour", "fail-silently"});
  EXPECT_EQ(result.code, ExitCode::Failed);
  // The tool reported nothing, so the status name is the text that the user gets.
  EXPECT_NE(result.err.find("failed (E_FAIL)"), std::string::npos);

  result = RunWith({"copy-features", "--in-features", "a", "--behaviour", "cancel"});
  EXPECT_EQ(result.code, ExitCode::Cancelled);
}

TEST(Command, AProgressBarOnATerminalOnly) {
  const std::vector<std::string> args{"copy-features", "--in-features", "a", "--behaviour", "progress"};
  auto result = RunWith(args, true);
  // After two of four steps the bar has 15 of its 30 places filled. The carriage return draws it
  // over the previous state on the same line.
  EXPECT_NE(result.err.find("\rCopying [###############...............] 50%"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("100%\n"), std::string::npos);  // the bar's line ends before the next message
  // The bar goes to the error stream and messages to standard output, so redirected results stay
  // free of it. "done" and its line end make the 5 characters compared.
  EXPECT_EQ(result.out.substr(result.out.size() - 5), "done\n");
  EXPECT_EQ(RunWith(args, false).err, "");
  auto quiet = args;
  quiet.emplace_back("--quiet");
  // --quiet suppresses the bar even on a terminal.
  EXPECT_EQ(RunWith(quiet, true).err, "");
}

}  // namespace
}  // namespace mbx::cli

namespace mbx::cli {
namespace {

// Replaces Execute alone. Parameters, validation and class name are inherited, so the arguments
// are parsed and accepted as before and the run fails no earlier than in the tool.
class ThrowingTool : public FakeCopyTool {
 public:
  host::Status Execute(ParameterArray&, TrackCancel&, EnvironmentManager&, GPMessages&) override {
    throw std::runtime_error("out.gpkg: disk I/O error");
  }
};

class ThrowingTools final : public ToolProvider {
 public:
  std::vector<std::string> RegisteredNames() const override { return {"GPFC2FC"}; }
  host::Ref<IGPFunction> Create(const std::string&, std::string&) const override {
    return host::Ref<IGPFunction>::Adopt(new frame::GPToolObject<ThrowingTool>(nullptr, {}));
  }
};

TEST(Command, AToolThatThrowsFailsTheRunInWords) {
  std::ostringstream out;
  std::ostringstream err;
  TrackCancel tracker;
  const std::vector<std::string> args{"copy-features", "--in-features", "a"};
  // Called directly because RunWith always uses FakeTools. The exception must not leave
  // RunCommand: its text goes to the error stream and the run counts as failed, like one whose
  // tool reported an error.
  EXPECT_EQ(RunCommand(args, ThrowingTools(), {out, err, false}, tracker), ExitCode::Failed);
  EXPECT_NE(err.str().find("out.gpkg: disk I/O error"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace mbx::cli
