#include "kit/dwg/container/reed_solomon.h"

#include <random>

#include <gtest/gtest.h>

namespace mbx::kit::dwg {
namespace {

TEST(ReedSolomon, GeneratorsAreTheFilesOwn) {
  const std::vector<std::uint8_t> system = {0x01, 0x90, 0x8A, 0xB8, 0xBB, 0xFE, 0xB1, 0x41, 0x6C,
                                            0xAB, 0x53, 0x28, 0x3B, 0xE5, 0x23, 0xE3, 0x13};
  const std::vector<std::uint8_t> data = {0x01, 0xBC, 0x58, 0x61, 0xE9};
  const auto s = ReedSolomon::System().Generator();
  const auto d = ReedSolomon::Data().Generator();
  EXPECT_EQ(std::vector<std::uint8_t>(s.begin(), s.end()), system);
  EXPECT_EQ(std::vector<std::uint8_t>(d.begin(), d.end()), data);
}

TEST(ReedSolomon, CodewordsVanishAtEveryRootInBothLayouts) {
  std::mt19937 random(5);
  for (const ReedSolomon* code : {&ReedSolomon::System(), &ReedSolomon::Data()}) {
    const std::size_t k = code->DataBytes(), blocks = 3;
    std::vector<std::uint8_t> payload(k * blocks);
    for (auto& b : payload) b = static_cast<std::uint8_t>(random());
    const auto interleaved = code->Interleaved(payload);
    const auto contiguous = code->Contiguous(payload, payload.size() - 5);
    ASSERT_EQ(interleaved.size(), 255 * blocks);
    ASSERT_EQ(contiguous.size(), payload.size() - 5 + code->ParityBytes() * blocks);
    for (std::size_t i = 0; i < blocks; ++i) {
      std::vector<std::uint8_t> word(255), fromContiguous(payload.begin() + static_cast<std::ptrdiff_t>(i * k),
                                                          payload.begin() + static_cast<std::ptrdiff_t>((i + 1) * k));
      for (std::size_t j = 0; j < 255; ++j) word[j] = interleaved[j * blocks + i];
      EXPECT_TRUE(std::equal(fromContiguous.begin(), fromContiguous.end(), word.begin()));
      for (std::size_t j = 0; j < code->ParityBytes(); ++j) {
        fromContiguous.push_back(contiguous[payload.size() - 5 + i * code->ParityBytes() + j]);
      }
      EXPECT_EQ(fromContiguous, word);
      for (unsigned root = 1; root <= code->ParityBytes(); ++root) EXPECT_EQ(code->Syndrome(word, root), 0) << root;
      word[17] ^= 0x40;
      EXPECT_NE(code->Syndrome(word, 1), 0);
    }
  }
}

TEST(RandomTable, SeedZeroAndFiller) {
  const RandomTable t(0);
  EXPECT_EQ(t[0], 0x269EC3u);
  EXPECT_EQ(t[1], 0x269EC3u);
  EXPECT_EQ(t[2], 0x5587FDF1u);
  const auto filler = t.Filler(1030);
  EXPECT_EQ(filler[0], 0xC3);
  EXPECT_EQ(filler[8], 0xF1);
  EXPECT_TRUE(std::equal(filler.begin(), filler.begin() + 512, filler.begin() + 512));
  EXPECT_EQ(t.Draw(0), 0x00269EC300269EC3ull);
}

}  // namespace
}  // namespace mbx::kit::dwg
