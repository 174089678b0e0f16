/*
 * Computes checksums and CRCs of byte ranges, with tables built at compile time for the CRCs that
 * zlib does not supply. The functions with 2007 in their names that take bytes read them through
 * InWordOrder, and some derive their starting value from a length through Lcg. The others read
 * bytes in plain order.
 */
#include "kit/dwg/check_values.h"

#include <zlib.h>

#include <array>
#include <vector>

namespace mbx::kit::dwg {
namespace {

// Entry i is the effect of shifting byte i out low bit first, which lets Crc16 take a whole byte
// per step. Entry 1 becomes 0xA001 after one step and 0xC0C1 after eight.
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

// Passing an earlier result as the seed continues that CRC over further bytes; empty input returns
// the seed.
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
    // zlib takes the length as a uInt, narrower than size_t on 64-bit systems. Carrying the value
    // from chunk to chunk gives the same result as one pass: 3 GiB takes three calls.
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

namespace {

// Unsigned arithmetic wraps modulo 2^64, so any length is valid input.
constexpr std::uint64_t Lcg(std::uint64_t x) { return x * 0x343FDull + 0x269EC3ull; }

constexpr std::array<std::uint64_t, 256> ReflectedTable() {
  std::array<std::uint64_t, 256> t{};
  for (std::uint64_t i = 0; i < 256; ++i) {
    std::uint64_t v = i;
    for (int b = 0; b < 8; ++b) v = (v & 1) ? (v >> 1) ^ 0x95AC9329AC4BC9B5ull : v >> 1;
    t[i] = v;
  }
  return t;
}

// Here the byte enters at the top and leaves high bit first, the mirror of ReflectedTable. For
// entry 1 the set bit reaches bit 63 after seven shifts, and the eighth leaves just the
// polynomial.
constexpr std::array<std::uint64_t, 256> ForwardTable() {
  std::array<std::uint64_t, 256> t{};
  for (std::uint64_t i = 0; i < 256; ++i) {
    std::uint64_t v = i << 56;
    for (int b = 0; b < 8; ++b) v = (v & (1ull << 63)) ? (v << 1) ^ 0x42F0E1EBA9EA3693ull : v << 1;
    t[i] = v;
  }
  return t;
}

constexpr auto kReflected = ReflectedTable();
constexpr auto kForward = ForwardTable();

// Visits every byte once, with the 16-bit pairs of each full group of eight in reverse order. For
// 13 bytes the order is 6 7 4 5 2 3 0 1, then 10 11 8 9, then 12.
template <class F>
void InWordOrder(std::span<const std::uint8_t> bytes, F&& take) {
  static constexpr int kGroup[8] = {6, 7, 4, 5, 2, 3, 0, 1};
  static constexpr int kHalf[4] = {2, 3, 0, 1};
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    for (int k : kGroup) take(bytes[i + static_cast<std::size_t>(k)]);
  }
  if (bytes.size() - i >= 4) {
    for (int k : kHalf) take(bytes[i + static_cast<std::size_t>(k)]);
    i += 4;
  }
  for (; i < bytes.size(); ++i) take(bytes[i]);
}

}  // namespace

std::uint64_t PageCrc2007(std::span<const std::uint8_t> bytes) {
  const std::uint64_t f = Lcg(bytes.size());
  std::uint64_t crc = ~(f | (Lcg(f) << 32));
  InWordOrder(bytes, [&](std::uint8_t b) { crc = kReflected[(crc ^ b) & 0xFF] ^ (crc >> 8); });
  return crc;
}

std::uint64_t HeaderCrc2007(std::span<const std::uint8_t> bytes) {
  const std::uint64_t n = bytes.size();
  const std::uint64_t f = Lcg(n);
  // The start adds its terms and includes the length itself, unlike the OR in PageCrc2007, so the
  // two are not interchangeable.
  std::uint64_t crc = ~(Lcg(f) + (f << 32) + n);
  InWordOrder(bytes, [&](std::uint8_t b) { crc = kForward[((crc >> 56) ^ b) & 0xFF] ^ (crc << 8); });
  return ~crc;
}

// Both sums start from the low 32 bits of Lcg of the length. Empty input gives 0x9EC3 and 0x26,
// hence 0x00269EC3.
std::uint32_t PageChecksum2007(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum1 = static_cast<std::uint32_t>(Lcg(bytes.size())) & 0xFFFF;
  std::uint32_t sum2 = static_cast<std::uint32_t>(Lcg(bytes.size())) >> 16;
  std::size_t count = 0;
  InWordOrder(bytes, [&](std::uint8_t b) {
    sum1 += b;
    sum2 += sum1;
    // Reducing every 5552 bytes keeps sum2 within 32 bits even if all bytes are 0xFF.
    if (++count == 0x15B0) {
      sum1 %= 0xFFF1;
      sum2 %= 0xFFF1;
      count = 0;
    }
  });
  return ((sum2 % 0xFFF1) << 16) | (sum1 % 0xFFF1);
}

// The byte grouping restarts on each call, so data continued in pieces should be split at
// multiples of 8.
std::uint64_t ReflectedCrc2007(std::span<const std::uint8_t> bytes, std::uint64_t start) {
  std::uint64_t crc = start;
  InWordOrder(bytes, [&](std::uint8_t b) { crc = kReflected[(crc ^ b) & 0xFF] ^ (crc >> 8); });
  return crc;
}

std::uint64_t ForwardCrc2007(std::span<const std::uint8_t> bytes, std::uint64_t start) {
  std::uint64_t crc = start;
  InWordOrder(bytes, [&](std::uint8_t b) { crc = kForward[((crc >> 56) ^ b) & 0xFF] ^ (crc << 8); });
  // The result is inverted, so continuing from it means passing its complement as the start.
  return ~crc;
}

// With the byte count given here, ReflectedCrc2007 from this start equals PageCrc2007.
std::uint64_t PageCrcStart2007(std::uint64_t count) {
  const std::uint64_t f = Lcg(count);
  return ~(f | (Lcg(f) << 32));
}

std::uint32_t WordOrderAdler2007(std::span<const std::uint8_t> bytes, std::uint32_t seed) {
  // zlib needs contiguous input, so the reordered bytes are copied first.
  std::vector<std::uint8_t> ordered;
  ordered.reserve(bytes.size());
  InWordOrder(bytes, [&](std::uint8_t b) { ordered.push_back(b); });
  return PageChecksum(ordered, seed);
}

}  // namespace mbx::kit::dwg
