#pragma once

// The LZ77 coding of the pages of 2007 files, whose literal runs are stored in shuffled pieces.

#include <cstdint>
#include <span>
#include <vector>

namespace mbx::kit::dwg {

/// Expands a stream to exactly `size` bytes; damage is a FormatError at `baseOffset` plus its place.
std::vector<std::uint8_t> DecompressR2007(std::span<const std::uint8_t> stored, std::size_t size,
                                          std::uint64_t baseOffset);

/// Codes one page so that DecompressR2007 gives `plain` back. Copies reach at most 65535 bytes back, which covers
/// the largest page.
std::vector<std::uint8_t> CompressR2007(std::span<const std::uint8_t> plain);

}  // namespace mbx::kit::dwg
