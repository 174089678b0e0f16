#pragma once

// Inputs as tools read them: the table a layer or view value names, with the rows it narrows to.

#include <memory>

#include "host/framework/environment.h"
#include "host/framework/value.h"
#include "host/geodata/query_filter.h"
#include "host/geodata/table.h"

namespace mbx::host::framework {

struct DecodedInput {
  std::shared_ptr<geodata::Table> table;  ///< opened read-only
  geodata::QueryFilter filter;            ///< the value's where clause
};

/// The feature class of a feature-layer value. Throws geodata::GeodataError naming the path when it cannot be opened
/// or is a table without shapes.
DecodedInput DecodeFeatureLayer(const Value& value);
/// The table of a table-view value (a feature class is a table too).
DecodedInput DecodeTableView(const Value& value);

/// Limits the filter to the environment's extent, when one is set.
void UpdateQueryFilterByAOI(geodata::QueryFilter& filter, const EnvironmentManager& environment);

}  // namespace mbx::host::framework
