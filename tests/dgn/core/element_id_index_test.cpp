// The id index: rising ids, ids out of order, shadowed ids and forgotten ones.

#include "dgn/core/element_id_index.h"

#include <gtest/gtest.h>

namespace mbx::dgn {
namespace {

// Only the addresses matter: the index never touches its elements.
DgnElement* Fake(std::uintptr_t n) { return reinterpret_cast<DgnElement*>(n * 16); }

TEST(ElementIdIndex, FindsEveryIdWhateverTheOrderAndTheFirstKeepsIt) {
  ElementIdIndex index;
  const std::uint64_t ids[] = {10, 20, 30, 15, 5, 30, 15, 40};  // out of order and repeated
  for (std::size_t i = 0; i < std::size(ids); ++i) index.Add(ids[i], Fake(i + 1));
  EXPECT_EQ(index.Find(10), Fake(1));
  EXPECT_EQ(index.Find(30), Fake(3));  // not the later 30
  EXPECT_EQ(index.Find(15), Fake(4));  // not the later 15
  EXPECT_EQ(index.Find(5), Fake(5));
  EXPECT_EQ(index.Find(40), Fake(8));
  EXPECT_EQ(index.Find(25), nullptr);

  index.Remove(30, Fake(6));  // the shadowed one: nothing changes
  index.Remove(15, Fake(7));
  EXPECT_EQ(index.Find(30), Fake(3));
  EXPECT_EQ(index.Find(15), Fake(4));
  index.Remove(30, Fake(3));
  index.Remove(15, Fake(4));
  EXPECT_EQ(index.Find(30), nullptr);
  EXPECT_EQ(index.Find(15), nullptr);
  index.Add(30, Fake(9));  // a forgotten id is free again
  index.Add(15, Fake(10));
  EXPECT_EQ(index.Find(30), Fake(9));
  EXPECT_EQ(index.Find(15), Fake(10));

  index.Clear();
  EXPECT_EQ(index.Find(10), nullptr);
  index.Add(1, Fake(11));
  EXPECT_EQ(index.Find(1), Fake(11));
}

}  // namespace
}  // namespace mbx::dgn
