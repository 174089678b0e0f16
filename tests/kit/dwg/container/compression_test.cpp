/*
 * Tests the two page compressors by round trip and by damaged input, and the check values and bit
 * reader against slow references. Sample supplies repeatable data with matches at known distances.
 * The compression tests need the exact plain size when expanding, because it also bounds the
 * output. Crc16ByBits and PageCrcByBits compute one bit at a time what the library computes in
 * larger steps, so agreement at many lengths covers the handling of leftover bytes.
 */
#include <random>

#include <gtest/gtest.h>

#include "base/byte_cursor.h"
#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/container/check_values.h"
#include "kit/dwg/container/compression_r2004.h"
#include "kit/dwg/container/compression_r2007.h"

namespace mbx::kit::dwg {
namespace {

// Gives the same bytes for the same arguments, as mt19937's sequence is fixed by the standard.
// Each position draws its kind anew; a copy that would reach too far back falls through to noise,
// so samples of up to 0x5001 bytes hold no far copies and very short ones are noise throughout.
std::vector<std::uint8_t> Sample(std::size_t size, unsigned seed, int alphabet) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Runs, repeats from near and far, and noise: every form of copy gets used.
    const int kind = static_cast<int>(random() % 4);
    if (kind == 0 && i > 0x5000) {
      bytes[i] = bytes[i - 0x4800];
    } else if (kind == 1 && i > 40) {
      bytes[i] = bytes[i - 37];
    } else {
      bytes[i] = static_cast<std::uint8_t>(random() % static_cast<unsigned>(alphabet));
    }
  }
  return bytes;
}

TEST(CompressionR2004, RoundTrips) {
  std::vector<std::vector<std::uint8_t>> cases = {
      {1, 2, 3, 4},         std::vector<std::uint8_t>(0x7400, 0), Sample(0x7400, 1, 4), Sample(0x7400, 2, 256),
      Sample(100000, 3, 2),
  };
  std::vector<std::uint8_t> repeats;
  repeats.reserve(3000);
  // Each block of 300 has 280 bytes of period 7, then 20 bytes counting upwards that break the
  // match. Those differ from block to block: 24 to 43 in the first, 68 to 87 in the second.
  for (int i = 0; i < 3000; ++i) repeats.push_back(static_cast<std::uint8_t>(i % 300 < 280 ? i % 7 : i));
  cases.push_back(repeats);
  for (const auto& plain : cases) {
    const auto stored = CompressR2004(plain);
    EXPECT_EQ(DecompressR2004(stored, plain.size(), 0), plain) << plain.size();
    if (plain.size() == 0x7400 && plain[0] == 0 && plain[1] == 0) {
      // A length grows by 255 for each zero count byte, so one match over 29,696 zeros takes about
      // 117 of them. The bound of 200 fails if the run is split into many short copies.
      EXPECT_LT(stored.size(), 200u);
    }
  }
}

TEST(CompressionR2004, DamageIsAnErrorWithItsOffset) {
  const auto plain = Sample(5000, 4, 8);
  const auto stored = CompressR2004(plain);
  // Cut short: the terminator is missing.
  const std::vector<std::uint8_t> cut(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(stored.size() / 2));
  EXPECT_THROW(DecompressR2004(cut, plain.size(), 0), FormatError);
  // A page that says it is smaller than what it expands to.
  EXPECT_THROW(DecompressR2004(stored, plain.size() - 1, 0), FormatError);
  // A copy from before the start: four literals, then a copy 0x400 back.
  const std::vector<std::uint8_t> back = {0x01, 'a', 'b', 'c', 'd', 0x4C, 0xFF, 0x11, 0x00, 0x00};
  try {
    // 0x01 announces 1 + 3 literals. 0x4C with 0xFF then gives the distance ((0xFF << 2) | 3) + 1
    // = 0x400, though only four bytes are out. The page size of 100 leaves room, so size can't be
    // what fails, and the base of 500 puts the ten input bytes at 500 to 509.
    DecompressR2004(back, 100, 500);
    FAIL() << "a copy from before the start was accepted";
  } catch (const FormatError& e) {
    EXPECT_GE(e.Offset(), 500u);
    EXPECT_LE(e.Offset(), 510u);
  }
  // A huge run of zero counts ends at the page's size, not after gigabytes.
  std::vector<std::uint8_t> zeros(1 << 16, 0);
  EXPECT_THROW(DecompressR2004(zeros, 0x7400, 0), FormatError);
}

