#pragma once

// The other way round from the readers of solid_history.h: the history of a solid that the model holds only as the
// bits of a DWG file, read through its field lists, as the tags that a DXF gives the history, its evaluation graph
// and each step, in the subclasses and codes that those readers take them from, so that what one writes the other
// reads back. The drawing's manager of persistent subentities goes alike.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/dwg/container/version.h"
#include "kit/dwg/fields/history_step_fields.h"
#include "kit/dwg/fields/solid_history_fields.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/tags/object_tags.h"
#include "kit/model/objects.h"
#include "kit/model/tag.h"

namespace mbx::kit::dwg {

/// Whether objects of the kind are written as DXF tags here: the history, its graph, the steps whose DXF layout is
/// known (all but lofts and shapes of modeler data of their own) and the manager of persistent subentities.
bool IsHistoryKind(std::string_view name);

/// The tags of the object of such a kind, read from a DWG of `from` for a DXF of `to`, or none for a kind that is not
/// one. Its links name what `held` holds, and nothing otherwise. Throws `NotHeld` for a step that keeps an entity
/// whose layout differs in `to`, and `std::runtime_error` where the object holds more than its field list reads, or
/// what its DXF tags have no place for.
std::optional<kit::TagList> HistoryTagsOf(std::string_view name, OpenObject& object, Version from, Version to,
                                          const HeldObject& held);

kit::TagList SolidHistoryTags(const SolidHistoryFields& f, const HeldObject& held);
/// Each node: its index, flags and next node, the step it owns and its four edges.
kit::TagList EvaluationGraphTags(const EvaluationGraphFields& f, const HeldObject& held);
/// Each step's colour is in the form of the DWG version `from`: as its index, with its true colour where it has one.
kit::TagList HistoryConeTags(const HistoryConeFields& f, Version from, const HeldObject& held);
/// A sweep, or an extrusion (laid out alike, under its own subclass).
kit::TagList HistorySweepTags(const HistorySweepFields& f, bool extrusion, Version from, const HeldObject& held);
/// A box, or a wedge, by `kind`.
kit::TagList HistoryBoxTags(const HistoryBoxFields& f, std::string_view kind, Version from, const HeldObject& held);
kit::TagList HistorySphereTags(const HistorySphereFields& f, Version from, const HeldObject& held);
kit::TagList HistoryCylinderTags(const HistoryCylinderFields& f, Version from, const HeldObject& held);
kit::TagList HistoryTorusTags(const HistoryTorusFields& f, Version from, const HeldObject& held);
kit::TagList HistoryPyramidTags(const HistoryPyramidFields& f, Version from, const HeldObject& held);
kit::TagList HistoryBooleanTags(const HistoryBooleanFields& f, Version from, const HeldObject& held);
kit::TagList HistoryChamferTags(const HistoryChamferFields& f, Version from, const HeldObject& held);
kit::TagList HistoryFilletTags(const HistoryFilletFields& f, Version from, const HeldObject& held);
kit::TagList HistoryRevolveTags(const HistoryRevolveFields& f, Version from, const HeldObject& held);
/// The version of its layout and its counters, each a 90.
kit::TagList PersistentSubentityManagerTags(const PersistentSubentityManagerFields& f);

/// The graphs among `objects` that own a step the DXF lacks, by `present`, and the histories that own such a graph or
/// one the DXF lacks, by handle and kind: a history goes into the DXF whole or not at all.
std::vector<std::pair<std::uint64_t, std::string>> IncompleteHistories(
    const std::vector<std::unique_ptr<kit::DbObject>>& objects, const HeldObject& present);

}  // namespace mbx::kit::dwg
