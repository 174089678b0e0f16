#pragma once

#include <cstdint>
#include <span>

#include "kit/dwg/container/container.h"

namespace mbx::kit::dwg::detail {

/// The tags that open the pages of a 2004 container.
inline constexpr std::uint32_t kPageMapTag = 0x41630E3B;
inline constexpr std::uint32_t kSectionMapTag = 0x4163003B;
inline constexpr std::uint32_t kDataPageTag = 0x4163043B;

/// The 2004 container: an encrypted header, a page map and a section map, both compressed, and data pages.
Container ReadR2004(std::span<const std::uint8_t> file);

/// The 0x6C bytes at 0x80 are XORed with this mask of successive random numbers.
void ApplyR2004HeaderMask(std::span<std::uint8_t> bytes);

/// A data page's 32-byte header is stored with each of its words XORed with a key of the page's address; applying
/// the mask twice gives the header back.
void ApplyDataPageHeaderMask(std::span<std::uint8_t, 32> head, std::uint64_t address);

}  // namespace mbx::kit::dwg::detail
