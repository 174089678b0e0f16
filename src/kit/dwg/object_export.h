#pragma once

// The model's layouts, multiline styles and image definitions as the field lists that write them.

#include "kit/dwg/object_fields.h"
#include "kit/dwg/other_entity_fields.h"
#include "kit/model/objects.h"

namespace mbx::kit::dwg {

LayoutFields LayoutOf(const kit::Layout& l);
MLineStyleFields MLineStyleOf(const kit::MLineStyle& m);
ImageDefFields ImageDefOf(const kit::ImageDef& d);

}  // namespace mbx::kit::dwg
