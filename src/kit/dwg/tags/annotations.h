#pragma once

// The entities of a drawing read from DXF that the model keeps as their tags (tolerances, wipeouts, multileaders,
// arc dimensions, lights and helixes), as the field lists that write them in DWG. Each reads the tags in the order
// the exchange format gives them, subclass by subclass, and throws `std::runtime_error` naming what the tags hold
// that the list has no field for. Colours are given in the form of 2004 and later, which a translation into an older
// version turns into the index alone; links to objects are given as the tags name them, for a translation to keep
// or drop.

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/dwg/fields/annotation_fields.h"
#include "kit/dwg/fields/carried_entity_fields.h"
#include "kit/dwg/fields/multileader_fields.h"
#include "kit/dwg/fields/name_lookup.h"
#include "kit/dwg/fields/wipeout_fields.h"
#include "kit/model/other_entities.h"

namespace mbx::kit::dwg {

/// What the tags of an entity give beside its own fields: the picture of it that the file holds, if any, and its
/// transparency.
struct TaggedEntityPart {
  std::vector<std::uint8_t> graphics;
  std::optional<std::uint32_t> transparency;
};
TaggedEntityPart TaggedEntityPartOf(const kit::UnknownEntity& e);

/// Its style by name, the standard one where the drawing has none of the name.
ToleranceFields ToleranceOfTags(const kit::UnknownEntity& e, const NameLookup& names);
WipeoutFields WipeoutOfTags(const kit::UnknownEntity& e);
/// Its block and style by name.
CarriedArcDimensionFields ArcDimensionOfTags(const kit::UnknownEntity& e, const NameLookup& names);
/// Its block and style by name.
CarriedLargeRadialDimensionFields LargeRadialDimensionOfTags(const kit::UnknownEntity& e, const NameLookup& names);
/// Its angles in radians, which the tags give in degrees.
LightFields LightOfTags(const kit::UnknownEntity& e);
HelixFields HelixOfTags(const kit::UnknownEntity& e);
/// Its context with the leaders and content, then what it overrides of its style.
MultiLeaderFields MultiLeaderOfTags(const kit::UnknownEntity& e);

}  // namespace mbx::kit::dwg
