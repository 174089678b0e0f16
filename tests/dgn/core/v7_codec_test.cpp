// The numbers of V7 design files.

#include "dgn/core/v7_codec.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace mbx::dgn {
namespace {

TEST(V7Codec, Integers) {
  const std::vector<std::uint8_t> bytes = {0x01, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0xFE, 0xFF};
  ByteCursor cursor(bytes);
  EXPECT_EQ(ReadV7Int32(cursor), 65538);
  EXPECT_EQ(ReadV7Int32(cursor), -2);
  EXPECT_THROW(ReadV7Int32(cursor), FormatError);  // never past the element
}

TEST(V7Codec, VaxDoubles) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    double value;
  };
  for (const Case& c : {Case{{0x80, 0x40, 0, 0, 0, 0, 0, 0}, 1.0}, Case{{0x80, 0xC0, 0, 0, 0, 0, 0, 0}, -1.0},
                        Case{{0, 0, 0, 0, 0, 0, 0, 0}, 0.0}, Case{{0x20, 0x42, 0, 0, 0, 0, 0, 0}, 10.0}}) {
    ByteCursor cursor(c.bytes);
    EXPECT_EQ(ReadVaxDouble(cursor), c.value);
  }
}

TEST(V7Codec, AnglesAndSweeps) {
  auto encode = [](std::uint32_t v) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24),
                                     static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  };
  auto angle = encode(90 * 360000);
  ByteCursor a(angle);
  EXPECT_NEAR(ReadV7Angle(a), 1.57079632675, 1e-9);
  // Sweeps are sign and magnitude; 0 and 360 degrees are a full turn, exactly, either way round.
  auto clockwise = encode(0x80000000U | (45 * 360000));
  ByteCursor c(clockwise);
  EXPECT_NEAR(ReadV7Sweep(c), -0.785398163, 1e-8);
  const std::pair<std::uint32_t, double> turns[] = {{0, 2 * std::numbers::pi},
                                                    {360 * 360000, 2 * std::numbers::pi},
                                                    {0x80000000U | (360 * 360000), -2 * std::numbers::pi}};
  for (const auto& [stored, radians] : turns) {
    auto bytes = encode(stored);
    ByteCursor t(bytes);
    EXPECT_EQ(ReadV7Sweep(t), radians) << stored;
  }
  auto almost = encode(359 * 360000);
  ByteCursor n(almost);
  EXPECT_NEAR(ReadV7Sweep(n), 359 * 0.017453292519444445, 1e-12);
}

TEST(V7Codec, Quaternion) {
  const std::vector<std::uint8_t> bytes = {0xFF, 0x7F, 0xFF, 0xFF, 0x00, 0x80, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
  ByteCursor cursor(bytes);
  const Quaternion q = ReadV7Quaternion(cursor);
  EXPECT_EQ(q.w, 1.0);
  EXPECT_EQ(q.x, -1.0);
}

TEST(V7Codec, ComponentCountsStayInsideTheData) {
  // A header of 20 bytes (words to follow 8) whose total (at byte 4) covers two 8-byte elements after it.
  std::vector<std::uint8_t> data(20, 0);
  data[2] = 8;
  data[4] = 6 + 8;  // words after the total field: 6 of the header, then 8 of components
  for (int i = 0; i < 2; ++i) {
    data.insert(data.end(), {0x01, 0x03, 0x02, 0x00, 0, 0, 0, 0});
  }
  ByteCursor cursor(std::span<const std::uint8_t>(data).first(20));
  cursor.Seek(4);
  EXPECT_EQ(CountV7Components(data, cursor, 20), 2u);
  ByteCursor past(std::span<const std::uint8_t>(data).first(20));
  past.Seek(4);
  data.resize(28);  // the second component is cut off
  EXPECT_EQ(CountV7Components(data, past, 20), 0u);
}

TEST(V7Codec, ColourTable) {
  EXPECT_EQ(DgnColorIndexToRgb(3), 0x0000FFu);
  EXPECT_EQ(DgnColorIndexToRgb(254), 0xC0C0C0u);
  EXPECT_EQ(DgnColorIndexToRgb(255), 0u);
  SetByCellColourIndex(1);
  EXPECT_EQ(DgnColorIndexToRgb(-2), 0xFF0000u);
  SetByLevelColourIndex(2);
  EXPECT_EQ(DgnColorIndexToRgb(300), 0x00FF00u);
  EXPECT_EQ(DgnColorIndexToRgb(15), 0xF0F000u);  // cyan (0, 240, 240)
}

}  // namespace
}  // namespace mbx::dgn
