#include "host/framework/gp_function_base.h"

#include <filesystem>

#include "base/utf8.h"

namespace mbx::host::framework {

namespace {

std::int32_t Code(Status status) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(status)); }

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

/// The last component of a catalog path; both separators split it.
std::string_view LastComponent(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Parent(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash);
}

}  // namespace

GPFunctionBase::GPFunctionBase(std::string name, const ClassId& dialogClassId)
    : name_(std::move(name)), dialogClassId_(dialogClassId) {}

GPFunctionBase::~GPFunctionBase() = default;

std::string GPFunctionBase::DisplayName() const { return displayName_.empty() ? name_ : displayName_; }

Status GPFunctionBase::DialogStartup(TrackCancel& trackCancel, IGPFunction& tool, GPMessages& messages) {
  if (!trackCancel.ContinueRun()) return Status::Abort;
  messages.AddMessage("Executing: " + tool.Name());
  return Status::Ok;
}

Status GPFunctionBase::ValidateValues(IGPFunction& tool, ParameterArray& values, EnvironmentManager& environment,
                                      GPMessages& messages) {
  const Status status = tool.Validate(values, false, environment);
  if (Failed(status)) return status;
  bool failed = false;
  for (const auto& parameter : values) {
    if (parameter.message.severity == MessageSeverity::Error) {
      messages.AddError(Code(Status::Fail), ParameterMessageText(parameter));
      failed = true;
    } else if (parameter.message.severity == MessageSeverity::Warning) {
      messages.AddWarning(ParameterMessageText(parameter));
    }
  }
  return failed ? Status::Fail : Status::Ok;
}

std::string GPFunctionBase::ParameterMessageText(const Parameter& parameter) {
  return parameter.name + ": " + parameter.message.text;
}

bool GPFunctionBase::GetOverwriteOutputs(const EnvironmentManager& environment) {
  return environment.OverwriteOutputs();
}

Status GPFunctionBase::CheckTrackCancel(const TrackCancel& trackCancel, GPMessages& messages) {
  if (trackCancel.ContinueRun()) return Status::Ok;
  messages.AddAbort("Cancelled function");
  return Status::Abort;
}

Status GPFunctionBase::CheckForErrors(Status status, const GPMessages& messages) {
  if (Failed(status)) return status;
  return messages.HasError() ? Status::Fail : status;
}

Status GPFunctionBase::GPChainOtherError(Status status, std::string text, GPMessages& messages) {
  const Status failing = Failed(status) ? status : Status::Fail;
  messages.AddError(Code(failing), std::move(text));
  return failing;
}

Status GPFunctionBase::DeleteOutput(const GPUtilities& utilities, std::string_view catalogPath,
                                    const std::vector<DataTypeKind>& expectedKinds, GPMessages& messages) {
  const Status status = utilities.Delete(catalogPath, expectedKinds);
  if (Failed(status)) {
    messages.AddError(Code(status), "Cannot delete the existing output " + std::string(catalogPath) + " (" +
                                        std::string(StatusName(status)) + ")");
  }
  return status;
}

Value& GPFunctionBase::UnpackGPValue(ParameterArray& values, std::size_t index) { return values.at(index).value; }

void GPFunctionBase::PackGPValue(Value value, ParameterArray& values, std::size_t index) {
  values.at(index).value = std::move(value);
}

std::string GPFunctionBase::GetBSTRValue(const ParameterArray& values, std::size_t index) {
  return values.at(index).value.AsText();
}

void GPFunctionBase::SetBSTRValue(std::string text, ParameterArray& values, std::size_t index) {
  values.at(index).value = Value::Text(std::move(text));
}

std::optional<bool> GPFunctionBase::GetBooleanValue(const ParameterArray& values, std::size_t index) {
  return values.at(index).value.AsBoolean();
}

std::string GPFunctionBase::GetCatalogPath(const ParameterArray& values, std::size_t index) {
  return values.at(index).value.CatalogPath();
}

bool GPFunctionBase::GetAltered(const ParameterArray& values, std::size_t index) { return values.at(index).altered; }

bool GPFunctionBase::GetValidated(const ParameterArray& values, std::size_t index) {
  return values.at(index).validated;
}

