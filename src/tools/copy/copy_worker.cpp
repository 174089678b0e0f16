#include "tools/copy/copy_worker.h"

#include <memory>
#include <optional>

#include "base/utf8.h"
#include "host/core/file_system_path.h"
#include "host/framework/copy_engine.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/text_table.h"
#include "host/geodata/annotation_class.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/workspace.h"
#include "tools/copy/copy_schema.h"
#include "tools/tool_names.h"

namespace mbx::tools::copy {
namespace {

using host::FileSystemPath;
using host::framework::CopyFieldInfo;
using host::framework::FieldMapping;
using host::geodata::DatasetKind;
using host::geodata::GeodataError;
using host::geodata::GeometryDef;
using host::geodata::Table;

constexpr host::framework::TextId kOutputExists = 2145;

/// A failed step: the status to end with and the error to report.
struct StepError {
  Status status;
  std::string text;
};

Status Report(const StepError& error, GPMessages& messages) {
  return GPFunctionBase::GPChainOtherError(error.status, error.text, messages);
}

/// "Enabled" and "Disabled" (any case) decide; anything else follows the input.
bool FlagFromEnvironment(const EnvironmentManager& environment, std::string_view name, bool input) {
  const std::optional<std::string> setting = environment.Get(name);
  if (!setting) return input;
  if (EqualsNoCase(*setting, "Enabled")) return true;
  if (EqualsNoCase(*setting, "Disabled")) return false;
  return input;
}

/// The checks that need no change to anything, in the order a user would fix them.
struct CheckedInput {
  std::shared_ptr<Table> table;
  host::framework::SelectionSet selection;
  bool hasSelection = false;
  FieldMapping mapping;
};

CheckedInput CheckInput(const CopyRequest& request) {
  CheckedInput checked;
  const FileSystemPath inputPath(request.input.catalogPath);
  try {
    checked.table = host::geodata::OpenTableAt(inputPath);
  } catch (const GeodataError& error) {
    throw StepError{error.GetStatus(), "Cannot open the input " + request.input.catalogPath + ": " + error.what()};
  }
  if (host::geodata::CatalogPathsOverlap(FileSystemPath(request.outputPath), inputPath)) {
    throw StepError{host::geodata::kValueRefused, "The output " + request.outputPath + " is the input " +
                                                      request.input.catalogPath + " or lies inside it; choose another"};
  }
  // A where clause that cannot run must fail before an old output is gone.
  try {
    if (!request.input.whereClause.empty() || !request.whereClause.empty()) {
      host::geodata::QueryFilter layer;
      layer.whereClause = request.input.whereClause;
      checked.selection = host::framework::MakeSelectionSet(*checked.table, &layer);
      if (!request.whereClause.empty()) {
        host::geodata::QueryFilter clause;
        clause.whereClause = request.whereClause;
        checked.selection = host::framework::Select(*checked.table, checked.selection, clause);
      }
      checked.hasSelection = true;
    }
  } catch (const GeodataError& error) {
    throw StepError{error.GetStatus(), "The where clause \"" + request.whereClause + "\" cannot be used on " +
                                           request.input.catalogPath + ": " + error.what()};
  }
  try {
    if (request.fieldMappingText.empty()) {
      checked.mapping = FieldMapping::FromInput(checked.table->GetFields());
    } else {
      checked.mapping = FieldMapping::Parse(request.fieldMappingText);
      checked.mapping.Resolve(checked.table->GetFields());
      if (checked.mapping.IsEmpty()) checked.mapping = FieldMapping::FromInput(checked.table->GetFields());
    }
  } catch (const host::framework::FieldMappingError& error) {
    throw StepError{host::geodata::kValueRefused, std::string("Field mapping: ") + error.what()};
  }
  return checked;
}

/// An annotation class travels whole: its reference scale, options, classes, symbols and subtypes go with its rows.
/// They are kept only by a GeoPackage, so any other output is refused before anything is deleted; and a field
/// mapping that leaves out an annotation field makes plain features, since the output could no longer be read as
/// annotation.
std::optional<host::geodata::AnnotationProperties> AnnotationToCarry(const CopyRequest& request, Table& input,
                                                                     const FieldMapping& mapping,
                                                                     GPMessages& messages) {
  if (request.kind != CopyKind::Features) return std::nullopt;
  std::optional<host::geodata::AnnotationProperties> properties = host::geodata::ReadAnnotationProperties(input);
  if (!properties) return std::nullopt;
  const host::geodata::CatalogLocation location =
      host::geodata::ParseCatalogPath(FileSystemPath(request.outputLocation));
  if (!EqualsNoCase(location.workspace.Extension(), "gpkg")) {
    throw StepError{host::geodata::kValueRefused, request.input.catalogPath +
                                                      " is an annotation class, which only a .gpkg can hold with its "
                                                      "classes and symbols; choose a GeoPackage for " +
                                                      request.outputPath};
  }
  for (const host::geodata::Field& field : host::geodata::AnnotationBaseFields({})) {
    if (field.type == host::geodata::FieldType::ObjectId || field.type == host::geodata::FieldType::Geometry) continue;
    bool kept = false;
    for (std::size_t k = 0; k < mapping.Count() && !kept; ++k)
      kept = EqualsNoCase(mapping.At(k).output.name, field.name);
    if (!kept) {
      messages.AddWarning("The field mapping leaves out " + field.name + ": " + request.outputPath +
                          " is written as plain features, not as annotation");
      return std::nullopt;
    }
  }
  return properties;
}

/// Removes an existing output of the expected kind when overwriting is allowed; refuses it otherwise.
void ReplaceExistingOutput(const CopyRequest& request, DatasetKind kind) {
  const FileSystemPath output(request.outputPath);
  const std::string exists = host::framework::FormatText(kOutputExists, {request.outputPath});
  if (!host::geodata::DatasetExists(output)) return;
  if (!request.overwrite) throw StepError{host::geodata::kOutputExists, exists};
  try {
    host::geodata::DeleteDatasetAt(output, kind);
  } catch (const GeodataError& error) {
    throw StepError{error.GetStatus(), exists + ": " + error.what()};
  }
  if (host::geodata::DatasetExists(output)) throw StepError{host::geodata::kOutputExists, exists};
}

/// The output's shape definition from the input's and the environment, worked out before anything is deleted: a
/// coordinate system that cannot be used must not cost the old output.
std::optional<GeometryDef> OutputShape(const CopyRequest& request, const Table& input,
                                       const EnvironmentManager& environment) {
  if (request.kind == CopyKind::Rows) return std::nullopt;
  const GeometryDef* from = input.GetGeometryDef();
  if (from == nullptr)
    throw StepError{host::geodata::kValueRefused, request.input.catalogPath + " has no shapes to copy"};
  GeometryDef shape = *from;
  shape.hasZ = FlagFromEnvironment(environment, host::framework::env::kOutputZFlag, from->hasZ);
  shape.hasM = FlagFromEnvironment(environment, host::framework::env::kOutputMFlag, from->hasM);
  const std::optional<std::string> crs = environment.Get(host::framework::env::kOutputCoordinateSystem);
  if (!crs || crs->empty()) return shape;
  // Shapes that lie nowhere known cannot be projected, and labelling them with the system asked for would place them
  // where they are not.
  if (from->spatialReference.IsUnknown()) {
    throw StepError{host::geodata::kValueRefused, "The shapes of " + request.input.catalogPath +
                                                      " have no coordinate system and cannot be projected into " +
                                                      *crs};
  }
  try {
    shape.spatialReference = host::geometry::SpatialReference::FromDefinition(*crs);
    if (!from->spatialReference.IsEquivalentTo(shape.spatialReference)) {
      host::geometry::CoordinateTransform(from->spatialReference, shape.spatialReference);
    }
  } catch (const std::exception& error) {
    throw StepError{host::geodata::kValueRefused,
                    "The output coordinate system " + *crs + " cannot be used: " + std::string(error.what())};
  }
  return shape;
}

/// A feature class in a feature dataset takes the dataset's coordinates unless the environment names others.
void UseDatasetReference(std::optional<GeometryDef>& shape, host::geodata::Workspace& workspace,
                         const std::string& featureDataset, const EnvironmentManager& environment) {
  const std::optional<std::string> crs = environment.Get(host::framework::env::kOutputCoordinateSystem);
  if (!shape || featureDataset.empty() || (crs && !crs->empty())) return;
  const auto reference = workspace.FeatureDatasetReference(featureDataset);
  if (!reference.IsUnknown()) shape->spatialReference = reference;
}

/// When the input lies in the output's database, it is read through the output's own connection: a second
/// connection's open read would keep the writer from ever taking the file for itself once its cache fills.
void ReadThroughOutput(const CopyRequest& request, host::geodata::Workspace& workspace, CheckedInput& input) {
  if (workspace.IsFolder()) return;
  const host::geodata::CatalogLocation in = host::geodata::ParseCatalogPath(FileSystemPath(request.input.catalogPath));
  if (!(in.workspace.Resolved() == workspace.Path().Resolved()) || in.name.empty()) return;
  try {
    input.table = workspace.OpenTable(in.name);
  } catch (const GeodataError& error) {
    throw StepError{error.GetStatus(), "Cannot open the input " + request.input.catalogPath + ": " + error.what()};
  }
}

/// One entry per input field, then each field map's inputs pointed at the field the map fills. An input used by two
/// maps gets a second entry, so that each map receives it.
CopyFieldInfo BuildFieldInfo(const Table& input, const FieldMapping& mapping, const OutputSchema& schema) {
  CopyFieldInfo info;
  const host::geodata::Fields& fields = input.GetFields();
  for (std::size_t i = 0; i < fields.Count(); ++i) {
    info.AddEntry(static_cast<int>(i), fields.At(i).name, fields.At(i).name, false);
  }
  for (std::size_t k = 0; k < mapping.Count(); ++k) {
    if (!schema.mapTargets[k]) continue;
    const host::framework::FieldMap& map = mapping.At(k);
    const std::string& outputName = schema.fields.At(*schema.mapTargets[k]).name;
    for (std::size_t j = 0; j < map.inputs.size(); ++j) {
      const host::framework::FieldMapInput& mapped = map.inputs[j];
      int index = info.FindEntry(mapped.field);
      if (index < 0) continue;
      if (info.At(static_cast<std::size_t>(index)).copied) {
        index = static_cast<int>(info.AddEntry(fields.FindField(mapped.field), mapped.field, mapped.field, false));
      }
      host::framework::CopyFieldEntry& entry = info.At(static_cast<std::size_t>(index));
      entry.newName = outputName;
      entry.copied = true;
      entry.rule = map.rule;
      entry.joiner = map.joiner;
      entry.start = mapped.start;
      entry.end = mapped.end;
      entry.mapOrder = static_cast<int>(j);
    }
  }
  return info;
}

}  // namespace

Status RunCopy(const CopyRequest& request, const EnvironmentManager& environment,
               host::framework::TrackCancel* trackCancel, GPMessages& messages, std::int64_t* rowsCopied) {
  if (!host::framework::GoesOn(trackCancel)) return Status::Abort;
  const DatasetKind kind = request.kind == CopyKind::Features ? DatasetKind::FeatureClass : DatasetKind::Table;
  try {
    CheckedInput input = CheckInput(request);
    std::optional<GeometryDef> shape = OutputShape(request, *input.table, environment);
    const auto annotation = AnnotationToCarry(request, *input.table, input.mapping, messages);
    ReplaceExistingOutput(request, kind);

    host::geodata::CatalogLocation location = host::geodata::ParseCatalogPath(FileSystemPath(request.outputLocation));
    // A location inside a database names a feature dataset.
    if (location.featureDataset.empty()) location.featureDataset = location.name;
    std::shared_ptr<host::geodata::Workspace> workspace;
    try {
      workspace = host::geodata::OpenWorkspace(location.workspace, host::geodata::OpenMode::CreateIfMissing);
    } catch (const GeodataError& error) {
      throw StepError{error.GetStatus(),
                      "Cannot open the output location " + location.workspace.Text() + ": " + error.what()};
    }
    // A folder keeps each dataset as a file named with its extension; a database by the name alone.
    location.name = request.outputName;
    if (workspace->IsFolder()) {
      const FileSystemPath file(request.outputName);
      if (EqualsNoCase(file.Extension(), "shp") || EqualsNoCase(file.Extension(), "dbf")) {
        location.name = file.BaseName();
      }
    }
    ReadThroughOutput(request, *workspace, input);
    // Tables go into the workspace itself; feature classes into their feature dataset when the path names one.
    const std::string featureDataset = request.kind == CopyKind::Features ? location.featureDataset : std::string();
    UseDatasetReference(shape, *workspace, featureDataset, environment);
    if (shape) shape->spatialReference.SetDefaultPrecisions();

    std::vector<host::framework::FieldNameChange> changes;
    const OutputSchema schema = BuildOutputSchema(input.mapping, shape, workspace->Kind(), &changes);
    for (const auto& change : changes) {
      messages.AddWarning("Field " + change.from + " is written as " + change.to + " (" + change.reason + ")");
    }
    if (workspace->IsFolder()) {
      for (const host::geodata::Field& field : schema.fields) {
        if (field.type == host::geodata::FieldType::Date && !field.dateOnly)
          messages.AddWarning("Field " + field.name + " is written as a date: a .dbf keeps no time of day");
      }
    }

    std::shared_ptr<Table> output;
    try {
      host::geodata::CreateOptions options;
      options.featureDataset = featureDataset;
      options.configurationKeyword = request.configKeyword;
      options.spatialIndex = shape.has_value();
      output = workspace->CreateTable(location.name, schema.fields, options);
    } catch (const GeodataError& error) {
      throw StepError{error.GetStatus(), "Cannot create " + request.outputPath + ": " + error.what()};
    }

    const CopyFieldInfo info = BuildFieldInfo(*input.table, input.mapping, schema);
    host::framework::CopyOptions options;
    options.copyShapes = shape.has_value();
    options.configKeyword = request.configKeyword;
    const Status status =
        host::framework::GPCopyDeleteFeaturesEx(*input.table, *output, input.hasSelection ? &input.selection : nullptr,
                                                info, options, messages, environment, trackCancel, rowsCopied);
    if (host::Succeeded(status) && annotation) {
      try {
        host::geodata::WriteAnnotationProperties(*output, *annotation);
      } catch (const GeodataError& error) {
        // Rows without their classes and symbols are no annotation class: nothing half-made stays.
        output.reset();
        workspace->DeleteDataset(location.name, kind);
        throw StepError{error.GetStatus(),
                        "Cannot store the annotation classes of " + request.outputPath + ": " + error.what()};
      }
    }
    if (host::Succeeded(status) && shape) {
      // An index that cannot be built costs speed, not data.
      try {
        if (!output->HasSpatialIndex()) output->CreateSpatialIndex();
      } catch (const GeodataError& error) {
        messages.AddWarning("No spatial index for " + request.outputPath + ": " + error.what());
      }
    }
    return status;
  } catch (const StepError& error) {
    return Report(error, messages);
  } catch (const GeodataError& error) {
    return Report({error.GetStatus(), request.outputPath + ": " + error.what()}, messages);
  }
}

}  // namespace mbx::tools::copy
