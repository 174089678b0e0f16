/*
 * Pins down how table columns turn into coverage items: which names are legal, how illegal, long
 * or clashing names are altered, and how values are converted. ItemNames yields one entry per
 * field, and an empty entry marks a column that gets no item. ConvertFeatureAttributes takes that
 * list along with a row and returns items only for the named columns, so item positions run behind
 * field positions. Dates pass through AutomationDateToTm, which is also tested alone at the ends
 * of its range.
 */
#include "tools/coverage/coverage_items.h"

#include <memory>

#include <gtest/gtest.h>

namespace mbx::tools::coverage {
namespace {

using host::geodata::Field;
using host::geodata::Fields;
using host::geodata::FieldType;

Field Make(std::string name, FieldType type, std::int32_t length = 0) {
  Field field;
  field.name = std::move(name);
  field.type = type;
  field.length = length;
  return field;
}

TEST(CoverageItemNames, FollowTheCoverageRules) {
  struct Case {
    const char* name;
    bool valid;
  };
  // The first character must be a letter, which rules out "1ST" and "_X"; later ones may also be
  // digits or the listed signs, but not a space. Letters beyond ASCII count as letters.
  for (const Case& c : {Case{"ROAD", true}, Case{"a#$&*+-./_9", true}, Case{"1ST", false}, Case{"_X", false},
                        Case{"A B", false}, Case{"", false}, Case{"Straße", true}}) {
    EXPECT_EQ(IsValidCoverageItemName(c.name), c.valid) << c.name;
  }
}

TEST(CoverageItemNames, PrefixCutAndKeepEveryColumn) {
  const Fields fields({Make("OBJECTID", FieldType::ObjectId), Make("Shape", FieldType::Geometry),
                       Make("1ST", FieldType::Integer), Make("A B", FieldType::Integer),
                       Make("ABCDEFGHIJKLMNOPQR", FieldType::Double), Make("ABCDEFGHIJKLMNOPXY", FieldType::Double),
                       Make("9ABCDEFGHIJKLMNOP", FieldType::String, 10), Make("blob", FieldType::Blob),
                       Make("ÄÄÄÄÄÄÄÄÄ", FieldType::Integer)});
  // Names are limited to 16 bytes, prefix and suffix included. The second long name would be cut
  // to the same 16 letters as the first, so it keeps 14 and adds "_1". "A B" gets no item, as a
  // prefix can't cure its space. Nine two-byte letters make 18 bytes, so eight remain.
  const std::vector<std::string> names = ItemNames(fields);
  const std::vector<std::string> expected{
      "", "", "I_1ST", "", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMN_1", "I_9ABCDEFGHIJKLM", "", "ÄÄÄÄÄÄÄÄ"};
  EXPECT_EQ(names, expected);
}

TEST(CoverageItemNames, UniqueAgainstAFieldList) {
  const Fields fields({Make("ROAD", FieldType::Integer), Make("ROAD_1", FieldType::Integer)});
  // "ROAD_1" is a field already, so the number moves on to 2.
  EXPECT_EQ(MakeUniqueFieldName(fields, "ROAD"), "ROAD_2");
  EXPECT_EQ(MakeUniqueFieldName(fields, "LANES"), "LANES");
}

TEST(CoverageItemValues, NullsAreZeroOrANullDateAndTextsFitTheirWidth) {
  auto fields = std::make_shared<Fields>(std::vector<Field>{
      Make("OBJECTID", FieldType::ObjectId), Make("S", FieldType::SmallInteger), Make("L", FieldType::Integer),
      Make("F", FieldType::Single), Make("D", FieldType::Double), Make("T", FieldType::String, 3),
      Make("W", FieldType::String, 500), Make("DT", FieldType::Date)});
  host::geodata::Row row(fields);
  row.SetObjectId(7);
  // Starts at 1 because field 0 is the object id, which has been set and yields no item.
  for (std::size_t i = 1; i < fields->Count(); ++i) row.SetValue(i, host::Variant(host::Variant::NullValue{}));
  const auto nulls = ConvertFeatureAttributes(row, ItemNames(*fields));
  // Eight fields less the object id; item i therefore comes from field i + 1. The count is
  // asserted because the lines below index into the list.
  ASSERT_EQ(nulls.size(), 7u);
  // std::get throws if the item holds another type, so these lines check the item's type as well
  // as its value.
  EXPECT_EQ(std::get<std::int16_t>(nulls[0].value), 0);
  EXPECT_EQ(std::get<std::int32_t>(nulls[1].value), 0);
  EXPECT_EQ(std::get<float>(nulls[2].value), 0.0f);
  EXPECT_EQ(std::get<double>(nulls[3].value), 0.0);
  EXPECT_EQ(std::get<std::string>(nulls[4].value), "");
  // A text item is at most 320 wide, however wide its field, here 500.
  EXPECT_EQ(nulls[5].size, 320);
  EXPECT_FALSE(std::get<std::optional<std::tm>>(nulls[6].value).has_value());
  EXPECT_TRUE(ItemValue(nulls[6]).IsNull());

  row.SetValue(5, host::Variant(std::string("äöüß")));
  row.SetValue(6, host::Variant(std::string(400, 'x')));
  const auto values = ConvertFeatureAttributes(row, ItemNames(*fields));
  EXPECT_EQ(std::get<std::string>(values[4].value), "äöü");  // three characters, never half of one
  EXPECT_EQ(std::get<std::string>(values[5].value).size(), 320u);
}

TEST(CoverageItemValues, WideIntegersTakeTheWidestIntegerItemOrADouble) {
  auto fields = std::make_shared<Fields>(std::vector<Field>{
      Make("OBJECTID", FieldType::ObjectId), Make("FITS", FieldType::BigInteger), Make("WIDE", FieldType::BigInteger)});
  EXPECT_EQ(ItemNames(*fields), (std::vector<std::string>{"", "FITS", "WIDE"}));
  host::geodata::Row row(fields);
  // The lowest 32-bit integer, to show that the Long item reaches its very limit.
  row.SetValue(1, host::Variant(std::int64_t{-2147483647 - 1}));
  row.SetValue(2, host::Variant(std::int64_t{3'000'000'000}));
  // The flags go by field position. Only the one for WIDE is set, so it becomes a double, which
  // holds 3,000,000,000 exactly, while FITS keeps its Long item.
  const auto items = ConvertFeatureAttributes(row, ItemNames(*fields), {false, false, true});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, host::topology::ItemKind::Long);
  EXPECT_EQ(std::get<std::int32_t>(items[0].value), -2147483647 - 1);
  EXPECT_EQ(items[1].kind, host::topology::ItemKind::Double);
  EXPECT_EQ(items[1].size, 8);
  EXPECT_EQ(std::get<double>(items[1].value), 3e9);
}

TEST(CoverageItemValues, DatesBecomeBrokenDownTime) {
  struct Case {
    double date;
    int sec, min, hour, mday, mon, year, wday, yday;
  };
  // Day 0 is 30 December 1899, so tm_year is -1. In -1.25 the whole part goes back a day, but the
  // fraction still counts forward: 29 December, 06:00. The last case lies 0.4 seconds before
  // midnight and rounds up into the next day, taking weekday and day of year along.
  for (const Case& c :
       {Case{0.0, 0, 0, 0, 30, 11, -1, 6, 363}, Case{-1.25, 0, 0, 6, 29, 11, -1, 5, 362},
        Case{2958465.0, 0, 0, 0, 31, 11, 8099, 5, 364}, Case{1.0 - 0.4 / 86400, 0, 0, 0, 31, 11, -1, 0, 364}}) {
    const auto tm = AutomationDateToTm(c.date);
    ASSERT_TRUE(tm) << c.date;
    EXPECT_EQ((std::vector<int>{tm->tm_sec, tm->tm_min, tm->tm_hour, tm->tm_mday, tm->tm_mon, tm->tm_year, tm->tm_wday,
                                tm->tm_yday}),
              (std::vector<int>{c.sec, c.min, c.hour, c.mday, c.mon, c.year, c.wday, c.yday}))
        << c.date;
  }
  // The range runs from 1 January 100 to 31 December 9999, and one day beyond either end gives no
  // result.
  EXPECT_FALSE(AutomationDateToTm(-657435.0));
  EXPECT_FALSE(AutomationDateToTm(2958466.0));
  EXPECT_TRUE(AutomationDateToTm(-657434.0));
}

}  // namespace
}  // namespace mbx::tools::coverage
