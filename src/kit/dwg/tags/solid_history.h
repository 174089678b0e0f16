#pragma once

// The history of a solid read from DXF, which the model keeps as its tags, as the field lists that write it in DWG:
// the history, its evaluation graph and the steps the graph's nodes own.

#include <optional>

#include "kit/dwg/container/version.h"
#include "kit/dwg/fields/solid_history_fields.h"
#include "kit/model/objects.h"

namespace mbx::kit::dwg {

/// Each reads the tags in the order the exchange format gives them and throws `std::runtime_error` naming a tag that
/// the fields have no place for, or a value they cannot hold.
SolidHistoryFields SolidHistoryOfTags(const kit::DbObject& history);
/// A graph gives each node as its index, flags and next node, the step it owns and its four edges.
EvaluationGraphFields EvaluationGraphOfTags(const kit::DbObject& graph);
/// A step's colour is in the form of the version `v`.
HistoryConeFields HistoryConeOfTags(const kit::DbObject& cone, Version v);
/// The entities swept are kept as the bits the DXF gives, in the layout of the DWG version `savedIn` that the DXF was
/// saved from (none for a later one): into another version they go only where every version lays them out alike.
HistorySweepFields HistorySweepOfTags(const kit::DbObject& sweep, Version v, std::optional<Version> savedIn);

}  // namespace mbx::kit::dwg
