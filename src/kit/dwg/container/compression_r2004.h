#pragma once

// The LZ77 coding of the sections of 2004 files.

#include <cstdint>
#include <span>
#include <vector>

namespace mbx::kit::dwg {

/// Expands one page. `expectedSize` is the page's declared plain size: output beyond it, a copy from before the
/// start or a stream that ends without its terminator is a FormatError at `baseOffset` plus the offending byte.
std::vector<std::uint8_t> DecompressR2004(std::span<const std::uint8_t> stored, std::size_t expectedSize,
                                          std::uint64_t baseOffset);

/// Codes one page; DecompressR2004 gives `plain` back. Needs at least four bytes, as every stream opens with a run
/// of literals.
std::vector<std::uint8_t> CompressR2004(std::span<const std::uint8_t> plain);

}  // namespace mbx::kit::dwg
