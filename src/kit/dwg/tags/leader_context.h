#pragma once

// A leader's context for one annotation scale both ways: its fields as the tags that a DXF gives the object, and
// back. The object opens with the context's own part (the class version and whether the scale is the default) and
// goes on in the annotative part (the scale, then the points, directions and offsets drawn at that scale).

#include "kit/dwg/fields/multileader_fields.h"
#include "kit/model/objects.h"
#include "kit/model/tag.h"

namespace mbx::kit::dwg {

/// The context's tags: its subclass markers, the class version (70) and the default flag (290); the scale (340, by
/// handle, none where it is 0), the number of points (70) and each point (10), the x direction (11), the hook flag
/// (290), the block offset (12) and the annotation offset (13).
kit::TagList LeaderContextTags(const LeaderContextFields& f);

/// The context's fields from the tags that LeaderContextTags gives, the count of points read before the points it
/// sizes. Throws `std::runtime_error` naming a tag that the fields have no place for, or points that the count does
/// not give.
LeaderContextFields LeaderContextOfTags(const kit::DbObject& context);

}  // namespace mbx::kit::dwg
