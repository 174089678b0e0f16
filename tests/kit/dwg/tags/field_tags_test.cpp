// Texts' fields, the list of them and dimensions' links to their geometry as the tags of a DXF: each field list,
// given as tags in each form and read back through the reader that takes a DXF seed's objects into field lists,
// gives the fields it was, and a link to what the DXF does not hold names nothing.

#include "kit/dwg/tags/field_tags.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/dwg/tags/dim_assoc.h"
#include "kit/dwg/tags/tagged_object.h"
#include "kit/model/objects.h"

namespace mbx::kit::dwg {
namespace {

const HeldObject kAll = [](std::uint64_t h) { return h != 0; };

TableValue Whole(std::uint32_t flags, std::uint32_t v) {
  TableValue t;
  t.flags = flags, t.type = TableValue::kLong, t.whole = v;
  return t;
}
TableValue Real(double v) {
  TableValue t;
  t.type = TableValue::kDouble, t.real = v;
  return t;
}
TableValue Text(const std::string& s, bool wide) {
  TableValue t;
  t.type = TableValue::kString;
  t.SetText(s, wide, 1252);
  if (wide) t.shown = {s, false};
  return t;
}
TableValue Date(bool wide) {
  TableValue t;
  t.flags = wide ? 4 : 2, t.type = TableValue::kDate;
  t.bytes = {0xE4, 0x07, 0x04, 0x00, 0x02, 0x00, 0x15, 0x00, 0x10, 0x00, 0x2D, 0x00, 0x27, 0x00, 0x00, 0x00};
  if (wide) t.format = {"dd/MM/yyyy", false}, t.shown = {"21/04/2020", false};
  return t;
}
TableValue NotEvaluated(bool wide) {
  TableValue t;
  t.type = TableValue::kUnknown;
  t.flags = wide ? 3 : 2;
  return t;
}

void ExpectSameField(const FieldFields& a, const FieldFields& b) {
  EXPECT_EQ(a.evaluator.value, b.evaluator.value);
  EXPECT_EQ(a.code.value, b.code.value);
  EXPECT_EQ(a.children, b.children);
  EXPECT_EQ(a.objects, b.objects);
  EXPECT_EQ(a.format.value, b.format.value);
  EXPECT_EQ(std::tie(a.evaluationOptions, a.filingOptions, a.state, a.evaluationStatus, a.errorCode),
            std::tie(b.evaluationOptions, b.filingOptions, b.state, b.evaluationStatus, b.errorCode));
  EXPECT_EQ(a.errorMessage.value, b.errorMessage.value);
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.valueText.value, b.valueText.value);
  EXPECT_EQ(a.valueTextLength, b.valueTextLength);
  ASSERT_EQ(a.childValues.size(), b.childValues.size());
  for (std::size_t i = 0; i < a.childValues.size(); ++i) {
    EXPECT_EQ(a.childValues[i].key.value, b.childValues[i].key.value) << i;
    EXPECT_EQ(a.childValues[i].value, b.childValues[i].value) << i;
  }
}

struct FieldCase {
  const char* what;
  Version version;
  FieldFields field;
};

std::vector<FieldCase> FieldCases() {
  std::vector<FieldCase> cases;
  for (const Version v : {Version::R2004, Version::R2007}) {
    const bool wide = v == Version::R2007;
    FieldFields text;  // a text's own field, not yet evaluated, owning the field it shows
    text.evaluator = {"_text", false}, text.code = {"%<\\_FldIdx 0>%", false}, text.children = {0x1D2};
    text.evaluationOptions = 63, text.state = 13, text.evaluationStatus = 2;
    text.value = NotEvaluated(wide);
    text.childValues = {{{"ACFD_FIELDTEXT_CHECKSUM", false}, Real(89514)}};
    cases.push_back({"a text's field", v, text});

    FieldFields variable;  // a variable's value, its text with line breaks, a caret and more than a tag holds
    variable.evaluator = {"AcVar", false}, variable.code = {"\\AcVar Comments", false};
    std::string comments = "Lorem ^ ipsum\r\ndolor \xC3\xA9t\r\n";
    while (comments.size() < 600) comments += "sit amet, consectetur \xC3\xA0 adipiscing elit. ";
    variable.valueText = {comments, false}, variable.valueTextLength = static_cast<std::uint32_t>(comments.size());
    variable.value = Text(comments, wide), variable.objects = {0x30, 0x31};
    if (!wide) variable.format = {"%tc1", false};
    variable.childValues = {{{"Variable", false}, Text("Comments", wide)}, {{"Count", false}, Whole(2, 7)}};
    cases.push_back({"a variable with a long text", v, variable});

    FieldFields date;  // a date, with the format and the text that 2007 gives its value
    date.evaluator = {"AcVar", false}, date.code = {"\\AcVar Date \\f \"dd/MM/yyyy\"", false};
    date.value = Date(wide), date.valueText = {"21/04/2020", false}, date.valueTextLength = 10;
    date.errorCode = 3, date.errorMessage = {"not evaluated", false};
    cases.push_back({"a date", v, date});
  }
  return cases;
}

TEST(FieldTags, AFieldReadsBackFromItsTagsInEachForm) {
  for (const FieldCase& c : FieldCases()) {
    SCOPED_TRACE(fmt::format("{} in the form of {}", c.what, VersionName(c.version)));
    const kit::TagList tags = FieldTags(c.field, c.version, 1252, kAll);
    for (const kit::Tag& t : tags) {
      // The code and a value's text go in parts, as the exchange format gives them; the value shown goes whole.
      if (t.code <= 3) {
        EXPECT_LE(t.text.size(), std::size_t{250}) << t.code;
      }
      EXPECT_EQ(t.text.find_first_of("\r\n"), std::string::npos) << t.code;
    }
    Version form{};
    const FieldFields back = FieldOfTags(Tagged("FIELD", tags), 1252, form);
    EXPECT_EQ(form, c.version == Version::R2007 ? Version::R2007 : Version::R2004);
    ExpectSameField(back, c.field);
  }
}

// The tags of a field as a DXF of 2018 gives them: the value of the date opens with its flags and ends with its
// format and the text it shows.
TEST(FieldTags, AFieldOfADxfOfALaterVersionReadsInTheFormOf2007) {
  const std::string date("\xE4\x07\x04\x00\x02\x00\x15\x00\x10\x00\x2D\x00\x27\x00\x00\x00", 16);
  const kit::TagList tags = {{100, "AcDbField"},
                             {1, "AcVar"},
                             {2, "\\AcVar Date \\f \"dd/MM/yyyy\""},
                             {90, 0},
                             {97, 0},
                             {91, 32},
                             {92, 0},
                             {94, 59},
                             {95, 2},
                             {96, 0},
                             {300, ""},
                             {93, 1},
                             {6, "Variable"},
                             {93, 2},
                             {90, 4},
                             {1, "Date"},
                             {94, 0},
                             {300, ""},
                             {302, ""},
                             {304, "ACVALUE_END"},
                             {7, "ACFD_FIELD_VALUE"},
                             {93, 4},
                             {90, 8},
                             {92, 16},
                             {310, date, kit::Tag::Kind::Binary},
                             {94, 0},
                             {300, "dd/MM/yyyy"},
                             {302, "21/04/2020"},
                             {304, "ACVALUE_END"},
                             {301, "21/04/2020"},
                             {98, 10}};
  Version form{};
  const FieldFields f = FieldOfTags(Tagged("FIELD", tags), 1252, form);
  EXPECT_EQ(form, Version::R2007);
  EXPECT_EQ(f.evaluationOptions, 32u);
  EXPECT_EQ(f.value.type, TableValue::kDate);
  EXPECT_EQ(f.value.flags, 4u);
  EXPECT_EQ(std::string(f.value.bytes.begin(), f.value.bytes.end()), date);
  EXPECT_EQ(f.value.format.value, "dd/MM/yyyy");
  EXPECT_EQ(f.value.shown.value, "21/04/2020");
  ASSERT_EQ(f.childValues.size(), 1u);
  EXPECT_EQ(f.childValues[0].value.Text(true, 1252), "Date");
  EXPECT_EQ(f.valueText.value, "21/04/2020");

  // A field whose tags run otherwise is named with the code found.
  kit::TagList shifted = tags;
  shifted.erase(shifted.begin() + 5);
  try {
    (void)FieldOfTags(Tagged("FIELD", shifted), 1252, form);
    FAIL() << "read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the FIELD 2A holds the group code 92 where its DWG fields have 91");
  }
}

