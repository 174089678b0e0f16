#pragma once

// The host's validation of parameter values, and what it knows of datasets.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/framework/catalog.h"
#include "host/framework/environment.h"
#include "host/framework/parameter.h"

namespace mbx::host::framework {

/// Runs the checks that every tool gets before its own rules: a required value is present, a value fits its domain,
/// an input dataset exists and its where clause is valid, a field named by a field parameter exists in its
/// dependency. With `updateValues` an empty parameter bound to an environment setting takes that setting. Each
/// problem becomes the parameter's message; a message already there from the tool's previous pass is cleared first.
class GPUtilities {
 public:
  explicit GPUtilities(std::shared_ptr<const DatasetCatalog> catalog = DefaultCatalog());

  Status InternalValidate(ParameterArray& values, bool updateValues, const EnvironmentManager& environment) const;
  /// Whether parameter `index` holds an error; with nullopt whether any parameter does.
  static bool HasError(const ParameterArray& values, std::optional<std::size_t> index);

  /// nullopt without a catalog or when nothing is there.
  std::optional<DatasetDescription> Describe(std::string_view catalogPath) const;
  bool Exists(std::string_view catalogPath) const { return Describe(catalogPath).has_value(); }
  Status Delete(std::string_view catalogPath, const std::vector<DataTypeKind>& expectedKinds) const;
  const DatasetCatalog* Catalog() const { return catalog_.get(); }

 private:
  void CheckValue(ParameterArray& values, std::size_t index) const;
  std::shared_ptr<const DatasetCatalog> catalog_;
};

}  // namespace mbx::host::framework
