#include "tools/cad/cad_export_tool.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/replace_file.h"
#include "base/utf8.h"
#include "host/core/file_system_path.h"
#include "host/framework/gp_decode.h"
#include "host/framework/text_table.h"
#include "host/framework/value_text.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/geodata_error.h"
#include "tools/cad/export_engine.h"
#include "tools/tool_names.h"

namespace mbx::tools::cad {
namespace {

using host::framework::FormatText;

constexpr host::framework::TextId kAppendText = 2023, kIgnoreText = 2024, kOutputFileText = 2028,
                                  kOutputTypeText = 2029, kSeedText = 2030, kInputFeatures = 2043, kInvalidType = 2138,
                                  kExporting = 2141, kDgnNeedsSeed = 2143, kCannotOverwrite = 2144,
                                  kErrorOpening = 2148, kOpenSeed = 2113, kUnableToCreate = 2115;
constexpr std::int32_t kFailCode = static_cast<std::int32_t>(Status::Fail);

struct OutputType {
  std::string_view keyword, kind, version;
};
// R2005 has no code of its own: it is written as R2004.
constexpr std::array<OutputType, 11> kOutputTypes{{{"DGN_V8", "DGN", "8"},
                                                   {"DWG_R14", "DWG", "AC1014"},
                                                   {"DWG_R2000", "DWG", "AC1015"},
                                                   {"DWG_R2004", "DWG", "AC1018"},
                                                   {"DWG_R2005", "DWG", "AC1018"},
                                                   {"DXF_R14", "DXF", "AC1014"},
                                                   {"DXF_R2000", "DXF", "AC1015"},
                                                   {"DXF_R2004", "DXF", "AC1018"},
                                                   {"DXF_R2005", "DXF", "AC1018"},
                                                   {"DXF_R2007", "DXF", "AC1021"},
                                                   {"DWG_R2007", "DWG", "AC1021"}}};

/// One decoded input with the text it was named by and the catalog path it is read from, and its rows sorted into
/// the drawings they name when the run writes those.
struct ExportInput {
  std::string text, catalogPath;
  host::framework::DecodedInput decoded;
  std::optional<std::vector<CadExportEngine::Group>> groups;
};

bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

/// The refusal of a run that would write a drawing it reads, under whatever name (a relative and an absolute path, a
/// link, a drawing's texts named through their drawing): the old file is deleted, or appended to, while the input is
/// still being read from it. Empty when no target is an input.
std::string TargetThatIsAnInput(const std::vector<std::filesystem::path>& targets,
                                const std::vector<ExportInput>& inputs) {
  // A file not there yet, in a folder that is, is no input under any name and holds none: a run that writes a
  // thousand new drawings into one folder asks that folder once.
  std::filesystem::path folderSeen;
  const auto isNewFileInAFolder = [&](const std::filesystem::path& target) {
    std::error_code error;
    if (std::filesystem::symlink_status(target, error).type() != std::filesystem::file_type::not_found) return false;
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (folder == folderSeen) return true;
    if (!std::filesystem::is_directory(folder, error)) return false;
    folderSeen = folder;
    return true;
  };
  for (const auto& target : targets) {
    if (isNewFileInAFolder(target)) continue;
    for (const auto& input : inputs) {
      if (host::geodata::CatalogPathsOverlap(host::FileSystemPath(target.string()),
                                             host::FileSystemPath(input.catalogPath))) {
        return "The output " + target.string() + " is the input " + input.text +
               "; write the drawing to a file of another name";
      }
    }
  }
  return {};
}

/// The drawings a run replaces, moved aside rather than deleted until the run ends: one the run leaves unwritten (a
/// save refused, an input that failed) comes back as it was, and the others go. A run killed meanwhile leaves a
/// drawing it replaced beside its place, hidden, under a name that holds the run's process number.
class ReplacedDrawings {
 public:
  ReplacedDrawings() = default;
  ReplacedDrawings(const ReplacedDrawings&) = delete;
  ReplacedDrawings& operator=(const ReplacedDrawings&) = delete;
  ~ReplacedDrawings() {
    for (const auto& [target, aside] : aside_) {
      std::error_code error;
      if (std::filesystem::exists(std::filesystem::symlink_status(target, error))) {
        std::filesystem::remove(aside, error);
      } else {
        std::filesystem::rename(aside, target, error);
      }
    }
  }

