/*
 * Exact text and exact values are expected for number formatting and parsing, first under a locale
 * whose decimal mark is a comma, then for round trips and for input that must be refused.
 */
#include "base/number_text.h"

#include <clocale>
#include <cmath>

#include <gtest/gtest.h>

namespace mbx {
namespace {

TEST(NumberText, FormatsWithoutTheLocale) {
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // where present, it would turn the point into a comma
  EXPECT_EQ(FormatShortest(0.1), "0.1");
  EXPECT_EQ(FormatShortest(-2.5e-300), "-2.5e-300");
  EXPECT_EQ(FormatFixed(2.675, 2), "2.67");  // the binary value lies below 2.675
  EXPECT_EQ(FormatFixed(-0.5, 0), "-0");
  EXPECT_EQ(FormatGeneral(123456789.0, 3), "1.23e+08");
  EXPECT_EQ(FormatGeneral(45.707963267948966, 8), "45.707963");
  std::setlocale(LC_ALL, "C");
}

TEST(NumberText, ShortestFormRoundTrips) {
  for (double value : {1.0 / 3.0, 1e308, 5e-324, -0.0, 123456.789}) {
    EXPECT_EQ(ParseDouble(FormatShortest(value)), value);
  }
}

TEST(NumberText, ParsesWholeStringsOnly) {
  EXPECT_EQ(ParseDouble(" 12.5 "), 12.5);
  EXPECT_EQ(ParseDouble("+3"), 3.0);
  EXPECT_EQ(ParseDouble("1e3"), 1000.0);
  EXPECT_FALSE(ParseDouble("12,5"));
  EXPECT_FALSE(ParseDouble("12abc"));
  EXPECT_FALSE(ParseDouble(""));
  // The literal 2147483648 does not fit an int, so the minimum is spelled as a subtraction.
  EXPECT_EQ(ParseInt32("-2147483648"), -2147483647 - 1);
  EXPECT_FALSE(ParseInt32("2147483648"));
  // 2^53 + 1 has no double; a detour through one would end in 992.
  EXPECT_EQ(ParseInt64("9007199254740993"), 9007199254740993LL);
}

}  // namespace
}  // namespace mbx
