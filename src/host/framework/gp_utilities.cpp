/*
 * Validates a tool's parameter values and leaves at most one error on a parameter.
 * InternalValidate walks the array in order, clears the old message, may fill an empty value from
 * the environment, and passes enabled parameters that are not derived to CheckValue. CheckValue
 * goes from cheap to costly: presence, domain, the input datasets themselves, then clauses and
 * fields against the dataset of another parameter. That last step reads the other parameter's
 * message, so a dependency has to stand earlier in the array for its result to be from the same
 * pass. The catalog is held as const, and without one the catalog checks are skipped.
 */
#include "host/framework/gp_utilities.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "base/utf8.h"
#include "host/core/file_system_path.h"
#include "host/framework/text_table.h"

namespace mbx::host::framework {

namespace {

// A warning or an informative message is overwritten; an existing error stays. Loops over several
// values can therefore go on after a problem without losing the first one.
void SetError(Parameter& parameter, std::string text) {
  if (parameter.message.severity == MessageSeverity::Error) return;  // the first problem is the one to fix
  parameter.message = {MessageSeverity::Error, std::move(text), 0};
}

// True for an empty list too, but CheckValue asks only after IsDataset has found at least one
// dataset kind. A composite that mixes File with another kind is looked up in the catalog instead.
bool IsFileKind(const DataType& type) {
  return std::all_of(type.kinds.begin(), type.kinds.end(),
                     [](DataTypeKind kind) { return kind == DataTypeKind::File || kind == DataTypeKind::Folder; });
}

/// Why the catalog describes no dataset at `path`: the first part of it that is missing, or the file that does not
/// hold the rest. A workspace that may be made anew needs its folder.
std::string NoDatasetCause(const std::string& path, bool madeWhereMissing) {
  const FileSystemPath whole(path);
  const std::vector<std::string> parts = whole.Components();
  FileSystemPath reached;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The first part starts the path, with the leading slash put back for an absolute one; later
    // parts are joined on, so each turn tests one level deeper.
    reached = reached.IsEmpty() ? FileSystemPath((whole.IsAbsolute() ? "/" : "") + parts[i]) : reached.Join(parts[i]);
    const bool last = i + 1 == parts.size();
    if (!reached.Exists()) {
      // A missing inner part counts as a folder when it has no extension. With
      // "/data/x.gdb/roads", a missing "data" gets the folder text, while a missing "x.gdb" gets
      // the plain one below.
      if (!last && FileSystemPath(parts[i]).Extension().empty()) {
        return "the folder \"" + reached.Text() + "\" does not exist" +
               (madeWhereMissing ? "; create it first (a missing database is made, not the folder it goes in)" : "");
      }
      return "\"" + reached.Text() + "\" does not exist";
    }
    // A file in the middle of the path ends the walk: if "/data/a.db/set/roads" stops at the file
    // "a.db", the rest reads "set/roads".
    if (!last && !reached.IsDirectory()) {
      std::string rest;
      for (std::size_t j = i + 1; j < parts.size(); ++j) rest += (rest.empty() ? "" : "/") + parts[j];
      return "\"" + reached.Text() + "\" holds no dataset \"" + rest + "\"";
    }
  }
  // Reached when the whole path exists and still has no description, or when it has no parts.
  return "\"" + path + "\" is no dataset that can be read here";
}

/// Why a dataset's geometry is not one that a geometry-type domain admits, or nothing.
std::optional<std::string> CheckGeometryDomain(const Domain& domain, const std::string& path, int geometryType) {
  // A domain of another type, or one with an empty list, admits any geometry.
  const auto* geometry = std::get_if<GeometryTypeDomain>(&domain);
  if (geometry == nullptr || geometry->geometryTypes.empty()) return std::nullopt;
  const auto& admitted = geometry->geometryTypes;
  if (std::find(admitted.begin(), admitted.end(), geometryType) != admitted.end()) return std::nullopt;
  // Indexed by the geometry type number, so the order matters; a number outside 0 to 4 is printed
  // as it is.
  static constexpr std::array<const char*, 5> kNames = {"no shapes", "points", "multipoints", "polylines", "polygons"};
  auto name = [](int type) {
    return type >= 0 && type < static_cast<int>(kNames.size()) ? std::string(kNames[static_cast<std::size_t>(type)])
                                                               : "shapes of type " + std::to_string(type);
  };
  std::string wanted;
  for (std::size_t i = 0; i < admitted.size(); ++i) {
    // Types 1, 3 and 4 read "points, polylines or polygons"; 3 and 4 alone read "polylines or
    // polygons".
    wanted += (i == 0 ? "" : i + 1 == admitted.size() ? " or " : ", ") + name(admitted[i]);
  }
  return "\"" + path + "\" holds " + name(geometryType) + "; this input takes " + wanted;
}

}  // namespace

GPUtilities::GPUtilities(std::shared_ptr<const DatasetCatalog> catalog) : catalog_(std::move(catalog)) {}

std::optional<DatasetDescription> GPUtilities::Describe(std::string_view catalogPath) const {
  if (!catalog_ || catalogPath.empty()) return std::nullopt;
  return catalog_->Describe(catalogPath);
}