TEST(FieldTags, WhatTheDxfLacksIsNamedNoMore) {
  FieldFields f = FieldCases()[1].field;  // names 30 and 31
  const HeldObject not31 = [](std::uint64_t h) { return h != 0x31; };
  Version form{};
  EXPECT_EQ(FieldOfTags(Tagged("FIELD", FieldTags(f, Version::R2004, 1252, not31)), 1252, form).objects,
            (std::vector<std::uint64_t>{0x30}));
  f.children = {0x31};  // a field it owns that the DXF lacks: the field cannot be written whole
  EXPECT_THROW((void)FieldTags(f, Version::R2004, 1252, not31), NotHeld);

  FieldListFields list;
  list.fields = {0x1D1, 0x31, 0x1D2};
  EXPECT_EQ(FieldListOfTags(Tagged("FIELDLIST", FieldListTags(list, not31))).fields,
            (std::vector<std::uint64_t>{0x1D1, 0x1D2}));
  kit::TagList unlinked = FieldListTags(list, kAll);
  unlinked[3].text = "0";  // the second field, left out once placing is done
  DropUnlinkedFields(unlinked);
  EXPECT_EQ(FieldListOfTags(Tagged("FIELDLIST", unlinked)).fields, (std::vector<std::uint64_t>{0x1D1, 0x1D2}));
}

