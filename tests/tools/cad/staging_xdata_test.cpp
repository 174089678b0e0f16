/*
 * Covers the two steps that turn extended data into columns: making a valid, unique column name
 * from an item name, and pulling name and value pairs out of the XML document. Both run on
 * literals, without a store.
 */
#include "tools/cad/staging_xdata.h"

#include <gtest/gtest.h>

namespace mbx::tools::cad {
namespace {

TEST(XtrPropColumns, ItemNamesNeverReachTheKeysOrEachOther) {
  // The object remembers names already given, so the order of the cases matters. With a limit of
  // 16, the 17-letter name is cut to one already taken and becomes 14 letters plus "_1".
  XtrPropColumns columns(16);
  const std::pair<const char*, const char*> cases[] = {
      {"ACAD_XDStr", "ACAD_XDStr"},
      {"EntID=9", "EntID_9"},
      {"EntID", "EntID_1"},
      {"objectid", "objectid_1"},
      {"a b", "a_b"},
      {"a_b", "a_b_1"},
      {"1st", "X_1st"},
      {"\"; DROP TABLE x", "X____DROP_TABLE_"},
      {"Straße", "Stra__e"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOP"},
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMN_1"},
  };
  for (const auto& [item, column] : cases) EXPECT_EQ(columns.ColumnOf(item), column) << item;
  // The second pass finds the columns of the first.
  EXPECT_EQ(columns.ColumnOf("EntID"), "EntID_1");
  // An equal count shows that the repeated lookup added no column.
  EXPECT_EQ(columns.Columns().size(), std::size(cases));
}

TEST(XDataItems, ValuesFollowTheirColumnNamesAcrossApplications) {
  const char* document =
      "<CADXData><CADRegApp CADRegApp=\"A\"><ADE>1</ADE><DXFCode>1000</DXFCode><ColName>A_XDStr</ColName>"
      "<Value>x</Value><DXFCode>1070</DXFCode><ColName>A_XDInt16</ColName><Value>7</Value></CADRegApp>"
      "<CADRegApp CADRegApp=\"B\"><DXFCode>1040</DXFCode><ColName>B_XDDouble</ColName><Value>2.5</Value>"
      "</CADRegApp></CADXData>";
  const std::vector<std::pair<std::string, std::string>> expected{
      {"A_XDStr", "x"}, {"A_XDInt16", "7"}, {"B_XDDouble", "2.5"}};
  EXPECT_EQ(XDataItems(document), expected);
  // Malformed XML gives no items, not an error.
  EXPECT_TRUE(XDataItems("<CADXData><unclosed>").empty());
  EXPECT_TRUE(XDataItems("").empty());
}

}  // namespace
}  // namespace mbx::tools::cad
