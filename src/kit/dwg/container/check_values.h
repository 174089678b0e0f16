#pragma once

// The check values that DWG containers carry over their sections, pages and headers.

#include <cstdint>
#include <span>

namespace mbx::kit::dwg {

/// Whether a stored check value is the one its content gives. A fuzzing build takes every check value as right, so
/// that mutated content reaches the readers behind the checks instead of stopping at the first of them.
template <class T>
constexpr bool CheckValueHolds([[maybe_unused]] T stored, [[maybe_unused]] T computed) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  return true;
#else
  return stored == computed;
#endif
}

/// CRC-16 with the reflected polynomial 0xA001, no final inversion; sections start it at 0xC0C1.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t seed);
/// The page checksum from 2004 on: Adler-32 sums continued from `seed`.
std::uint32_t PageChecksum(std::span<const std::uint8_t> bytes, std::uint32_t seed);
/// CRC-32 as zlib takes it.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

// The check values of 2007 files. Each takes its bytes in word order (groups of eight as 6 7 4 5 2 3 0 1) and starts
// from a value derived from the byte count.

/// Of every page's stored bytes and of the maps.
std::uint64_t PageCrc2007(std::span<const std::uint8_t> bytes);
/// Of the file header, with its own field zero.
std::uint64_t HeaderCrc2007(std::span<const std::uint8_t> bytes);
/// Of every data page's plain bytes.
std::uint32_t PageChecksum2007(std::span<const std::uint8_t> bytes);
/// The two 64-bit CRCs from a given start, for the header page's keys: the reflected one as it ends, the forward
/// one inverted.
std::uint64_t ReflectedCrc2007(std::span<const std::uint8_t> bytes, std::uint64_t start);
std::uint64_t ForwardCrc2007(std::span<const std::uint8_t> bytes, std::uint64_t start);
/// The page CRC's start for `count` bytes.
std::uint64_t PageCrcStart2007(std::uint64_t count);
/// Adler-32 in word order from `seed`: the hash of a section's name.
std::uint32_t WordOrderAdler2007(std::span<const std::uint8_t> bytes, std::uint32_t seed);

}  // namespace mbx::kit::dwg
