#include "kit/dwg/tags/counts.h"

#include <stdexcept>

#include <fmt/format.h>

namespace mbx::kit::dwg {

std::size_t CountWithin(std::string_view kind, std::uint64_t handle, std::int64_t count, std::size_t remaining,
                        std::string_view items, std::size_t tagsEach) {
  if (count < 0) {
    throw std::runtime_error(fmt::format("{} {:X}: it counts {} {}, fewer than none", kind, handle, count, items));
  }
  const auto wanted = static_cast<std::uint64_t>(count);
  if (tagsEach > 0 && wanted > remaining / tagsEach) {
    throw std::runtime_error(
        fmt::format("{} {:X}: its {} {} exceed the {} tags that follow", kind, handle, count, items, remaining));
  }
  return static_cast<std::size_t>(wanted);
}

}  // namespace mbx::kit::dwg
