// A DWG's non-graphical objects given as the tags of a DXF: each list of tags, read back through the reader that
// takes a DXF seed's objects into field lists, gives the fields the drawing stored, and a link to what the DXF does
// not hold names nothing.

#include "kit/dwg/tags/object_tags.h"

#include <bit>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "kit/dwg/tags/objects.h"
#include "kit/dwg/tags/tables.h"
#include "kit/dwg/tags/tagged_object.h"
#include "kit/model/objects.h"

namespace mbx::kit::dwg {
namespace {

// Each object makes the same round trip: fields to tags, tags wrapped under their DXF name by
// Tagged, and back to fields by the reader of that type.
TEST(ObjectTags, ThePlainObjectsReadBackAsTheDxfSeedReaderReadsThem) {
  ScaleFields scale;
  scale.flags = 1, scale.name.value = "1:50", scale.paperUnits = 1, scale.drawingUnits = 50, scale.unitScale = false;
  const ScaleFields scaleBack = ScaleOf(Tagged("SCALE", ScaleTags(scale)));
  EXPECT_EQ(scaleBack.flags, 1);
  EXPECT_EQ(scaleBack.name.value, "1:50");
  EXPECT_EQ(scaleBack.drawingUnits, 50);
  EXPECT_FALSE(scaleBack.unitScale);

  DictionaryVarFields variable;
  variable.schema = 0, variable.value = "ANNOSCALE 1:50";
  EXPECT_EQ(DictionaryVarOf(Tagged("DICTIONARYVAR", DictionaryVarTags(variable))).value, "ANNOSCALE 1:50");

  RasterVariablesFields raster;
  raster.frame = 0, raster.quality = 0, raster.units = 5;
  const RasterVariablesFields rasterBack = RasterVariablesOf(Tagged("RASTERVARIABLES", RasterVariablesTags(raster)));
  EXPECT_EQ(rasterBack.frame, 0);
  EXPECT_EQ(rasterBack.quality, 0);
  EXPECT_EQ(rasterBack.units, 5);

  WipeoutVariablesFields wipeout;
  wipeout.displayFrame = 1;
  EXPECT_EQ(WipeoutVariablesOf(Tagged("WIPEOUTVARIABLES", WipeoutVariablesTags(wipeout))).displayFrame, 1);
}

TEST(ObjectTags, AGroupNamesOnlyTheEntitiesTheDxfHolds) {
  GroupFields group;
  group.description = "Doors", group.unnamed = 0, group.selectable = 1, group.entities = {0x40, 0x41, 0x42};
  // The predicate answers whether the DXF holds a handle. A refused member is dropped from the
  // list and the others keep their order; it does not stay behind as a zero, as a refused single
  // link does in the tests below.
  const GroupFields back = GroupOf(Tagged("GROUP", GroupTags(group, [](std::uint64_t h) { return h != 0x41; })));
  EXPECT_EQ(back.description, "Doors");
  EXPECT_EQ(back.entities, (std::vector<std::uint64_t>{0x40, 0x42}));
}

TEST(ObjectTags, AMultileaderStyleKeepsItsValuesColoursAndLinks) {
  MLeaderStyleFields style;
  style.contentType = 1, style.maxPoints = 3, style.firstSegmentAngle = 0.5, style.landingGap = 2.5;
  style.description.value = "Callouts", style.defaultText.value = "Note", style.textHeight = 3.5;
  // The top byte tells the kinds of colour apart: 0xC2 stands before red, green and blue, so
  // 0xC2FF8000 is FF, 80, 00, and 0xC3 before a colour index, here 5. Comparing whole words checks
  // the kind along with the colour.
  style.leaderColour.word = 0xC2FF8000, style.textColour.word = 0xC3000005, style.blockColour.word = 0xC1000000;
  style.textStyle = 0x11, style.arrowBlock = 0x12, style.block = 0x13;
  style.blockScale = {2, 3, 4}, style.blockRotation = 0.25, style.scale = 50, style.annotative = true;
  // Only the arrow block is refused, so the text style and the block show that the other links
  // pass through untouched.
  const MLeaderStyleFields back = MLeaderStyleOf(
      Tagged("MLEADERSTYLE", MLeaderStyleTags(style, [](std::uint64_t h) { return h != 0x12; })), Version::R2004);
  EXPECT_EQ(back.contentType, 1);
  EXPECT_EQ(back.maxPoints, 3u);
  EXPECT_EQ(back.firstSegmentAngle, 0.5);
  EXPECT_EQ(back.landingGap, 2.5);
  EXPECT_EQ(back.textHeight, 3.5);
  EXPECT_EQ(back.scale, 50);
  EXPECT_EQ(back.description.value, "Callouts");
  EXPECT_EQ(back.defaultText.value, "Note");
  EXPECT_EQ(back.leaderColour.word, 0xC2FF8000u);
  EXPECT_EQ(back.textColour.word, 0xC3000005u);
  EXPECT_EQ(back.blockScale.z, 4);
  EXPECT_EQ(back.blockRotation, 0.25);
  EXPECT_TRUE(back.annotative);
  EXPECT_EQ(back.textStyle, 0x11u);
  EXPECT_EQ(back.block, 0x13u);
  EXPECT_EQ(back.arrowBlock, 0u);  // the DXF lacks the block
}

// The whole struct is compared here, not chosen fields, so a value lost on either side fails the
// test even where no line names it.
TEST(ObjectTags, AMaterialReadsBackWhole) {
  MaterialFields m;
  m.name.value = "Brick", m.description.value = "Red brick";
  m.ambient = {1, 0.5, 0xC2FF0000}, m.diffuse.factor = 0.75, m.gloss = 0.3, m.opacity = 0.9;
  m.diffuseMap.fileName.value = "bricks.png", m.diffuseMap.blend = 0.5, m.diffuseMap.matrix[3] = 2.5;
  m.bumpMap.source = MaterialFields::Map::kScene, m.bumpMap.projection = 3;
  // Colour bleed, transmittance and illumination are among the values that 2007 adds, so the tags
  // are made for that version; an older one could not give them back.
  m.refractionIndex = 1.2, m.colourBleed = 0.25, m.transmittance = 0.5, m.illumination = 7;
  EXPECT_EQ(MaterialOfTags(Tagged("MATERIAL", MaterialTags(m, Version::R2007))), m);
}

TEST(ObjectTags, AVisualStyleReadsBackWithItsColours) {
  VisualStyleFields v;
  v.description.value = "Conceptual", v.type = 2, v.faceLighting = 2, v.faceOpacity = -0.4, v.faceModifiers = 2;
  // These four colours cover the ways a colour can go: a true colour with its own code, an index,
  // a true colour that has to be given up, and one that is written after its index.
  v.faceMonoColour.word = 0xC2102030, v.edgeColour.word = 0xC3000005, v.obscuredColour.word = 0xC2123456;
  v.silhouetteColour.word = 0xC2787878;
  v.creaseAngle = 40, v.edgeWidth = 3, v.brightness = -20, v.displaySettings = 13, v.internalUse = true;
  // Raised by the writer for a colour that the tags cannot carry. It is filled while the argument
  // of the reader is being built, so it is read only after that call.
  std::size_t lost = 0;
  std::size_t later = 0;
  const VisualStyleFields back = VisualStyleOf(Tagged("VISUALSTYLE", VisualStyleTags(v, lost)), Version::R2007, later);
  EXPECT_EQ(back.description.value, "Conceptual");
  EXPECT_EQ(back.type, 2u);
  EXPECT_EQ(back.faceOpacity, -0.4);
  EXPECT_EQ(back.creaseAngle, 40);
  EXPECT_EQ(back.brightness, -20);
  EXPECT_TRUE(back.internalUse);
  EXPECT_EQ(back.faceMonoColour.word, 0xC2102030u);  // the face's true colour has a code of its own
  EXPECT_EQ(back.edgeColour.word, IndexColourWord(5));
  EXPECT_EQ(back.silhouetteColour.word, 0xC2787878u);  // as the files of 2007 give it, after its index
  EXPECT_EQ(lost, 1u);                                 // the obscured edges' true colour is no named index
}

TEST(ObjectTags, TableStylesAndCellStyleMapsReadBackWithTheirRowsAndFormats) {
  TableStyleFields style;
  style.description.value = "Schedule", style.flowDirection = 1, style.horizontalMargin = 1.5;
  style.titleSuppressed = true;
  // Row 1 gets a style, height and fill of its own and row 2 a changed border, so values that slip
  // into a neighbouring row are noticed.
  style.rows[1].textStyle = 0x11, style.rows[1].textHeight = 5, style.rows[1].fillOn = true;
  style.rows[1].fillColour.word = 0xC3000003, style.rows[2].borders[4].lineWeight = 35;
  style.rows[2].borders[4].visible = false;
  std::size_t indexed = 0, unformatted = 0;
  // The DXF names a text style where the drawing holds a handle. The writer below turns handles
  // into names and this lookup turns them back, so the two must agree: 0x11 becomes "Titles" and
  // then 0x11 again.
  class Styles : public NameLookup {
   public:
    std::uint64_t Block(std::string_view) const override { return 0; }
    std::uint64_t DimStyle(std::string_view) const override { return 0; }
    // Any other name gives 0x10. Row 0 was given no style, is written as "Standard" and therefore
    // reads back as 0x10.
    std::uint64_t TextStyle(std::string_view name) const override { return name == "Titles" ? 0x11 : 0x10; }
    std::uint64_t ShapeFile() const override { return 0; }
    std::uint64_t MLineStyle(std::string_view) const override { return 0; }
  } styles;
  Version form = Version::R2004;
  const TableStyleFields back = TableStyleOf(
      Tagged("TABLESTYLE", TableStyleTags(
                               style, Version::R2004, [](std::uint64_t h) { return h == 0x11 ? "Titles" : "Standard"; },
                               indexed, unformatted)),
      styles, form);
  EXPECT_EQ(back.description.value, "Schedule");
  EXPECT_EQ(back.flowDirection, 1);
  EXPECT_TRUE(back.titleSuppressed);
  EXPECT_EQ(back.horizontalMargin, 1.5);
  EXPECT_EQ(back.rows[1].textStyle, 0x11u);
  EXPECT_EQ(back.rows[0].textStyle, 0x10u);
  EXPECT_EQ(back.rows[1].textHeight, 5);
  EXPECT_TRUE(back.rows[1].fillOn);
  EXPECT_EQ(back.rows[1].fillColour.word, 0xC3000003u);
  EXPECT_EQ(back.rows[2].borders[4].lineWeight, 35);
  EXPECT_FALSE(back.rows[2].borders[4].visible);
  // Both counts are unsigned, so one sum checks that neither was raised: the indexed fill colour
  // and the formats went over without loss.
  EXPECT_EQ(indexed + unformatted, 0u);

  CellStyleMapFields map;
  map.styles.resize(2);
  map.styles[0].name.value = "_TITLE", map.styles[0].id = 2, map.styles[0].format.content.textHeight = 4;
  map.styles[0].format.background.word = 0xC2AABBCC, map.styles[0].format.margins[4] = 0.5;
  // The members not named keep their defaults. The second border has an edge other than its
  // position in the list, which shows that the edge is read from the tags and not counted.
  map.styles[0].format.borders = {{.edge = 0}, {.edge = 4, .type = 2, .lineWeight = 50, .linetype = 0x99}};
  map.styles[1].name.value = "_DATA", map.styles[1].format.dataFlags = 0;
  // Refuses every handle, so the linetype 0x99 has to come back as 0 while the rest of its border
  // stays.
  const CellStyleMapFields mapBack =
      CellStyleMapOf(Tagged("CELLSTYLEMAP", CellStyleMapTags(map, [](std::uint64_t) { return false; })));
  // Stops the test here on a wrong count, since the lines below index into the list; the count of
  // borders is asserted for the same reason.
  ASSERT_EQ(mapBack.styles.size(), 2u);
  const TableFormat& title = mapBack.styles[0].format;
  EXPECT_EQ(mapBack.styles[0].name.value, "_TITLE");
  EXPECT_EQ(mapBack.styles[0].id, 2u);
  EXPECT_EQ(title.content.textHeight, 4);
  EXPECT_EQ(title.background.word, 0xC2AABBCCu);
  EXPECT_EQ(title.margins[4], 0.5);
  ASSERT_EQ(title.borders.size(), 2u);
  EXPECT_EQ(title.borders[1].edge, 4u);
  EXPECT_EQ(title.borders[1].lineWeight, 50);
  EXPECT_EQ(title.borders[1].linetype, 0u);  // the DXF lacks the linetype
  EXPECT_EQ(mapBack.styles[1].format.dataFlags, 0);
  EXPECT_EQ(mapBack.styles[1].name.value, "_DATA");
}

TEST(ObjectTags, TheSunAndADataTableReadBackWithTheirValues) {
  SunFields sun;
  sun.on = true, sun.colour.word = 0xC2FFEE00, sun.intensity = 2.5, sun.julianDay = 2455000;
  sun.secondsPastMidnight = 43200000, sun.shadowMapSize = 512;
  const SunFields sunBack = SunOf(Tagged("SUN", SunTags(sun)), Version::R2004);
  EXPECT_TRUE(sunBack.on);
  EXPECT_EQ(sunBack.colour.word, 0xC2FFEE00u);
  EXPECT_EQ(sunBack.intensity, 2.5);
  EXPECT_EQ(sunBack.julianDay, 2455000u);
  EXPECT_EQ(sunBack.secondsPastMidnight, 43200000u);
  EXPECT_EQ(sunBack.shadowMapSize, 512);

  DataTableFields table;
  // The row count has to match the cells of each column below, two in each.
  table.flags = 1, table.rows = 2, table.name.value = "Parts";
  // A column is its type, its name and its cells, and the type goes with the kind of cell: 1 with
  // integers, 3 with texts, 8 with references.
  table.columns.push_back({1, {"Count", false}, {std::int32_t{4}, std::int32_t{-2}}});
  table.columns.push_back({3, {"Name", false}, {StoredText{"Bolt", false}, StoredText{"Nut", false}}});
  table.columns.push_back(
      {8, {"Link", false}, {DataTableFields::Reference{5, 0x40}, DataTableFields::Reference{5, 0x41}}});
  // Holds 0x40 but not 0x41. The refused reference keeps its cell and loses only its handle, so
  // the column still has a cell for each row.
  kit::UnknownObject tagged = Tagged("DATATABLE", DataTableTags(table, [](std::uint64_t h) { return h == 0x40; }));
  const DataTableFields back = DataTableOfTags(tagged);
  EXPECT_EQ(back.name.value, "Parts");
  ASSERT_EQ(back.columns.size(), 3u);
  // std::get throws when the cell holds another kind, so the kind is checked together with the
  // value.
  EXPECT_EQ(std::get<std::int32_t>(back.columns[0].cells[1]), -2);
  EXPECT_EQ(std::get<StoredText>(back.columns[1].cells[0]).value, "Bolt");
  EXPECT_EQ(std::get<DataTableFields::Reference>(back.columns[2].cells[0]).handle, 0x40u);
  EXPECT_EQ(std::get<DataTableFields::Reference>(back.columns[2].cells[1]).handle, 0u);  // not in the DXF
}

// Leaves the code page as the item has it by default; a text that needs one sets it afterwards.
XrecordItem Item(std::int16_t code, XrecordItem::Form form, std::vector<std::uint8_t> bytes) {
  XrecordItem item;
  item.code = code, item.form = form, item.bytes = std::move(bytes);
  return item;
}

// Low byte first, keeping only the lowest bytes that the width asks for: -3 as 16 bits gives FD
// FF. The width must not exceed 8, as a shift by 64 is undefined.
std::vector<std::uint8_t> Le(std::uint64_t v, std::size_t width) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

TEST(ObjectTags, AnExtensionRecordKeepsEveryValueAndItsTextsCodePage) {
  using enum XrecordItem::Form;
  std::vector<XrecordItem> items;
  // The single byte E9 has to become the two UTF-8 bytes C3 A9 in the tag, and E9 again when read
  // back.
  XrecordItem text = Item(1, Text, {'C', 'a', 'f', 0xE9});  // "Café" in Windows-1252
  text.codePage = 30;
  items.push_back(text);
  // A point is one item of 24 bytes, its three doubles in a row, not three items.
  std::vector<std::uint8_t> point;
  for (const double c : {1.5, -2.0, 3.25}) {
    const auto b = Le(std::bit_cast<std::uint64_t>(c), 8);
    point.insert(point.end(), b.begin(), b.end());
  }
  items.push_back(Item(10, Point, point));
  items.push_back(Item(40, Real, Le(std::bit_cast<std::uint64_t>(0.125), 8)));
  items.push_back(Item(70, Int16, Le(static_cast<std::uint16_t>(-3), 2)));
  items.push_back(Item(90, Int32, Le(static_cast<std::uint32_t>(-70000), 4)));
  // 200 is above what a signed byte holds, so its tag must not lose the bit pattern C8 on the way.
  items.push_back(Item(280, Int8, Le(200, 1)));
  // Bit 40 lies outside 32 bits; a value carried in a narrower integer would come back as 0.
  items.push_back(Item(160, Int64, Le(1ull << 40, 8)));
  items.push_back(Item(330, Handle, Le(0x1F, 8)));
  items.push_back(Item(340, Handle, Le(0x99, 8)));  // an object the DXF lacks
  // Begins with a zero byte, which would cut the data short if it were handled as a C string.
  items.push_back(Item(310, Binary, {0x00, 0xFF, 0x10}));
  XrecordFields record;
  // The code page 1252 and the 30 given to the text item are passed here as well, and the expected
  // data below is encoded with the same arguments so that the bytes can be compared.
  record.cloning = 3, record.data = EncodeXrecord(items, false, 1252, 30);
  // Holds only 0x1F, so of the two handle items the second is refused.
  const kit::TagList tags =
      XrecordTags(record, Version::R2000, Version::R2000, 1252, [](std::uint64_t h) { return h == 0x1F; });
  EXPECT_EQ(tags.at(2).text, "Caf\xC3\xA9");  // after the marker and the cloning flag
  const XrecordFields back = XrecordOf(Tagged("XRECORD", tags), Version::R2000, 1252);
  EXPECT_EQ(back.cloning, 3);
  // Item 8 is the refused handle 0x99. It stays in the record as a null link of the same width, so
  // the expectation sets it to zero. This must follow the encoding of the record above, which
  // needs the real handle; inserting an item before it would shift the index.
  items[8].bytes = Le(0, 8);
  // Comparing the encoded bytes checks the codes, forms, order and values of all the items at
  // once.
  EXPECT_EQ(back.data, EncodeXrecord(items, false, 1252, 30));
}

}  // namespace
}  // namespace mbx::kit::dwg
