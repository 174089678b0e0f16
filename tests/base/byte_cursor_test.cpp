/*
 * Tests that reads and writes over bytes keep to their bounds and that a refused read reports its
 * place.
 */
#include "base/byte_cursor.h"

#include <gtest/gtest.h>

namespace mbx {
namespace {

TEST(ByteCursor, ReadsLittleEndianValuesAndReportsFileOffsets) {
  const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  ByteCursor cursor(bytes, 100);
  EXPECT_EQ(cursor.U16(), 0x0201);
  EXPECT_EQ(cursor.U32(), 0x06050403u);
  // The base offset 100 plus the 2 and 4 bytes read gives 106; one byte is left, too few for the
  // next U16.
  EXPECT_EQ(cursor.FileOffset(), 106u);
  try {
    cursor.U16();
    FAIL() << "read past the end succeeded";
  } catch (const FormatError& error) {
    EXPECT_EQ(error.Offset(), 106u);
  }
  EXPECT_EQ(cursor.U8(), 0x07);  // a failed read consumes nothing
  EXPECT_TRUE(cursor.AtEnd());
}

TEST(ByteCursor, RefusesCountsThatTheBytesCannotHold) {
  const std::uint8_t bytes[16] = {};
  ByteCursor cursor(bytes);
  // 16 bytes hold exactly two items of 8; three would need 24.
  EXPECT_NO_THROW(cursor.RequireItems(2, 8));
  EXPECT_THROW(cursor.RequireItems(3, 8), FormatError);
  EXPECT_THROW(cursor.RequireItems(0xFFFFFFFFFFFFFFFFull, 8), FormatError);  // would overflow a multiplication
  EXPECT_THROW(cursor.Seek(17), FormatError);
  ByteCursor sub = cursor.Sub(4);
  EXPECT_EQ(sub.Size(), 4u);
  // The sub-cursor is bound by its own 4 bytes, though its parent has 16.
  EXPECT_THROW(sub.Skip(5), FormatError);
}

TEST(ByteWriter, WritesAndPatches) {
  ByteWriter writer;
  writer.U32(0);
  writer.F64(1.5);
  writer.Patch<std::uint32_t>(0, 12);
  ByteCursor cursor(writer.Bytes());
  EXPECT_EQ(cursor.U32(), 12u);
  EXPECT_EQ(cursor.F64(), 1.5);
  // The writer holds 4 + 8 = 12 bytes, and 8 bytes from offset 8 would end at 16.
  EXPECT_THROW(writer.Patch<std::uint64_t>(8, 1), std::out_of_range);
}

}  // namespace
}  // namespace mbx