Status GPUtilities::Delete(std::string_view catalogPath, const std::vector<DataTypeKind>& expectedKinds) const {
  if (!catalog_) return Status::Fail;
  return catalog_->Delete(catalogPath, expectedKinds);
}

bool GPUtilities::HasError(const ParameterArray& values, std::optional<std::size_t> index) {
  // An index past the end counts as no error.
  if (index) return *index < values.size() && values[*index].message.severity == MessageSeverity::Error;
  return std::any_of(values.begin(), values.end(),
                     [](const Parameter& parameter) { return parameter.message.severity == MessageSeverity::Error; });
}

// Returns Ok even when values are wrong; callers learn of problems through the messages, for
// example with HasError.
Status GPUtilities::InternalValidate(ParameterArray& values, bool updateValues,
                                     const EnvironmentManager& environment) const {
  for (std::size_t i = 0; i < values.size(); ++i) {
    Parameter& parameter = values[i];
    // Must come before the checks, because SetError would keep an error left from the previous
    // pass.
    parameter.message = {};
    // Filled in before CheckValue, so that a required parameter met by its setting is not reported
    // as missing. The altered flag is left alone, since the user did not set this value.
    if (updateValues && parameter.value.IsEmpty() && !parameter.environmentName.empty()) {
      if (auto setting = environment.Get(parameter.environmentName)) parameter.value = Value::Text(std::move(*setting));
    }
    // Skipped parameters still lose their old message and are marked validated.
    if (parameter.enabled && parameter.kind != ParameterKind::Derived) CheckValue(values, i);
    parameter.validated = true;
  }
  return Status::Ok;
}

// Takes the whole array because a clause or field is checked against another parameter's value.
void GPUtilities::CheckValue(ParameterArray& values, std::size_t index) const {
  Parameter& parameter = values[index];
  if (parameter.value.IsEmpty()) {
    if (parameter.kind == ParameterKind::Required) SetError(parameter, "a value is required");
    return;
  }
  if (auto problem = CheckDomain(parameter.domain, parameter.value)) {
    SetError(parameter, std::move(*problem));
    return;
  }
  // Outputs stop here, as their datasets need not exist yet.
  if (parameter.direction != ParameterDirection::Input) return;

  if (parameter.dataType.IsDataset()) {
    for (const auto& item : parameter.value.Items()) {
      const std::string path = item.CatalogPath();
      if (IsFileKind(parameter.dataType)) {
        std::error_code error;
        // The overload with an error code does not throw; a path that cannot be examined is
        // reported as missing.
        if (!std::filesystem::exists(path, error)) SetError(parameter, "\"" + path + "\" does not exist");
        continue;
      }
      if (!catalog_) continue;
      const auto description = catalog_->Describe(path);
      if (!description) {
        SetError(parameter, NoDatasetCause(path, parameter.dataType.Accepts(DataTypeKind::Workspace)));
        continue;
      }
      if (auto problem = CheckGeometryDomain(parameter.domain, path, description->geometryType)) {
        SetError(parameter, std::move(*problem));
        continue;
      }
      // The clause is tried only on a dataset that was described and whose geometry fits.
      const auto* dataset = item.AsDataset();
      if (dataset && !dataset->whereClause.empty()) {
        if (auto problem = catalog_->CheckWhereClause(path, dataset->whereClause)) {
          SetError(parameter, "invalid where clause on \"" + path + "\": " + *problem);
        }
      }
    }
    return;
  }

  // Clauses and fields are checked against the dataset they depend on, once that one is sound.
  if (parameter.dependencies.empty() || !catalog_) return;
  // Only the first dependency names the dataset; further ones are not consulted here.
  const auto dependency = FindParameter(values, parameter.dependencies.front());
  // A missing "in_features" dataset thus gives one error there and no second one on its
  // "where_clause".
  if (!dependency || HasError(values, *dependency)) return;
  const std::string path = values[*dependency].value.CatalogPath();
  if (path.empty()) return;

  if (parameter.dataType.Accepts(DataTypeKind::SqlExpression)) {
    if (auto problem = catalog_->CheckWhereClause(path, parameter.value.AsText())) {
      SetError(parameter, "invalid where clause on \"" + path + "\": " + *problem);
    }
  } else if (parameter.dataType.Accepts(DataTypeKind::Field)) {
    const auto description = catalog_->Describe(path);
    if (!description) return;
    const auto* fieldDomain = std::get_if<FieldTypeDomain>(&parameter.domain);
    for (const auto& item : parameter.value.Items()) {
      const std::string name = item.AsText();
      // The domain's keyword stands in place of a field name, so it is not looked up.
      if (fieldDomain && !fieldDomain->noneKeyword.empty() && EqualsNoCase(name, fieldDomain->noneKeyword)) continue;
      const auto field =
          std::find_if(description->fields.begin(), description->fields.end(),
                       [&](const FieldDescription& candidate) { return EqualsNoCase(candidate.name, name); });
      if (field == description->fields.end()) {
        SetError(parameter, FormatText(R"(field "%s" is not in "%s")", {name, path}));
      } else if (fieldDomain && !fieldDomain->fieldTypes.empty() && !fieldDomain->Admits(field->fieldType)) {
        SetError(parameter, "field \"" + name + "\" has a type this parameter does not take");
      }
    }
  }
}

}  // namespace mbx::host::framework
