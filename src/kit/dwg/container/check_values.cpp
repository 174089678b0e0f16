/*
 * Computes the checksums from compile-time tables or through zlib and keeps no state between
 * calls: a running value goes in as a seed or start and comes out as the result. The 2007
 * functions get their bytes through InWordOrder, which hands them one at a time to a lambda in
 * permuted order; PageCrc2007 first lets ReflectedGroups take the whole groups of eight and leaves
 * just the tail to it. Lcg turns a byte count into the start value.
 */
#include "kit/dwg/container/check_values.h"

#include <zlib.h>

#include <array>
#include <vector>

namespace mbx::kit::dwg {
namespace {

// Eight tables, so that eight bytes are folded in per step instead of one: table k advances a byte's effect by k
// more bytes. Every object, map block and section of a file is checked, so this is on the path of every read.
using Crc16Tables = std::array<std::array<std::uint16_t, 256>, 8>;

// Table 0 holds the CRC of a lone byte, worked out bit by bit from the low end; entry 1 comes to
// 0xC0C1. Table k is derived from table k - 1 by pushing one zero byte through it, so the tables
// have to be filled in ascending order.
constexpr Crc16Tables MakeCrc16Tables() {
  Crc16Tables tables{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned value = i;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 1) ? (value >> 1) ^ 0xA001u : value >> 1;
    }
    tables[0][i] = static_cast<std::uint16_t>(value);
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned previous = tables[k - 1][i];
      tables[k][i] = static_cast<std::uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
    }
  }
  return tables;
}

constexpr Crc16Tables kCrc16 = MakeCrc16Tables();

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t seed) {
  unsigned crc = seed;
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 8; left -= 8, p += 8) {
    // Only the first two bytes meet the 16-bit running value; the other six index their tables
    // directly. p[0] has seven bytes behind it and so uses table 7, while p[7] uses table 0.
    crc ^= p[0] | (unsigned{p[1]} << 8);
    crc = kCrc16[7][crc & 0xFF] ^ kCrc16[6][crc >> 8] ^ kCrc16[5][p[2]] ^ kCrc16[4][p[3]] ^ kCrc16[3][p[4]] ^
          kCrc16[2][p[5]] ^ kCrc16[1][p[6]] ^ kCrc16[0][p[7]];
  }
  // The last zero to seven bytes go one at a time. Both loops compute the same CRC, so data may be
  // split anywhere and one part's result passed as the seed of the next.
  for (; left > 0; --left, ++p) {
    crc = (crc >> 8) ^ kCrc16[0][(crc ^ *p) & 0xFF];
  }
  return static_cast<std::uint16_t>(crc);
}

