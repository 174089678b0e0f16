#pragma once

// The check values that DWG containers carry over their sections, pages and headers.

#include <cstdint>
#include <span>

namespace mbx::kit::dwg {

/// CRC-16 with the reflected polynomial 0xA001, no final inversion; sections start it at 0xC0C1.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t seed);
/// The page checksum from 2004 on: Adler-32 sums continued from `seed`.
std::uint32_t PageChecksum(std::span<const std::uint8_t> bytes, std::uint32_t seed);
/// CRC-32 as zlib takes it.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

}  // namespace mbx::kit::dwg
