// The containers grow by their steps, keep their contents when they cannot, and read no further than they are told.

#include "dgn/core/containers.h"

#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

namespace mbx::dgn {
namespace {

TEST(DgnString, GrowsByItsStep) {
  // A request of 20 passes one step of 16, so the capacity lands on the next multiple, 32. A
  // string made without a step takes exactly what was asked for.
  DgnString stepped(16u);
  ASSERT_TRUE(stepped.Reserve(20));
  EXPECT_EQ(stepped.GetCapacity(), 32u);
  DgnString exact;
  ASSERT_TRUE(exact.Reserve(20));
  EXPECT_EQ(exact.GetCapacity(), 20u);
}

TEST(DgnString, OrdersNeverAssignedBeforeEmptyAndIgnoresCase) {
  DgnString never;
  DgnString empty;
  // Both strings start out alike. Asking `empty` for its C string is what turns it into an
  // assigned empty string, so this line has to run before the comparisons below.
  EXPECT_STREQ(empty.CStr(), "");
  EXPECT_FALSE(never.Equals(empty));
  EXPECT_TRUE(never.Less(empty));
  EXPECT_EQ(never.Compare(std::nullopt), 0);
  EXPECT_EQ(empty.Compare(std::nullopt), 1);
  EXPECT_TRUE(DgnString("Level 1").Equals(DgnString("LEVEL 1")));
  EXPECT_LT(DgnString("Level").Compare("level"), 0);  // case-sensitive byte order
  // Less folds case: the strings part at the third letter, c before d. In plain byte order 'a'
  // would come after 'A' and the answer would flip.
  EXPECT_TRUE(DgnString("abc").Less(DgnString("ABD")));
}

TEST(DgnString, EditsStayWithinTheirText) {
  DgnString s("Default");
  // The count is clipped to the four characters left after index 3. A start equal to the length
  // gives a string without a buffer, not an assigned empty one.
  EXPECT_EQ(s.Substring(3, 100).View(), "ault");
  EXPECT_FALSE(s.Substring(7, 1).HasBuffer());
  EXPECT_EQ(s.Find(0, DgnString::kAll, "DEF"), 0);
  // The answer counts from the start of the string, not from the start of the window.
  EXPECT_EQ(s.Find(1, DgnString::kAll, "ult"), 4);
  EXPECT_EQ(s.Find(1, 4, "ult"), -1);  // the window ends before the match does
  EXPECT_EQ(s.Find(8, DgnString::kAll, "t"), -1);

  // A count of 0 inserts the whole view and nothing past it, even when the bytes after it are not a terminator.
  const char buffer[] = {'x', 'y', 'z', 'q', 'q'};
  // Position 100 lies past the end, so the text is appended.
  s.InsertChars(std::string_view(buffer, 3), 100);
  EXPECT_EQ(s.View(), "Defaultxyz");
  s.InsertChars("--", 3, 1);
  EXPECT_EQ(s.View(), "Def-aultxyz");
  // The source is the string being grown, so its characters must outlive the move to a larger
  // buffer.
  s.AppendString(s);
  EXPECT_EQ(s.View(), "Def-aultxyzDef-aultxyz");
  // Delete answers the length that remains. A start past the end, as in the next call, changes
  // nothing.
  EXPECT_EQ(s.Delete(4, 100), 4u);
  EXPECT_EQ(s.Delete(9, 1), 4u);
  EXPECT_EQ(s.Concat(DgnString("!")).View(), "Def-!");
  // The view points into the string's own buffer, which must not be released before it is copied.
  EXPECT_EQ(s.Set(s.View()), 4u);
  EXPECT_EQ(s.Set(""), 0u);
  EXPECT_FALSE(s.HasBuffer());
}

TEST(DgnString, LoadsAndSavesFiles) {
  const auto path = std::filesystem::temp_directory_path() / ("mbx_dgn_string_" + std::to_string(::getpid()) + ".txt");
  DgnString text("line\n");
  ASSERT_TRUE(text.SaveToFile(path));
  DgnString read;
  ASSERT_TRUE(read.LoadFromFile(path));
  EXPECT_EQ(read.View(), "line\n");
  DgnString("").SaveToFile(path);
  EXPECT_FALSE(read.LoadFromFile(path));  // empty: unchanged
  EXPECT_EQ(read.View(), "line\n");
  std::filesystem::remove(path);
  EXPECT_FALSE(read.LoadFromFile(path));
}

TEST(SteppedContainers, GrowToTheirFormulas) {
  DgnUInt32Array ids(65536, 4096);
  // Index 65536 needs one slot more than the initial 65536, so one step is added: 65536 + 4096 =
  // 69632. Reads past the last set index answer 0, whether inside the capacity or far beyond it.
  ASSERT_TRUE(ids.Set(65536, 7));
  EXPECT_EQ(ids.GetCapacity(), 69632u);
  EXPECT_EQ(ids.Get(65536), 7u);
  EXPECT_EQ(ids.Get(65537), 0u);
  EXPECT_EQ(ids.Get(1u << 30), 0u);

  DgnByteBuffer bytes;
  EXPECT_EQ(bytes.GetCapacity(), 1024u);
  // A request that is already a multiple still gains a whole step: (2048 / 1024 + 1) * 1024 =
  // 3072. The doubles below follow the same rule, 8 becoming 12 with a step of 4.
  ASSERT_TRUE(bytes.Reserve(2048));
  EXPECT_EQ(bytes.GetCapacity(), 3072u);
  bytes.Compact();
  EXPECT_EQ(bytes.GetCapacity(), 16u);

  // The 12-byte item is padded to a multiple of 8, giving a stride of 16.
  GrowableArray items(12, 0, 8);
  EXPECT_EQ(items.GetStride(), 16u);
  EXPECT_EQ(items.GetCapacity(), 256u);
  DoubleArray values(4);
  ASSERT_TRUE(values.Reserve(8));
  EXPECT_EQ(values.GetCapacity(), 12u);
}

TEST(SteppedContainers, InsertAndRemoveByTheirRules) {
  const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
  DgnByteBuffer bytes(4);
  ASSERT_TRUE(bytes.Append(abc));
  ASSERT_TRUE(bytes.Insert(abc, 1));
  EXPECT_EQ(std::string(bytes.Bytes().begin(), bytes.Bytes().end()), "aabcbc");
  // The count comes first, then the position: two bytes go from index 1 of "aabcbc".
  EXPECT_TRUE(bytes.Remove(2, 1));
  EXPECT_EQ(std::string(bytes.Bytes().begin(), bytes.Bytes().end()), "acbc");
  EXPECT_FALSE(bytes.Remove(2, 2));  // nothing after the range: only the length shrinks
  EXPECT_EQ(bytes.GetLength(), 2u);
  DgnByteBuffer copy = DgnByteBuffer().AssignCopy(bytes);
  EXPECT_EQ(std::string(copy.Bytes().begin(), copy.Bytes().end()), "ac");

  DoubleArray values;
  ASSERT_TRUE(values.Append(std::vector<double>{1, 2, 3, 4}));
  // Unlike the byte buffer, a range that reaches the end is refused here and the count stays at 4.
  EXPECT_FALSE(values.Remove(2, values.GetCount() - 2));
  EXPECT_EQ(values.GetCount(), 4u);
  ASSERT_TRUE(values.Insert(std::vector<double>{9}, 1));
  EXPECT_TRUE(values.Remove(1, 0));
  EXPECT_EQ((std::vector<double>{values.Get(0), values.Get(1), values.Get(2)}), (std::vector<double>{9, 2, 3}));

  GrowableArray items(4, 2, 4);
  const std::uint32_t quad[4] = {1, 2, 3, 4};
  ASSERT_NE(items.Append(reinterpret_cast<const std::uint8_t*>(quad), 4), nullptr);
  EXPECT_EQ(items.GetCapacity(), 6u);
  EXPECT_NE(items.Append(reinterpret_cast<const std::uint8_t*>(quad), 0), nullptr);
  EXPECT_EQ(items.GetCount(), 4u);
  std::uint8_t* room = items.Insert(nullptr, 1, 0);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(items.GetCount(), 5u);  // counted even though the caller fills it
  // After the insert the items are the unfilled one, then 1, 2, 3, 4. Removing two at index 3
  // takes the tail and succeeds, which leaves 2 at index 2 for the clone check.
  EXPECT_TRUE(items.Remove(2, items.GetCount() - 2));
  EXPECT_EQ(items.GetCount(), 3u);
  EXPECT_FALSE(items.Remove(2, 2));
  EXPECT_EQ(items.At(3), nullptr);
  GrowableArray clone = items.Clone();
  ASSERT_EQ(clone.GetCount(), 3u);
  std::uint32_t second = 0;
  std::memcpy(&second, clone.At(2), 4);
  EXPECT_EQ(second, 2u);
}

}  // namespace
}  // namespace mbx::dgn
