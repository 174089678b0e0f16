#pragma once

// The clip boundary of a block reference read from DXF, which the model keeps as its tags, as the field list that
// writes it in DWG.

#include "kit/dwg/fields/clip_fields.h"
#include "kit/model/objects.h"

namespace mbx::kit::dwg {

/// Reads the tags in the order the exchange format gives them: the count and points of the boundary, its normal
/// and origin, whether it shows, the front and back planes, each with its distance where it clips, and the two
/// matrices of twelve values. Throws `std::runtime_error` naming a tag that has no place there, or a count that the
/// points do not match.
SpatialFilterFields SpatialFilterOfTags(const kit::DbObject& filter);

}  // namespace mbx::kit::dwg
