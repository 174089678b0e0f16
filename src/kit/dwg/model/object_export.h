#pragma once

// The model's layouts, multiline styles and image definitions as the field lists that write them.

#include <optional>

#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/fields/other_entity_fields.h"
#include "kit/model/objects.h"

namespace mbx::kit::dwg {

LayoutFields LayoutOf(const kit::Layout& l);
MLineStyleFields MLineStyleOf(const kit::MLineStyle& m);
ImageDefFields ImageDefOf(const kit::ImageDef& d);
/// A material kept as tags: its name, description and map matrices; none when the tags hold more than that.
std::optional<MaterialFields> MaterialOf(const kit::DbObject& material);

}  // namespace mbx::kit::dwg
