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
  EXPECT_THROW(budget.Refuse("stream D"), FormatError);
}

}  // namespace
}  // namespace mbx
