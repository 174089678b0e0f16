/*
 * Implements the copy tool for features and for table rows in one class; kind_ picks the parameter
 * names, the data types, the extra checks and the file extension. Validate runs the host's checks
 * first, then lifts or adds messages of its own, and derives the output value only when no error
 * is left. Execute validates again, gathers the values into a CopyRequest and hands it to RunCopy.
 * Both take the output's path from OutputPath, so the path shown to the user and the path written
 * follow the same rules.
 */
#include "tools/copy/copy_tool.h"

#include <fstream>
#include <sstream>

#include "base/utf8.h"
#include "host/core/file_system_path.h"
#include "host/framework/field_mapping.h"
#include "host/framework/text_table.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/workspace.h"
#include "tools/tool_names.h"

namespace mbx::tools::copy {
namespace {

// Texts of the string table.
constexpr host::framework::TextId kConfigurationKeyword = 2002, kExpression = 2031, kInputFeatures = 2043,
                                  kOutputLocation = 2045, kInputRows = 2048, kOutputFeatureClass = 2054,
                                  kOutputTable = 2055, kGeodatabaseSettings = 2098, kFieldMap = 2105,
                                  kUnpackingFailed = 2022, kOutputExists = 2145;

/// The mapping text of a value: JSON, or "@file" naming a file that holds it.
std::string MappingText(const std::string& value) {
  // A value without a leading "@" is returned as it stands, an empty one included; "@map.json"
  // gives the content of map.json.
  if (value.empty() || value.front() != '@') return value;
  std::ifstream file(value.substr(1), std::ios::binary);
  // Thrown as a mapping error so that the handlers in ValidateFieldMapping and Execute report an
  // unreadable file just as they report a bad mapping.
  if (!file) throw host::framework::FieldMappingError("cannot read the field mapping file " + value.substr(1));
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Carries over only name, alias and type, which serves for resolving a mapping; everything else
// keeps the defaults of Field. The cast checks nothing, so the numbers in fieldType must be those
// of the FieldType enumeration.
host::geodata::Fields FieldsOf(const host::framework::DatasetDescription& description) {
  host::geodata::Fields fields;
  for (const auto& described : description.fields) {
    host::geodata::Field field;
    field.name = described.name;
    field.alias = described.alias;
    field.type = static_cast<host::geodata::FieldType>(described.fieldType);
    fields.Append(std::move(field));
  }
  return fields;
}

bool OutputOverlapsInput(const std::string& output, const std::string& input) {
  try {
    return host::geodata::CatalogPathsOverlap(host::FileSystemPath(output), host::FileSystemPath(input));
  } catch (const host::geodata::GeodataError&) {
    return false;  // a path that does not parse is refused by its own check
  }
}

}  // namespace

// True for a location that names a workspace itself, not something inside one, and whose extension
// is neither gpkg nor gdb in any letter case. An empty path, in_memory and a path that does not
// parse all give false, so OutputPath adds no file extension for them.
bool IsFolderLocation(const std::string& catalogPath) {
  if (catalogPath.empty() || EqualsNoCase(catalogPath, "in_memory")) return false;
  try {
    const host::geodata::CatalogLocation location = host::geodata::ParseCatalogPath(host::FileSystemPath(catalogPath));
    if (!location.name.empty() || !location.featureDataset.empty()) return false;
    const std::string extension = location.workspace.Extension();
    return !EqualsNoCase(extension, "gpkg") && !EqualsNoCase(extension, "gdb");
  } catch (const host::geodata::GeodataError&) {
    return false;
  }
}

CopyTool::CopyTool(std::string name, CopyKind kind)
    : GPFunctionBase(std::move(name), host::framework::kGPToolDialogClassId), kind_(kind) {
  SetDisplayName(kind == CopyKind::Features ? "Copy Features" : "Copy Table");
}

// The other methods read values by position through kInput, kOutPath and the rest, so the order of
// the Add calls must agree with those constants. A parameter put in the middle would shift all
// that follow.
Status CopyTool::ParameterInfo(ParameterArray* out) {
  if (out == nullptr) return Status::Pointer;
  const bool features = kind_ == CopyKind::Features;
  const std::string inputName = features ? "in_features" : "in_rows";
  host::framework::ParameterList list;
  if (features) {
    list.Add(inputName, LoadText(kInputFeatures), DataType::Of(DataTypeKind::FeatureLayer));
  } else {
    list.Add(inputName, LoadText(kInputRows), DataType::Composite({DataTypeKind::TableView, DataTypeKind::Table}));
  }
  list.Add("out_path", LoadText(kOutputLocation),
           DataType::Composite({DataTypeKind::Workspace, DataTypeKind::FeatureDataset}));
  list.Add("out_name", LoadText(features ? kOutputFeatureClass : kOutputTable), DataType::Of(DataTypeKind::String));
  // The dependency is stated by parameter name, and the input is called in_features in one tool
  // and in_rows in the other, hence the shared inputName.
  list.Add("where_clause", LoadText(kExpression), DataType::Of(DataTypeKind::SqlExpression))
      .Optional()
      .DependsOn(inputName);
  list.Add("field_mapping", LoadText(kFieldMap), DataType::Of(DataTypeKind::FieldMapping))
      .Optional()
      .DependsOn(inputName);
  list.Add("config_keyword", LoadText(kConfigurationKeyword), DataType::Of(DataTypeKind::String))
      .Optional()
      .Category(LoadText(kGeodatabaseSettings))
      .Environment(std::string(host::framework::env::kConfigKeyword));
  // Not asked of the user: DeriveOutput fills it from the location and the name.
  list.Add(features ? "out_feature_class" : "out_table", LoadText(features ? kOutputFeatureClass : kOutputTable),
           DataType::Of(features ? DataTypeKind::FeatureClass : DataTypeKind::Table))
      .Output()
      .Derived();
  *out = list.Take();
  return Status::Ok;
}

// Gives an empty text while the location or the name is missing; DeriveOutput then does nothing
// and Execute reports an error. With a folder as location, the name roads leads to roads.shp for
// features and to roads.dbf for rows.
std::string CopyTool::OutputPath(const ParameterArray& values) const {
  const std::string location = GPFunctionBase::GetCatalogPath(values, kOutPath);
  const std::string name = GPFunctionBase::GetBSTRValue(values, kOutName);
  if (location.empty() || name.empty()) return {};
  host::FileSystemPath container(location);
  if (kind_ == CopyKind::Rows) {
    // Tables never go into a feature dataset, only into the database that holds it.
    try {
      // A location that does not parse is kept as it was given.
      const host::geodata::CatalogLocation parsed = host::geodata::ParseCatalogPath(container);
      if (!parsed.name.empty() || !parsed.featureDataset.empty()) container = parsed.workspace;
    } catch (const host::geodata::GeodataError&) {
    }
  }
  host::FileSystemPath path = container.Join(name);
  // A folder keeps features as shapefiles and rows as .dbf tables; the table tool's name keeps no extension, but
  // its catalog path must name the file to find it.
  if (IsFolderLocation(location)) path = path.WithExtension(kind_ == CopyKind::Features ? "shp" : "dbf");
  return path.Text();
}

/// A database or folder that does not exist yet is made by the run, so its absence is not an error; a feature
/// dataset inside a database must exist.
void CopyTool::AllowNewLocation(ParameterArray& values) const {
  const std::string location = GPFunctionBase::GetCatalogPath(values, kOutPath);
  // Goes on only when the location carries an error and the host finds nothing there, so
  // complaints about a place that exists are kept.
  if (location.empty() || !host::framework::GPUtilities::HasError(values, kOutPath) || utilities_.Exists(location)) {
    return;
  }
  const host::FileSystemPath path(location);
  // This asks the file system, where the test above asked the host's utilities. Something that is
  // on disk but unknown to the host keeps its error.
  if (path.Exists()) return;
  try {
    const host::geodata::CatalogLocation parsed = host::geodata::ParseCatalogPath(path);
    if (!parsed.name.empty() || !parsed.featureDataset.empty()) return;
  } catch (const host::geodata::GeodataError&) {
    return;
  }
  // Only the last step of the path may be missing. If the folder data exists, data/new is
  // accepted, while data/new/sub keeps its error because its parent is no directory yet.
  const host::FileSystemPath parent = path.Resolved().Parent();
  if (parent.IsDirectory()) GPFunctionBase::ClearParameterMessage(kOutPath, values);
}

/// Features are copied from a class that holds shapes; a table's rows go through the table tool.
void CopyTool::RefuseTableInput(ParameterArray& values) const {
  // An input that already has an error keeps that message.
  if (host::framework::GPUtilities::HasError(values, kInput)) return;
  const std::string input = GPFunctionBase::GetCatalogPath(values, kInput);
  const auto description = utilities_.Describe(input);
  // Only an input known to be a table is refused; one that cannot be described gets no message
  // from here.
  if (!description || description->kind != host::framework::DataTypeKind::Table) return;
  GPFunctionBase::SetBadParameter(input + " has no shapes to copy; copy its rows as a table", kInput, values);
}

void CopyTool::ValidateOutputName(ParameterArray& values) {
  const std::string name = GPFunctionBase::GetBSTRValue(values, kOutName);
  // An empty name is passed over here; a name such as a/b is refused, because it would lead the
  // output out of the chosen location.
  if (name.empty() || host::FileSystemPath::IsPlainName(name)) return;
  GPFunctionBase::SetBadParameter(
      R"(The output name ")" + name + R"(" must be a plain name, without a separator or "..")", kOutName, values);
}

void CopyTool::ValidateFieldMapping(ParameterArray& values) const {
  const std::string value = GPFunctionBase::GetBSTRValue(values, kFieldMapping);
  if (value.empty() || host::framework::GPUtilities::HasError(values, kFieldMapping)) return;
  try {
    // Parsing needs nothing but the text, so a malformed mapping is reported even while the input
    // is in error. Resolving needs the input's fields and comes after that test. The resolved
    // mapping is then dropped: what counts is whether either step throws.
    host::framework::FieldMapping mapping = host::framework::FieldMapping::Parse(MappingText(value));
    if (host::framework::GPUtilities::HasError(values, kInput)) return;
    const std::string input = GPFunctionBase::GetCatalogPath(values, kInput);
    if (const auto description = utilities_.Describe(input)) mapping.Resolve(FieldsOf(*description));
  } catch (const host::framework::FieldMappingError& error) {
    GPFunctionBase::SetBadParameter(error.what(), kFieldMapping, values);
  }
}

void CopyTool::DeriveOutput(ParameterArray& values, const EnvironmentManager& environment) const {
  const std::string outputPath = OutputPath(values);
  if (outputPath.empty()) return;
  // A folder output's name gets its extension, so that the user sees the file that will be written.
  if (kind_ == CopyKind::Features) {
    GPFunctionBase::SetBSTRValue(host::FileSystemPath(outputPath).FileName(), values, kOutName);
  }
  GPFunctionBase::PackGPValue(host::framework::Value::Dataset({outputPath, {}, {}}), values, kOutput);
  // Replacing the input would delete what the copy reads.
  const std::string input = GPFunctionBase::GetCatalogPath(values, kInput);
  // Comes before the test for an existing output. With overwriting allowed that test only warns,
  // and an output that is also the input must be refused all the same.
  if (!input.empty() && OutputOverlapsInput(outputPath, input)) {
    GPFunctionBase::SetBadParameter(
        "The output " + outputPath + " is the input " + input + " or lies inside it; choose another", kOutName, values);
    return;
  }
  if (utilities_.Exists(outputPath)) {
    std::string text = host::framework::FormatText(kOutputExists, {outputPath});
    // The same text is a warning when outputs may be overwritten and an error when they may not.
    // Either way it is put on the name, which the user can change, and not on the derived output.
    if (GPFunctionBase::GetOverwriteOutputs(environment)) {
      GPFunctionBase::SetWarningParameter(std::move(text), kOutName, values);
    } else {
      GPFunctionBase::SetBadParameter(std::move(text), kOutName, values, host::geodata::kOutputExists);
    }
  }
}

Status CopyTool::Validate(ParameterArray& values, bool updateValues, EnvironmentManager& environment) {
  // ParameterInfo adds the output last, so an array that reaches kOutput holds every position read
  // below.
  if (values.size() <= kOutput) return Status::InvalidArgument;
  // Has to come first: the steps below read the messages it leaves, and AllowNewLocation removes
  // one of them.
  const Status status = utilities_.InternalValidate(values, updateValues, environment);
  if (host::Failed(status)) return status;
  // Must precede the error tests further down, or a location yet to be made would keep its error
  // and no output would be derived for it.
  AllowNewLocation(values);
  if (kind_ == CopyKind::Features) RefuseTableInput(values);
  // Placed after AllowNewLocation, which could otherwise take this refusal for the error of a
  // missing location.
  if (host::geodata::NamesInMemoryWorkspace(host::FileSystemPath(GPFunctionBase::GetCatalogPath(values, kOutPath))))
    GPFunctionBase::SetBadParameter(std::string(host::geodata::kInMemoryRefusal), kOutPath, values);
  if (kind_ == CopyKind::Features) GPFunctionBase::TestForDotsInOutput(values, kOutPath, kOutName);
  ValidateOutputName(values);
  ValidateFieldMapping(values);
  // What follows changes values or their state, so a caller that asked for checks alone gets its
  // answer here.
  if (!updateValues) return Status::Ok;

  if (kind_ == CopyKind::Features) {
    // Only the folder geodatabase ever had storage keywords to choose from.
    const std::string location = GPFunctionBase::GetCatalogPath(values, kOutPath);
    // The marks are looked for anywhere in the path and in any letter case, so a feature dataset
    // inside a .GDB enables the keyword as well.
    const bool keywords =
        !host::framework::GPUtilities::HasError(values, kOutPath) &&
        (FoldCase(location).find(".wvx") != std::string::npos || FoldCase(location).find(".gdb") != std::string::npos);
    GPFunctionBase::EnableParameter(values, kConfigKeyword, keywords);
  }
  if (!host::framework::GPUtilities::HasError(values, std::nullopt)) DeriveOutput(values, environment);
  return Status::Ok;
}

Status CopyTool::Execute(ParameterArray& values, host::framework::TrackCancel& trackCancel,
                         EnvironmentManager& environment, host::framework::GPMessages& messages) {
  Status status = GPFunctionBase::DialogStartup(trackCancel, *this, messages);
  if (host::Failed(status)) return status;
  const bool overwrite = GPFunctionBase::GetOverwriteOutputs(environment);
  status = GPFunctionBase::ValidateValues(*this, values, environment, messages);
  // Any answer but Ok stops the run here, not just a failure.
  if (status != Status::Ok) return status;

  CopyRequest request;
  request.kind = kind_;
  request.overwrite = overwrite;
  const host::framework::Value& input = GPFunctionBase::UnpackGPValue(values, kInput);
  // A dataset value is taken whole, with whatever it carries besides its path; any other kind of
  // value yields only a path.
  if (const host::framework::DatasetRef* dataset = input.AsDataset()) {
    request.input = *dataset;
  } else {
    request.input.catalogPath = input.CatalogPath();
  }
  request.outputLocation = GPFunctionBase::GetCatalogPath(values, kOutPath);
  request.outputName = GPFunctionBase::GetBSTRValue(values, kOutName);
  request.outputPath = OutputPath(values);
  // An empty outputPath stands for a missing location as well as a missing name, so this one test
  // covers the three required values.
  if (request.input.catalogPath.empty() || request.outputPath.empty()) {
    messages.AddError(1, LoadText(kUnpackingFailed));
    return Status::Fail;
  }
  const std::string& outName = request.outputName;
  // Tested at the run itself too, before anything is written under the name.
  if (!host::FileSystemPath::IsPlainName(outName)) {
    return GPFunctionBase::GPChainOtherError(host::geodata::kValueRefused,
                                             "The output name \"" + outName + "\" must be a plain name", messages);
  }
  request.whereClause = GPFunctionBase::GetBSTRValue(values, kWhereClause);
  request.configKeyword = GPFunctionBase::GetBSTRValue(values, kConfigKeyword);
  try {
    // A file named with "@" is read now, so the request carries the mapping's text and not the
    // file's name, and an unreadable file ends the run before the copy starts.
    request.fieldMappingText = MappingText(GPFunctionBase::GetBSTRValue(values, kFieldMapping));
  } catch (const host::framework::FieldMappingError& error) {
    return GPFunctionBase::GPChainOtherError(host::geodata::kValueRefused, error.what(), messages);
  }

  // A cancel before the copy ends the run quietly; the check has said so on the messages.
  if (host::Failed(GPFunctionBase::CheckTrackCancel(trackCancel, messages))) return Status::Ok;
  std::int64_t rows = 0;
  status = RunCopy(request, environment, &trackCancel, messages, &rows);
  // Zero rows are worth a warning only after a success; a failed copy may also leave the count at
  // its starting 0.
  if (status == Status::Ok && rows == 0) messages.AddWarning(request.outputPath + " is empty: no row was selected");
  return GPFunctionBase::CheckForErrors(status, messages);
}

}  // namespace mbx::tools::copy
