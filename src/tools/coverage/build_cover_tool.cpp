#include "tools/coverage/build_cover_tool.h"

#include <array>
#include <limits>
#include <map>
#include <utility>

#include "base/utf8.h"
#include "host/core/file_system_path.h"
#include "host/framework/gp_decode.h"
#include "host/framework/linear_distance.h"
#include "host/framework/text_table.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/coverage_store.h"
#include "host/geodata/geodata_error.h"
#include "host/geometry/spatial_reference.h"
#include "tools/coverage/coverage_annotation.h"
#include "tools/coverage/coverage_builder.h"
#include "tools/tool_names.h"

namespace mbx::tools::coverage {
namespace {

using host::topology::CoverageClass;

constexpr host::framework::TextId kEmptyOutputWarning = 2003, kUnpackingFailed = 2022, kInputFeatureClasses = 2039,
                                  kOutputCoverage = 2053, kDoublePrecision = 2058, kXYTolerance = 2061,
                                  kNoValidInputs = 2110, kMismatch = 2137, kPointWithAreas = 2162,
                                  kMoreThanOneArc = 2163, kMoreThanOneLabel = 2164, kMoreThanOneNode = 2165,
                                  kMoreThanOnePoint = 2166, kMoreThanOnePolygon = 2167, kMoreThanOneTic = 2168,
                                  kOutputExists = 2145;

constexpr int kPointGeometry = 1, kMultipointGeometry = 2, kPolylineGeometry = 3, kPolygonGeometry = 4;
/// Not a geometry type: what MismatchCause is given for an annotation input, whose boxes' geometry does not count.
constexpr int kAnnotationGeometry = -1;
constexpr std::size_t kInputNameBytes = 13;
constexpr std::int32_t kTextItemLimit = 320;

std::string Upper(std::string_view keyword) { return ToUpper(keyword); }

/// Whether the dataset at a path is annotation; false for anything that cannot be opened, which the inputs' own
/// check reports.
bool IsAnnotationAt(const std::string& catalogPath) {
  try {
    const auto table = host::geodata::OpenTableAt(host::FileSystemPath(catalogPath));
    return table && IsAnnotationInput(*table);
  } catch (const std::exception&) {
    return false;
  }
}

/// The coordinate system of an input, or none. A GeoPackage stores a class without one under a placeholder that reads
/// as "Undefined geographic SRS" (or "Undefined Cartesian SRS"): it names no system and no units, and taken as a
/// geographic system it would shrink the tolerance to a millimetre's worth of a degree and label the coverage so.
host::geometry::SpatialReference SystemOf(const host::geodata::GeometryDef& def) {
  const host::geometry::SpatialReference& reference = def.spatialReference;
  if (!reference.IsUnknown() && !reference.EpsgCode() && reference.Name().starts_with("Undefined ")) return {};
  return reference;
}

/// The default tolerance: one millimetre in the units of the coordinate system, 0.001 when they are unknown.
double DefaultTolerance(const host::geometry::SpatialReference& reference) {
  if (!reference.IsUnknown() && reference.IsGeographic()) return 0.001 / host::geometry::kMetresPerDegree;
  return 0.001;
}

/// The cluster tolerance in the units of the coordinate system: a bare number counts in them, a distance with a unit
/// is converted; nothing when none is given.
std::optional<double> ClusterTolerance(const Value& value, const host::geometry::SpatialReference& reference) {
  if (const auto number = value.AsNumber()) return number;
  const std::string* text = value.AsTextValue();
  if (text == nullptr || text->empty()) return std::nullopt;
  const auto distance = host::framework::ParseLinearDistance(*text);
  if (!distance) return std::nullopt;
  return host::framework::DistanceInUnitsOf(*distance, reference);
}

/// What a keyword that does not fit its input should have been.
std::string MismatchCause(const std::string& catalogPath, const std::string& keyword, int geometryType) {
  std::string_view fitting = "LABEL or POINT";
  if (geometryType == kPolylineGeometry) fitting = "ARC or ROUTE";
  if (geometryType == kPolygonGeometry) fitting = "POLYGON or REGION";
  if (geometryType == kAnnotationGeometry) fitting = "ANNO (it holds annotation)";
  std::string cause = catalogPath + " takes type " + std::string(fitting);
  if (ClassCodeOfKeyword(keyword, false) == CoverageClass::None) {
    cause += "; " + keyword + " is none of ANNO, ARC, LABEL, LINK, NODE, POINT, POLYGON, REGION, ROUTE, SECTION, TIC";
  }
  return cause;
}

/// Reads a feature input's values once, for what its fields' declarations do not tell: whether a 64-bit integer
/// field's values fit the widest integer item (else it becomes a double item, marked in the descriptor), and how
/// long the texts of a field of unlimited width are. Warns, naming the field, where a value will not arrive whole: a
/// text longer than an item holds, an integer beyond what a double holds exactly.
void SurveyValues(CoverageInputDescriptor& input, const std::string& name, host::framework::GPMessages& messages) {
  const host::geodata::Fields& fields = input.featureClass->GetFields();
  std::vector<std::size_t> integers, texts;
  for (std::size_t i = 0; i < fields.Count(); ++i) {
    const host::geodata::Field& field = fields.At(i);
    if (field.type == host::geodata::FieldType::BigInteger) integers.push_back(i);
    if (field.type == host::geodata::FieldType::String && field.length <= 0) texts.push_back(i);
  }
  if (integers.empty() && texts.empty()) return;
  struct Inexact {
    std::int64_t count = 0;
    std::int64_t value = 0;
    std::int64_t row = 0;
  };
  constexpr std::int64_t kExactInDouble = std::int64_t{1} << 53;
  input.integersAsDoubles.assign(fields.Count(), false);
  std::map<std::size_t, Inexact> inexact;
  std::map<std::size_t, std::size_t> longest;
  host::geodata::SearchCursor cursor = input.featureClass->Search(input.queryFilter);
  host::geodata::Row row;
  while (cursor.Next(row)) {
    for (const std::size_t i : integers) {
      const auto value = row.Value(i).AsInt64();
      if (!value) continue;
      if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max()) {
        input.integersAsDoubles[i] = true;
      }
      // 2^63, the one double that a 64-bit value rounds to without being one itself.
      const double asDouble = static_cast<double>(*value);
      const bool exact = asDouble < 9223372036854775808.0 && static_cast<std::int64_t>(asDouble) == *value;
      if ((*value > kExactInDouble || *value < -kExactInDouble) && !exact) {
        Inexact& found = inexact[i];
        if (found.count++ == 0) found.value = *value, found.row = row.ObjectId();
      }
    }
    for (const std::size_t i : texts) {
      if (const auto* text = row.Value(i).Get<std::string>()) longest[i] = std::max(longest[i], CharacterCount(*text));
    }
  }
  for (const auto& [i, found] : inexact) {
    messages.AddWarning(host::framework::FormatText(
        "Field %s of input %s holds %d integers that its double item holds only approximately, the first %s in row %d",
        {fields.At(i).name, name, std::to_string(found.count), std::to_string(found.value),
         std::to_string(found.row)}));
  }
  for (const auto& [i, characters] : longest) {
    if (characters <= static_cast<std::size_t>(kTextItemLimit)) continue;
    messages.AddWarning(host::framework::FormatText(
        "Field %s of input %s holds texts of up to %d characters, which will be truncated to %d",
        {fields.At(i).name, name, std::to_string(characters), std::to_string(kTextItemLimit)}));
  }
}

}  // namespace

