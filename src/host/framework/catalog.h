#pragma once

// What validation and output handling need to know of datasets, without the geodata types.
//
// The geodata layer answers these through its workspaces; validation only needs existence, a kind and a field list,
// and the run needs to delete a dataset of the expected kind before it is written anew.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/status.h"
#include "host/framework/parameter.h"

namespace mbx::host::framework {

struct FieldDescription {
  std::string name;
  std::string alias;
  int fieldType = 0;  ///< the host's codes, as FieldTypeDomain counts them
};

struct DatasetDescription {
  DataTypeKind kind = DataTypeKind::Table;  ///< FeatureClass, Table, Workspace, FeatureDataset, RasterDataset, ...
  int geometryType = 0;                     ///< 0 for none
  std::vector<FieldDescription> fields;
};

class DatasetCatalog {
 public:
  virtual ~DatasetCatalog() = default;
  /// nullopt when nothing readable is there.
  virtual std::optional<DatasetDescription> Describe(std::string_view catalogPath) const = 0;
  /// Deletes the dataset at the path; only a dataset of one of the expected kinds, never another file or folder.
  virtual Status Delete(std::string_view catalogPath, const std::vector<DataTypeKind>& expectedKinds) const = 0;
  /// Whether a where clause is valid on the dataset; the reason when it is not.
  virtual std::optional<std::string> CheckWhereClause(std::string_view catalogPath,
                                                      std::string_view whereClause) const = 0;
};

/// The catalog that new utilities objects use. The library sets it once at load time, before any tool is created;
/// without one, validation checks no dataset and deleting an output fails.
void SetDefaultCatalog(std::shared_ptr<const DatasetCatalog> catalog);
std::shared_ptr<const DatasetCatalog> DefaultCatalog();

}  // namespace mbx::host::framework
