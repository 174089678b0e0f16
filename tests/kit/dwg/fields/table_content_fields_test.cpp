// The field lists of a table entity and of its content and geometry, proved on the four example drawings, which are one
// drawing saved in R14, 2000, 2004 and 2007: read in one version and written in another, each object gives the bits the
// other drawing holds; and what they read is what the exchange file of the same drawing says.

#include "kit/dwg/fields/table_content_fields.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container/container.h"
#include "kit/dwg/fields/table_entity_fields.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/own_bits.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

// Checks that a table's content, geometry and entity keep their meaning when they are read in one
// drawing version and written in another. The first two tests load the saved drawings through
// Examples, pick the single object of a kind with Only, and then either compare its rewritten bits
// with those of another save or look at the values read. The last three need no drawing: they
// build values by hand, translate them in place, and expect an exception wherever the target
// version has no room for them. Each refusal stands beside a translation that succeeds, so the
// exception can be put down to the one thing that differs.
struct Example {
  Version version;
  Container container;
};

// The version comes from the first six bytes of each file, not from its name. A file that is too
// short or whose code is unknown is passed over without a failure, which is why the first test
// asserts that four came back.
std::vector<Example> Examples() {
  std::vector<Example> examples;
  for (const char* name : {"r14", "2000", "2004", "2007"}) {
    const auto bytes =
        test_support::FileBytes(test_support::SharedPath(fmt::format("drawings/dwg/libredwg_example_{}.dwg", name)));
    // Forming begin() + 6 on a shorter buffer would be undefined, so this has to come before the
    // code is read.
    if (bytes.size() < 6) continue;
    const auto version = VersionFromCode(std::string(bytes.begin(), bytes.begin() + 6));
    if (version) examples.push_back({*version, ReadContainer(bytes)});
  }
  return examples;
}

// The one object of a kind in a drawing.
std::optional<OpenObject> Only(const Container& c, std::string_view kind) {
  // Stays empty when no object has the type, so callers assert the result before they dereference
  // it. On a second match the test fails but the loop goes on, and emplace replaces the earlier
  // object with the later one.
  std::optional<OpenObject> found;
  for (const auto& [handle, record] : c.objects) {
    OpenObject object(c, record);
    if (object.TypeName() != kind) continue;
    EXPECT_FALSE(found) << kind << " twice";
    found.emplace(c, record);
  }
  return found;
}

TEST(TableContentFields, ATableWrittenInAnotherVersionIsWhatThatVersionHolds) {
  MBX_REQUIRE_SHARED(test_support::SharedPath("drawings/dwg"));
  const std::vector<Example> examples = Examples();
  ASSERT_EQ(examples.size(), 4u);
  // The three instantiations of Compare share one signature, so plain function pointers let a
  // single loop run all kinds. A new kind here also changes the count expected at the end.
  const std::map<std::string, std::string (*)(OpenObject&, OpenObject*, int)> kinds = {
      {"TABLECONTENT", &Compare<TableContentFields>},
      {"TABLEGEOMETRY", &Compare<TableGeometryFields>},
      {"ACAD_TABLE", &Compare<TableEntityFields>}};
  int checked = 0;
  for (const auto& [kind, compare] : kinds) {
    for (const Example& from : examples) {
      for (const Example& to : examples) {
        // The table entity of the 2000 drawing marks 171 cells as overriding their style, where the other three
        // mark the 7 that hold a text: it is another table there, and is only written back as itself.
        if (kind == "ACAD_TABLE" && &from != &to && (from.version == Version::R2000 || to.version == Version::R2000)) {
          continue;
        }
        auto object = Only(from.container, kind);
        auto target = Only(to.container, kind);
        ASSERT_TRUE(object && target) << kind;
        SCOPED_TRACE(fmt::format("{} {} as {}", kind, VersionCode(from.version), VersionCode(to.version)));
        // The examples are told apart by address: when source and target are the same element, a
        // null target asks for the object to be checked against its own bits. An empty result
        // means no difference, and otherwise the returned text shows up in the failure.
        EXPECT_EQ(compare(*object, &from == &to ? nullptr : &*target, WindowsCodePage(from.container.codePage)), "");
        ++checked;
      }
    }
  }
  // Content and geometry each run all 4 x 4 pairs, which makes 32. The table entity runs the 3 x 3
  // pairs without the 2000 drawing, plus that drawing against itself, which makes 10. The total
  // guards against pairs being skipped unnoticed.
  EXPECT_EQ(checked, 42);
}