CoverageClass ClassCodeOfKeyword(std::string_view keyword, bool anyPolygonInput) {
  static const std::map<std::string, CoverageClass> codes{
      {"POINT", CoverageClass::Point},     {"ARC", CoverageClass::Arc},     {"POLYGON", CoverageClass::Polygon},
      {"NODE", CoverageClass::Node},       {"TIC", CoverageClass::Tic},     {"ANNO", CoverageClass::Anno},
      {"SECTION", CoverageClass::Section}, {"ROUTE", CoverageClass::Route}, {"LINK", CoverageClass::Link},
      {"REGION", CoverageClass::Region}};
  const std::string upper = Upper(keyword);
  if (upper == "LABEL") return anyPolygonInput ? CoverageClass::Label : CoverageClass::Point;
  const auto found = codes.find(upper);
  return found == codes.end() ? CoverageClass::None : found->second;
}

CoverageClass ClassCodeOfGeometry(int geometryType, bool anyPolygonInput) {
  switch (geometryType) {
    case kPointGeometry:
    case kMultipointGeometry:
      return anyPolygonInput ? CoverageClass::Label : CoverageClass::Point;
    case kPolylineGeometry:
      return CoverageClass::Route;
    case kPolygonGeometry:
      return CoverageClass::Region;
    default:
      return CoverageClass::None;
  }
}

