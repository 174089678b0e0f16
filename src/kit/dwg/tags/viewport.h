#pragma once

// The entities of a drawing read from DXF that the model keeps as their tags, as the field lists that write them in
// DWG. Each reads the tags as the exchange format lays them out, in the forms of its versions, and throws
// `std::runtime_error` naming a tag that its list has no place for.

#include "kit/dwg/container/version.h"
#include "kit/dwg/fields/viewport_fields.h"
#include "kit/model/other_entities.h"

namespace mbx::kit::dwg {

/// A paper-space viewport and the oldest DWG version whose viewports hold all that its tags give: R14 where the tags
/// hold only its window and its view lies in its extended data, as R14 keeps it; 2000, 2004 or 2007 as the view, the
/// shaded plot or the lighting, grid and visual style of the later versions appear. It goes into another version
/// through the list's translation from that one.
struct TaggedViewport {
  ViewportFields fields;
  Version form = Version::R2000;
};
TaggedViewport ViewportOfTags(const kit::UnknownEntity& viewport);

}  // namespace mbx::kit::dwg
