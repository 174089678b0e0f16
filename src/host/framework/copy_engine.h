#pragma once

// The copy engine: streams the chosen rows of one table into another, reshaping fields and shapes on the way.

#include <cstdint>
#include <string>

#include "host/core/status.h"
#include "host/framework/copy_field_info.h"
#include "host/framework/environment.h"
#include "host/framework/messages.h"
#include "host/framework/track_cancel.h"
#include "host/geodata/query_filter.h"
#include "host/geodata/table.h"

namespace mbx::host::framework {

/// The rows of a table that a copy reads: the table's own narrowing (a layer's definition) and any where clause
/// applied on top, kept as one filter so that the rows are read once, in id order, when the copy runs.
struct SelectionSet {
  geodata::QueryFilter filter;
};

/// The rows of `table` that pass `filter` (all rows when null). The clause is tried on the table at once, so that a
/// clause that cannot run is reported here, before anything is deleted or created. Throws GeodataError.
SelectionSet MakeSelectionSet(geodata::Table& table, const geodata::QueryFilter* filter);

/// Narrows a selection by a further filter: both where clauses must hold. Tried like MakeSelectionSet.
SelectionSet Select(geodata::Table& table, const SelectionSet& selection, const geodata::QueryFilter& filter);

/// How a copy treats shapes; the two copy tools differ only here.
struct CopyOptions {
  bool copyShapes = true;     ///< features: project and reshape the shape into the output's definition
  std::string configKeyword;  ///< accepted for the stores that had storage keywords; none of ours uses it
};

/// Copies rows from `input` into `output` in one transaction.
///
/// Which rows: `selection` when given, else every row of `input` (in both cases narrowed to the environment's extent
/// when one is set). Which values: each copied entry of `fields` feeds the output field named by its new name; the
/// entries of one output field are cut to their substrings and merged by their rule over the row's non-null inputs,
/// then converted to the output field's type. Shapes are projected into the output's spatial reference and get its Z
/// and M flags. Progress goes to the tracker, which is asked between batches whether to go on.
///
/// The result: Status::Ok with every row committed; Status::Abort after a cancel, and a failure status with an error
/// on `messages` (naming the row and field for a value that does not convert) otherwise; in both cases nothing is
/// committed and the output keeps the rows it had. `rowsCopied`, when given, receives the number of
/// rows committed. The new rows never reach the output one by one: a copy
/// that fails half-way must not leave half a table that looks complete.
Status GPCopyDeleteFeaturesEx(geodata::Table& input, geodata::Table& output, const SelectionSet* selection,
                              const CopyFieldInfo& fields, const CopyOptions& options, GPMessages& messages,
                              const EnvironmentManager& environment, TrackCancel* trackCancel,
                              std::int64_t* rowsCopied = nullptr);

}  // namespace mbx::host::framework