std::uint32_t PageChecksum(std::span<const std::uint8_t> bytes, std::uint32_t seed) {
  // zlib's running Adler-32 value is exactly the pair of sums that DWG continues, so any seed can be given.
  uLong value = seed;
  std::size_t done = 0;
  // zlib's length parameter is a uInt, so long data goes in chunks of at most 1 GiB. With no bytes
  // the loop is skipped and the seed comes back unchanged, whereas adler32 given a null pointer
  // would return 1.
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

namespace {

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

// Works from the top bit, so the index byte sits in the highest eight bits; entry 1 is the
// polynomial itself. It is not the mirror image of the one in ReflectedTable, so neither table can
// be derived from the other.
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

// Tables that fold eight bytes per step into the reflected CRC: table k advances a byte by k more bytes.
constexpr std::array<std::array<std::uint64_t, 256>, 8> ReflectedSlices() {
  std::array<std::array<std::uint64_t, 256>, 8> t{};
  t[0] = ReflectedTable();
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

constexpr auto kReflectedSlices = ReflectedSlices();

// The reflected CRC of whole groups of eight in word order, eight bytes a step; returns the bytes consumed.
std::size_t ReflectedGroups(std::span<const std::uint8_t> bytes, std::uint64_t& crc) {
  const std::size_t whole = bytes.size() / 8 * 8;
  const auto& t = kReflectedSlices;
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint8_t* p = bytes.data() + i;
    // p[6] goes lowest because the reflected CRC consumes the low byte first. The order has to
    // match kGroup in InWordOrder, or PageCrc2007 and ReflectedCrc2007 would disagree.
    const std::uint64_t word = std::uint64_t{p[6]} | (std::uint64_t{p[7]} << 8) | (std::uint64_t{p[4]} << 16) |
                               (std::uint64_t{p[5]} << 24) | (std::uint64_t{p[2]} << 32) | (std::uint64_t{p[3]} << 40) |
                               (std::uint64_t{p[0]} << 48) | (std::uint64_t{p[1]} << 56);
    const std::uint64_t v = crc ^ word;
    crc = t[7][v & 0xFF] ^ t[6][(v >> 8) & 0xFF] ^ t[5][(v >> 16) & 0xFF] ^ t[4][(v >> 24) & 0xFF] ^
          t[3][(v >> 32) & 0xFF] ^ t[2][(v >> 40) & 0xFF] ^ t[1][(v >> 48) & 0xFF] ^ t[0][v >> 56];
  }
  return whole;
}
constexpr auto kForward = ForwardTable();

// After the groups of eight, a remaining four bytes go as 2 3 0 1 and the last three or fewer in
// plain order. For 15 bytes the indices run 6 7 4 5 2 3 0 1, then 10 11 8 9, then 12 13 14.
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
  // The consumed part is a multiple of eight, so the tail is grouped just as it would be within
  // the full span.
  const std::size_t done = ReflectedGroups(bytes, crc);
  InWordOrder(bytes.subspan(done), [&](std::uint8_t b) { crc = kReflected[(crc ^ b) & 0xFF] ^ (crc >> 8); });
  return crc;
}

std::uint64_t HeaderCrc2007(std::span<const std::uint8_t> bytes) {
  const std::uint64_t n = bytes.size();
  const std::uint64_t f = Lcg(n);
  std::uint64_t crc = ~(Lcg(f) + (f << 32) + n);
  InWordOrder(bytes, [&](std::uint8_t b) { crc = kForward[((crc >> 56) ^ b) & 0xFF] ^ (crc << 8); });
  return ~crc;
}

std::uint32_t PageChecksum2007(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum1 = static_cast<std::uint32_t>(Lcg(bytes.size())) & 0xFFFF;
  std::uint32_t sum2 = static_cast<std::uint32_t>(Lcg(bytes.size())) >> 16;
  std::size_t count = 0;
  InWordOrder(bytes, [&](std::uint8_t b) {
    sum1 += b;
    sum2 += sum1;
    // Reducing every 5552 bytes keeps the sums within 32 bits: from two sums of 0xFFFF, that many
    // bytes of 0xFF bring sum2 to 4,294,773,495, just under 2^32.
    if (++count == 0x15B0) {
      sum1 %= 0xFFF1;
      sum2 %= 0xFFF1;
      count = 0;
    }
  });
  return ((sum2 % 0xFFF1) << 16) | (sum1 % 0xFFF1);
}

std::uint64_t ReflectedCrc2007(std::span<const std::uint8_t> bytes, std::uint64_t start) {
  std::uint64_t crc = start;
  InWordOrder(bytes, [&](std::uint8_t b) { crc = kReflected[(crc ^ b) & 0xFF] ^ (crc >> 8); });
  return crc;
}

// The result is inverted, so it must be inverted back before it can start a further part, and the
// part before has to be a multiple of eight bytes long for the word order to carry on.
std::uint64_t ForwardCrc2007(std::span<const std::uint8_t> bytes, std::uint64_t start) {
  std::uint64_t crc = start;
  InWordOrder(bytes, [&](std::uint8_t b) { crc = kForward[((crc >> 56) ^ b) & 0xFF] ^ (crc << 8); });
  return ~crc;
}

// Same formula as in PageCrc2007, and the two have to change together: ReflectedCrc2007 run from
// this start over `count` bytes gives PageCrc2007's value.
std::uint64_t PageCrcStart2007(std::uint64_t count) {
  const std::uint64_t f = Lcg(count);
  return ~(f | (Lcg(f) << 32));
}

std::uint32_t WordOrderAdler2007(std::span<const std::uint8_t> bytes, std::uint32_t seed) {
  std::vector<std::uint8_t> ordered;
  ordered.reserve(bytes.size());
  InWordOrder(bytes, [&](std::uint8_t b) { ordered.push_back(b); });
  return PageChecksum(ordered, seed);
}

}  // namespace mbx::kit::dwg
