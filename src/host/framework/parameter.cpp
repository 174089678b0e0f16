/*
 * Implements the lookups and changes on parameters that validation and tool declarations rely on.
 */
#include "host/framework/parameter.h"

#include <algorithm>

#include "base/utf8.h"

namespace mbx::host::framework {

bool DataType::Accepts(DataTypeKind kind) const { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

bool DataType::IsDataset() const {
  // One dataset kind is enough, so a composite of a dataset and a plain value counts as a dataset.
  return std::any_of(kinds.begin(), kinds.end(), [](DataTypeKind kind) {
    switch (kind) {
      case DataTypeKind::Workspace:
      case DataTypeKind::FeatureDataset:
      case DataTypeKind::FeatureClass:
      case DataTypeKind::FeatureLayer:
      case DataTypeKind::Table:
      case DataTypeKind::TableView:
      case DataTypeKind::RasterDataset:
      case DataTypeKind::Coverage:
      case DataTypeKind::CoverageFeatureClass:
      case DataTypeKind::AnnotationLayer:
      case DataTypeKind::File:
      case DataTypeKind::Folder:
        return true;
      default:
        return false;
    }
  });
}

void Parameter::SetByUser(Value newValue) {
  value = std::move(newValue);
  altered = true;
  // The earlier check was of the old value; InternalValidate sets the flag again.
  validated = false;
}

std::optional<std::size_t> FindParameter(const ParameterArray& parameters, std::string_view name) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // With duplicate names the first one wins.
    if (EqualsNoCase(parameters[i].name, name)) return i;
  }
  return std::nullopt;
}

ParameterList::Entry ParameterList::Add(std::string name, std::string displayName, DataType dataType) {
  Parameter& parameter = parameters_.emplace_back();
  parameter.name = std::move(name);
  parameter.displayName = std::move(displayName);
  parameter.dataType = std::move(dataType);
  // The entry refers to an element of the vector, which the next Add may move. Finish the chained
  // calls on one entry before adding another.
  return Entry(parameter);
}

}  // namespace mbx::host::framework
