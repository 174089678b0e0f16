#include "kit/dwg/check_values.h"

#include <zlib.h>

#include <array>

namespace mbx::kit::dwg {
namespace {

constexpr std::array<std::uint16_t, 256> MakeCrc16Table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned value = i;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 1) ? (value >> 1) ^ 0xA001u : value >> 1;
    }
    table[i] = static_cast<std::uint16_t>(value);
  }
  return table;
}

constexpr auto kCrc16Table = MakeCrc16Table();

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t seed) {
  unsigned crc = seed;
  for (std::uint8_t byte : bytes) {
    crc = (crc >> 8) ^ kCrc16Table[(crc ^ byte) & 0xFF];
  }
  return static_cast<std::uint16_t>(crc);
}

std::uint32_t PageChecksum(std::span<const std::uint8_t> bytes, std::uint32_t seed) {
  // zlib's running Adler-32 value is exactly the pair of sums that DWG continues, so any seed can be given.
  uLong value = seed;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
    value = adler32(value, bytes.data() + done, static_cast<uInt>(chunk));
    done += chunk;
  }
  return static_cast<std::uint32_t>(value);
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  uLong value = crc32(0, nullptr, 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
    value = crc32(value, bytes.data() + done, static_cast<uInt>(chunk));
    done += chunk;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace mbx::kit::dwg
