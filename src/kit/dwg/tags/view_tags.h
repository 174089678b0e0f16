#pragma once

// A named view, which the model keeps as the tags of its table record: the view's field list from those tags, and
// the tags of a DXF of a version from the field list, each the other's reverse.

#include "kit/dwg/container/version.h"
#include "kit/dwg/fields/viewport_fields.h"
#include "kit/dwg/tags/object_tags.h"
#include "kit/model/tables.h"

namespace mbx::kit::dwg {

/// The view of a record read from DXF: its name and flags, then the tags of its subclass. Its twist is given in
/// degrees there; a tag that no field takes throws, naming the view.
ViewFields ViewOfTags(const kit::OtherRecord& view);
/// The tags of the view's subclass in a DXF of `to`, after its name and flags: its lighting from 2007 on, and the
/// links to what the DXF holds.
kit::TagList ViewTags(const ViewFields& f, Version to, const HeldObject& held);

}  // namespace mbx::kit::dwg