void GPFunctionBase::EnableParameter(ParameterArray& values, std::size_t index, bool enabled) {
  values.at(index).enabled = enabled;
}

void GPFunctionBase::SetBadParameter(std::string text, std::size_t index, ParameterArray& values, Status code) {
  values.at(index).message = {MessageSeverity::Error, std::move(text), static_cast<std::int32_t>(code)};
}

void GPFunctionBase::SetWarningParameter(std::string text, std::size_t index, ParameterArray& values) {
  auto& message = values.at(index).message;
  if (message.severity != MessageSeverity::Error) message = {MessageSeverity::Warning, std::move(text), 0};
}

void GPFunctionBase::ClearParameterMessage(std::size_t index, ParameterArray& values) { values.at(index).message = {}; }

bool GPFunctionBase::IsFolderLocation(std::string_view catalogPath) {
  if (catalogPath.empty() || EqualsNoCase(catalogPath, "in_memory")) return false;
  // A geodatabase, or anything inside one, is not a folder.
  for (std::string_view path = catalogPath; !path.empty() && path != "."; path = Parent(path)) {
    const auto name = LastComponent(path);
    if (EndsWithNoCase(name, ".gdb") || EndsWithNoCase(name, ".gpkg")) return false;
    if (Parent(path) == path) break;
  }
  std::error_code error;
  return !std::filesystem::exists(catalogPath, error) || std::filesystem::is_directory(catalogPath, error);
}

void GPFunctionBase::TestForDotsInOutput(ParameterArray& values, std::size_t locationIndex, std::size_t nameIndex) {
  const std::string location = GetCatalogPath(values, locationIndex);
  const std::string name = GetBSTRValue(values, nameIndex);
  if (location.empty() || name.empty() || IsFolderLocation(location)) return;
  if (name.find('.') != std::string::npos) {
    SetBadParameter("the name \"" + name + "\" may not contain a dot inside a geodatabase", nameIndex, values);
  }
}

void GPFunctionBase::TestOutputName(ParameterArray& values, std::size_t nameIndex) {
  const std::string name = GetBSTRValue(values, nameIndex);
  if (name.find_first_of("/\\") != std::string::npos || name == ".." || name == ".") {
    SetBadParameter("the name \"" + name + "\" must be a single name, without a path", nameIndex, values);
  }
}

std::optional<WKSEnvelope> GPFunctionBase::GetAOI(const EnvironmentManager& environment) {
  return environment.Extent();
}

std::optional<std::string> GPFunctionBase::GetOutputSpatialRef(const EnvironmentManager& environment) {
  return environment.Get(env::kOutputCoordinateSystem);
}

Status GPFunctionBase::GenerateDefaultOutputPath(const EnvironmentManager& environment, const IGPFunction& tool,
                                                 ParameterArray& values, std::size_t outputIndex,
                                                 std::size_t inputIndex, std::string_view extension,
                                                 const GPUtilities* utilities) {
  Parameter& output = values.at(outputIndex);
  if (output.altered || !output.value.IsEmpty()) return Status::False;
  const std::string input = values.at(inputIndex).value.Items().empty()
                                ? std::string()
                                : values.at(inputIndex).value.Items().front().CatalogPath();
  if (input.empty()) return Status::False;

  std::string location = environment.Get(env::kWorkspace).value_or(std::string(Parent(input)));
  // A dataset inside a geodatabase proposes its file or folder beside the geodatabase.
  while (!IsFolderLocation(location) && Parent(location) != location && location != ".") {
    location = std::string(Parent(location));
  }
  std::string stem(LastComponent(input));
  if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
  stem += "_" + tool.Name();
  const std::string suffix = extension.empty() ? std::string() : "." + std::string(extension);

  const auto taken = [&](const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) || (utilities && utilities->Exists(path));
  };
  std::string candidate = location + "/" + stem + suffix;
  for (int number = 1; taken(candidate); ++number) {
    candidate = location;
    candidate.append("/").append(stem).append(std::to_string(number)).append(suffix);
  }
  output.value = Value::Text(candidate);
  return Status::Ok;
}

BooleanDomain GPFunctionBase::MakeBooleanDomain(std::string trueKeyword, std::string falseKeyword) {
  return {std::move(trueKeyword), std::move(falseKeyword)};
}

}  // namespace mbx::host::framework