TEST(TableContentFields, TheFieldsHoldWhatTheExchangeFileSays) {
  MBX_REQUIRE_SHARED(test_support::SharedPath("drawings/dwg"));
  for (const Example& e : Examples()) {
    SCOPED_TRACE(VersionCode(e.version));
    // Tells Text how to decode the bytes of a value: as UTF-16 from 2007 on, and in code page 1252
    // before.
    const bool wide = AtLeast(e.version, Version::R2007);
    auto object = Only(e.container, "TABLECONTENT");
    ASSERT_TRUE(object);
    TableContentFields content;
    ASSERT_EQ(object->Read(content), 0u);
    ASSERT_EQ(content.columns.size(), 9u);
    ASSERT_EQ(content.rows.size(), 20u);
    EXPECT_EQ(content.columns[4].width, 63.5);
    EXPECT_EQ(content.columns[4].line.format.type, 3u);  // a column's format
    EXPECT_EQ(content.rows[0].height, 11);
    EXPECT_EQ(content.rows[19].height, 9);
    EXPECT_EQ(content.rows[0].line.styleId, 1u);
    EXPECT_EQ(content.rows[19].line.styleId, 3u);
    std::vector<std::string> texts;
    int checksums = 0;
    for (const auto& row : content.rows) {
      ASSERT_EQ(row.cells.size(), 9u);
      for (const auto& cell : row.cells) {
        ASSERT_EQ(cell.custom.items.size(), 1u);
        EXPECT_EQ(cell.custom.items[0].name.value, "ACAD_ROUNDTRIP_2008_CELL_CHECKSUM");
        EXPECT_EQ(cell.custom.items[0].value.type, TableValue::kDouble);
        // Every cell carries the checksum item, but only some hold a value other than zero. The
        // comparison adds 0 or 1, so this counts those cells and does not sum the checksums.
        checksums += cell.custom.items[0].value.real != 0;
        for (const auto& c : cell.contents) {
          if (c.value.type == TableValue::kString) texts.push_back(c.value.Text(wide, 1252));
        }
      }
    }
    EXPECT_EQ(content.rows[0].cells[0].contents.at(0).format.textHeight, 6);
    EXPECT_EQ(content.rows[0].cells[0].contents.at(0).format.textStyle, 0x11u);
    // Cells are visited row by row, so this checks the order of the texts as well as their
    // content.
    EXPECT_EQ(texts, (std::vector<std::string>{"test", "test", "xx", "xx", "xx", "xx", "xx"}));
    EXPECT_EQ(checksums, 7);
    ASSERT_EQ(content.merged.size(), 1u);
    // Columns count from 0 and the right edge is inclusive: 8 is the last of nine. The table
    // entity gives the same merge below as a width of 9.
    EXPECT_EQ(content.merged[0].rightColumn, 8u);
    EXPECT_EQ(content.format.type, 4u);  // the table's own format
    EXPECT_EQ(content.tableStyle, 0x29Bu);

    auto geometry = Only(e.container, "TABLEGEOMETRY");
    ASSERT_TRUE(geometry);
    TableGeometryFields g;
    ASSERT_EQ(geometry->Read(g), 0u);
    EXPECT_EQ(g.rows, 20u);
    EXPECT_EQ(g.columns, 9u);
    // One entry for each cell of the grid, 20 x 9, including those covered by the merge.
    ASSERT_EQ(g.cells.size(), 180u);
    EXPECT_EQ(g.cells[0].heightWithGap, 9);
    ASSERT_EQ(g.cells[0].contents.size(), 1u);
    // Half the width of nine columns of 63.5: 571.5 / 2 = 285.75, the middle of the merged title
    // row.
    EXPECT_NEAR(g.cells[0].contents[0].fromCentre.x, 285.75, 1e-9);
    EXPECT_EQ(g.cells[0].contents[0].contentHeight, 6);

    auto entity = Only(e.container, "ACAD_TABLE");
    ASSERT_TRUE(entity);
    TableEntityFields table;
    ASSERT_EQ(entity->Read(table), 0u);
    EXPECT_NEAR(table.insert.insertion.x, 3298.794776911746, 1e-9);
    EXPECT_NEAR(table.insert.insertion.y, 839.6133480853896, 1e-9);
    EXPECT_EQ(table.flags, 22);
    EXPECT_EQ(table.insert.block, 0x4F3u);
    EXPECT_EQ(table.tableStyle, 0x29Bu);
    ASSERT_EQ(table.rows, 20u);
    ASSERT_EQ(table.columns, 9u);
    EXPECT_EQ(table.heights[0], 11);
    EXPECT_EQ(table.widths[8], 63.5);
    ASSERT_EQ(table.cells.size(), 180u);
    EXPECT_EQ(table.cells[0].mergedWidth, 9u);  // the title row, merged across
    std::vector<std::string> cellTexts;
    for (const auto& cell : table.cells) {
      // From 2007 on the text of a cell sits in its typed value, and before that in a plain text
      // field. A 2007 value of another type counts as empty here, so both forms give the same
      // list.
      const std::string text =
          wide ? (cell.value.type == TableValue::kString ? cell.value.Text(true, 1252) : "") : cell.text.value;
      if (!text.empty()) cellTexts.push_back(text);
    }
    EXPECT_EQ(cellTexts, (std::vector<std::string>{"test", "test", "xx", "xx", "xx", "xx", "xx"}));
  }
}