GPBuildCover::GPBuildCover() : GPFunctionBase("GPBuildCover", host::framework::kGPToolDialogClassId) {
  SetDisplayName("Build Coverage");
}

Status GPBuildCover::ParameterInfo(ParameterArray* out) {
  if (out == nullptr) return Status::Pointer;
  host::framework::ParameterList list;
  list.Add("in_features", LoadText(kInputFeatureClasses), DataType::MultiValue(DataTypeKind::CoverageFeatureClass));
  list.Add("out_cover", LoadText(kOutputCoverage), DataType::Of(DataTypeKind::Coverage)).Output();
  list.Add("cluster_tolerance", LoadText(kXYTolerance), DataType::Of(DataTypeKind::LinearDistance))
      .Optional()
      .Environment(std::string(host::framework::env::kXYTolerance))
      .DependsOn("in_features");
  list.Add("precision", LoadText(kDoublePrecision), DataType::Of(DataTypeKind::Boolean))
      .Optional()
      .Default(Value::Boolean(true))
      .WithDomain(GPFunctionBase::MakeBooleanDomain("DOUBLE", "SINGLE"));
  *out = list.Take();
  return Status::Ok;
}

Status GPBuildCover::Validate(ParameterArray& values, bool updateValues, EnvironmentManager& environment) {
  if (values.size() <= kPrecision) return Status::Pointer;
  if (updateValues) {
    GPFunctionBase::GenerateDefaultOutputPath(environment, *this, values, kOutCover, kInFeatures, "", &utilities_);
  }
  const Status status = utilities_.InternalValidate(values, updateValues, environment);
  if (host::Failed(status)) return status;
  CheckRows(values);
  CheckOutput(values, environment);
  return Status::Ok;
}

/// The output may not hold an input, which replacing it would destroy, and replaces only a coverage, and that only
/// when overwriting is allowed.
void GPBuildCover::CheckOutput(ParameterArray& values, const EnvironmentManager& environment) const {
  const std::string output = GPFunctionBase::GetCatalogPath(values, kOutCover);
  if (output.empty() || host::framework::GPUtilities::HasError(values, kOutCover)) return;
  for (const Value& row : GPFunctionBase::UnpackGPValue(values, kInFeatures).Items()) {
    const std::string path = row.CatalogPath();
    try {
      if (path.empty() || !host::geodata::CatalogPathsOverlap(host::FileSystemPath(output), host::FileSystemPath(path)))
        continue;
    } catch (const host::geodata::GeodataError&) {
      continue;  // a path that does not parse is refused by the inputs' own check
    }
    GPFunctionBase::SetBadParameter(host::framework::FormatText("The output %s contains the input %s", {output, path}),
                                    kOutCover, values);
    return;
  }
  const host::FileSystemPath outputPath(output);
  if (!outputPath.Exists()) return;
  if (!host::geodata::IsCoverage(outputPath)) {
    GPFunctionBase::SetBadParameter(output + " exists and is not a coverage; it is left as it is", kOutCover, values);
  } else if (GPFunctionBase::GetOverwriteOutputs(environment)) {
    GPFunctionBase::SetWarningParameter(host::framework::FormatText(kOutputExists, {output}), kOutCover, values);
  } else {
    GPFunctionBase::SetBadParameter(host::framework::FormatText(kOutputExists, {output}), kOutCover, values,
                                    host::geodata::kOutputExists);
  }
}

