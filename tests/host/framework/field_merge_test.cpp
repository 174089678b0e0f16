/*
 * These tests fix the results of merging several input values into one, of cutting a value by
 * character positions, and of turning rule names into rules and back. Merging and cutting run from
 * tables of cases, so a new case is one more line. Nulls run through all of it: merges pass over
 * them, and cutting a null gives null.
 */
#include "host/framework/field_merge.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace mbx::host::framework {
namespace {

struct MergeCase {
  MergeRule rule;
  std::vector<Variant> inputs;
  Variant expected;
};

class MergeTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, OverNonNullInputs) {
  const MergeCase& c = GetParam();
  // The same joiner is passed for every rule, though only the Join cases show it in their results.
  EXPECT_EQ(Merge(c.rule, c.inputs, "-"), c.expected);
}

// The mean divides by the number of non-null inputs: (1 + 4) / 2 is 2.5, where counting the null
// would give 5 / 3. Min and Max return the winning input in its own type, so -2 stays an integer
// among reals. Count takes 0.0 as a value but neither null nor an empty Variant, which gives 2,
// and with nothing to count it gives 0 and not null.
INSTANTIATE_TEST_SUITE_P(
    Rules, MergeTest,
    testing::Values(
        MergeCase{MergeRule::First, {Variant::Null(), Variant("b"), Variant("c")}, Variant("b")},
        MergeCase{MergeRule::Last, {Variant("a"), Variant("b"), Variant::Null()}, Variant("b")},
        MergeCase{MergeRule::Join, {Variant("Beta"), Variant::Null(), Variant("y")}, Variant("Beta-y")},
        MergeCase{MergeRule::Join, {Variant("n"), Variant(std::int32_t{5})}, Variant("n-5")},
        // Integer sums stay exact 64-bit integers; mixed sums are reals.
        MergeCase{MergeRule::Sum,
                  {Variant(std::int64_t{9007199254740993}), Variant(std::int32_t{1}), Variant::Null()},
                  Variant(std::int64_t{9007199254740994})},
        MergeCase{MergeRule::Sum, {Variant(std::int32_t{1}), Variant(0.5)}, Variant(1.5)},
        MergeCase{MergeRule::Mean, {Variant(std::int32_t{1}), Variant::Null(), Variant(std::int32_t{4})}, Variant(2.5)},
        MergeCase{
            MergeRule::Min, {Variant(3.0), Variant(std::int32_t{-2}), Variant::Null()}, Variant(std::int32_t{-2})},
        MergeCase{MergeRule::Max, {Variant("7"), Variant(std::int32_t{3})}, Variant("7")},
        MergeCase{MergeRule::Max, {Variant("pear"), Variant("apple")}, Variant("pear")},
        MergeCase{MergeRule::Count, {Variant("a"), Variant::Null(), Variant(), Variant(0.0)}, Variant(std::int32_t{2})},
        MergeCase{MergeRule::Count, {Variant::Null()}, Variant(std::int32_t{0})},
        // With no non-null input every other rule gives null.
        MergeCase{MergeRule::First, {Variant::Null(), Variant()}, Variant::Null()},
        MergeCase{MergeRule::Sum, {Variant::Null()}, Variant::Null()}));

TEST(Merge, TextWhereANumberIsNeededFails) {
  const std::vector<Variant> inputs = {Variant(std::int32_t{1}), Variant("x")};
  // Text that is not a number raises an error; it is not skipped as a null would be.
  EXPECT_THROW(Merge(MergeRule::Sum, inputs), FieldValueError);
  EXPECT_THROW(Merge(MergeRule::Mean, inputs), FieldValueError);
}

TEST(Merge, ManyInputs) {
  std::vector<Variant> inputs;
  for (std::int32_t i = 1; i <= 20; ++i) inputs.emplace_back(i);
  // 1 to 20 add up to 20 * 21 / 2 = 210. The sum is a 64-bit integer although each input has 32
  // bits, while Last returns its input unchanged.
  EXPECT_EQ(Merge(MergeRule::Sum, inputs), Variant(std::int64_t{210}));
  EXPECT_EQ(Merge(MergeRule::Last, inputs), Variant(std::int32_t{20}));
}

struct SubstringCase {
  Variant value;
  // Both positions count from 0 and the end is included; -1 leaves that side open.
  int start, end;
  Variant expected;
};

class SubstringTest : public testing::TestWithParam<SubstringCase> {};

TEST_P(SubstringTest, InclusiveZeroBased) {
  const SubstringCase& c = GetParam();
  EXPECT_EQ(Substring(c.value, c.start, c.end), c.expected);
}

// "Beta" from 3 to 10 is clipped to "a", and from 9 to 12 it gives empty text, not null. Positions
// count characters and not bytes, so 2 to 3 in "Größe" is "öß". A number is cut as its text: 12345
// from 1 to 2 gives "23".
INSTANTIATE_TEST_SUITE_P(Positions, SubstringTest,
                         testing::Values(SubstringCase{Variant("Beta"), 0, 1, Variant("Be")},
                                         SubstringCase{Variant("Beta"), -1, -1, Variant("Beta")},
                                         SubstringCase{Variant("Beta"), 2, -1, Variant("ta")},
                                         SubstringCase{Variant("Beta"), -1, 0, Variant("B")},
                                         SubstringCase{Variant("Beta"), 3, 10, Variant("a")},
                                         SubstringCase{Variant("Beta"), 9, 12, Variant("")},
                                         SubstringCase{Variant("Größe"), 2, 3, Variant("öß")},
                                         SubstringCase{Variant(std::int32_t{12345}), 1, 2, Variant("23")},
                                         SubstringCase{Variant::Null(), 0, 1, Variant::Null()}));

TEST(MergeRuleNames, RoundTripAndCaseBlind) {
  // The rules are listed by hand, so a new rule is tested only once it is added here.
  for (MergeRule rule : {MergeRule::First, MergeRule::Last, MergeRule::Join, MergeRule::Sum, MergeRule::Mean,
                         MergeRule::Min, MergeRule::Max, MergeRule::Count}) {
    EXPECT_EQ(ParseMergeRule(MergeRuleName(rule)), rule);
  }
  EXPECT_EQ(ParseMergeRule("JOIN"), MergeRule::Join);
  // An unknown name gives an empty result and no exception, which leaves the caller to report it.
  EXPECT_EQ(ParseMergeRule("median"), std::nullopt);
}

}  // namespace
}  // namespace mbx::host::framework
