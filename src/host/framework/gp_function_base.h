#pragma once

// The base of every tool: its names and the helpers that every tool's Validate and Execute are written with.
//
// A tool derives from GPFunctionBase and supplies ParameterInfo, Validate and Execute; the component frame wraps it
// into a counted object (which supplies QueryInterface, AddRef and Release). Execute follows one shape everywhere:
//
//     if (Failed(DialogStartup(trackCancel, *this, messages))) return Status::Fail;
//     if (Failed(ValidateValues(*this, values, environment, messages))) return Status::Fail;
//     ... unpack values, delete existing outputs when GetOverwriteOutputs(environment), do the work ...
//     return CheckForErrors(CheckTrackCancel(trackCancel, messages), messages);

#include <optional>
#include <string>
#include <string_view>

#include "host/framework/gp_function.h"
#include "host/framework/gp_utilities.h"

namespace mbx::host::framework {

/// The dialog class every tool names.
inline constexpr ClassId kGPToolDialogClassId = ParseGuid("{9D630A4D-74D1-416F-8C01-4AA7DDCFF0FA}");

class GPFunctionBase : public IGPFunction {
 public:
  GPFunctionBase(std::string name, const ClassId& dialogClassId);
  virtual ~GPFunctionBase();
  GPFunctionBase(const GPFunctionBase&) = delete;
  GPFunctionBase& operator=(const GPFunctionBase&) = delete;

  std::string Name() const override { return name_; }
  /// The display name set by the tool, or the name.
  std::string DisplayName() const override;
  ClassId DialogCLSID() const override { return dialogClassId_; }
  std::string FullName() const override { return name_; }
  std::string HelpFile() const override { return {}; }
  int HelpContext() const override { return 0; }
  std::string MetadataFile() const override { return {}; }
  /// None: a tool that reads settings lists them beside its parameters.
  std::span<const std::string_view> EnvironmentSettings() const override { return {}; }

  // --- run steps -----------------------------------------------------------------------------------------------
  /// Writes the opening message of a run; a failing status means the run must not start.
  static Status DialogStartup(TrackCancel& trackCancel, IGPFunction& tool, GPMessages& messages);
  /// Validates every value through the tool's own Validate (without completing values) and copies each
  /// parameter's warning or error into the sink, named by its keyword. Fails when any parameter holds an error.
  static Status ValidateValues(IGPFunction& tool, ParameterArray& values, EnvironmentManager& environment,
                               GPMessages& messages);
  /// The text by which ValidateValues passes a parameter's message on: its keyword, then the message.
  static std::string ParameterMessageText(const Parameter& parameter);
  static bool GetOverwriteOutputs(const EnvironmentManager& environment);
  /// Status::Abort with a message once the run is cancelled, else Status::Ok.
  static Status CheckTrackCancel(const TrackCancel& trackCancel, GPMessages& messages);
  /// The run's final status: a failing `status` stands; otherwise Fail whenever the sink holds an error.
  static Status CheckForErrors(Status status, const GPMessages& messages);
  /// Adds `text` as an error with the failing status's code and returns a failing status (Fail for a success).
  static Status GPChainOtherError(Status status, std::string text, GPMessages& messages);
  /// Deletes an existing output of one of the expected kinds; an error names the path and the cause.
  static Status DeleteOutput(const GPUtilities& utilities, std::string_view catalogPath,
                             const std::vector<DataTypeKind>& expectedKinds, GPMessages& messages);

  // --- values --------------------------------------------------------------------------------------------------
  /// The value itself, so that changing it changes the parameter's value. Throws std::out_of_range for a bad index.
  static Value& UnpackGPValue(ParameterArray& values, std::size_t index);
  static void PackGPValue(Value value, ParameterArray& values, std::size_t index);
  /// The value as text (empty when empty).
  static std::string GetBSTRValue(const ParameterArray& values, std::size_t index);
  static void SetBSTRValue(std::string text, ParameterArray& values, std::size_t index);
  static std::optional<bool> GetBooleanValue(const ParameterArray& values, std::size_t index);
  /// The catalog path of a dataset value, or of a text value.
  static std::string GetCatalogPath(const ParameterArray& values, std::size_t index);
  static bool GetAltered(const ParameterArray& values, std::size_t index);
  static bool GetValidated(const ParameterArray& values, std::size_t index);
  static void EnableParameter(ParameterArray& values, std::size_t index, bool enabled);

  // --- validation messages -------------------------------------------------------------------------------------
  /// `code` says what went wrong (an output that exists is host::geodata::kOutputExists), for a host to act on.
  static void SetBadParameter(std::string text, std::size_t index, ParameterArray& values, Status code = Status::Ok);
  static void SetWarningParameter(std::string text, std::size_t index, ParameterArray& values);
  static void ClearParameterMessage(std::size_t index, ParameterArray& values);
  /// An output name inside a geodatabase may not hold a dot; a folder output may (its extension).
  static void TestForDotsInOutput(ParameterArray& values, std::size_t locationIndex, std::size_t nameIndex);
  /// An output name is one name: a path separator or ".." would place the output outside its location.
  static void TestOutputName(ParameterArray& values, std::size_t nameIndex);
  /// Whether a location names a folder (not a geodatabase, a dataset inside one or "in_memory").
  static bool IsFolderLocation(std::string_view catalogPath);

  // --- environment and defaults --------------------------------------------------------------------------------
  static std::optional<WKSEnvelope> GetAOI(const EnvironmentManager& environment);
  static std::optional<std::string> GetOutputSpatialRef(const EnvironmentManager& environment);
  /// Proposes a path for an empty, unaltered output from its input: the workspace setting (or the input's own
  /// location when none is set), the input's name, the tool's name and `extension` ("dwg", "" for a folder such as a
  /// coverage), numbered until nothing is there. The output is a file or a folder, so it is proposed in a folder:
  /// beside the geodatabase that holds the input.
  static Status GenerateDefaultOutputPath(const EnvironmentManager& environment, const IGPFunction& tool,
                                          ParameterArray& values, std::size_t outputIndex, std::size_t inputIndex,
                                          std::string_view extension, const GPUtilities* utilities);
  static BooleanDomain MakeBooleanDomain(std::string trueKeyword, std::string falseKeyword);

 protected:
  void SetDisplayName(std::string displayName) { displayName_ = std::move(displayName); }

 private:
  std::string name_;
  std::string displayName_;
  ClassId dialogClassId_;
};

}  // namespace mbx::host::framework
