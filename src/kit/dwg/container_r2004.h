#pragma once

#include <cstdint>
#include <span>

#include "kit/dwg/container.h"

namespace mbx::kit::dwg::detail {

/// The 2004 container: an encrypted header, a page map and a section map, both compressed, and data pages.
Container ReadR2004(std::span<const std::uint8_t> file);

/// The 0x6C bytes at 0x80 are XORed with this mask of successive random numbers.
void ApplyR2004HeaderMask(std::span<std::uint8_t> bytes);

/// A data page's 32-byte header is stored with each of its words XORed with a key of the page's address; applying
/// the mask twice gives the header back.
void ApplyDataPageHeaderMask(std::span<std::uint8_t, 32> head, std::uint64_t address);

}  // namespace mbx::kit::dwg::detail