TEST(CompressionR2007, RoundTripsEveryFormOfCopyAndRun) {
  std::vector<std::vector<std::uint8_t>> cases = {
      {},
      {7},
      {1, 2, 3, 4, 5, 6, 7},
      std::vector<std::uint8_t>(0xF800, 0),
      Sample(0xF800, 1, 4),
      Sample(0xF800, 2, 256),
      Sample(0xF800, 3, 2),
  };
  // Literal runs of every length class (after a match and at the start), matches of every length and distance.
  std::vector<std::uint8_t> mixed;
  std::mt19937 random(9);
  for (std::size_t run : {1u, 5u, 7u, 8u, 22u, 23u, 277u, 278u, 70000u}) {
    // The cap bounds the buffer at 196,608 bytes, which cuts the last run to about 33,000 of its
    // 70,000.
    for (std::size_t i = 0; i < run && mixed.size() < 0x30000; ++i)
      mixed.push_back(static_cast<std::uint8_t>(random()));
    for (std::size_t length : {3u, 14u, 15u, 18u, 19u, 50u, 51u, 255u, 256u, 3000u}) {
      for (std::size_t distance : {1u, 512u, 513u, 4096u, 8193u, 60000u}) {
        if (distance > mixed.size()) continue;
        const std::size_t from = mixed.size() - distance;
        // Copying byte by byte lets a match overlap its own output: distance 1 with length 14
        // repeats the last byte fourteen times.
        for (std::size_t k = 0; k < length; ++k) mixed.push_back(mixed[from + k]);
      }
    }
  }
  cases.push_back(mixed);
  for (const auto& plain : cases) {
    const auto stored = CompressR2007(plain);
    EXPECT_EQ(DecompressR2007(stored, plain.size(), 0), plain) << plain.size();
  }
  // Index 3 is the page of 63,488 zeros, so the order of the cases above matters.
  EXPECT_LT(CompressR2007(cases[3]).size(), 800u);
}

// The check values fold several bytes per step; these references take one bit at a time, as the polynomials say.
std::uint16_t Crc16ByBits(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

// The length seeds the register, so even empty input has a value of its own. Bytes then enter in
// 16-bit words, last word of each group first, and there is no final inversion.
std::uint64_t PageCrcByBits(std::span<const std::uint8_t> bytes) {
  auto lcg = [](std::uint64_t x) { return x * 0x343FDull + 0x269EC3ull; };
  // For the lengths tested here, at most 300, f stays below 2^32, so the two halves of the seed
  // don't overlap.
  const std::uint64_t f = lcg(bytes.size());
  std::uint64_t crc = ~(f | (lcg(f) << 32));
  auto take = [&](std::uint8_t b) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x95AC9329AC4BC9B5ull : crc >> 1;
  };
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    for (std::size_t k : {6, 7, 4, 5, 2, 3, 0, 1}) take(bytes[i + k]);
  }
  // With 13 bytes, the loop above takes 0 to 7, this step takes 10, 11, 8, 9, and byte 12 goes in
  // alone.
  if (bytes.size() - i >= 4) {
    for (std::size_t k : {2, 3, 0, 1}) take(bytes[i + k]);
    i += 4;
  }
  for (; i < bytes.size(); ++i) take(bytes[i]);
  return crc;
}

TEST(CheckValues, EveryLengthMatchesTheBitwiseDefinition) {
  const auto bytes = Sample(300, 7, 256);
  // Takes each length from 0 to 40, which meets every remainder of 8 several times, then 77, 114
  // and so on up to 299.
  for (std::size_t n = 0; n <= bytes.size(); n += (n < 40 ? 1 : 37)) {
    const auto part = std::span<const std::uint8_t>(bytes).first(n);
    EXPECT_EQ(Crc16(part, 0xC0C1), Crc16ByBits(part, 0xC0C1)) << n << " bytes";
    EXPECT_EQ(PageCrc2007(part), PageCrcByBits(part)) << n << " bytes";
  }
}

TEST(BitStream, ReadsNearTheEndTakeTheSameBitsAsReadsInTheMiddle) {
  const auto bytes = Sample(12, 3, 256);
  // Bit 0 is the top bit of the first byte, so bit 9 is the second highest of byte 1.
  auto bit = [&](std::uint64_t at) { return (bytes[at / 8] >> (7 - at % 8)) & 1u; };
  for (std::uint64_t start = 0; start < 96; ++start) {
    for (unsigned count = 1; count <= 64 && start + count <= 96; ++count) {
      std::uint64_t expected = 0;
      for (unsigned k = 0; k < count; ++k) expected = (expected << 1) | bit(start + k);
      BitReader reader(bytes, Version::R2000);
      reader.SeekBit(start);
      ASSERT_EQ(reader.Bits(count), expected) << count << " bits from " << start;
      ASSERT_EQ(reader.BitPosition(), start + count);
    }
  }
  BitReader reader(bytes, Version::R2000);
  // Six of the 96 bits remain from here, one fewer than the read asks for.
  reader.SeekBit(90);
  EXPECT_THROW(reader.Bits(7), FormatError);
}

}  // namespace
}  // namespace mbx::kit::dwg