// A field of a DXF whose value 2007 gave a format goes before 2007 no more: it and the field that owns it are left
// out, where one that keeps nothing of 2007 goes into each version.
TEST(FieldTags, AFieldIsSaidInTheVersionWrittenOrNotAtAll) {
  const FieldCase date = FieldCases()[5];
  const FieldCase text = FieldCases()[3];
  const kit::UnknownObject child = Tagged("FIELD", FieldTags(date.field, Version::R2007, 1252, kAll));
  kit::UnknownObject parent = Tagged("FIELD", FieldTags(text.field, Version::R2007, 1252, kAll));
  parent.handle = kit::Handle(0x1D1);
  const auto find = [&](std::uint64_t h) -> const kit::DbObject* { return h == 0x1D2 ? &child : nullptr; };
  EXPECT_THROW((void)FieldForVersion(child, Version::R2004, 1252, kAll, find), NotHeld);
  EXPECT_THROW((void)FieldForVersion(parent, Version::R2004, 1252, kAll, find), NotHeld);
  EXPECT_EQ(FieldForVersion(parent, Version::R2007, 1252, kAll, find).children, (std::vector<std::uint64_t>{0x1D2}));
  // A field that owns itself, as a hostile file may give one, is said nowhere, and nor is what hangs from it.
  kit::UnknownObject loop = Tagged("FIELD", FieldTags(text.field, Version::R2007, 1252, kAll));
  loop.handle = kit::Handle(0x1D2), loop.owner = kit::Handle(0x1D2);
  const auto itself = [&](std::uint64_t h) -> const kit::DbObject* { return h == 0x1D2 ? &loop : nullptr; };
  EXPECT_THROW((void)FieldForVersion(loop, Version::R2007, 1252, kAll, itself), NotHeld);
  EXPECT_FALSE(FieldWritten(0x1D2, Version::R2007, 1252, kAll, itself));
  // A text's field not yet evaluated goes down and up again as it was.
  const FieldFields down = FieldForVersion(parent, Version::R2004, 1252, kAll, [](std::uint64_t) { return nullptr; });
  const kit::UnknownObject older = Tagged("FIELD", FieldTags(down, Version::R2004, 1252, kAll));
  EXPECT_EQ(FieldForVersion(older, Version::R2007, 1252, kAll, find).value, text.field.value);
}

