/*
 * Stages CAD drawings in a new geodatabase, with a check while the parameters are edited and a run
 * that does the work. The check marks problems on single parameters; the run validates again, then
 * settles the output path, the spatial reference and the drawings' extent before it touches the
 * disk. Only then is an existing output deleted, the store created and the import started, with
 * what the extent pass learned handed on to it. Keep that order: a refusal must come while the old
 * output is still there.
 */
#include "tools/cad/cad_import_tool.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/utf8.h"
#include "host/core/file_system_path.h"
#include "host/framework/text_table.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/workspace.h"
#include "tools/cad/export_engine.h"
#include "tools/cad/staging_extent.h"
#include "tools/cad/staging_import.h"
#include "tools/cad/staging_schema.h"
#include "tools/tool_names.h"

namespace mbx::tools::cad {
namespace {

using host::framework::FormatText;

constexpr host::framework::TextId kExplodeText = 2037, kInputFilesText = 2038, kSpatialReferenceText = 2060,
                                  kOutputText = 2100, kOutputExists = 2145, kUnableToOverwrite = 2146,
                                  kUnableToCreate = 2147;

/// Why a staging geodatabase cannot be made at a path whose extension names no store that is written here.
std::string UnwritableStoreCause(const host::FileSystemPath& path) {
  // The extension is compared without regard to case, so ".MDB" gets the same specific answer.
  if (EqualsNoCase(path.Extension(), "mdb")) return ".mdb geodatabases cannot be written here; name a .gdb or .gpkg";
  return "a staging geodatabase is a .gdb or a .gpkg";
}

/// A spatial reference that cannot be read is refused before the run, where the user sees which value it was.
void CheckSpatialReference(ParameterArray& values) {
  // An empty value is no error: the run then takes the environment's output coordinate system, if
  // there is one.
  const std::string definition = GPFunctionBase::GetBSTRValue(values, kImportSpatialReference);
  if (definition.empty()) return;
  try {
    // The parsed reference is dropped; the call matters only for the exception it throws on a
    // definition it cannot read. The run parses the text again.
    host::geometry::SpatialReference::FromDefinition(definition);
  } catch (const std::exception& error) {
    GPFunctionBase::SetBadParameter(std::string(error.what()) + "; give EPSG:CODE, WKT or a PROJ string",
                                    kImportSpatialReference, values);
  }
}

}  // namespace

GPImportCAD::GPImportCAD() : GPFunctionBase("GPImportCAD", host::framework::kGPToolDialogClassId) {
  SetDisplayName("Import from CAD");
}

Status GPImportCAD::ParameterInfo(ParameterArray* out) {
  if (out == nullptr) return Status::Pointer;
  // Values are later fetched by position through the kImport constants, so the order of these Add
  // calls must match them.
  host::framework::ParameterList list;
  list.Add("Input_Files", LoadText(kInputFilesText), DataType::MultiValue(DataTypeKind::File));
  list.Add("out_personal_gdb", LoadText(kOutputText), DataType::Of(DataTypeKind::Workspace)).Output();
  list.Add("spatial_reference", LoadText(kSpatialReferenceText), DataType::Of(DataTypeKind::SpatialReference))
      .Optional()
      .Environment(std::string(host::framework::env::kOutputCoordinateSystem));
  list.Add("Explode_Complex", LoadText(kExplodeText), DataType::Of(DataTypeKind::Boolean))
      .Optional()
      .Default(Value::Boolean(false))
      .WithDomain(GPFunctionBase::MakeBooleanDomain("Explode_Complex", "Do_Not_Explode_Complex"));
  *out = list.Take();
  return Status::Ok;
}

Status GPImportCAD::Validate(ParameterArray& values, bool updateValues,
                             host::framework::EnvironmentManager& environment) {
  // An array too short to hold the explode flag is refused before anything indexes into it.
  if (values.size() <= kImportExplode) return Status::InvalidArgument;
  const Status status = utilities_.InternalValidate(values, updateValues, environment);
  if (host::Failed(status)) return status;
  // Whether each drawing can be opened is the run's to find out: one that cannot is a warning there, not an error.
  if (values[kImportInputFiles].message.text.find("does not exist") != std::string::npos) {
    // The error is recognised by the words "does not exist" in its text, so other input errors
    // stay. Clearing has to come before the next step, which proposes an output only while the
    // inputs carry no error; otherwise one missing drawing would leave the output without a
    // proposal.
    GPFunctionBase::ClearParameterMessage(kImportInputFiles, values);
  }
  if (updateValues && !host::framework::GPUtilities::HasError(values, kImportInputFiles)) {
    GPFunctionBase::GenerateDefaultOutputPath(environment, *this, values, kImportOutput, kImportInputFiles, "gdb",
                                              &utilities_);
  }
  CheckSpatialReference(values);
  const std::string output = GPFunctionBase::GetCatalogPath(values, kImportOutput);
  // An existing output is a warning when overwriting is allowed and an error when it is not. The
  // run asks the environment again before it deletes.
  if (!output.empty() && std::filesystem::exists(output)) {
    std::string text = FormatText(kOutputExists, {output});
    if (GPFunctionBase::GetOverwriteOutputs(environment)) {
      GPFunctionBase::SetWarningParameter(std::move(text), kImportOutput, values);
    } else {
      GPFunctionBase::SetBadParameter(std::move(text), kImportOutput, values, host::geodata::kOutputExists);
    }
  }
  return Status::Ok;
}

Status GPImportCAD::Execute(ParameterArray& values, host::framework::TrackCancel& trackCancel,
                            host::framework::EnvironmentManager& environment, host::framework::GPMessages& messages) {
  Status status = GPFunctionBase::DialogStartup(trackCancel, *this, messages);
  if (host::Failed(status)) return status;
  status = GPFunctionBase::ValidateValues(*this, values, environment, messages);
  // Compared with Ok rather than tested with Failed, so any other status also ends the run here.
  if (status != Status::Ok) return status;

  std::vector<std::string> files;
  for (const Value& item : GPFunctionBase::UnpackGPValue(values, kImportInputFiles).Items()) {
    // An item without a catalog path is taken as the text the user gave, so each input keeps its
    // place in `files`, on which the later lookup by index relies.
    files.push_back(item.CatalogPath().empty() ? item.AsText() : item.CatalogPath());
  }
  const std::string output = GPFunctionBase::GetCatalogPath(values, kImportOutput);
  const host::FileSystemPath outputPath(output);
  // An empty path and an extension that names no store kind are both refused here, ahead of any
  // deletion.
  if (output.empty() || !StagingStoreKind(outputPath)) {
    return GPFunctionBase::GPChainOtherError(
        host::geodata::kValueRefused, FormatText(kUnableToCreate, {output}) + ": " + UnwritableStoreCause(outputPath),
        messages);
  }
  // An input drawing that is the staging store, or lies in it, would be deleted before it is read.
  for (const std::string& file : files) {
    if (host::geodata::CatalogPathsOverlap(outputPath, host::FileSystemPath(file))) {
      return GPFunctionBase::GPChainOtherError(
          host::geodata::kValueRefused,
          "The output " + output + " is or holds the input drawing " + file + "; stage the drawings elsewhere",
          messages);
    }
  }
  // The tool's own parameter wins over the environment. When neither gives a definition, the
  // reference stays default-constructed and goes into the extent pass like that.
  host::geometry::SpatialReference reference;
  try {
    std::string definition = GPFunctionBase::GetBSTRValue(values, kImportSpatialReference);
    if (definition.empty()) definition = GPFunctionBase::GetOutputSpatialRef(environment).value_or("");
    if (!definition.empty()) reference = host::geometry::SpatialReference::FromDefinition(definition);
  } catch (const std::exception& error) {
    return GPFunctionBase::GPChainOtherError(Status::InvalidArgument, error.what(), messages);
  }
  // The grid of the staging classes is fitted to the drawings before anything is deleted or made.
  ExtentPass extent = ApplyInputExtentToSpatialReference(reference, files);
  // When no drawing opens there is nothing to stage, and an old output is kept. Inputs that are not there or are no
  // drawings by name are refused values; a drawing that cannot be read fails the run.
  if (std::ranges::all_of(extent.unopened, [](const auto& cause) { return cause.has_value(); })) {
    bool refused = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
      messages.AddWarning(UnableToOpenText(files[i], *extent.unopened[i]));
      std::error_code missing;
      // One existing file with a drawing's name turns the result from a refused value into a
      // failure: a missing a.dwg alone is refused, but together with an existing, unreadable b.dwg
      // the run fails. The error code overload keeps a path that cannot be queried from throwing;
      // it counts as not there.
      if (std::filesystem::exists(files[i], missing) && !DrawingKindOfPath(files[i]).empty()) refused = false;
    }
    return GPFunctionBase::GPChainOtherError(refused ? host::geodata::kValueRefused : Status::Fail,
                                             std::string(kNoDrawingOpened), messages);
  }
  std::error_code error;
  if (std::filesystem::exists(output, error)) {
    // Only a staging store of the kind this tool writes is replaced; anything else at the path stays as it is.
    std::optional<std::string> refusal;
    if (!GPFunctionBase::GetOverwriteOutputs(environment)) {
      refusal = "it exists and the environment does not allow overwriting";
    } else {
      refusal = host::geodata::WhyWorkspaceIsNotDeletable(outputPath);
    }
    // The deletion is tried only when there is no refusal, because the second operand is not
    // evaluated otherwise. A failed deletion is therefore reported without a cause after the path.
    if (refusal ||
        host::Failed(GPFunctionBase::DeleteOutput(utilities_, output, {DataTypeKind::Workspace}, messages))) {
      messages.AddError(2, FormatText(kUnableToOverwrite, {output}) + (refusal ? ": " + *refusal : ""));
      return Status::Fail;
    }
  }
  std::shared_ptr<host::geodata::Workspace> staging;
  try {
    // Must follow the deletion, as the new store takes the same path. A failure here comes after
    // the old output is gone, so it cannot be brought back.
    staging = CreateStagingGeodatabase(outputPath, reference);
  } catch (const std::exception& failure) {
    messages.AddError(2, FormatText(kUnableToCreate, {output}) + ": " + failure.what());
    return Status::Fail;
  }
  if (host::Failed(GPFunctionBase::CheckTrackCancel(trackCancel, messages))) return Status::Ok;

  CadImportSettings settings;
  settings.SetMessages(&messages);
  settings.SetExplodeComplex(GPFunctionBase::GetBooleanValue(values, kImportExplode).value_or(false));
  // `files` and the parts of `extent` are moved from here on, so anything that still needs the
  // paths or causes has to run earlier.
  settings.SetInputFiles(std::move(files));
  settings.SetFirstDrawing(std::move(extent.firstDrawing));
  settings.SetKnownExtents(std::move(extent.extents));
  // Only a file geodatabase gets a grid reach; for other stores the setting is left untouched. The
  // reference is changed in place, which is harmless to the steps below since none of them reads
  // it.
  if (staging->Kind() == host::geodata::WorkspaceKind::FileGeodatabase) {
    reference.SetDefaultPrecisions();
    settings.SetGridReach(GridReach::Of(reference));
  }
  status = settings.ImportCadFilesToStaging(*staging, &trackCancel);
  // A cancelled import is answered through the cancel check, not as an error; every other status,
  // success included, goes through the error check with the collected messages.
  if (status == Status::Abort) return GPFunctionBase::CheckTrackCancel(trackCancel, messages);
  return GPFunctionBase::CheckForErrors(status, messages);
}

}  // namespace mbx::tools::cad
