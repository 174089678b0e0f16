#pragma once

// A dimension's link to the geometry it measures as the tags of a DXF, and back: the dimension, the associativity
// with its flags, and for each definition point that follows an object the snap that ties it there, the objects it
// is snapped to, where on them, and the point.

#include "kit/dwg/fields/assoc_fields.h"
#include "kit/dwg/tags/object_tags.h"
#include "kit/model/objects.h"

namespace mbx::kit::dwg {

/// The link as tags, naming only what the DXF holds; the caller has dropped the points whose objects it lacks.
kit::TagList DimAssocTags(const DimAssocFields& f, const HeldObject& held);
/// The link from its tags. Throws `std::runtime_error` naming a tag where its fields have another.
DimAssocFields DimAssocOfTags(const kit::DbObject& link);

}  // namespace mbx::kit::dwg
