#pragma once

#include <cstdint>
#include <span>

#include "kit/dwg/container/container.h"

namespace mbx::kit::dwg::detail {

/// The 2007 container: a Reed-Solomon coded header page, page map, section map and data pages.
Container ReadR2007(std::span<const std::uint8_t> file);

}  // namespace mbx::kit::dwg::detail