TEST(DimAssocTags, ALinkReadsBackFromItsTags) {
  OsnapPointRef end;  // an end point of a polyline's vertex, inside an insert
  end.snap = 1, end.objects = {0x41A, 0x41E}, end.subentityType = 2, end.nearParameter = 1;
  end.point = {0, 0, 2e50};
  OsnapPointRef near = end;  // a point near an object, where it was last
  near.snap = 13, near.objects = {0x398}, near.subentityMarker = 5, near.nearParameter = 4.131293495034893;
  near.point = {490.6216519543077, 4118.24274338716, 0}, near.hasLastPoint = true, near.lastPoint = {1, 2, 3};
  OsnapPointRef crossing = end;  // an intersection of two objects
  crossing.snap = 5, crossing.objects = {0x50}, crossing.intersections = {0x51, 0x52};
  struct Case {
    const char* what;
    std::uint32_t associativity;
    std::vector<OsnapPointRef> points;
  };
  for (const Case& c : std::vector<Case>{{"one point", 2, {end}},
                                         {"three points", 7, {near, end, crossing}},
                                         {"four points, across spaces", 15 | 16, {near, end, crossing, near}}}) {
    SCOPED_TRACE(c.what);
    DimAssocFields f;
    f.dimension = 0x399, f.associativity = c.associativity, f.transSpace = c.associativity > 15, f.rotatedType = 1;
    f.points = c.points;
    const DimAssocFields back = DimAssocOfTags(Tagged("DIMASSOC", DimAssocTags(f, kAll)));
    EXPECT_EQ(back.dimension, f.dimension);
    EXPECT_EQ(back.associativity, f.associativity);
    EXPECT_EQ(back.transSpace, f.transSpace);
    EXPECT_EQ(back.rotatedType, f.rotatedType);
    ASSERT_EQ(back.points.size(), f.points.size());
    for (std::size_t i = 0; i < f.points.size(); ++i) {
      const OsnapPointRef &a = back.points[i], &b = f.points[i];
      EXPECT_EQ(a.className.value, "AcDbOsnapPointRef");
      EXPECT_EQ(std::tie(a.snap, a.objects, a.subentityType, a.subentityMarker, a.intersections, a.hasLastPoint),
                std::tie(b.snap, b.objects, b.subentityType, b.subentityMarker, b.intersections, b.hasLastPoint));
      EXPECT_EQ(std::memcmp(&a.nearParameter, &b.nearParameter, sizeof(double)), 0);
      EXPECT_EQ(std::tie(a.point.x, a.point.y, a.point.z), std::tie(b.point.x, b.point.y, b.point.z));
      EXPECT_EQ(std::tie(a.lastPoint.x, a.lastPoint.y, a.lastPoint.z),
                std::tie(b.lastPoint.x, b.lastPoint.y, b.lastPoint.z));
    }
  }
}

TEST(DimAssocTags, ALinkWithAPointTooFewIsNamed) {
  DimAssocFields f;
  f.dimension = 0x399, f.associativity = 2, f.points.emplace_back().objects = {0x398};
  kit::TagList tags = DimAssocTags(f, kAll);
  tags[2] = kit::Tag(90, 3);  // two points by its flags, one in its tags
  try {
    (void)DimAssocOfTags(Tagged("DIMASSOC", tags));
    FAIL() << "read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the DIMASSOC 2A ends where its DWG fields have the group code 1");
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
