// The extended-data document, spline sampling, the schema vocabulary and the value records.
#include "cad/cad_records.h"

#include <gtest/gtest.h>

#include "cad/curve_subdivision.h"
#include "cad/dwg/xdata_conversion.h"
#include "cad/heap_array.h"
#include "cad/schema_names.h"
#include "cad/string_converter.h"
#include "cad/xdata_document.h"

namespace mbx::cad {
namespace {

// Converts extended data to its XML document and back, samples splines, and checks the small value
// types that the import is built on. The document tests go from typed items to text and from text
// to items, including what is lost on the way. The spline tests compare sample counts and points
// with values that can be worked out by hand. The remaining tests fix length limits, field tables,
// code page substitution and array growth, and none of them needs a file on disk.
TEST(CadXData, DocumentNamesColumnsAndReadsBack) {
  const std::vector<kit::XData> xdata = {
      {"APP",
       {{1000, std::string("a")},
        {1000, std::string("b")},
        {1040, 2.5},
        {1010, kit::Point3{1, 2.5, -3}},
        {1005, std::string("1F")},
        {1004, kit::Bytes{1, 2}},
        {1070, std::int16_t{-4}}}},
      {"ADE", {{1000, std::string("owner=city hall")}, {1000, std::string("flag")}, {1000, std::string("a=b=c")}}}};
  const auto text = EntityXDataToDocument(xdata);
  EXPECT_EQ(text.rfind("<CADXData>", 0), 0u) << text;
  // A repeated code within one application gets a numbered column, hence APP_XDStr and then
  // APP_XDStr_1. The binary chunk leaves its code and an empty column name without a value, so the
  // next code follows at once.
  for (const char* part :
       {"APP_XDStr</ColName>", "APP_XDStr_1</ColName>", "APP_XDDouble</ColName>", "1.000000,2.500000,-3.000000",
        "<Value>1F</Value>", "<DXFCode>1004</DXFCode><ColName></ColName><DXFCode>1070",
        "<ColName>owner</ColName><Value>city hall</Value>", "<ColName>a</ColName><Value>b=c</Value>", "<ADE>1</ADE>"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  }

  auto db = kit::Database::NewDrawing();
  // The database is there to register application names, as the check on ADE shows; the next test
  // passes null and still gets its items.
  const auto back = DocumentToXData(text, db.get());
  ASSERT_EQ(back.size(), 2u);
  ASSERT_EQ(back[0].items.size(), 5u);  // the handle and the binary chunk do not come back
  EXPECT_EQ(std::get<std::string>(back[0].items[1].value), "b");
  EXPECT_EQ(std::get<double>(back[0].items[2].value), 2.5);
  EXPECT_EQ(std::get<kit::Point3>(back[0].items[3].value), (kit::Point3{1, 2.5, -3}));
  // The 16-bit value was seventh on the way in and is fifth on the way out, because the two items
  // before it were dropped.
  EXPECT_EQ(std::get<std::int16_t>(back[0].items[4].value), -4);
  EXPECT_EQ(std::get<std::string>(back[1].items[0].value), "owner=city hall");
  // ADE strings are rebuilt as name=value. One without an equals sign serves as both name and
  // value, so `flag` does not come back as it went in.
  EXPECT_EQ(std::get<std::string>(back[1].items[1].value), "flag=flag");
  EXPECT_TRUE(db->appIds.Has("ADE"));

  // No extended data gives an empty string, not an empty root element, and broken XML gives no
  // items instead of an exception.
  EXPECT_EQ(EntityXDataToDocument({}), "");
  EXPECT_TRUE(DocumentToXData("<CADXData><CADRegApp", db.get()).empty());
}

TEST(CadXData, ShortPointsRepeatTheirLastNumber) {
  const auto back = DocumentToXData(
      "<CADXData><CADRegApp CADRegApp=\"P\"><ADE>0</ADE><DXFCode>1010</DXFCode><ColName>p</ColName>"
      "<Value>1,2</Value><DXFCode>1010</DXFCode><ColName>q</ColName><Value>7</Value></CADRegApp></CADXData>",
      nullptr);
  ASSERT_EQ(back.size(), 1u);
  ASSERT_EQ(back[0].items.size(), 2u);
  // A point text with fewer than three numbers is filled up with its last one: "1,2" gives (1,2,2)
  // and "7" gives (7,7,7).
  EXPECT_EQ(std::get<kit::Point3>(back[0].items[0].value), (kit::Point3{1, 2, 2}));
  EXPECT_EQ(std::get<kit::Point3>(back[0].items[1].value), (kit::Point3{7, 7, 7}));
}

TEST(CadXData, FieldNamesAndTypedValuesOfTheDocument) {
  EXPECT_EQ(MakeValidFieldName("my field-1"), "my_field_1");
  // The leading # becomes a letter, not an underscore as blanks and hyphens do, while a leading
  // digit is left alone.
  EXPECT_EQ(MakeValidFieldName("#tag"), "xtag");
  EXPECT_EQ(MakeValidFieldName("3D"), "3D");
  // Number 0 adds no suffix, so the first column of a kind keeps the plain name.
  EXPECT_EQ(FormatUniqueName("APP", "XDStr", 0), "APP_XDStr");
  EXPECT_EQ(FormatUniqueName("APP", "XDStr", 2), "APP_XDStr_2");

  CadXDataWriter writer;
  writer.StartElement("R");
  writer.BooleanElement("B", true);
  writer.DoubleElement("D", 0.1);
  writer.DateElement("T", host::Date::FromCivil(2024, 2, 29));
  writer.DateElement("T", host::Date::FromCivil(1899, 12, 29, 13, 45, 30.5));  // before the epoch, with a time
  writer.StartElement("X");
  // The bytes 00 FF 07 split into the six-bit groups 0, 15, 60 and 7, which Base64 writes as AP8H.
  writer.WriteBinary(std::vector<std::uint8_t>{0, 255, 7});
  writer.EndElement();
  writer.EndElement();
  const auto text = writer.Text();
  EXPECT_EQ(text, "<R><B>1</B><D>0.1</D><T>2024-02-29</T><T>1899-12-29T13:45:30.500</T><X>AP8H</X></R>");
  auto reader = CadXDataReader::Parse(text);
  ASSERT_TRUE(reader);
  // Enter moves to the first child and Next to the following sibling. Reading does not move the
  // position, which is why a number can be read and then tried as a date on the same element.
  ASSERT_TRUE(reader->Enter());
  EXPECT_TRUE(reader->ReadBoolean());
  reader->Next();
  EXPECT_EQ(reader->ReadDouble(), 0.1);
  EXPECT_FALSE(reader->ReadDate());
  reader->Next();
  EXPECT_EQ(reader->ReadDate(), host::Date::FromCivil(2024, 2, 29));
  reader->Next();
  EXPECT_EQ(reader->ReadDate(), host::Date::FromCivil(1899, 12, 29, 13, 45, 30.5));
  reader->Next();
  EXPECT_EQ(reader->ReadBinary(), (std::vector<std::uint8_t>{0, 255, 7}));
  reader->Next();
  EXPECT_TRUE(reader->AtEnd());
  // A character outside the Base64 alphabet makes the whole decoding fail instead of giving the
  // bytes before it.
  EXPECT_FALSE(DecodeBase64("AP8*"));
}

TEST(CadSplineSampling, TenSamplesPerSpanByIndexEndingAtTheEndKnot) {
  const std::vector<SplinePoint> square = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
  const std::vector<double> knots = {0, 0, 0, 0, 1, 1, 1, 1};
  // Four poles of degree 3 need 4 + 3 + 1 = 8 knots. These have one non-empty span, so ten samples
  // and the end point make 11.
  const auto samples = SampleSpline(3, square, knots);
  ASSERT_EQ(samples.size(), 11u);
  EXPECT_EQ(samples.front().x, 0.0);
  EXPECT_EQ(samples.back().x, 4.0);  // the end knot, not a step short of it
  EXPECT_EQ(samples.back().y, 0.0);
  // At t = 0.5 the cubic weights are 1, 3, 3, 1 over 8, so x = (0 + 3 + 9 + 4) / 8 = 2.
  EXPECT_NEAR(samples[5].x, 2.0, 1e-12);  // t = 0.5

  // Two spans of unequal length: ten samples each and the end, every one ahead of the one before.
  const std::vector<SplinePoint> five = {{0, 0, 0}, {1, 3, 0}, {2, -1, 0}, {3, 2, 0}, {4, 0, 0}};
  const auto two = SampleSpline(3, five, std::vector<double>{0, 0, 0, 0, 0.3, 1, 1, 1, 1});
  ASSERT_EQ(two.size(), 21u);
  for (std::size_t i = 1; i < two.size(); ++i) EXPECT_GT(two[i].x, two[i - 1].x) << i;
  EXPECT_EQ(two.back().x, 4.0);

  // Degree 2 over three points: a quadratic, not a cubic reading past the knots; its end is its last point.
  const std::vector<SplinePoint> three = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  const auto quadratic = SampleSpline(2, three, std::vector<double>{0, 0, 0, 1, 1, 1});
  ASSERT_EQ(quadratic.size(), 11u);
  EXPECT_NEAR(quadratic[5].x, 1.0, 1e-12);
  // The middle pole weighs 2 x 0.5 x 0.5 = 0.5 at t = 0.5 and is the only one with a height, so y
  // is 0.5.
  EXPECT_NEAR(quadratic[5].y, 0.5, 1e-12);
  EXPECT_EQ(quadratic.back().x, 2.0);
  EXPECT_GT(quadratic.back().x, quadratic[9].x);

  // Weights pull the curve: a rational quadratic with a heavy middle point passes closer to it.
  const auto weighted = SampleSpline(2, three, std::vector<double>{0, 0, 0, 1, 1, 1}, std::vector<double>{1, 3, 1});
  // With weight 3 on the middle pole, y = 1.5 / (0.25 + 1.5 + 0.25) = 0.75.
  EXPECT_NEAR(weighted[5].y, 0.75, 1e-12);

  // Counts that do not fit the degree give nothing; near-equal knots still give one span's samples.
  EXPECT_TRUE(SampleSpline(3, three, knots).empty());
  EXPECT_TRUE(SampleSpline(3, square, std::vector<double>{0, 0, 0}).empty());
  // The two knot values differ by very little but do differ, so the span counts; a tolerance here
  // would leave no span to sample.
  const std::vector<double> tight = {0, 0, 0, 0, 1e-300, 1e-300, 1e-300, 1e-300};
  EXPECT_EQ(SampleSpline(3, square, tight).size(), 11u);
}

TEST(CadRecords, CutsTrimsAndVocabulary) {
  CadAttributeInfo info;
  info.SetSetName(std::string(300, 's'));
  info.SetAttrHndl(std::string(20, 'h'));
  // Overlong values are cut without an error, at 254 for the set name and at 16 for the handle.
  EXPECT_EQ(info.GetSetName().size(), 254u);
  EXPECT_EQ(info.GetAttrHndl().size(), 16u);
  struct Record : CadLayerRecord {};
  Record layer;
  layer.SetName("  Road  ");
  layer.SetDescription("  Road  ");
  // Names are trimmed, descriptions keep their blanks.
  EXPECT_EQ(layer.GetName(), "Road");
  EXPECT_EQ(layer.GetDescription(), "  Road  ");
  EXPECT_TRUE(layer.GetFlags().on);
  // A cut never splits a character.
  layer.SetName(std::string(253, 'a') + "\xC3\xA9\xC3\xA9");
  // Of 255 characters in 257 bytes, 254 characters in 255 bytes remain: the second two-byte letter
  // goes as a whole.
  EXPECT_EQ(layer.GetName(), std::string(253, 'a') + "\xC3\xA9");

  CadTextProperties text;
  for (const auto& entry : text.entries) EXPECT_TRUE(entry.IsEmpty());

  EXPECT_EQ(CadSchemaNames().front(), "Entity");
  EXPECT_EQ(CadSchemaNames().back(), "ADEColName");
  EXPECT_EQ(EntityFields().size(), 31u);
  EXPECT_EQ(EntityFields()[1].name, "EntID");
  EXPECT_EQ(GeometryFields()[2].name, "EntID");
  EXPECT_EQ(CadLayerFields()[1].name, "DocID");
  EXPECT_EQ(AttribFields()[6].length, 17);
  for (const auto* table : {&EntityFields(), &CadLayerFields(), &CadDocFields(), &TxtPropFields(), &XDataFields(),
                            &XtrPropFields(), &MSLinkFields(), &AttribFields(), &GeometryFields()}) {
    EXPECT_EQ(table->front().name, "ObjectID");
    // Ordinals count from 1 without gaps, so a field's ordinal is its index in the table plus one.
    for (std::size_t i = 0; i < table->size(); ++i) EXPECT_EQ((*table)[i].ordinal, static_cast<int>(i + 1));
  }
}

}  // namespace
}  // namespace mbx::cad

namespace mbx::cad {
namespace {

TEST(CadStringConverter, SubstitutesWhatTheCodePageCannotHoldInsteadOfCutting) {
  StringConverter converter("plan \xE2\x82\xAC and \xE4\xB8\xAD.dwg");  // euro sign, then a CJK character
  // Windows-1252 has the euro sign at 0x80 but no CJK characters, so the first is kept as one byte
  // and the second becomes a question mark. That one substitution is enough for Exact to be false.
  EXPECT_EQ(converter.GetNarrow(), "plan \x80 and ?.dwg");
  EXPECT_FALSE(converter.Exact());
  // Repeated calls return the same string object, so a pointer into the text does not depend on a
  // temporary.
  EXPECT_EQ(&converter.GetNarrow(), &converter.GetNarrow());
  auto back = StringConverter::FromNarrow("caf\xE9");
  EXPECT_EQ(back.GetWide(), "caf\xC3\xA9");
  EXPECT_EQ(StringConverter("").GetNarrow(), "");
}

TEST(CadHeapArray, GrowsInStepsAndKeepsOrder) {
  HeapArray<std::int32_t> a;
  EXPECT_EQ(a.Capacity(), 16u);
  // Without an index InsertAt appends. The 17th element no longer fits the initial 16 places and
  // takes the capacity to 32.
  for (int i = 0; i < 17; ++i) a.InsertAt(i);
  EXPECT_EQ(a.Capacity(), 32u);
  EXPECT_EQ(a.ElementAt(16), 16);
  // The value comes first and the index second: -1 goes to place 0 and the others move up, so 16
  // is found at 17.
  a.InsertAt(-1, 0);
  EXPECT_EQ(a.ElementAt(0), -1);
  EXPECT_EQ(a.ElementAt(17), 16);
  EXPECT_EQ(HeapArray<std::int32_t>::CapacityFor(257), 512u);  // a full 256 grows to 2048 bytes
  HeapArray<std::int32_t> small;
  for (int i = 0; i < 3; ++i) small.InsertAt(i);
  HeapArray<std::int32_t> copy(small);
  EXPECT_EQ(copy.GetCount(), 3u);
  // A copy does not take over its source's capacity: `small` still fits its initial 16 places,
  // while the copy has 32.
  EXPECT_EQ(copy.Capacity(), 32u);
  // Index 7 is inside the capacity of 32 but beyond the three elements held, so the bound is the
  // count and not the allocated space.
  EXPECT_THROW(copy.InsertAt(9, 7), std::out_of_range);
  copy.RemoveAll();
  copy.InsertAt(5);
  EXPECT_EQ(copy.GetCount(), 1u);
}

}  // namespace
}  // namespace mbx::cad