/// Fills empty keywords from the geometry, checks that keywords fit their inputs and that each single-instance
/// keyword is used once. Errors of several rows stand together: a later fill never clears an earlier row's error.
void GPBuildCover::CheckRows(ParameterArray& values) const {
  Value& value = GPFunctionBase::UnpackGPValue(values, kInFeatures);
  std::vector<Value> rows = value.Items();
  if (rows.empty()) return;
  std::map<std::string, int> counts;
  bool anyPolygon = false;
  bool filled = false;
  bool mismatch = false;
  std::string mismatchCause;
  for (Value& row : rows) {
    const host::framework::DatasetRef* dataset = row.AsDataset();
    if (dataset == nullptr) continue;
    host::framework::DatasetRef edited = *dataset;
    std::string keyword = Upper(edited.featureType);
    const auto description = utilities_.Describe(edited.catalogPath);
    const int geometryType = description ? description->geometryType : 0;
    // Annotation is read as text, whatever its boxes' geometry says: it takes ANNO and counts as no feature input.
    // Typed as anything else it would be built as annotation all the same, so another type is refused.
    if (keyword == "ANNO") continue;
    if (geometryType != 0 && IsAnnotationAt(edited.catalogPath)) {
      if (keyword.empty()) {
        edited.featureType = "ANNO";
        row = Value::Dataset(edited);
        filled = true;
        continue;
      }
      if (!mismatch) mismatchCause = MismatchCause(edited.catalogPath, keyword, kAnnotationGeometry);
      mismatch = true;
      ++counts[keyword];
      continue;
    }
    anyPolygon = anyPolygon || geometryType == kPolygonGeometry;
    if (keyword.empty() && geometryType != 0) {
      if (geometryType == kPolylineGeometry) keyword = "ROUTE";
      if (geometryType == kPolygonGeometry) keyword = "REGION";
      if (geometryType == kPointGeometry || geometryType == kMultipointGeometry) keyword = "POINT";
      if (!keyword.empty()) {
        edited.featureType = keyword;
        row = Value::Dataset(edited);
        filled = true;
      }
    } else if (!keyword.empty() && geometryType != 0) {
      bool fits = false;
      if (geometryType == kPolylineGeometry) fits = keyword == "ARC" || keyword == "ROUTE";
      if (geometryType == kPolygonGeometry) fits = keyword == "POLYGON" || keyword == "REGION";
      if (geometryType == kPointGeometry || geometryType == kMultipointGeometry) {
        fits = keyword == "LABEL" || keyword == "POINT";
      }
      if (geometryType < kPointGeometry || geometryType > kPolygonGeometry) fits = true;
      if (!fits && !mismatch) mismatchCause = MismatchCause(edited.catalogPath, keyword, geometryType);
      if (!fits) mismatch = true;
    }
    ++counts[keyword];
  }
  if (filled) value = Value::List(rows);
  // Without polygons a label is a point, so a POINT and a LABEL input are two point inputs.
  if (!anyPolygon) counts["POINT"] += std::exchange(counts["LABEL"], 0);
  std::string error;
  if (mismatch) error = LoadText(kMismatch) + ": " + mismatchCause;
  constexpr std::array<std::pair<const char*, host::framework::TextId>, 6> kSingles{{{"POLYGON", kMoreThanOnePolygon},
                                                                                     {"ARC", kMoreThanOneArc},
                                                                                     {"POINT", kMoreThanOnePoint},
                                                                                     {"NODE", kMoreThanOneNode},
                                                                                     {"LABEL", kMoreThanOneLabel},
                                                                                     {"TIC", kMoreThanOneTic}}};
  std::string countError;
  for (const auto& [keyword, text] : kSingles) {
    if (counts[keyword] > 1) {
      countError = LoadText(text);
      break;
    }
  }
  if (countError.empty() && counts["POINT"] > 0 && (counts["POLYGON"] > 0 || counts["REGION"] > 0)) {
    countError = LoadText(kPointWithAreas);
  }
  if (!countError.empty()) error = error.empty() ? countError : error + "; " + countError;
  if (!error.empty()) GPFunctionBase::SetBadParameter(error, kInFeatures, values);
}

