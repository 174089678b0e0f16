#include "base/allocation_budget.h"

#include <gtest/gtest.h>

#include "base/byte_cursor.h"

namespace mbx {
namespace {

TEST(AllocationBudgetTest, AFileMayUnpackAMultipleOfItsSizeAndNoLessThanTheFloor) {
  EXPECT_EQ(AllocationBudget(1000).Left(), AllocationBudget::kFloor);
  const std::uint64_t large = AllocationBudget::kFloor;  // a file as large as the floor may unpack 64 times that
  EXPECT_EQ(AllocationBudget(large).Left(), large * AllocationBudget::kMultiple);

  AllocationBudget budget(1000);
  budget.Take(AllocationBudget::kFloor - 10, "section A");
  budget.Take(10, "section B");
  EXPECT_EQ(budget.Left(), 0u);
  try {
    budget.Take(1, "section C", 0x80);
    FAIL() << "a byte past the budget was granted";
  } catch (const FormatError& error) {
    EXPECT_EQ(error.Offset(), 0x80u);
    EXPECT_NE(std::string(error.what()).find("section C asks for 1 bytes"), std::string::npos) << error.what();
  }
  // A part with no place in the file (a compressed stream's content) names none.
  for (const bool placed : {false, true}) {
    try {
      placed ? budget.Refuse("stream D", 0x200) : budget.Refuse("stream D");
      FAIL() << "a refusal returned";
    } catch (const FormatError& error) {
      EXPECT_EQ(error.HasOffset(), placed);
      EXPECT_EQ(std::string(error.what()).find("byte offset") != std::string::npos, placed) << error.what();
    }
  }
}

}  // namespace
}  // namespace mbx
