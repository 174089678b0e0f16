#pragma once

// An object kept as its DXF tags, as a DXF seed's reader gives it, for the tests of the tag readers and writers.

#include <cstdint>
#include <string>
#include <utility>

#include "kit/model/objects.h"

namespace mbx::kit::dwg {

inline kit::UnknownObject Tagged(std::string name, kit::TagList tags, std::uint64_t handle = 0x2A) {
  kit::UnknownObject o;
  o.dxfName = std::move(name);
  o.handle = kit::Handle(handle);
  o.Extras().unknownTags = std::move(tags);
  return o;
}

}  // namespace mbx::kit::dwg
