#pragma once

// One input of a build: its feature class, the rows it narrows to, the name under which it enters the coverage and
// what it becomes there.

#include <memory>
#include <string>
#include <vector>

#include "host/geodata/query_filter.h"
#include "host/geodata/table.h"
#include "host/topology/engine_interface.h"

namespace mbx::tools::coverage {

struct CoverageInputDescriptor {
  std::shared_ptr<host::geodata::Table> featureClass;
  host::topology::CoverageClass classCode = host::topology::CoverageClass::None;
  std::string name;  ///< at most 13 bytes
  host::geodata::QueryFilter queryFilter;
  std::string catalogPath;  ///< for messages
  /// One flag per field: a 64-bit integer field with a value beyond 32 bits, carried as a double item.
  std::vector<bool> integersAsDoubles;
};

using FeatureInputs = std::vector<CoverageInputDescriptor>;

}  // namespace mbx::tools::coverage
