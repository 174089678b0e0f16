/*
 * These tests pin down how values convert between types, which values count as usable for a field,
 * and how dates, GUIDs and substrings behave as text. The conversions run from one table, so a new
 * rule needs only a new row.
 */
#include "host/core/variant.h"

#include <gtest/gtest.h>

#include "host/core/string_utils.h"

namespace mbx::host {
namespace {

TEST(VariantTest, ChangeTypeTable) {
  struct Case {
    Variant from;
    VariantType to;
    // An empty optional means that the conversion is refused. That differs from a null Variant,
    // which is a successful conversion of null.
    std::optional<Variant> expected;
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so these rows fail if 64-bit
  // integers pass through one on the way to or from text. Dates count in days from 1899-12-30:
  // noon on 1899-12-31 is 1.5. True becomes -1, not 1.
  const Case cases[] = {
      {Variant("42"), VariantType::Int32, Variant(std::int32_t{42})},
      {Variant(" 2.5 "), VariantType::Double, Variant(2.5)},
      {Variant("2.5"), VariantType::Int16, Variant(std::int16_t{2})},  // half to even
      {Variant(3.5), VariantType::Int32, Variant(std::int32_t{4})},
      {Variant(-2.5), VariantType::Int32, Variant(std::int32_t{-2})},
      {Variant(std::int32_t{40000}), VariantType::Int16, std::nullopt},  // overflow
      {Variant("12abc"), VariantType::Int32, std::nullopt},
      {Variant(std::int64_t{9007199254740993}), VariantType::Text, Variant("9007199254740993")},
      {Variant("9007199254740993"), VariantType::Int64, Variant(std::int64_t{9007199254740993})},
      {Variant(0.1), VariantType::Text, Variant("0.1")},
      {Variant(true), VariantType::Int32, Variant(std::int32_t{-1})},
      {Variant(true), VariantType::Text, Variant("True")},
      {Variant("false"), VariantType::Bool, Variant(false)},
      {Variant("2024-02-29"), VariantType::Date, Variant(Date::FromCivil(2024, 2, 29))},
      {Variant("2023-02-29"), VariantType::Date, std::nullopt},
      {Variant(Date::FromCivil(1899, 12, 31, 12)), VariantType::Double, Variant(1.5)},
      {Variant(Date::FromCivil(2001, 5, 6, 7, 8, 9)), VariantType::Text, Variant("2001-05-06T07:08:09")},
      {Variant::Null(), VariantType::Int32, Variant::Null()},
      {Variant(Blob{1, 2}), VariantType::Text, std::nullopt},
      {Variant("{00112233-4455-6677-8899-aabbccddeeff}"), VariantType::Guid,
       Variant(*Guid::Parse("00112233-4455-6677-8899-AABBCCDDEEFF"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.from.ChangeType(c.to), c.expected) << c.from.ToDisplayText();
  }
}

TEST(VariantTest, IsValidFieldValueNeedsAPresentConvertibleValue) {
  EXPECT_FALSE(IsValidFieldValue(Variant(), VariantType::Text));
  EXPECT_FALSE(IsValidFieldValue(Variant::Null(), VariantType::Text));
  // Empty text is refused even for a text field, where no conversion is needed.
  EXPECT_FALSE(IsValidFieldValue(Variant(""), VariantType::Text));
  EXPECT_FALSE(IsValidFieldValue(Variant("x"), VariantType::Int16));
  EXPECT_TRUE(IsValidFieldValue(Variant("7"), VariantType::Int16));
  EXPECT_TRUE(IsValidFieldValue(Variant(1.25), VariantType::Text));
}

TEST(VariantTest, DatesAndGuidsRoundTripAsText) {
  const Date d = *Date::ParseIso("1850-07-01T23:59:30.250");
  EXPECT_EQ(d.ToIsoText(), "1850-07-01T23:59:30.250");
  // The date lies before day zero, so its day number is negative, and the time of day must still
  // come back to the millisecond.
  EXPECT_LT(d.days, 0);
  const Guid g = Guid::Generate();
  EXPECT_EQ(Guid::Parse(g.ToText()), g);
  EXPECT_FALSE(Guid::Parse("{0011-22}"));
}

TEST(StringUtilsTest, SubstringCountsCharactersInclusive) {
  EXPECT_EQ(SubstringByCharacters("Beta", 0, 1), "Be");
  // An end of -1 means up to the last character.
  EXPECT_EQ(SubstringByCharacters("Beta", 2, -1), "ta");
  // "Ä" takes two bytes in UTF-8, so counting bytes would cut it in half.
  EXPECT_EQ(SubstringByCharacters("Ärger", 0, 0), "Ä");
  EXPECT_EQ(SubstringByCharacters("abc", 5, 9), "");
  EXPECT_EQ(SubstringByCharacters("abc", 1, 99), "bc");
}

}  // namespace
}  // namespace mbx::host
