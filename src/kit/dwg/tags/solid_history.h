#pragma once

// The history of a solid read from DXF, which the model keeps as its tags, as the field lists that write it in DWG:
// the history, its evaluation graph and the steps the graph's nodes own.

#include <optional>

#include "kit/dwg/container/version.h"
#include "kit/dwg/fields/history_step_fields.h"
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

/// The other steps, primitives and operations alike, each in its kind's tags; a wedge is laid out as a box is. An
/// extrusion is laid out as a sweep is, and is read by `HistorySweepOfTags`.
HistoryBoxFields HistoryBoxOfTags(const kit::DbObject& box, Version v);
HistorySphereFields HistorySphereOfTags(const kit::DbObject& sphere, Version v);
HistoryCylinderFields HistoryCylinderOfTags(const kit::DbObject& cylinder, Version v);
HistoryTorusFields HistoryTorusOfTags(const kit::DbObject& torus, Version v);
HistoryPyramidFields HistoryPyramidOfTags(const kit::DbObject& pyramid, Version v);
HistoryBooleanFields HistoryBooleanOfTags(const kit::DbObject& boolean, Version v);
HistoryChamferFields HistoryChamferOfTags(const kit::DbObject& chamfer, Version v);
HistoryFilletFields HistoryFilletOfTags(const kit::DbObject& fillet, Version v);
/// The profile revolved is kept as a sweep keeps its entities.
HistoryRevolveFields HistoryRevolveOfTags(const kit::DbObject& revolve, Version v, std::optional<Version> savedIn);

/// The drawing's manager of persistent subentities: the version of its layout and its six counters, each a 90, as
/// many as the DWG fields hold.
PersistentSubentityManagerFields PersistentSubentityManagerOfTags(const kit::DbObject& manager);

}  // namespace mbx::kit::dwg
