/*
 * Imports annotation from a list of inputs into one annotation class in a .gpkg workspace. A
 * shared base declares the parameters, checks them and runs the import; the two tools built on it
 * supply the rules for attribute fields and for turning a level into a class index and name.
 * Validate records problems as messages on the parameters, while Execute validates first, then
 * opens and reads the inputs and repeats the checks that the run depends on. Only then does it
 * delete an existing output and pass the inputs, the options and the tool itself to
 * ConvertAnnotations.
 */
#include "tools/annotation/anno_import_tool.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>

#include "base/utf8.h"
#include "host/core/file_system_path.h"
#include "host/framework/text_table.h"
#include "host/geodata/annotation_class.h"
#include "host/geodata/annotation_source.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/geodata_error.h"
#include "tools/tool_names.h"

namespace mbx::tools::annotation {

namespace {

namespace gd = host::geodata;

// The unqualified kOutputExists is a text id. The status of the same name is written in full as
// host::geodata::kOutputExists, and the two are not interchangeable.
constexpr host::framework::TextId kReferenceScaleText = 2073, kInputFeaturesText = 2071, kOutputClassText = 2072,
                                  kRequireSymbolText = 2074, kAutoCreateText = 2075, kAutoUpdateText = 2076,
                                  kInvalidName = 2077, kNoAnnotationWorkspace = 2079, kCreateFailed = 2080,
                                  kBadScale = 2070, kUseLevelsText = 2090, kMatchSymbolsText = 2091,
                                  kFeatureLinkedText = 2092, kLinkedClassText = 2093, kLinkedMissing = 2169,
                                  kLinkedElsewhere = 2170, kOutputExists = 2145;
constexpr std::string_view kDifferentReferences = "Different spatial references in input";

/// Where the output lies, read from its catalog path; nothing when the path cannot name a class.
struct OutputLocation {
  gd::CatalogLocation location;
  std::string path;
};

// Nothing comes back for an empty path, for one the catalog parser refuses with a GeodataError,
// and for one whose name part is empty or not a plain name. Validate and Execute both go through
// here, so they agree on which outputs can be named.
std::optional<OutputLocation> ParseOutput(const std::string& path) {
  if (path.empty()) return std::nullopt;
  try {
    gd::CatalogLocation location = gd::ParseCatalogPath(host::FileSystemPath(path));
    if (location.name.empty() || !host::FileSystemPath::IsPlainName(location.name)) return std::nullopt;
    return OutputLocation{std::move(location), path};
  } catch (const gd::GeodataError&) {
    return std::nullopt;
  }
}

// Decided by the extension alone, whatever its case, so it also answers for a file that does not
// exist yet. Execute asks the opened workspace itself later, through CanHoldAnnotation.
bool HoldsAnnotation(const gd::CatalogLocation& location) {
  return EqualsNoCase(location.workspace.Extension(), "gpkg");
}

/// A drawing named as itself, where its texts were meant.
bool IsDrawingFile(std::string_view catalogPath) {
  const std::string extension = host::FileSystemPath(catalogPath).Extension();
  return EqualsNoCase(extension, "dxf") || EqualsNoCase(extension, "dwg") || EqualsNoCase(extension, "dgn");
}

/// The spatial reference all inputs share; an unknown one equals only another unknown.
std::optional<host::geometry::SpatialReference> CommonReference(const std::vector<AnnotationInput>& inputs) {
  // No inputs give an unknown reference and not nothing, so that nothing has one meaning for the
  // callers: the inputs disagree. Validate depends on this to report an empty list as such and not
  // as a conflict of references.
  if (inputs.empty()) return host::geometry::SpatialReference{};
  const auto& first = inputs.front().source->SpatialReference();
  for (const AnnotationInput& input : inputs) {
    const auto& other = input.source->SpatialReference();
    // Two unknown references pass, and one unknown beside a known one is a conflict. The source is
    // dereferenced without a test because CollectInputs keeps only inputs that have one.
    if (first.IsUnknown() != other.IsUnknown()) return std::nullopt;
    if (!first.IsUnknown() && !first.IsEquivalentTo(other)) return std::nullopt;
  }
  return first;
}

/// The spatial reference of the feature dataset the output names, which takes precedence over the inputs'; nothing
/// when the output names no dataset or its dataset has none. Throws GeodataError (FileNotFound) when the dataset is
/// not in the file: the class is made in the dataset asked for or not at all.
std::optional<host::geometry::SpatialReference> OutputDatasetReference(const gd::CatalogLocation& location) {
  if (location.featureDataset.empty()) return std::nullopt;
  const std::string missing =
      "There is no feature dataset " + location.featureDataset + " in " + location.workspace.Text();
  // Tested before opening, so that a dataset named in a file that is not there gets the same
  // message as one missing from an existing file.
  if (!location.workspace.Exists()) throw gd::GeodataError(Status::FileNotFound, missing);
  try {
    auto reference =
        gd::OpenWorkspace(location.workspace, gd::OpenMode::ReadOnly)->FeatureDatasetReference(location.featureDataset);
    if (reference.IsUnknown()) return std::nullopt;
    return reference;
  } catch (const gd::GeodataError& error) {
    throw gd::GeodataError(error.GetStatus(), missing);
  }
}

/// Why a class cannot be the one that annotation links to, or nothing: it takes features of their own (simple
/// features, junctions and edges), never a table without shapes, annotation or a drawing's texts.
std::optional<std::string> LinkedClassProblem(const std::string& catalogPath) {
  std::int32_t type = 0;
  try {
    type = gd::FeatureTypeOf(*gd::OpenTableAt(host::FileSystemPath(catalogPath)));
  } catch (const std::exception& error) {
    // Any standard exception becomes the text of a problem, so a class that cannot be opened shows
    // up as a message on the parameter and does not end the validation.
    return "The linked feature class " + catalogPath + " cannot be read (" + error.what() + ")";
  }
  if (type == 0) return "The linked feature class " + catalogPath + " is a table without shapes";
  if (type == gd::kAnnotationFeatureType || type == gd::kCadAnnotationFeatureType) {
    return "The linked feature class " + catalogPath + " holds annotation; annotation links to features";
  }
  return std::nullopt;
}

/// Every skipped input's line in one text.
std::string JoinSkipped(const std::vector<std::string>& skipped) {
  std::string text;
  for (const std::string& line : skipped) text.append(text.empty() ? "" : "; ").append(line);
  return text;
}

}  // namespace

AnnoImportBase::AnnoImportBase(std::string name, std::string displayName)
    : GPFunctionBase(std::move(name), host::framework::kGPToolDialogClassId) {
  SetDisplayName(std::move(displayName));
}

Status AnnoImportBase::ParameterInfo(ParameterArray* out) {
  if (out == nullptr) return Status::Pointer;
  // The rest of the class finds parameters by position, through constants such as kInputFeatures
  // and kAutoUpdate. The order of the calls below must therefore match those constants; moving or
  // inserting one shifts the meaning of those after it.
  host::framework::ParameterList list;
  list.Add("input_features", LoadText(kInputFeaturesText), DataType::MultiValue(DataTypeKind::FeatureLayer));
  list.Add("output_featureclass", LoadText(kOutputClassText), DataType::Of(DataTypeKind::FeatureClass)).Output();
  list.Add("reference_scale", LoadText(kReferenceScaleText), DataType::Of(DataTypeKind::Double));
  // Builds an optional switch with a default and a keyword for each state. For use_levels the
  // default is true, with CLASSES_FROM_LEVELS as its first keyword and ONE_CLASS_ONLY as its
  // second.
  auto boolean = [&](std::string name, host::framework::TextId text, bool value, std::string yes, std::string no) {
    list.Add(std::move(name), LoadText(text), DataType::Of(DataTypeKind::Boolean))
        .Optional()
        .Default(Value::Boolean(value))
        .WithDomain(GPFunctionBase::MakeBooleanDomain(std::move(yes), std::move(no)));
  };
  boolean("use_levels", kUseLevelsText, true, "CLASSES_FROM_LEVELS", "ONE_CLASS_ONLY");
  boolean("match_symbols_from_first_input", kMatchSymbolsText, false, "MATCH_FIRST_INPUT", "NO_MATCH");
  boolean("require_symbol_from_table", kRequireSymbolText, false, "REQUIRE_SYMBOL", "NO_SYMBOL_REQUIRED");
  boolean("feature_linked", kFeatureLinkedText, false, "FEATURE_LINKED", "STANDARD");
  list.Add("linked_feature_class", LoadText(kLinkedClassText), DataType::Of(DataTypeKind::FeatureLayer)).Optional();
  boolean("create_annotation_when_feature_added", kAutoCreateText, true, "AUTO_CREATE", "NO_AUTO_CREATE");
  boolean("update_annotation_when_feature_modified", kAutoUpdateText, true, "AUTO_UPDATE", "NO_AUTO_UPDATE");
  *out = list.Take();
  return Status::Ok;
}

// Returns the inputs that open as a text source, in the order given, and adds one line to
// `skipped`, which may be null, for each that does not. Validate passes false for `read` and only
// opens them; Execute passes true, which also counts the texts under the input's where clause.
std::vector<AnnotationInput> AnnoImportBase::CollectInputs(const ParameterArray& values,
                                                           std::vector<std::string>* skipped, bool read) {
  std::vector<AnnotationInput> inputs;
  for (const Value& item : GPFunctionBase::UnpackGPValue(const_cast<ParameterArray&>(values), kInputFeatures).Items()) {
    AnnotationInput input;
    input.catalogPath = item.CatalogPath();
    if (const auto* dataset = item.AsDataset()) input.whereClause = dataset->whereClause;
    // An item without a catalog path is passed over without a line in `skipped`.
    if (input.catalogPath.empty()) continue;
    // This reason stands when the table opens but offers no text source; an exception replaces it
    // below.
    std::string reason = "holds no annotation";
    try {
      input.source = gd::OpenTextSource(gd::OpenTableAt(host::FileSystemPath(input.catalogPath)));
      if (input.source && read) input.source->TextCount({input.whereClause});  // unreadable inputs fail here
    } catch (const std::exception& error) {
      // A source may have opened and then failed while its texts were counted. Dropping it here
      // sends both failures through the same test below.
      input.source = nullptr;
      reason = std::string("cannot be read (") + error.what() + ")";
    }
    if (!input.source) {
      if (skipped) {
        // For plan.dwg the line can read "plan.dwg holds no annotation and is skipped; a drawing's
        // texts are plan.dwg/Annotation". Execute searches the validation's message for these
        // exact lines to avoid telling the user twice, so the wording must not depend on `read`.
        std::string text = input.catalogPath;
        text.append(" ").append(reason).append(" and is skipped");
        if (IsDrawingFile(input.catalogPath))
          text.append("; a drawing's texts are ").append(input.catalogPath).append("/Annotation");
        skipped->push_back(std::move(text));
      }
      continue;
    }
    input.name = GetNameFromPath(input.catalogPath);
    inputs.push_back(std::move(input));
  }
  return inputs;
}

// Fills in an output path only while the parameter is empty and not marked as altered, so a path
// the user has cleared stays cleared. The scratch workspace is tried before the workspace, and a
// setting counts only if it names a .gpkg; without one, or without inputs, nothing is proposed.
void AnnoImportBase::ProposeOutput(ParameterArray& values, const EnvironmentManager& environment) const {
  if (!GPFunctionBase::GetBSTRValue(values, kOutputClass).empty() || GPFunctionBase::GetAltered(values, kOutputClass))
    return;
  std::string folder;
  for (auto name : {host::framework::env::kScratchWorkspace, host::framework::env::kWorkspace}) {
    const auto setting = environment.Get(name);
    if (setting && EqualsNoCase(host::FileSystemPath(*setting).Extension(), "gpkg")) {
      folder = *setting;
      break;
    }
  }
  const auto inputs = GPFunctionBase::UnpackGPValue(values, kInputFeatures).Items();
  if (folder.empty() || inputs.empty()) return;
  const std::string base = GetNameFromPath(inputs.front().CatalogPath());
  std::string stem = base.empty() ? Name() : base + "_" + Name();
  // Cutting to 28 characters leaves room for the counter: the names tried are the stem, then the
  // stem with 1 to 999, so at most 31 characters. The base "roads" and the tool name
  // GPImportCadAnno give "roads_GPImportCadAnno", 21 characters, which is not cut. If all 1000
  // names are taken, the parameter stays empty.
  stem = std::string(FirstCharacters(stem, 28));
  for (int n = 0; n < 1000; ++n) {
    const std::string candidate = host::FileSystemPath(folder).Join(n == 0 ? stem : stem + std::to_string(n)).Text();
    if (utilities_.Exists(candidate)) continue;
    GPFunctionBase::PackGPValue(Value::Text(candidate), values, kOutputClass);
    return;
  }
}

Status AnnoImportBase::Validate(ParameterArray& values, bool updateValues, EnvironmentManager& environment) {
  // The parameters are indexed up to kAutoUpdate below, so a shorter array is refused before
  // anything reads it.
  if (values.size() <= kAutoUpdate) return Status::InvalidArgument;
  const Status status = utilities_.InternalValidate(values, updateValues, environment);
  if (host::Failed(status)) return status;
  // The proposal comes before the output path is read, so a proposed path passes through the same
  // checks as one the user typed.
  if (updateValues) ProposeOutput(values, environment);

  // An existing output is an error only when it may not be replaced; the run checks it again before deleting.
  const std::string outputPath = GPFunctionBase::GetBSTRValue(values, kOutputClass);
  if (!outputPath.empty() && host::framework::GPUtilities::HasError(values, kOutputClass) &&
      values[kOutputClass].direction == host::framework::ParameterDirection::Output) {
    GPFunctionBase::ClearParameterMessage(kOutputClass, values);
  }
  bool datasetDecides = false;  // the output's feature dataset gives the spatial reference
  if (!outputPath.empty()) {
    const auto output = ParseOutput(outputPath);
    std::string datasetError;
    if (output && HoldsAnnotation(output->location)) {
      try {
        // Only whether the dataset has a reference matters here; the reference itself is read
        // again in Execute. A dataset that cannot be found is kept as text, to be reported in its
        // turn below.
        datasetDecides = OutputDatasetReference(output->location).has_value();
      } catch (const gd::GeodataError& error) {
        datasetError = error.what();
      }
    }
    // The chain sets at most one message, starting with the most basic problem. Whether the output
    // exists is asked last, once the path is known to name a class in a usable place. An existing
    // output is a warning when overwriting is on and an error otherwise.
    if (!output) {
      GPFunctionBase::SetBadParameter(LoadText(kInvalidName), kOutputClass, values);
    } else if (!HoldsAnnotation(output->location)) {
      GPFunctionBase::SetBadParameter(LoadText(kNoAnnotationWorkspace) + ": annotation is written to a .gpkg only",
                                      kOutputClass, values);
    } else if (!datasetError.empty()) {
      GPFunctionBase::SetBadParameter(std::move(datasetError), kOutputClass, values);
    } else if (utilities_.Exists(outputPath)) {
      std::string text = host::framework::FormatText(kOutputExists, {outputPath});
      if (GPFunctionBase::GetOverwriteOutputs(environment)) {
        GPFunctionBase::SetWarningParameter(std::move(text), kOutputClass, values);
      } else {
        GPFunctionBase::SetBadParameter(std::move(text), kOutputClass, values, host::geodata::kOutputExists);
      }
    }
  }

  if (!host::framework::GPUtilities::HasError(values, kInputFeatures)) {
    std::vector<std::string> skipped;
    const auto inputs = CollectInputs(values, &skipped, false);
    // Inputs with different references are acceptable when the output's feature dataset brings its
    // own. After that, having only skipped inputs is an error, while some skipped beside usable
    // ones is a warning.
    if (!datasetDecides && !CommonReference(inputs)) {
      GPFunctionBase::SetBadParameter(std::string(kDifferentReferences), kInputFeatures, values);
    } else if (inputs.empty() && !skipped.empty()) {
      GPFunctionBase::SetBadParameter("No input holds annotation: " + JoinSkipped(skipped), kInputFeatures, values);
    } else if (!skipped.empty()) {
      GPFunctionBase::SetWarningParameter(JoinSkipped(skipped), kInputFeatures, values);
    }
  }

  const auto scale = GPFunctionBase::UnpackGPValue(values, kReferenceScale).AsNumber();
  // An empty scale gets no message here. A given one must be a finite number above 0; the isfinite
  // test is needed because NaN compares false with <= 0.0 and would otherwise pass.
  if (!GPFunctionBase::UnpackGPValue(values, kReferenceScale).IsEmpty() &&
      (!scale || !std::isfinite(*scale) || *scale <= 0.0)) {
    GPFunctionBase::SetBadParameter(LoadText(kBadScale), kReferenceScale, values);
  }

  const bool linked = GPFunctionBase::GetBooleanValue(values, kFeatureLinked).value_or(false);
  // The linked class and the two update switches can be edited only while feature linking is on,
  // and the checks on the linked class below run only then.
  for (auto index : {kLinkedClass, kAutoCreate, kAutoUpdate}) GPFunctionBase::EnableParameter(values, index, linked);
  if (linked) {
    const std::string linkedPath = GPFunctionBase::GetCatalogPath(values, kLinkedClass);
    const auto output = ParseOutput(outputPath);
    if (linkedPath.empty() || !utilities_.Exists(linkedPath)) {
      GPFunctionBase::SetBadParameter(LoadText(kLinkedMissing), kLinkedClass, values);
    } else if (const auto problem = LinkedClassProblem(linkedPath)) {
      GPFunctionBase::SetBadParameter(*problem, kLinkedClass, values);
    } else if (output) {
      try {
        const auto place = gd::ParseCatalogPath(host::FileSystemPath(linkedPath));
        // The linked class must lie in the same workspace as the output and in the same feature
        // dataset, compared without regard to case. Two empty dataset names match; a class inside
        // a dataset and an output beside it do not. Paths are resolved first, so that two
        // spellings of one workspace can compare equal.
        if (!(place.workspace.Resolved() == output->location.workspace.Resolved()) ||
            !EqualsNoCase(place.featureDataset, output->location.featureDataset))
          GPFunctionBase::SetBadParameter(LoadText(kLinkedElsewhere), kLinkedClass, values);
      } catch (const gd::GeodataError&) {
        GPFunctionBase::SetBadParameter(LoadText(kLinkedElsewhere), kLinkedClass, values);
      }
    }
  }
  // Ok says that the validation ran, not that the values are good: the problems are in the
  // parameters' messages.
  return Status::Ok;
}

Status AnnoImportBase::Execute(ParameterArray& values, host::framework::TrackCancel& trackCancel,
                               EnvironmentManager& environment, GPMessages& messages) {
  Status status = GPFunctionBase::DialogStartup(trackCancel, *this, messages);
  if (host::Failed(status)) return status;
  status = GPFunctionBase::ValidateValues(*this, values, environment, messages);
  // Stricter than the test after DialogStartup: any status other than Ok ends the run here, even
  // one that does not count as failed.
  if (status != Status::Ok) return status;

  // Everything that can be checked is checked before the old output goes.
  const std::string outputPath = GPFunctionBase::GetBSTRValue(values, kOutputClass);
  const auto output = ParseOutput(outputPath);
  if (!output)
    return GPFunctionBase::CheckForErrors(
        GPFunctionBase::GPChainOtherError(Status::Fail, LoadText(kInvalidName), messages), messages);
  if (!HoldsAnnotation(output->location))
    return GPFunctionBase::GPChainOtherError(Status::Fail, LoadText(kNoAnnotationWorkspace) + ": " + outputPath,
                                             messages);
  std::vector<std::string> skipped;
  std::vector<AnnotationInput> inputs = CollectInputs(values, &skipped, true);
  // The validation has told of the inputs it skips; the run adds those that fail only once they are read.
  const std::string& told = values[kInputFeatures].message.text;
  for (const std::string& warning : skipped) {
    if (told.find(warning) == std::string::npos) messages.AddWarning(warning);
  }
  if (inputs.empty()) {
    return GPFunctionBase::GPChainOtherError(Status::Fail, "No input holds annotation: " + JoinSkipped(skipped),
                                             messages);
  }

  ConversionOptions options;
  options.featureDataset = output->location.featureDataset;
  options.configKeyword = environment.Get(host::framework::env::kConfigKeyword).value_or("");
  try {
    const auto datasetReference = OutputDatasetReference(output->location);
    // The dataset's reference wins, and then the inputs need not agree among themselves. With none
    // from the dataset, an empty result means that the inputs conflict.
    const auto reference = datasetReference ? datasetReference : CommonReference(inputs);
    if (!reference) return GPFunctionBase::GPChainOtherError(Status::Fail, std::string(kDifferentReferences), messages);
    options.spatialReference = *reference;
  } catch (const gd::GeodataError& error) {
    return GPFunctionBase::GPChainOtherError(error.GetStatus(), error.what(), messages);
  }
  const auto scale = GPFunctionBase::UnpackGPValue(values, kReferenceScale).AsNumber();
  const auto use = GPFunctionBase::GetBooleanValue(values, kUseLevels);
  const auto match = GPFunctionBase::GetBooleanValue(values, kMatchSymbols);
  const auto require = GPFunctionBase::GetBooleanValue(values, kRequireSymbol);
  const auto linked = GPFunctionBase::GetBooleanValue(values, kFeatureLinked);
  const auto create = GPFunctionBase::GetBooleanValue(values, kAutoCreate);
  const auto update = GPFunctionBase::GetBooleanValue(values, kAutoUpdate);
  // Every value must be present before it is dereferenced below.
  if (!scale || !use || !match || !require || !linked || !create || !update) return Status::Fail;
  options.referenceScale = *scale;
  options.classesFromLevels = *use;
  options.matchSymbols = *match;
  options.requireSymbol = *require;
  options.autoCreate = *create;
  options.autoUpdate = *update;
  // An empty linkedClass stands for annotation that is not linked. The overlap test further down
  // relies on that, so a path left over in the disabled parameter must not be copied.
  if (*linked) options.linkedClass = GPFunctionBase::GetCatalogPath(values, kLinkedClass);
  options.errorFolder = std::filesystem::temp_directory_path();

  // An output that is an input or the linked class would be deleted before it is read.
  const host::FileSystemPath out(outputPath);
  for (const AnnotationInput& input : inputs) {
    if (gd::CatalogPathsOverlap(out, host::FileSystemPath(input.catalogPath)))
      return GPFunctionBase::GPChainOtherError(
          host::geodata::kValueRefused, "The output " + outputPath + " is the input " + input.catalogPath, messages);
  }
  if (!options.linkedClass.empty() && gd::CatalogPathsOverlap(out, host::FileSystemPath(options.linkedClass)))
    return GPFunctionBase::GPChainOtherError(host::geodata::kValueRefused,
                                             "The output " + outputPath + " is the linked feature class", messages);

  if (utilities_.Exists(outputPath)) {
    if (!GPFunctionBase::GetOverwriteOutputs(environment)) {
      messages.AddError(static_cast<std::int32_t>(host::geodata::kOutputExists),
                        host::framework::FormatText(kOutputExists, {outputPath}));
      return Status::Fail;
    }
    // From here on the old class may be gone. A new check that can refuse the run belongs above
    // this call, not after it.
    status = GPFunctionBase::DeleteOutput(utilities_, outputPath, {DataTypeKind::FeatureClass}, messages);
    if (host::Failed(status)) return status;
  }

  try {
    // A missing workspace is created only for an output outside any feature dataset; with a
    // dataset named, OutputDatasetReference has already refused the missing file.
    auto workspace = gd::OpenWorkspace(output->location.workspace, gd::OpenMode::CreateIfMissing);
    if (!gd::CanHoldAnnotation(*workspace))
      return GPFunctionBase::GPChainOtherError(Status::Fail, LoadText(kNoAnnotationWorkspace), messages);
    ConvertAnnotations(*workspace, output->location.name, inputs, *this, options, &trackCancel, messages);
  } catch (const gd::GeodataError& error) {
    // Covers opening the workspace as well as converting. Only GeodataError is turned into a
    // message; other exceptions leave Execute.
    return GPFunctionBase::GPChainOtherError(error.GetStatus(), LoadText(kCreateFailed) + ": " + error.what(),
                                             messages);
  }
  return GPFunctionBase::CheckForErrors(Status::Ok, messages);
}

GPImportCadAnno::GPImportCadAnno() : AnnoImportBase("GPImportCadAnno", "Import CAD Annotation") {}

// The fields at positions 0 and 1 are left out and all later ones are kept under their own names.
bool GPImportCadAnno::FilterAttributeField(std::size_t position, std::string& /*name*/) const { return position >= 2; }

// The level must be text, and its index is looked up in levels_; a level without text gives -1.
std::int32_t GPImportCadAnno::ClassIndex(const host::Variant& level) {
  const auto text = level.AsText();
  if (!text) return -1;
  return levels_.IndexOf(*text);
}

std::optional<std::string> GPImportCadAnno::ClassName(const host::Variant& level) const { return level.AsText(); }

GPImportCovAnno::GPImportCovAnno() : AnnoImportBase("GPImportCovAnno", "Import Coverage Annotation") {}

// Leaves out positions 0 and 1, then goes by the field's name in any case: "$id" is kept and
// renamed to "ID", "$SIZE" is left out, and a name with no rule, such as "NOTE", is kept
// unchanged. `name` is written only when a rule renames it.
bool GPImportCovAnno::FilterAttributeField(std::size_t position, std::string& name) const {
  if (position < 2) return false;
  // An empty second name marks a field to leave out. All other rules give the name the field takes
  // in the output.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kRules = {{{"$ID", "ID"},
                                                                                            {"$SYMBOL", "SYMBOL"},
                                                                                            {"$LEVEL", "LEVEL"},
                                                                                            {"$SIZE", ""},
                                                                                            {"$TEXT", ""},
                                                                                            {"$OFFSETX", ""},
                                                                                            {"$OFFSETY", ""},
                                                                                            {"$JUSTIFY", ""},
                                                                                            {"$FIT", ""},
                                                                                            {"$ALIGN", ""}}};
  for (const auto& [input, output] : kRules) {
    if (!EqualsNoCase(name, input)) continue;
    if (output.empty()) return false;
    name = std::string(output);
    return true;
  }
  return true;
}

// The level number is itself the class index, with no lookup: level 3 gives 3. A level that does
// not read as a 32-bit integer gives -1.
std::int32_t GPImportCovAnno::ClassIndex(const host::Variant& level) { return level.AsInt32().value_or(-1); }

// The class is named by its number, so level 3 becomes "3"; a level that is no integer has no
// name, in step with the -1 from ClassIndex.
std::optional<std::string> GPImportCovAnno::ClassName(const host::Variant& level) const {
  const auto number = level.AsInt32();
  if (!number) return std::nullopt;
  return std::to_string(*number);
}

}  // namespace mbx::tools::annotation
