/*
 * Tests the parts that rasterizing rests on, each by itself: writing and reading cells, choosing a
 * pixel type, laying out grid and blocks, sorting features into blocks, parsing keywords, coding
 * texts and folding records in a skip list. Most expectations are worked numbers at a limit, such
 * as the last value a type can hold or the first grid that is too big. Buckets is the one helper
 * that joins several parts, as it fills a FeatureStore, indexes it and reads it back block by
 * block.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tools/raster/cell_assignment.h"
#include "tools/raster/feature_store.h"
#include "tools/raster/pixel_type.h"
#include "tools/raster/raster_grid.h"
#include "tools/raster/skip_list.h"
#include "tools/raster/string_value_dictionary.h"

namespace mbx::tools::raster {
namespace {

TEST(CellStorage, FillKeepsLowBitsAndSkipsNaN) {
  std::byte cells[8]{};
  // 300 is 256 + 44, so a byte keeps 44. The last argument is the number of cells, hence the same
  // value in the second one.
  FillCellRun(PixelType::U8, 300, cells, 2);
  EXPECT_EQ(ReadCell(PixelType::U8, cells), 44);
  EXPECT_EQ(ReadCell(PixelType::U8, cells + 1), 44);
  // The fraction is cut off, not rounded, or -1.7 would give -2.
  FillCellRun(PixelType::S32, -1.7, cells, 1);
  EXPECT_EQ(ReadCell(PixelType::S32, cells), -1);
  // NaN writes nothing: the -1 from the step before is still there, though a double would have
  // covered its bytes.
  FillCellRun(PixelType::F64, std::nan(""), cells, 1);
  EXPECT_EQ(ReadCell(PixelType::S32, cells), -1);
}

TEST(CellStorage, PixelTypeHoldsTheRangeWithASpareNoData) {
  struct Case {
    bool floating;
    double minimum;
    double maximum;
    PixelType type;
    double noData;
  };
  // One value of each integer type is set aside for NoData. 254 still fits U8 because 255 stays
  // free, while data that reaches 255 needs S16. 40000 is above 32767 and goes to S32.
  for (const Case& c : std::vector<Case>{{false, 0, 254, PixelType::U8, 255},
                                         {false, 0, 255, PixelType::S16, -32768},
                                         {false, -1, 3, PixelType::S16, -32768},
                                         {false, 0, 40000, PixelType::S32, -2147483648.0},
                                         {true, 0, 1, PixelType::F64, kFloatNoData}}) {
    PixelChoice choice{};
    ASSERT_TRUE(ChoosePixelType(c.floating, c.minimum, c.maximum, choice));
    EXPECT_EQ(choice.type, c.type) << c.maximum;
    EXPECT_EQ(choice.noData, c.noData);
  }
  PixelChoice choice{};
  // 3e9 exceeds even S32, so there is no integer type to choose.
  EXPECT_FALSE(ChoosePixelType(false, 0, 3e9, choice));
  EXPECT_FALSE(FitsPixelType(PixelType::S32, 2147483648.0, -2147483648.0));
  // 255 is within U8 but is the NoData value here, so it is refused; 254.9 is still below it.
  EXPECT_FALSE(FitsPixelType(PixelType::U8, 255, 255));
  EXPECT_TRUE(FitsPixelType(PixelType::U8, 254.9, 255));
}

TEST(CellStorage, SnapAndDefaultCellSize) {
  // A width of 10.5 takes 5.25 cells, rounded up to 6, and a height of 5 takes 2.5, rounded up to
  // 3. The top therefore rises to 20 + 3 * 2 = 26.
  const auto grid = SnapExtentToCell({10, 20, 20.5, 25}, 2, false);
  EXPECT_EQ(grid.columns, 6);
  EXPECT_EQ(grid.rows, 3);
  EXPECT_EQ(grid.xMin, 10);
  EXPECT_EQ(grid.yMax, 26);  // the lower-left corner stays
  // The flag adds half a cell on each side, so 0 to 10 becomes -0.5 to 10.5, which is 11 columns.
  const auto grown = SnapExtentToCell({0, 0, 10, 10}, 1, true);
  EXPECT_EQ(grown.columns, 11);
  EXPECT_EQ(grown.xMin, -0.5);
  // An extent without width still gets one column.
  EXPECT_EQ(SnapExtentToCell({0, 0, 0, 0}, 1, false).columns, 1);
  // The shorter side divided by 250: 400 gives 1.6, and 333 gives 1.332, rounded to 1.33.
  EXPECT_EQ(*DefaultCellSize({0, 0, 1000, 400}), 1.6);
  EXPECT_EQ(*DefaultCellSize({0, 0, 333, 1000}), 1.33);
  EXPECT_EQ(*DefaultCellSize({0, 0, 1000, 600}), 2.4);
  EXPECT_EQ(*DefaultCellSize({10, 50, 10.4, 50.3}), 0.0012);  // degrees: two significant digits
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_THROW(SnapExtentToCell({0, 0, 1, 1}, bad, false), std::invalid_argument) << bad;
  }
  // This would need 1e13 columns, more than a 32-bit count can hold.
  EXPECT_THROW(SnapExtentToCell({0, 0, 1e10, 1}, 1e-3, false), std::invalid_argument);
}

TEST(CellStorage, BlocksCoverTheGridOnce) {
  const RasterGrid grid{0, 0, 1, 2500, 1500};
  const BlockLayout blocks(grid);
  // Blocks are 1024 cells wide and high unless told otherwise, and are numbered row by row. 2500
  // columns make 1024, 1024 and 452, and 1500 rows make 1024 and 476, so block 3 opens the second
  // row.
  ASSERT_EQ(blocks.size(), 6u);
  EXPECT_EQ(blocks[2].columns, 452);
  EXPECT_EQ(blocks[5].rows, 476);
  EXPECT_EQ(blocks[3].row, 1024);
}

/// The blocks a store hands each feature to, as (block, feature) pairs in block order.
std::vector<std::pair<std::size_t, std::uint32_t>> Buckets(const RasterGrid& grid, std::int32_t blockSize) {
  FeatureStore store;
  // Squares of one cell: at the grid's corner, in the middle of block 5 of the top row, and across blocks 1 and 2.
  for (const double x : {0.5, 5.5 * blockSize, 2.0 * blockSize - 0.5}) {
    const std::vector<std::vector<ShapePoint>> parts{{{x - 0.25, -0.75}, {x + 0.25, -0.75}, {x + 0.25, -0.25}}};
    store.Add(static_cast<std::int32_t>(store.Count()), 1, 0, parts, {});
  }
  // Indexing comes after the last Add and before the first InBlock, with the block size that
  // BlockLayout gets below, so that block numbers agree.
  store.Index(grid, blockSize);
  std::vector<std::pair<std::size_t, std::uint32_t>> buckets;
  const BlockLayout blocks(grid, blockSize);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (const std::uint32_t i : store.InBlock(b)) buckets.emplace_back(b, i);
  }
  return buckets;
}

TEST(CellStorage, FeaturesAreBucketedAlikeInSmallAndInLargeGrids) {
  const std::vector<std::pair<std::size_t, std::uint32_t>> expected{{0, 0}, {1, 2}, {2, 2}, {5, 1}};
  EXPECT_EQ(Buckets({0, 0, 1, 8 * 16, 16}, 16), expected);         // a count for each of 8 blocks
  EXPECT_EQ(Buckets({0, 0, 1, 4000 * 16, 2 * 16}, 16), expected);  // 8,000 blocks, most of them empty
}

TEST(CellStorage, GridsBeyondWhatAFileHoldsAreRefusedWithTheirSize) {
  // The second argument is bytes per cell: 3e12 cells of one byte pass.
  EXPECT_NO_THROW(CheckGridFits({0, 0, 1, 2'000'000, 1'500'000}, 1));
  try {
    // Both counts fit 32 bits, but 3.75e14 cells of 4 bytes are 1.5e15 bytes, the 1500000 GB the
    // message must state.
    CheckGridFits({0, 0, 0.0001, 25'000'000, 15'000'000}, 4);
    FAIL() << "a grid of 3.75e14 cells was accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("25000000 by 15000000 cells"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("1500000 GB"), std::string::npos) << error.what();
  }
}

// Letter case doesn't matter, and an unknown word falls back to a default that differs for points,
// polygons and polylines instead of failing.
TEST(CellStorage, Keywords) {
  EXPECT_EQ(PointAssignmentFromKeyword("sum"), CellAssignment::Sum);
  EXPECT_EQ(PointAssignmentFromKeyword("Sum"), CellAssignment::Sum);
  EXPECT_EQ(PointAssignmentFromKeyword("whatever"), CellAssignment::MostFrequent);
  EXPECT_EQ(PolygonAssignmentFromKeyword("maximum_combined_area"), CellAssignment::MaximumCombinedArea);
  EXPECT_EQ(PolygonAssignmentFromKeyword("other"), CellAssignment::CellCenter);
  EXPECT_EQ(PolylineAssignmentFromKeyword("other"), CellAssignment::MaximumLength);
}

TEST(CellStorage, TextCodes) {
  // Codes are given in order of first arrival from 0. Case makes a different text, and the empty
  // text has a code like any other.
  StringValueDictionary texts;
  EXPECT_EQ(texts.CodeOf("b"), 0);
  EXPECT_EQ(texts.CodeOf("a"), 1);
  EXPECT_EQ(texts.CodeOf("b"), 0);
  EXPECT_EQ(texts.CodeOf("B"), 2);
  EXPECT_EQ(texts.CodeOf(""), 3);
  // Four codes are in use, so t0 gets 4 and t69999 gets 70003, beyond what 16 bits can count.
  for (int i = 0; i < 70000; ++i) texts.CodeOf("t" + std::to_string(i));
  EXPECT_EQ(texts.StringAt(70003), "t69999");
  EXPECT_EQ(texts.StringAt(1), "a");
  EXPECT_EQ(texts.CodeOf("été"), 70004);
  EXPECT_EQ(texts.MaxLength(), 6u);
  EXPECT_THROW(texts.StringAt(-1), std::out_of_range);
}

/// Pairs ordered by their first member; equal ones add their second (in arrival order, to show the order).
struct Tally {
  int key;
  int total;
};
struct CompareTallies {
  // Only the key is compared, so records that differ in their total alone count as equal and are
  // folded.
  int operator()(const Tally& a, const Tally& b) const { return a.key < b.key ? -1 : a.key > b.key ? 1 : 0; }
};
// Both flags are false because this fold depends on grouping and order: 1, 2, 3 gives 123, but
// joining 2 and 3 first gives 10 + 23 = 33.
struct AppendDigits {
  static constexpr bool kAssociative = false;
  static constexpr bool kOrderFree = false;
  void operator()(Tally& into, const Tally& next) const { into.total = into.total * 10 + next.total; }
};

TEST(CellStorage, SkipListOrdersAppendsOnceAndFoldsEqualRecordsInArrivalOrder) {
  SkipList<Tally, CompareTallies, AppendDigits> list;
  for (Tally t : {Tally{2, 1}, Tally{1, 1}, Tally{2, 2}, Tally{3, 1}, Tally{1, 2}, Tally{2, 3}}) {
    // The node is filled in first and joins the list only with Append, so the two calls belong
    // together.
    list.AcquireNode() = t;
    list.Append();
  }
  std::vector<int> keys, totals;
  for (const Tally& t : list.Records()) {
    keys.push_back(t.key);
    totals.push_back(t.total);
  }
  EXPECT_EQ(keys, (std::vector<int>{1, 2, 3}));
  // Key 2 arrived with 1, 2 and 3 and gives 123; sorting the equal records differently would show
  // in the digits.
  EXPECT_EQ(totals, (std::vector<int>{12, 123, 1}));
  // Appends after an ordered walk join the ordered records, before or after them.
  list.AcquireNode() = Tally{0, 7};
  list.Append();
  list.AcquireNode() = Tally{3, 4};
  list.Append();
  ASSERT_EQ(list.Records().size(), 4u);
  EXPECT_EQ(list.Records().front().total, 7);
  // Key 3 held 1, and folding in the 4 gives 14, so a late record still joins its equal.
  EXPECT_EQ(list.Records().back().total, 14);
  list.Clear();
  EXPECT_TRUE(list.Empty());
}

}  // namespace
}  // namespace mbx::tools::raster