// A value of 2007 goes down only when what it adds to the value is what 2007 would give it alone; otherwise the
// save is refused, not the value cut.
TEST(TableContentFields, AValueThatAnOlderVersionCannotHoldRefusesTheSave) {
  // The predicate answers whether the object with a given handle is written by the save. Here it
  // accepts every handle, so a refusal can't come from a missing object.
  const KindTranslation down{Version::R2007, Version::R2000, 1252, 30, [](std::uint64_t) { return true; }, 0x9BC};
  TableValue text;
  text.type = TableValue::kString, text.flags = 6, text.shown = {"Ä", false};
  text.bytes = {0xC4, 0, 0, 0};  // "Ä" and its end, in UTF-16
  TableValue plain = text;
  plain.Translate(down, true);
  // The four UTF-16 bytes shrink to two: "Ä" is the single byte C4 in code page 1252, followed by
  // a one-byte end. The shown text is dropped on the way down, and the way up must rebuild it for
  // the values to compare equal.
  EXPECT_EQ(plain.bytes, (std::vector<std::uint8_t>{0xC4, 0}));
  EXPECT_EQ(plain.shown.value, "");
  const KindTranslation up{Version::R2000, Version::R2007, 1252, 30, [](std::uint64_t) { return true; }, 0x9BC};
  plain.Translate(up, true);
  EXPECT_EQ(plain, text);

  struct Case {
    const char* what;
    void (*change)(TableValue&);
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a unit", [](TableValue& v) { v.unitType = 1; }},
           {"a format", [](TableValue& v) { v.format.value = "%lu2"; }},
           {"shown otherwise", [](TableValue& v) { v.shown.value = "A"; }},
           {"other flags", [](TableValue& v) { v.flags = 2; }},  // as custom data, not content
       }) {
    // Translate changes the value in place, so each case starts from a fresh copy of the one that
    // went down without trouble above.
    TableValue v = text;
    c.change(v);
    EXPECT_THROW(v.Translate(down, true), std::runtime_error) << c.what;
  }
}

TEST(TableContentFields, ATableNamingAnObjectTheSaveLeavesOutRefusesIt) {
  TableContentFields content;
  content.rows.resize(1);
  content.rows[0].cells.resize(1);
  TableCellContent block;
  block.type = TableCellContent::kBlock, block.object = 0x4F3;
  content.rows[0].cells[0].contents.push_back(block);
  // Only the block's handle is reported as left out. The same content passes below once the
  // predicate accepts everything, which ties the refusal to that link.
  const KindTranslation t{Version::R2000, Version::R2004, 1252, 30, [](std::uint64_t h) { return h != 0x4F3; }, 0x9BC};
  EXPECT_THROW(content.Translate(t), std::runtime_error);
  const KindTranslation all{Version::R2000, Version::R2004, 1252, 30, [](std::uint64_t) { return true; }, 0x9BC};
  EXPECT_NO_THROW(content.Translate(all));
}

// A cell of 2007 goes down only as a text or as nothing; the block and style a table names must be written with it.
TEST(TableContentFields, ATableEntityThatAnOlderVersionCannotHoldRefusesTheSave) {
  const auto all = [](std::uint64_t) { return true; };
  const KindTranslation up{Version::R2000, Version::R2007, 1252, 30, all, 0x4F2};
  const KindTranslation down{Version::R2007, Version::R2000, 1252, 30, all, 0x4F2};
  TableEntityFields table;
  table.insert.block = 0x4F3, table.tableStyle = 0x29B;
  table.cells.resize(2);
  table.cells[0].text.value = "Höhe";
  TableEntityFields wide = table;
  // Going up moves the plain text into the typed value and its shown form. The cell without text
  // becomes a value with the empty flag, and going down again must turn that into an empty string.
  wide.Translate(up);
  EXPECT_EQ(wide.cells[0].value.Text(true, 1252), "Höhe");
  EXPECT_EQ(wide.cells[0].value.shown.value, "Höhe");
  EXPECT_EQ(wide.cells[1].value.flags & 1, 1u);  // empty
  TableEntityFields back = wide;
  back.Translate(down);
  EXPECT_EQ(back.cells[0].text.value, "Höhe");
  EXPECT_EQ(back.cells[1].text.value, "");

  struct Case {
    const char* what;
    void (*change)(TableEntityFields&);
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a number",
            [](TableEntityFields& t) {
              t.cells[0].value = {7, TableValue::kDouble, 0, 2.5};
            }},
           {"cell flags", [](TableEntityFields& t) { t.cells[1].valueFlags = 1; }},
           {"a format", [](TableEntityFields& t) { t.cells[0].value.format.value = "%lu2"; }},
       }) {
    // Starts from the 2007 form that has just gone down successfully, so the single change is what
    // makes the translation throw.
    TableEntityFields t = wide;
    c.change(t);
    EXPECT_THROW(t.Translate(down), std::runtime_error) << c.what;
  }
  // Both versions are older than 2007, so the limits on cell values play no part and only the
  // unwritten block can cause the refusal.
  const KindTranslation noBlock{Version::R2000, Version::R2004, 1252, 30, [](std::uint64_t h) { return h != 0x4F3; },
                                0x4F2};
  EXPECT_THROW(TableEntityFields(table).Translate(noBlock), std::runtime_error);
}

}  // namespace
}  // namespace mbx::kit::dwg