  /// Moves `target` aside; false when it cannot be.
  bool SetAside(const std::filesystem::path& target) {
    std::error_code error;
    const std::string name = "." + target.filename().string() + ".replaced-" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path aside =
          target.parent_path() / (attempt == 0 ? name : name + "-" + std::to_string(attempt));
      if (std::filesystem::exists(std::filesystem::symlink_status(aside, error))) continue;
      std::filesystem::rename(target, aside, error);
      if (error) return false;
      aside_.emplace_back(target, aside);
      return true;
    }
    return false;
  }

 private:
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> aside_;
};

/// Every file the run would replace, checked before any is touched: it must be a regular drawing file and not the
/// seed, and replacing must be allowed. Then they are set aside in `replaced`.
Status SetAsideExistingOutputs(const std::vector<std::filesystem::path>& targets, const std::filesystem::path& seed,
                               bool overwrite, ReplacedDrawings& replaced, GPMessages& messages) {
  std::vector<std::filesystem::path> existing;
  for (const auto& target : targets) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, error))) continue;
    if (!overwrite) {
      messages.AddWarning(target.string() + " exists and overwriting outputs is not allowed");
      return host::geodata::kOutputExists;
    }
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(target, error)) ||
        DrawingKindOfPath(target).empty()) {
      messages.AddWarning(target.string() + " is not a drawing file and is not replaced");
      return host::geodata::kValueRefused;
    }
    if (!seed.empty() && SamePath(target, seed)) {
      // Refused before anything is deleted: the seed would be gone before its copy is made.
      messages.AddWarning(target.string() + " is the seed drawing and is not replaced; name another output or seed");
      return host::geodata::kValueRefused;
    }
    existing.push_back(target);
  }
  for (const auto& target : existing) {
    if (!replaced.SetAside(target)) return Status::Fail;
  }
  return Status::Ok;
}

/// Why a named seed cannot serve, in a sentence; empty when it may (or when none is named).
std::string_view SeedProblem(const std::filesystem::path& seed) {
  if (seed.empty()) return {};
  std::error_code error;
  if (!std::filesystem::exists(seed, error)) return "No such file exists.";
  if (!std::filesystem::is_regular_file(seed, error)) return "It is not a file.";
  if (DrawingKindOfPath(seed).empty()) return "It is not a .dwg, .dxf or .dgn drawing.";
  return {};
}

}  // namespace

bool OutputTypeOf(std::string_view keyword, std::string& kind, std::string& version) {
  for (const auto& type : kOutputTypes) {
    if (type.keyword == keyword) {
      kind = type.kind;
      version = type.version;
      return true;
    }
  }
  return false;
}

GPExportCAD::GPExportCAD() : GPFunctionBase("GPExportCAD", host::framework::kGPToolDialogClassId) {
  SetDisplayName("Export to CAD");
}

Status GPExportCAD::ParameterInfo(ParameterArray* out) {
  if (out == nullptr) return Status::Pointer;
  std::vector<std::string_view> keywords;
  keywords.reserve(std::size(kOutputTypes));
  for (const auto& type : kOutputTypes) keywords.push_back(type.keyword);
  host::framework::ParameterList list;
  list.Add("in_features", LoadText(kInputFeatures), DataType::MultiValue(DataTypeKind::FeatureLayer));
  list.Add("Output_Type", LoadText(kOutputTypeText), DataType::Of(DataTypeKind::String))
      .Default(Value::Text("DWG_R2000"))
      .WithDomain(host::framework::KeywordDomain::FromCodes({"DGN_V8", "DWG_R14", "DWG_R2000", "DXF_R14", "DXF_R2000",
                                                             "DWG_R2004", "DXF_R2004", "DWG_R2005", "DXF_R2005",
                                                             "DWG_R2007", "DXF_R2007"}));
  list.Add("Output_File", LoadText(kOutputFileText), DataType::Of(DataTypeKind::File)).Output();
  list.Add("Ignore_FileNames", LoadText(kIgnoreText), DataType::Of(DataTypeKind::Boolean))
      .Optional()
      .Default(Value::Boolean(true))
      .WithDomain(GPFunctionBase::MakeBooleanDomain("Ignore_Filenames_in_Tables", "Use_Filenames_in_Tables"));
  list.Add("Append_To_Existing", LoadText(kAppendText), DataType::Of(DataTypeKind::Boolean))
      .Optional()
      .Default(Value::Boolean(false))
      .WithDomain(GPFunctionBase::MakeBooleanDomain("Append_To_Existing_Files", "Overwrite_Existing_Files"));
  list.Add("Seed_File", LoadText(kSeedText), DataType::Of(DataTypeKind::File)).Optional();
  *out = list.Take();
  return Status::Ok;
}

