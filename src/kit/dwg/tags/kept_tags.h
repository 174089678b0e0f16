#pragma once

// What the readers of a DXF drawing's tagged objects and entities share: the tags that the model kept of one, and a
// handle given as its text.

#include <cstdint>

#include "kit/model/object.h"
#include "kit/model/tag.h"

namespace mbx::kit::dwg {

/// The tags kept of an object or entity that the model holds as read; none where it kept no extras.
inline const kit::TagList& TagsOf(const kit::ObjectBase& o) {
  static const kit::TagList kNone;
  return o.extras ? o.extras->unknownTags : kNone;
}

/// The handle that a tag gives as hexadecimal text; 0 where its text is none.
inline std::uint64_t HandleOf(const kit::Tag& t) { return kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value; }

}  // namespace mbx::kit::dwg
