// A table's content and geometry given as the tags of a DXF and read back through the reader of a DXF seed's tags:
// the fields that come back build the same DWG object, bit for bit, in the form of each version; a value that a
// version's form cannot say, or tags out of their place, are refused by name.

#include "kit/dwg/tags/table_content_tags.h"

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/objects/writer.h"
#include "kit/dwg/tags/tables.h"
#include "kit/dwg/tags/tagged_object.h"
#include "kit/model/objects.h"

namespace mbx::kit::dwg {
namespace {

template <class F>
std::vector<std::uint8_t> Bits(Version v, F fields) {
  ObjectFrame frame;
  frame.handle = 0x2A, frame.type = 500, frame.owner = 0x29;
  return BuildObject(v, 1252, frame, fields);
}

KindTranslation Between(Version from, Version to) {
  return {from, to, 1252, 30, [](std::uint64_t) { return true; }, 0x2A, {}};
}

TableValue Text(const std::string& text, Version v, bool content) {
  TableValue value;
  value.type = TableValue::kString;
  value.SetText(text, AtLeast(v, Version::R2007), 1252);
  if (AtLeast(v, Version::R2007)) value.flags = content ? 6 : 2, value.shown = {text, false};
  return value;
}

// A content with a little of everything: named columns with custom data, a text past one tag, a number, a field and
// a block with an attribute, a linked cell, formats that override, the fields it owns, merged cells and its style.
TableContentFields Content(Version v) {
  TableContentFields f;
  f.name.value = "Parts", f.description.value = "what the drawing holds";
  f.columns.resize(2);
  f.columns[0].name.value = "Item", f.columns[0].width = 63.5, f.columns[1].width = 12.25;
  f.columns[1].line.customData = 1;
  TableValue checksum;
  checksum.type = TableValue::kDouble, checksum.real = 1127;
  f.columns[1].line.custom.items.push_back({{"ACAD_ROUNDTRIP_2008_CELL_CHECKSUM", false}, checksum});
  f.columns[1].line.format.type = 3, f.columns[1].line.format.dataFlags = 0;
  TableContentFields::Row& row = f.rows.emplace_back();
  row.height = 9, row.line.styleId = 3;
  row.cells.resize(3);
  TableCellContent text;
  text.value = Text(std::string(300, 'x') + "\xC3\xA8 fine", v, true);
  text.overridesFormat = 1, text.format.textHeight = 6, text.format.textStyle = 0x11, text.format.alignment = 1;
  row.cells[0].contents.push_back(text);
  row.cells[0].tooltip.value = "first";
  row.cells[0].format.background.word = 0xC2AABBCC;
  row.cells[0].format.borders = {{.edge = 0}, {.edge = 4, .type = 2, .lineWeight = 50, .linetype = 0x16}};
  TableCellContent number;
  number.value.type = TableValue::kLong, number.value.whole = 42;
  if (AtLeast(v, Version::R2007)) number.value.flags = 6;
  row.cells[1].contents.push_back(number);
  row.cells[1].hasLink = 1, row.cells[1].dataLink = 0x55, row.cells[1].linkRows = 2, row.cells[1].linkColumns = 3;
  TableCellContent field, block;
  field.type = TableCellContent::kField, field.object = 0x77;
  block.type = TableCellContent::kBlock, block.object = 0x78;
  block.attributes.push_back({0x79, {"A-12", false}, 1});
  row.cells[2].contents = {field, block};
  row.cells[2].styleId = 2;
  f.fields = {0x77};
  f.merged.push_back({0, 0, 0, 1});
  f.format.type = 4, f.format.content.textHeight = 0.25;
  f.tableStyle = 0x9A;
  return f;
}

TEST(TableContentTags, AContentAndAGeometryReadBackAsTheSameFieldsInTheFormOfEachVersion) {
  for (const Version v : {Version::R14, Version::R2000, Version::R2004, Version::R2007}) {
    SCOPED_TRACE(VersionCode(v));
    const TableContentFields content = Content(v);
    const kit::UnknownObject tagged = Tagged("TABLECONTENT", TableContentTags(content, Between(v, v)));
    EXPECT_EQ(Bits(v, TableContentOfTags(tagged, v, 1252)), Bits(v, content));
  }
  // A content of 2007 goes into a DXF of 2000 in the form of its values there, and back up again.
  const kit::UnknownObject down =
      Tagged("TABLECONTENT", TableContentTags(Content(Version::R2007), Between(Version::R2007, Version::R2000)));
  EXPECT_EQ(Bits(Version::R2007, TableContentOfTags(down, Version::R2007, 1252)),
            Bits(Version::R2007, Content(Version::R2007)));
  EXPECT_EQ(Bits(Version::R2000, TableContentOfTags(down, Version::R2000, 1252)),
            Bits(Version::R2000, Content(Version::R2000)));

  TableGeometryFields geometry;
  geometry.rows = 1, geometry.columns = 2;
  geometry.cells.resize(2);
  geometry.cells[0].flags = 3, geometry.cells[0].widthWithGap = 25.1, geometry.cells[0].heightWithGap = 9;
  geometry.cells[0].contents.push_back({{274.7, -2.5, 0}, {285.75, -5.5, 0}, 22.1, 6, 22.5, 6.5, 1});
  geometry.cells[1].unknown = 0x44;
  const auto back =
      TableGeometryOfTags(Tagged("TABLEGEOMETRY", TableGeometryTags(geometry, [](std::uint64_t) { return true; })));
  EXPECT_EQ(Bits(Version::R2000, back), Bits(Version::R2000, geometry));
  // What the DXF lacks is named by no cell.
  EXPECT_EQ(
      TableGeometryOfTags(Tagged("TABLEGEOMETRY", TableGeometryTags(geometry, [](std::uint64_t) { return false; })))
          .cells[1]
          .unknown,
      0u);
}

TEST(TableContentTags, WhatAFormCannotSayOrTagsOutOfTheirPlaceAreRefusedByName) {
  // A number shown in a format of its own has no place before 2007.
  TableContentFields formatted = Content(Version::R2007);
  formatted.rows[0].cells[1].contents[0].value.format.value = "%lu2%pr3";
  EXPECT_THROW((void)TableContentTags(formatted, Between(Version::R2007, Version::R2000)), std::runtime_error);
  // A date has no tags here.
  TableContentFields dated = Content(Version::R2000);
  dated.rows[0].cells[1].contents[0].value.type = TableValue::kDate;
  EXPECT_THROW((void)TableContentTags(dated, Between(Version::R2000, Version::R2000)), std::runtime_error);
  // A content whose link names what the DXF lacks is not written pointing nowhere.
  KindTranslation lacking = Between(Version::R2000, Version::R2000);
  lacking.written = [](std::uint64_t h) { return h != 0x77; };
  EXPECT_THROW((void)TableContentTags(Content(Version::R2000), lacking), std::runtime_error);

  kit::TagList tags = TableContentTags(Content(Version::R2004), Between(Version::R2004, Version::R2004));
  for (kit::Tag& t : tags) {
    if (t.code == 1 && t.text == "TABLECELL_BEGIN") {
      t.text = "TABLEROW_BEGIN";
      break;
    }
  }
  try {
    (void)TableContentOfTags(Tagged("TABLECONTENT", tags), Version::R2004, 1252);
    FAIL() << "a mark out of its place is read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the TABLECONTENT 2A holds \"TABLEROW_BEGIN\" where \"TABLECELL_BEGIN\" belongs");
  }
  // A count past what the tags can hold sizes nothing.
  kit::TagList counted = TableContentTags(Content(Version::R2004), Between(Version::R2004, Version::R2004));
  for (kit::Tag& t : counted) {
    if (t.code == 90 && t.kind == kit::Tag::Kind::Integer) {
      t.integer = 40000000;  // the columns
      break;
    }
  }
  EXPECT_THROW((void)TableContentOfTags(Tagged("TABLECONTENT", counted), Version::R2004, 1252), std::runtime_error);
}

}  // namespace
}  // namespace mbx::kit::dwg
