#include <random>

#include <gtest/gtest.h>

#include "base/byte_cursor.h"
#include "kit/dwg/compression_r2004.h"
#include "kit/dwg/compression_r2007.h"

namespace mbx::kit::dwg {
namespace {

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
  for (int i = 0; i < 3000; ++i) repeats.push_back(static_cast<std::uint8_t>(i % 300 < 280 ? i % 7 : i));
  cases.push_back(repeats);
  for (const auto& plain : cases) {
    const auto stored = CompressR2004(plain);
    EXPECT_EQ(DecompressR2004(stored, plain.size(), 0), plain) << plain.size();
    if (plain.size() == 0x7400 && plain[0] == 0 && plain[1] == 0) {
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
    for (std::size_t i = 0; i < run && mixed.size() < 0x30000; ++i)
      mixed.push_back(static_cast<std::uint8_t>(random()));
    for (std::size_t length : {3u, 14u, 15u, 18u, 19u, 50u, 51u, 255u, 256u, 3000u}) {
      for (std::size_t distance : {1u, 512u, 513u, 4096u, 8193u, 60000u}) {
        if (distance > mixed.size()) continue;
        const std::size_t from = mixed.size() - distance;
        for (std::size_t k = 0; k < length; ++k) mixed.push_back(mixed[from + k]);
      }
    }
  }
  cases.push_back(mixed);
  for (const auto& plain : cases) {
    const auto stored = CompressR2007(plain);
    EXPECT_EQ(DecompressR2007(stored, plain.size(), 0), plain) << plain.size();
  }
  EXPECT_LT(CompressR2007(cases[3]).size(), 800u);
}

}  // namespace
}  // namespace mbx::kit::dwg