Status GPBuildCover::Execute(ParameterArray& values, host::framework::TrackCancel& trackCancel,
                             EnvironmentManager& environment, host::framework::GPMessages& messages) {
  Status status = GPFunctionBase::DialogStartup(trackCancel, *this, messages);
  if (host::Failed(status)) return status;
  const bool overwrite = GPFunctionBase::GetOverwriteOutputs(environment);
  status = GPFunctionBase::ValidateValues(*this, values, environment, messages);
  if (status != Status::Ok) return status;

  const std::vector<Value> rows = GPFunctionBase::UnpackGPValue(values, kInFeatures).Items();
  const std::string output = GPFunctionBase::GetCatalogPath(values, kOutCover);
  if (output.empty()) {
    messages.AddError(1, LoadText(kUnpackingFailed));
    return Status::Fail;
  }
  const std::optional<bool> precision = GPFunctionBase::GetBooleanValue(values, kPrecision);
  const bool doublePrecision = precision.value_or(true);
  const Value& toleranceValue = GPFunctionBase::UnpackGPValue(values, kClusterTolerance);

  // Every input is opened before the output is touched, and an output that holds an input is refused: replacing
  // it would destroy what the build reads. Annotation goes into its subclasses after the build, the rest into the
  // build itself.
  FeatureInputs inputs;
  FeatureInputs annotationInputs;
  host::geometry::SpatialReference reference;
  if (const auto crs = GPFunctionBase::GetOutputSpatialRef(environment)) {
    reference = host::geometry::SpatialReference::FromDefinition(*crs);
  }
  try {
    std::vector<host::framework::DecodedInput> decoded;
    std::vector<bool> annotation;
    bool anyPolygon = false;
    for (const Value& row : rows) {
      const std::string path = row.CatalogPath();
      if (host::geodata::CatalogPathsOverlap(host::FileSystemPath(output), host::FileSystemPath(path))) {
        return GPFunctionBase::GPChainOtherError(
            host::geodata::kValueRefused,
            host::framework::FormatText("The output %s contains the input %s", {output, path}), messages);
      }
      decoded.push_back(host::framework::DecodeFeatureLayer(row));
      annotation.push_back(IsAnnotationInput(*decoded.back().table));
      // A text's box is no area of the coverage: annotation does not make labels into polygon labels.
      const auto* def = decoded.back().table->GetGeometryDef();
      if (!annotation.back() && def != nullptr && def->type == host::geometry::GeometryType::Polygon) anyPolygon = true;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const host::framework::DatasetRef* dataset = rows[i].AsDataset();
      const std::string keyword = dataset != nullptr ? dataset->featureType : std::string();
      CoverageInputDescriptor input;
      input.featureClass = decoded[i].table;
      input.queryFilter = decoded[i].filter;
      input.catalogPath = rows[i].CatalogPath();
      input.classCode = annotation[i] ? CoverageClass::Anno : ClassCodeOfKeyword(keyword, anyPolygon);
      const auto* def = input.featureClass->GetGeometryDef();
      if (input.classCode == CoverageClass::None && def != nullptr) {
        input.classCode = ClassCodeOfGeometry(static_cast<int>(def->type), anyPolygon);
      }
      if (input.classCode == CoverageClass::Anno && !annotation[i]) {
        return GPFunctionBase::GPChainOtherError(
            host::geodata::kValueRefused, "The input " + input.catalogPath + " is typed ANNO but holds no annotation",
            messages);
      }
      const std::string& name = input.featureClass->Name();
      const std::size_t dot = name.rfind('.');
      input.name = std::string(FitBytes(dot == std::string::npos ? name : name.substr(dot + 1), kInputNameBytes));
      // Items hold 320 characters; annotation subclasses take 255, and the warning names the limit that cuts.
      const std::int32_t limit = annotation[i] ? kAnnotationTextLimit : kTextItemLimit;
      for (const auto& field : input.featureClass->GetFields()) {
        if (field.type == host::geodata::FieldType::String && field.length > limit) {
          messages.AddWarning(
              host::framework::FormatText("Field %s of input %s will be truncated from %d to %d in length",
                                          {field.name, name, std::to_string(field.length), std::to_string(limit)}));
        }
      }
      if (!annotation[i]) SurveyValues(input, name, messages);
      if (i == 0 && reference.IsUnknown() && def != nullptr) reference = SystemOf(*def);
      (annotation[i] ? annotationInputs : inputs).push_back(std::move(input));
    }
  } catch (const host::geodata::GeodataError& error) {
    return GPFunctionBase::GPChainOtherError(error.GetStatus(), error.what(), messages);
  }
  // The reader projects a class that has a system; one stored under the placeholder would be read as degrees.
  for (const CoverageInputDescriptor& input : inputs) {
    const auto* def = input.featureClass->GetGeometryDef();
    if (reference.IsUnknown() || def == nullptr || !SystemOf(*def).IsUnknown()) continue;
    return GPFunctionBase::GPChainOtherError(
        host::geodata::kValueRefused,
        "The shapes of " + input.catalogPath + " have no coordinate system and cannot be projected", messages);
  }
  if (inputs.empty() && annotationInputs.empty()) {
    messages.AddMessage(LoadText(kNoValidInputs));
    return Status::Fail;
  }
  const host::FileSystemPath outputPath(output);
  if (outputPath.Exists() && !overwrite) {
    messages.AddError(static_cast<std::int32_t>(host::geodata::kOutputExists), output + " already exists");
    return Status::Fail;
  }
  if (outputPath.Exists() && !host::geodata::IsCoverage(outputPath)) {
    return GPFunctionBase::GPChainOtherError(Status::Fail,
                                             output + " exists and is not a coverage; it was left as it is", messages);
  }
  status = GPFunctionBase::CheckTrackCancel(trackCancel, messages);
  if (host::Failed(status)) return status;

  double tolerance = DefaultTolerance(reference);
  if (const auto given = ClusterTolerance(toleranceValue, reference); given && *given > 0) {
    tolerance = *given;
  } else if (const auto fromEnvironment = environment.XYTolerance(); fromEnvironment && *fromEnvironment > 0) {
    tolerance = *fromEnvironment;
  }
  auto addAnnotation = [&](host::geodata::Workspace& workspace) {
    WriteAnnotationSubclasses(workspace, annotationInputs, reference, &trackCancel, messages);
  };
  if (!inputs.empty()) {
    status = RunCoverageBuild(
        inputs, output, trackCancel, tolerance, doublePrecision, reference,
        annotationInputs.empty() ? std::function<void(host::geodata::Workspace&)>() : addAnnotation, messages);
  } else {
    status = WriteAnnotationOnly(output, reference, trackCancel, addAnnotation, messages);
  }
  if (status == kEmptyOutput) {
    // What is at the output is what the build made: nothing, not the coverage it was allowed to replace.
    try {
      host::geodata::DeleteCoverage(outputPath);
    } catch (const host::geodata::GeodataError& error) {
      return GPFunctionBase::GPChainOtherError(error.GetStatus(), error.what(), messages);
    }
    messages.AddWarning(LoadText(kEmptyOutputWarning));
    status = Status::Ok;
  }
  return GPFunctionBase::CheckForErrors(status, messages);
}

