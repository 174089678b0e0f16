/*
 * Offers rasterizing of points, polylines and polygons as framework tools that share one class and
 * branch on its kind. ParameterInfo declares the parameters; Validate proposes defaults, leaves
 * its findings as messages on the values and describes the coming output. Execute validates again,
 * packs the values into a RasterRequest and hands it to RasterizeFeatures. The input path and cell
 * size are read through the same helpers in validation and run, and a cell size of 0 stands for
 * "not given" throughout.
 */
#include "tools/raster/raster_tool.h"

#include <array>
#include <cmath>

#include "base/utf8.h"
#include "host/core/file_system_path.h"
#include "host/framework/output_description.h"
#include "host/framework/text_table.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/raster_dataset.h"
#include "host/geodata/table.h"
#include "host/geometry/spatial_reference.h"
#include "tools/raster/raster_grid.h"
#include "tools/raster/rasterizer.h"
#include "tools/tool_names.h"

namespace mbx::tools::raster {
namespace {

// Ids of localized texts for LoadText and FormatText. The kOutputExists here is a text id;
// host::geodata::kOutputExists, used beside it in CheckOutput, is a status code.
constexpr host::framework::TextId kUnpackingFailed = 2022, kInputFeatures = 2043, kCellSizeText = 2086,
                                  kOutputRaster = 2089, kValueFieldText = 2125, kPriorityFieldText = 2126,
                                  kCellAssignmentText = 2128, kGridNameTooLong = 2136, kOutputExists = 2145;

// What sets one kind of tool apart in its parameter list. Only the first geometryTypeCount entries
// of geometryTypes count; the 0 in a second slot is filler and must not reach the domain.
struct ToolTraits {
  std::array<int, 2> geometryTypes;
  int geometryTypeCount;
  const char* keywords;
  const char* defaultKeyword;
};

// The default keyword has to be one of the listed keywords, because ParameterInfo makes the list
// the domain of the parameter and the default its value.
ToolTraits TraitsOf(RasterTool kind) {
  switch (kind) {
    case RasterTool::Point:
      return {{1, 2}, 2, "MOST_FREQUENT,SUM,MEAN,STANDARD_DEVIATION,MAXIMUM,MINIMUM,RANGE,COUNT", "MOST_FREQUENT"};
    case RasterTool::Polyline:
      return {{3, 0}, 1, "MAXIMUM_LENGTH,MAXIMUM_COMBINED_LENGTH", "MAXIMUM_LENGTH"};
    case RasterTool::Polygon:
      return {{4, 0}, 1, "CELL_CENTER,MAXIMUM_AREA,MAXIMUM_COMBINED_AREA", "CELL_CENTER"};
  }
  return {};
}

// A layer or other dataset value gives the path of the data behind it; any other value gives its
// own path. An empty result means that no input is set, and callers test for that.
std::string InputPath(const ParameterArray& values) {
  const Value& input = GPFunctionBase::UnpackGPValue(const_cast<ParameterArray&>(values), kInFeatures);
  if (const auto* dataset = input.AsDataset()) return dataset->catalogPath;
  return input.CatalogPath();
}

// A number, or the path of a raster whose cell size is taken; 0 when nothing is given.
struct CellSizeValue {
  // NaN when a path was given but no cell size could be read from it, which Validate tells apart
  // from a bad number by the path being set.
  double size = 0;
  // Kept even when the size was read, since CheckOutput must not let the output replace this
  // raster.
  std::string rasterPath;
};
CellSizeValue CellSizeOf(const ParameterArray& values) {
  CellSizeValue result;
  const Value& value = values[kCellSize].value;
  // A number is tried first, so text is taken for a path only when the value does not read as a
  // number.
  if (const auto number = value.AsNumber()) {
    result.size = *number;
    return result;
  }
  const std::string text = value.AsText();
  if (text.empty()) return result;
  result.rasterPath = text;
  const auto size = host::geodata::RasterCellSizeAt(text);
  result.size = size ? *size : std::nan("");
  return result;
}

/// The box that holds an extent once projected: its edges are followed in steps, since a straight edge of one system
/// bends in another and its corners alone may miss the farthest point. Nothing when no point can be projected.
std::optional<host::WKSEnvelope> ProjectedExtent(const host::WKSEnvelope& extent,
                                                 const host::geometry::CoordinateTransform& transform) {
  // Gives 21 positions along each of the four edges, both corners included; step 5 lies at t =
  // 0.25, a quarter of the way along.
  constexpr int kSteps = 20;
  host::WKSEnvelope projected;
  for (int i = 0; i <= kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps;
    const double x = extent.xMin + t * extent.Width(), y = extent.yMin + t * extent.Height();
    // Each pair is copied into px and py, which TransformPoint overwrites, so x and y stay in the
    // source system for the other edges.
    for (auto [px, py] : {std::pair{x, extent.yMin}, {x, extent.yMax}, {extent.xMin, y}, {extent.xMax, y}}) {
      double pz = std::nan("");
      // A point outside the reach of the projection is left out rather than failing the whole box,
      // so an extent that projects only in part still gives one.
      if (transform.TransformPoint(px, py, pz)) projected.Expand(px, py);
    }
  }
  if (projected.IsEmpty()) return std::nullopt;
  return projected;
}

/// The input's extent in the system the raster is made in: the output's coordinate system when one is set, else the
/// input's own. Nothing for an empty input, or for one that cannot be projected (the run says why).
std::optional<host::WKSEnvelope> InputExtent(host::geodata::Table& table, const EnvironmentManager& environment) {
  const host::WKSEnvelope extent = table.Extent();
  if (extent.IsEmpty()) return std::nullopt;
  const auto output = GPFunctionBase::GetOutputSpatialRef(environment);
  const host::geodata::GeometryDef* def = table.GetGeometryDef();
  // Without an output system, or without a geometry definition to project from, the extent is used
  // as it stands.
  if (!output || def == nullptr) return extent;
  try {
    const auto reference = host::geometry::SpatialReference::FromDefinition(*output);
    // Equivalent systems return the extent untouched, which avoids the rounding of a needless
    // projection.
    if (reference.IsEquivalentTo(def->spatialReference)) return extent;
    return ProjectedExtent(extent, host::geometry::CoordinateTransform(def->spatialReference, reference));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The extent the run works on: the environment's, else the input's in the output's system; nullopt when neither
// gives one.
std::optional<host::WKSEnvelope> ProcessingExtent(const std::string& input, const EnvironmentManager& environment) {
  // An extent from the environment is returned as it is, without opening the input or projecting
  // anything.
  if (auto extent = GPFunctionBase::GetAOI(environment)) return extent;
  if (input.empty()) return std::nullopt;
  try {
    // An input that fails to open ends as nullopt, like one without an extent, so callers can only
    // skip their step and not report the cause.
    return InputExtent(*host::geodata::OpenTableAt(host::FileSystemPath(input)), environment);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

/// One file under both names: the same path once resolved, or the same file by identity (a hard link).
bool SamePath(const std::string& a, const std::string& b) {
  // An empty path names no file. CheckOutput relies on this when the cell size is a plain number
  // and its rasterPath is empty.
  if (a.empty() || b.empty()) return false;
  const host::FileSystemPath pa(a), pb(b);
  return pa.Resolved() == pb.Resolved() || host::SameFile(pa, pb);
}

}  // namespace

FeatureToRasterTool::FeatureToRasterTool(std::string name, RasterTool kind)
    : GPFunctionBase(std::move(name), host::framework::kGPToolDialogClassId), kind_(kind) {
  SetDisplayName(kind == RasterTool::Point      ? "Point to Raster"
                 : kind == RasterTool::Polyline ? "Polyline to Raster"
                                                : "Polygon to Raster");
}

// Values are later found by the index constants (kInFeatures, kValueField and so on), so the order
// of the Add calls must agree with them.
Status FeatureToRasterTool::ParameterInfo(ParameterArray* out) {
  if (out == nullptr) return Status::Pointer;
  const ToolTraits traits = TraitsOf(kind_);
  host::framework::ParameterList list;
  host::framework::GeometryTypeDomain geometry;
  geometry.geometryTypes.assign(traits.geometryTypes.begin(), traits.geometryTypes.begin() + traits.geometryTypeCount);
  list.Add("in_features", LoadText(kInputFeatures), DataType::Of(DataTypeKind::FeatureLayer)).WithDomain(geometry);
  list.Add("value_field", LoadText(kValueFieldText), DataType::Of(DataTypeKind::Field))
      .WithDomain(host::framework::FieldTypeDomain{{0, 1, 2, 3, 4, 6, 13}, {}})
      .DependsOn("in_features");
  list.Add("out_raster_dataset", LoadText(kOutputRaster), DataType::Of(DataTypeKind::RasterDataset)).Output();
  // One list serves as both arguments of the domain, so the keywords are shown as they are stored.
  list.Add("cell_assignment", LoadText(kCellAssignmentText), DataType::Of(DataTypeKind::String))
      .Optional()
      .Default(Value::Text(traits.defaultKeyword))
      .WithDomain(host::framework::KeywordDomain::FromLists(traits.keywords, traits.keywords));
  // "NONE" is the default and is also given to the domain as an extra word, since it is not the
  // name of a field. Validate clears the message of this parameter for the same reason.
  list.Add("priority_field", LoadText(kPriorityFieldText), DataType::Of(DataTypeKind::Field))
      .Optional()
      .Default(Value::Text("NONE"))
      .WithDomain(host::framework::FieldTypeDomain{{0, 1, 2, 3, 13}, "NONE"})
      .DependsOn("in_features");
  // The 0 is a marker, not a size: ProposeDefaults replaces it when it can, and otherwise the run
  // derives a size from the extent.
  list.Add("cellsize", LoadText(kCellSizeText), DataType::Of(DataTypeKind::CellSize))
      .Optional()
      .Default(Value::Number(0.0));
  *out = list.Take();
  return Status::Ok;
}

// Fills in what the user has left open, based on the input. Nothing is proposed without an input
// path, and after the output path nothing more if the input cannot be opened.
void FeatureToRasterTool::ProposeDefaults(ParameterArray& values, const EnvironmentManager& environment) const {
  const std::string input = InputPath(values);
  if (input.empty()) return;
  GPFunctionBase::GenerateDefaultOutputPath(environment, *this, values, kOutRaster, kInFeatures, "tif", &utilities_);
  std::shared_ptr<host::geodata::Table> table;
  try {
    table = host::geodata::OpenTableAt(host::FileSystemPath(input));
  } catch (const std::exception&) {
    return;  // the input's own check reports it
  }
  // Points whose shapes carry Z values may take them as cell values: the shape field joins the value field's types.
  if (auto* domain = std::get_if<host::framework::FieldTypeDomain>(&values[kValueField].domain);
      domain != nullptr && kind_ == RasterTool::Point) {
    constexpr int kGeometryType = 7;
    // The type is removed before it may be added again, so repeated validation does not pile up
    // duplicates, and changing to an input without Z values withdraws the offer.
    std::erase(domain->fieldTypes, kGeometryType);
    if (table->GetGeometryDef() != nullptr && table->GetGeometryDef()->hasZ)
      domain->fieldTypes.push_back(kGeometryType);
  }
  // A field name that the user chose, or that is already filled in, is left alone.
  if (!GPFunctionBase::GetAltered(values, kValueField) && GPFunctionBase::GetBSTRValue(values, kValueField).empty()) {
    // The object id by default; a class without one offers its first admitted field.
    if (const auto description = utilities_.Describe(input)) {
      const auto* domain = std::get_if<host::framework::FieldTypeDomain>(&values[kValueField].domain);
      std::string chosen;
      for (const auto& field : description->fields) {
        // The object id wins wherever it stands and ends the search. With field types 7, 1, 6 and
        // no Z values, the field of type 1 is noted first and then replaced by the one of type 6.
        if (field.fieldType == 6) {
          chosen = field.name;
          break;
        }
        if (chosen.empty() && domain != nullptr && domain->Admits(field.fieldType)) chosen = field.name;
      }
      if (!chosen.empty()) GPFunctionBase::PackGPValue(Value::Text(chosen), values, kValueField);
    }
  }
  // A size that the user altered stays, and while the input still counts as validated no new size
  // is worked out. A changed input thus brings a new proposal.
  if (!GPFunctionBase::GetAltered(values, kCellSize) && !GPFunctionBase::GetValidated(values, kInFeatures)) {
    // The size counts in the raster's units: an input in metres made into a raster in degrees takes a size in
    // degrees.
    std::optional<host::WKSEnvelope> extent = GPFunctionBase::GetAOI(environment);
    if (!extent) {
      try {
        extent = InputExtent(*table, environment);
      } catch (const std::exception&) {
        return;
      }
    }
    if (!extent) return;
    // A degenerate extent, such as that of a single point, has no default size; the value then
    // keeps what it had.
    if (const auto size = DefaultCellSize(*extent)) {
      GPFunctionBase::PackGPValue(Value::Number(*size), values, kCellSize);
    }
  }
}

// Stops at the first problem, so the output carries one message. The checks run from the name
// itself to what already exists at the path.
void FeatureToRasterTool::CheckOutput(ParameterArray& values, const EnvironmentManager& environment) const {
  const std::string output = GPFunctionBase::GetCatalogPath(values, kOutRaster);
  if (output.empty() || host::framework::GPUtilities::HasError(values, kOutRaster)) return;
  const std::filesystem::path path(output);
  // The length limit holds only for names without an extension, which stand for grids: 13
  // characters pass, 14 do not.
  if (path.extension().empty() && path.filename().string().size() > 13) {
    GPFunctionBase::SetBadParameter(LoadText(kGridNameTooLong), kOutRaster, values);
    return;
  }
  try {
    host::geodata::CheckRasterOutputPath(path);
  } catch (const host::geodata::GeodataError& error) {
    GPFunctionBase::SetBadParameter(error.what(), kOutRaster, values);
    return;
  }
  // Must come before the existence check: with overwriting allowed, that one gives only a warning,
  // and the run would go on to replace its own input.
  if (SamePath(output, InputPath(values)) || SamePath(output, CellSizeOf(values).rasterPath)) {
    GPFunctionBase::SetBadParameter("The output " + output + " is also an input", kOutRaster, values);
    return;
  }
  if (host::geodata::RasterExists(path) || utilities_.Exists(output)) {
    std::string text = host::framework::FormatText(kOutputExists, {output});
    // The same text is a warning when overwriting is allowed and otherwise an error with its own
    // status code.
    if (GPFunctionBase::GetOverwriteOutputs(environment)) {
      GPFunctionBase::SetWarningParameter(std::move(text), kOutRaster, values);
    } else {
      GPFunctionBase::SetBadParameter(std::move(text), kOutRaster, values, host::geodata::kOutputExists);
    }
  }
}

// Problems with the values are left on the parameters as messages and the result is still Ok; a
// failing status means that validation itself could not be done. With updateValues false the
// checks run, but no defaults are proposed and no output is described.
Status FeatureToRasterTool::Validate(ParameterArray& values, bool updateValues, EnvironmentManager& environment) {
  if (values.size() <= kCellSize) return Status::InvalidArgument;
  // Defaults come before the framework's own validation, so that proposed values are checked like
  // entered ones.
  if (updateValues) ProposeDefaults(values, environment);
  const Status status = utilities_.InternalValidate(values, updateValues, environment);
  if (host::Failed(status)) return status;
  // An error left on the unused priority field would keep DescribeOutput from describing anything.
  if (EqualsNoCase(GPFunctionBase::GetBSTRValue(values, kPriorityField), "NONE")) {
    GPFunctionBase::ClearParameterMessage(kPriorityField, values);
  }
  if (!host::framework::GPUtilities::HasError(values, kCellSize)) {
    const CellSizeValue cellSize = CellSizeOf(values);
    if (!cellSize.rasterPath.empty() && std::isnan(cellSize.size)) {
      GPFunctionBase::SetBadParameter(cellSize.rasterPath + " is neither a number nor a raster", kCellSize, values);
    } else if (!(cellSize.size >= 0) || !std::isfinite(cellSize.size)) {
      GPFunctionBase::SetBadParameter("The cell size must be a positive number", kCellSize, values);
    }
  }
  // The order matters: CheckGrid skips inputs that CheckProjectable has marked, and DescribeOutput
  // looks at the errors of all the checks before it.
  CheckProjectable(values, environment);
  CheckGrid(values, environment);
  CheckOutput(values, environment);
  if (updateValues) DescribeOutput(values, environment);
  return Status::Ok;
}

/// Shapes without a coordinate system cannot be made into a raster in another one: they would be taken as degrees or
/// metres by guess.
void FeatureToRasterTool::CheckProjectable(ParameterArray& values, const EnvironmentManager& environment) const {
  // Without an output system nothing is projected, so an unknown input system does no harm here.
  if (host::framework::GPUtilities::HasError(values, kInFeatures) || !GPFunctionBase::GetOutputSpatialRef(environment))
    return;
  const std::string input = InputPath(values);
  try {
    const auto table = host::geodata::OpenTableAt(host::FileSystemPath(input));
    const host::geodata::GeometryDef* def = table->GetGeometryDef();
    if (def == nullptr || !def->spatialReference.IsUnknown()) return;
  } catch (const std::exception&) {
    return;  // the input's own check reports it
  }
  GPFunctionBase::SetBadParameter(
      "The shapes of " + input + " have no coordinate system and cannot be projected into the output's", kInFeatures,
      values);
}

void FeatureToRasterTool::CheckGrid(ParameterArray& values, const EnvironmentManager& environment) const {
  if (host::framework::GPUtilities::HasError(values, kCellSize) ||
      host::framework::GPUtilities::HasError(values, kInFeatures))
    return;
  const double cellSize = CellSizeOf(values).size;
  if (!(cellSize > 0)) return;  // the run derives one that fits
  const std::optional<host::WKSEnvelope> extent = ProcessingExtent(InputPath(values), environment);
  if (!extent) return;
  try {
    // Only points grow the extent, and only when it comes from the input: a point on the edge then
    // lies inside a cell, while an extent set in the environment is kept as given.
    const bool grow = kind_ == RasterTool::Point && !GPFunctionBase::GetAOI(environment);
    // The 1 byte per cell affects only the size quoted in the message. Both calls throw
    // std::invalid_argument, and either error lands on the cell size, the value the user can
    // change.
    CheckGridFits(SnapExtentToCell(*extent, cellSize, grow), 1);
  } catch (const std::invalid_argument& error) {
    GPFunctionBase::SetBadParameter(error.what(), kCellSize, values);
  }
}

void FeatureToRasterTool::DescribeOutput(ParameterArray& values, const EnvironmentManager& environment) const {
  // Only values without an error describe an output; an earlier description no longer holds.
  host::framework::ClearOutputDescription(values, kOutRaster);
  // Any error on any parameter ends here, after the old description has been cleared, so later
  // tools do not build on outdated properties.
  if (host::framework::GPUtilities::HasError(values, std::nullopt)) return;
  const std::string input = InputPath(values);
  const std::optional<host::WKSEnvelope> extent = ProcessingExtent(input, environment);
  // Cells are whole numbers unless the value field holds fractions (or, for points, the shape's Z) or the rule
  // averages, as the run decides.
  bool integerCells = true;
  const std::string valueField = GPFunctionBase::GetBSTRValue(values, kValueField);
  if (const auto description = utilities_.Describe(input)) {
    for (const auto& field : description->fields) {
      if (EqualsNoCase(field.name, valueField)) {
        integerCells = !(field.fieldType == 2 || field.fieldType == 3 || field.fieldType == 7);
      }
    }
  }
  if (kind_ == RasterTool::Point) {
    const std::string rule = GPFunctionBase::GetBSTRValue(values, kCellAssignment);
    if (EqualsNoCase(rule, "MEAN") || EqualsNoCase(rule, "STANDARD_DEVIATION")) integerCells = false;
    // Comes last because a count is whole whatever the field holds: a field of type 3 gives whole
    // cells under COUNT but not under SUM.
    if (EqualsNoCase(rule, "COUNT")) integerCells = true;
  }
  // The size the run will use: the value's, or the default that the run derives from the extent.
  double cellSize = CellSizeOf(values).size;
  // If there is no extent, or it gives no default, the size stays 0 and the next line puts 1 in
  // its place, so the description always has a positive size.
  if (cellSize == 0 && extent) cellSize = DefaultCellSize(*extent).value_or(0.0);
  if (!(cellSize > 0)) cellSize = 1.0;
  host::framework::SetRasterOutputProperties(values, kOutRaster, extent, cellSize, integerCells);
}

// Errors are reported through messages and the returned status. The values are validated first,
// because the user may run the tool without having had them checked.
Status FeatureToRasterTool::Execute(ParameterArray& values, host::framework::TrackCancel& trackCancel,
                                    EnvironmentManager& environment, host::framework::GPMessages& messages) {
  Status status = GPFunctionBase::ValidateValues(*this, values, environment, messages);
  // Stricter than the Failed tests below: any status other than Ok stops the run.
  if (status != Status::Ok) return status;
  status = GPFunctionBase::DialogStartup(trackCancel, *this, messages);
  if (host::Failed(status)) return status;

  RasterRequest request;
  request.tool = kind_;
  const std::string input = InputPath(values);
  const std::string output = GPFunctionBase::GetCatalogPath(values, kOutRaster);
  if (input.empty() || output.empty()) {
    messages.AddError(1, LoadText(kUnpackingFailed));
    return Status::Fail;
  }
  // Only a dataset value, such as a layer with a selection by query, carries a where clause; for a
  // plain path the request keeps its default.
  if (const auto* dataset = GPFunctionBase::UnpackGPValue(values, kInFeatures).AsDataset()) {
    request.whereClause = dataset->whereClause;
  }
  request.output = output;
  request.valueField = GPFunctionBase::GetBSTRValue(values, kValueField);
  request.cellAssignment = GPFunctionBase::GetBSTRValue(values, kCellAssignment);
  if (request.cellAssignment.empty()) request.cellAssignment = TraitsOf(kind_).defaultKeyword;
  request.priorityField = GPFunctionBase::GetBSTRValue(values, kPriorityField);
  // A 0 is passed on as it is, and the run then derives the size from the extent.
  request.cellSize = CellSizeOf(values).size;
  request.extent = GPFunctionBase::GetAOI(environment);
  if (const auto reference = GPFunctionBase::GetOutputSpatialRef(environment)) {
    request.outputReference = host::geometry::SpatialReference::FromDefinition(*reference);
  }
  status = GPFunctionBase::CheckTrackCancel(trackCancel, messages);
  if (host::Failed(status)) return status;

  try {
    // The input is opened and read before the output is touched; the old output is replaced only on success.
    const auto table = host::geodata::OpenTableAt(host::FileSystemPath(input));
    // The first call, with done at 0, opens the progress bar with the total; each later call moves
    // it one step whatever done says. RasterizeFeatures therefore has to report 0 once and then
    // every unit once: for a total of 12, one call and then 12 more.
    const auto progress = [&trackCancel, &output](std::size_t done, std::size_t total) {
      if (done == 0) {
        trackCancel.StartProgress("Rasterizing into " + output, static_cast<std::int64_t>(total));
      } else {
        trackCancel.StepProgress();
      }
    };
    const RunOutcome outcome = RasterizeFeatures(
        *table, request, [&trackCancel] { return trackCancel.ContinueRun(); }, progress);
    // CheckTrackCancel turns the cancellation into the status and message that the framework
    // expects.
    if (outcome == RunOutcome::Cancelled) return GPFunctionBase::CheckTrackCancel(trackCancel, messages);
  } catch (const RasterValueRefused& error) {
    return GPFunctionBase::GPChainOtherError(host::geodata::kValueRefused, error.what(), messages);
  } catch (const host::geodata::GeodataError& error) {
    return GPFunctionBase::GPChainOtherError(error.GetStatus(), error.what(), messages);
  } catch (const std::exception& error) {
    return GPFunctionBase::GPChainOtherError(Status::Fail, error.what(), messages);
  }
  status = GPFunctionBase::CheckTrackCancel(trackCancel, messages);
  return GPFunctionBase::CheckForErrors(status, messages);
}

}  // namespace mbx::tools::raster