std::filesystem::path FindInstallDir() {
  static const std::filesystem::path folder = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&FindInstallDir), &info) == 0 || info.dli_fname == nullptr) {
      return std::filesystem::path();
    }
    std::error_code error;
    const auto file = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path() : file.parent_path();
  }();
  return folder;
}

std::filesystem::path GetTemplatesDir() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path install = FindInstallDir();
    if (install.empty()) return std::filesystem::path();
    const std::filesystem::path installed = install.parent_path() / "share" / "mondrabex" / "templates";
    const std::filesystem::path built = install.parent_path() / "templates";
    std::error_code error;
    return std::filesystem::is_directory(installed, error) || !std::filesystem::is_directory(built, error) ? installed
                                                                                                           : built;
  }();
  return folder;
}

void ProposeSeedFile(ParameterArray& values, std::size_t index, std::string_view seedName) {
  if (index >= values.size() || !GPFunctionBase::GetCatalogPath(values, index).empty()) return;
  const std::filesystem::path folder = GetTemplatesDir();
  if (folder.empty()) return;
  auto parsed = host::framework::ParseValue(values[index], std::vector<std::string>{(folder / seedName).string()});
  if (auto* value = std::get_if<Value>(&parsed)) values[index].value = std::move(*value);
}

Status GPExportCAD::Validate(ParameterArray& values, bool updateValues,
                             host::framework::EnvironmentManager& environment) {
  if (values.size() <= kExportSeed) return Status::InvalidArgument;
  if (updateValues) {
    std::string kind, version;
    if (OutputTypeOf(GPFunctionBase::GetBSTRValue(values, kExportOutputType), kind, version)) {
      // DGN output starts from a seed: the built-in one unless the user names another. A seed proposed for DGN
      // does not survive a change to DWG or DXF; one the user chose stays.
      if (kind == "DGN") {
        ProposeSeedFile(values, kExportSeed, "template2d.dgn");
      } else if (!values[kExportSeed].altered) {
        values[kExportSeed].value = Value();
      }
      GPFunctionBase::GenerateDefaultOutputPath(environment, *this, values, kExportOutputFile, kExportInputs,
                                                FoldCase(kind), &utilities_);
    }
  }
  const Status status = utilities_.InternalValidate(values, updateValues, environment);
  if (host::Failed(status)) return status;
  // Whether the seed exists is the run's to find out, so that it can say so in its own words.
  const std::string seed = GPFunctionBase::GetCatalogPath(values, kExportSeed);
  std::error_code error;
  if (!seed.empty() && !std::filesystem::exists(seed, error))
    GPFunctionBase::ClearParameterMessage(kExportSeed, values);
  return Status::Ok;
}