Status GPBuildCover::RunCoverageBuild(const FeatureInputs& inputs, const std::string& coveragePath,
                                      host::framework::TrackCancel& trackCancel, double tolerance, bool doublePrecision,
                                      const host::geometry::SpatialReference& reference,
                                      const std::function<void(host::geodata::Workspace&)>& addClasses,
                                      host::framework::GPMessages& messages) {
  CoverageBuilder builder(inputs, &trackCancel, messages, tolerance, doublePrecision, reference);
  builder.AddClassesOnWrite(addClasses);
  const Status status = builder.BuildCoverage(coveragePath);
  const Status closed = builder.Close();
  if (host::Failed(status)) return status;
  if (host::Failed(closed)) {
    return GPFunctionBase::GPChainOtherError(closed, "The topology engine did not give back all it was handed",
                                             messages);
  }
  return status;
}

/// With annotation inputs alone the coverage has no features: an empty coverage that holds the subclasses.
Status GPBuildCover::WriteAnnotationOnly(const std::string& coveragePath,
                                         const host::geometry::SpatialReference& reference,
                                         host::framework::TrackCancel& trackCancel,
                                         const std::function<void(host::geodata::Workspace&)>& addClasses,
                                         host::framework::GPMessages& messages) {
  try {
    host::geodata::WriteCoverage(
        host::FileSystemPath(coveragePath), {}, reference, [&trackCancel] { return !trackCancel.ContinueRun(); },
        addClasses);
    return Status::Ok;
  } catch (const host::geodata::GeodataError& error) {
    if (error.GetStatus() == Status::Abort) {
      messages.AddAbort("The build was cancelled");
      return Status::Abort;
    }
    return GPFunctionBase::GPChainOtherError(Status::Fail, error.what(), messages);
  }
}

}  // namespace mbx::tools::coverage