Status GPExportCAD::Execute(ParameterArray& values, host::framework::TrackCancel& trackCancel,
                            host::framework::EnvironmentManager& environment, GPMessages& messages) {
  Status status = GPFunctionBase::DialogStartup(trackCancel, *this, messages);
  if (host::Failed(status)) return status;
  status = GPFunctionBase::ValidateValues(*this, values, environment, messages);
  if (status != Status::Ok) return status;
  if (host::Failed(GPFunctionBase::CheckTrackCancel(trackCancel, messages))) return Status::Fail;

  // Everything is checked before any file is touched.
  CadExportSettings settings;
  std::string kind, version;
  const std::string type = GPFunctionBase::GetBSTRValue(values, kExportOutputType);
  if (!OutputTypeOf(type, kind, version)) {
    return GPFunctionBase::GPChainOtherError(host::geodata::kValueRefused, LoadText(kInvalidType), messages);
  }
  const std::filesystem::path seed = GPFunctionBase::GetCatalogPath(values, kExportSeed);
  if (kind == "DGN" && seed.empty()) {
    return GPFunctionBase::GPChainOtherError(host::geodata::kValueRefused, LoadText(kDgnNeedsSeed), messages);
  }
  const std::filesystem::path output = GPFunctionBase::GetCatalogPath(values, kExportOutputFile);
  if (DrawingKindOfPath(output) != kind) {
    return GPFunctionBase::GPChainOtherError(host::geodata::kValueRefused,
                                             "The output file " + output.string() + " must have the extension ." +
                                                 FoldCase(kind) + " of the output type " + type,
                                             messages);
  }
  if (const std::string_view cause = SeedProblem(seed); !cause.empty()) {
    return GPFunctionBase::GPChainOtherError(
        host::geodata::kValueRefused, FormatText(kOpenSeed, {seed.string()}) + " " + std::string(cause), messages);
  }
  if (!seed.empty()) {
    if (const std::string mismatch = SeedFormatMismatch(DrawingKindOfPath(seed), kind); !mismatch.empty()) {
      return GPFunctionBase::GPChainOtherError(host::geodata::kValueRefused,
                                               FormatText(kOpenSeed, {seed.string()}) + " " + mismatch, messages);
    }
  }
  settings.SetOutputKind(kind);
  settings.SetVersion(version);
  settings.SetSeedPath(seed);
  settings.SetOutputPath(output);
  settings.SetIgnoreFileNames(GPFunctionBase::GetBooleanValue(values, kExportIgnoreFileNames).value_or(true));
  settings.SetMessages(&messages);
  const bool append = GPFunctionBase::GetBooleanValue(values, kExportAppend).value_or(false);

  // Every input is opened, and the extent of all of them found, before anything is deleted.
  std::vector<ExportInput> inputs;
  std::optional<host::WKSEnvelope> extent;
  for (const Value& item : GPFunctionBase::UnpackGPValue(values, kExportInputs).Items()) {
    ExportInput input{item.AsText(), item.CatalogPath(), {}};
    try {
      input.decoded = host::framework::DecodeFeatureLayer(item);
      const host::WKSEnvelope classExtent = input.decoded.table->Extent();
      if (!classExtent.IsEmpty()) {
        if (!extent) {
          extent = classExtent;
        } else {
          extent->Union(classExtent);
        }
      }
    } catch (const host::geodata::GeodataError& failure) {
      messages.AddError(kFailCode, FormatText(kErrorOpening, {input.text}) + ": " + failure.what());
      return Status::Fail;
    }
    host::framework::UpdateQueryFilterByAOI(input.decoded.filter, environment);
    inputs.push_back(std::move(input));
  }
  settings.SetInputExtent(extent);

  // The drawings the run writes: the named output, and those the rows name when their names are used.
  std::vector<std::filesystem::path> targets{output};
  if (!settings.IgnoreFileNames()) {
    try {
      for (auto& input : inputs) {
        input.groups =
            CadExportEngine::GroupByDocument(*input.decoded.table, input.decoded.filter, nullptr, output, version);
        if (!input.groups) continue;
        for (const auto& group : *input.groups) {
          if (group.path != output) targets.push_back(group.path);
        }
      }
    } catch (const host::geodata::GeodataError& failure) {
      messages.AddError(kFailCode, failure.what());
      return Status::Fail;
    }
  }
  if (std::string refusal = TargetThatIsAnInput(targets, inputs); !refusal.empty()) {
    return GPFunctionBase::GPChainOtherError(host::geodata::kValueRefused, std::move(refusal), messages);
  }
  // Where the named output is the one drawing written, a folder it lacks refuses the run before it begins; the
  // drawings that rows name are each written or not on their own.
  if (targets.size() == 1) {
    if (const std::string missing = MissingFolderCause(output); !missing.empty()) {
      return GPFunctionBase::GPChainOtherError(
          host::geodata::kValueRefused, FormatText(kUnableToCreate, {output.string()}) + ": " + missing, messages);
    }
  }

  ReplacedDrawings replaced;
  if (!append) {
    const Status setAside =
        SetAsideExistingOutputs(targets, seed, GPFunctionBase::GetOverwriteOutputs(environment), replaced, messages);
    if (host::Failed(setAside)) {
      messages.AddError(static_cast<std::int32_t>(setAside), LoadText(kCannotOverwrite));
      return Status::Fail;
    }
  }

  // Each folder that drawings are written into is looked into once for what killed runs left there.
  const FolderListingScope listings;
  CadExportEngine engine(settings);
  bool failed = false;
  for (auto& input : inputs) {
    if (host::Failed(GPFunctionBase::CheckTrackCancel(trackCancel, messages))) return Status::Fail;
    settings.SetLayerName(LayerNameOfInput(input.text));
    messages.AddMessage(FormatText(kExporting, {input.text}));
    try {
      // Sorted into drawings once, for the checks: no groups when the rows all go to the output file.
      if (host::Failed(engine.ExportFeatureClass(*input.decoded.table, input.decoded.filter, nullptr,
                                                 std::move(input.groups)))) {
        failed = true;
      }
    } catch (const host::geodata::GeodataError& failure) {
      messages.AddError(kFailCode, FormatText(kErrorOpening, {input.text}) + ": " + failure.what());
      failed = true;
    }
  }
  if (host::Failed(GPFunctionBase::CheckTrackCancel(trackCancel, messages))) return Status::Fail;
  return GPFunctionBase::CheckForErrors(failed ? Status::Fail : Status::Ok, messages);
}

}  // namespace mbx::tools::cad
