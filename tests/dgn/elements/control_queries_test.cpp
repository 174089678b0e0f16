// The queries of view specifications, line-style and font entries and type 57 data, on new elements and on the
// real drawings.

#include <algorithm>
#include <cmath>
#include <string>

#include "base/byte_cursor.h"
#include "dgn/core/complex_end.h"
#include "dgn/core/model_header.h"
#include "dgn/elements/control_elements.h"
#include "dgn/elements/unknown_element.h"
#include "dgn/elements/view_elements.h"
#include "library_fixture.h"
#include "support/shared_files.h"

namespace mbx::dgn::elements::testing {
namespace {

// Gives each test a new work file in document_. The document is reached through its companion and
// is released by deleting that companion, never directly, and this happens before the base fixture
// is torn down.
class ControlQueries : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    document_ = &DgnCreateDocument()->Document();
    ASSERT_TRUE(document_->CreateWorkFile(nullptr, false));
  }
  void TearDown() override {
    delete document_->GetCompanion();
    LibraryTest::TearDown();
  }
  DgnDocument* document_ = nullptr;
};

TEST_F(ControlQueries, ViewGeometryCentresTheVolumeThroughTheRotation) {
  auto* spec = DgnViewSpec::Create(*document_, 0, 0);
  ViewSpecBody& data = spec->GetViewData();
  data.viewMinimum = {10, 20, 5};
  data.viewDelta = {100, 50, 7};
  data.rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // a quarter turn: x of the delta goes to y
  data.viewTag = 77;
  DgnViewGeometry geometry;
  spec->GetViewGeometry(geometry);
  // Half the delta, (50, 25), is turned by the transpose of the stored matrix: x gets -25 and y
  // gets +50. Applying the matrix as stored would give (25, -50). The z of the centre stays at the
  // view minimum, 5, without half the depth of 7, while the extent keeps the full depth.
  EXPECT_DOUBLE_EQ(geometry.center.x, 10 - 25);
  EXPECT_DOUBLE_EQ(geometry.center.y, 20 + 50);
  EXPECT_DOUBLE_EQ(geometry.center.z, 5);
  EXPECT_DOUBLE_EQ(geometry.extent.z, 7);
  EXPECT_EQ(geometry.rotation, data.rotation);
  EXPECT_EQ(spec->GetViewTag(), 77u);
  EXPECT_EQ(spec->GetLevelMaskCompanion(), nullptr);

  const std::vector<std::uint8_t> bits = {0x05};
  auto* other = DgnTableEntry::Create(*document_, 0, 0)->GetImplementation();  // not a mask: passed over
  spec->GetImplementation()->AppendComponent(other);
  auto* mask = DgnLevelMask::Create(*document_, 0, 0);
  // Levels count from 1 and take the bits of a byte from the lowest up. In 0x05, binary 101, level
  // 3 is the third bit and on, and level 2 is the second bit and off.
  mask->GetMaskData() = LevelMaskBody{{}, 3, 0, 8, bits};
  spec->GetImplementation()->AppendComponent(mask->GetImplementation());
  EXPECT_EQ(spec->GetLevelMaskCompanion(), mask);
  EXPECT_EQ(mask->GetViewNumber(), 3);
  EXPECT_TRUE(mask->IsLevelOn(3));
  EXPECT_FALSE(mask->IsLevelOn(2));
}

std::vector<std::string> DumpLines(const DgnElement& e) {
  std::vector<std::string> lines;
  e.Dump([&lines](const char* line) { lines.emplace_back(line != nullptr ? line : "<end>"); });
  return lines;
}

// The lines after the label and the element's common ones.
std::vector<std::string> OwnLines(const DgnElement& e) {
  const auto lines = DumpLines(e);
  std::size_t common = 0;
  // The qualified call runs the base class's dump even though it is virtual for the element, so
  // the count follows the common lines if their number changes. The closing null line is not
  // counted.
  e.DgnElement::Dump([&common](const char* line) { common += line != nullptr ? 1 : 0; });
  // One more line is skipped for the label. The minimum keeps the start within the list when a
  // dump is shorter than expected; the result is then empty, and not a range that begins past its
  // end.
  return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), 1 + common)), lines.end()};
}

TEST_F(ControlQueries, ViewDumpsSayWhatTheViewShows) {
  auto& spec = DgnViewSpec::Create(*document_, 0, 0)->Element();
  EXPECT_EQ(DumpLines(spec).front(), "View specification");
  // These are the values of a specification that nobody has filled in. Its rotation is all zeros,
  // not the identity, so code that creates a view must set the matrix itself.
  const std::vector<std::string> visible = {"view 0, flags b8dc - Visible",
                                            "Screen org:0.000000,0.000000",
                                            "width: 1.000000,height: 1.000000",
                                            "View minimum x=0.000000, y=0.000000, z=0.000000",
                                            "View delta x=100000.000000, y=100000.000000, z=0.000000",
                                            "rotation [ 0.000000,0.000000,0.000000",
                                            "           0.000000,0.000000,0.000000",
                                            "           0.000000,0.000000,0.000000 ]",
                                            "<end>"};
  EXPECT_EQ(OwnLines(spec), visible);
  spec.MutableBody().viewFlags = 0x1234;
  spec.MutableBody().viewNumber = 3;
  EXPECT_EQ(OwnLines(spec).front(), "view 3, flags 1234 - Not visible");
  spec.MutableBody().valid = 0;
  // An invalid view prints this one line in place of all its fields, although the number and flags
  // set above are still in the body.
  EXPECT_EQ(OwnLines(spec), (std::vector<std::string>{"View flaged as invalid.", "<end>"}));

  EXPECT_EQ(DumpLines(DgnViewGroup::Create(*document_, 0, 0)->Element()).front(), "View Group Header");
  const std::vector<std::uint8_t> bits = {0, 1, 2, 3, 4, 5, 6, 7, 0xAB, 0xCD};
  auto* mask = DgnLevelMask::CreateWithMask(*document_, 0, 0, 4, 80, bits);
  EXPECT_EQ(DumpLines(mask->Element()).front(), "Level Mask Data for view 4");
  // The 80 bits are ten bytes, printed eight to a line in lower-case hexadecimal. Each byte is
  // followed by a space, so the lines end in one, and the last line may be short.
  EXPECT_EQ(OwnLines(mask->Element()), (std::vector<std::string>{"00 01 02 03 04 05 06 07 ", "ab cd ", "<end>"}));
}

TEST_F(ControlQueries, RealViewsHoldTheirLevelMasks) {
  const auto files = RealDrawings("dgn8");
  if (files.empty()) MBX_SHARED_MISSING("real drawings");
  std::size_t views = 0, masks = 0;
  for (const auto& path : files) {
    DgnDocument& real = DgnCreateDocument()->Document();
    ASSERT_TRUE(real.Open(path)) << path << ": " << real.LastError();
    // The walk has two stops, a null pointer and the document's end element. The end element is
    // compared by address as a DgnElement, hence the cast.
    for (DgnElement* e = real.Next(); e != nullptr && e != static_cast<DgnElement*>(real.EndElement()); e = e->Next()) {
      auto* spec = ElementCast<DgnViewSpec>(e);
      if (spec == nullptr) continue;
      ++views;
      // A view without a mask is accepted and only left out of the count. Where there is one, the
      // element and its companion must lead to the same mask.
      if (DgnLevelMask* mask = spec->GetLevelMask()) {
        ++masks;
        EXPECT_EQ(spec->GetLevelMaskCompanion(), mask->GetCompanion());
      }
      DgnViewGeometry geometry;
      spec->GetViewGeometry(geometry);
      EXPECT_TRUE(std::isfinite(geometry.center.x)) << path;
    }
    delete real.GetCompanion();
  }
  // The checks inside the loop run only for views that are found, so without these totals a reader
  // that lost all views would still pass.
  EXPECT_GT(views, 0u);
  EXPECT_GT(masks, 0u);
}

TEST_F(ControlQueries, LineStyleNamesAreCutToTheirLimitAndKeepTheOtherFields) {
  auto* companion = DgnLineStyleNameEntry::Create(*document_, 0, 0);
  auto& entry = companion->Element();
  LineStyleNameBody& fields = companion->GetNameData();
  fields.styleNumber = -42;
  // Filled with marks before the name is set, these fields show that SetName replaces the name
  // alone and neither resets nor overruns its neighbours. The writes go through the companion and
  // the checks through the element, so both must work on the same body.
  fields.words2[7] = 0xDEADBEEF;
  companion->SetName("Dash \u00e9 dot");
  EXPECT_EQ(companion->GetName(), "Dash \u00e9 dot");
  EXPECT_EQ(entry.GetBody().styleNumber, -42);
  EXPECT_EQ(entry.GetBody().words2[7], 0xDEADBEEFu);

  entry.SetName(std::string(80, 'x'));
  // The name field has 64 places, and the last is kept for the closing zero. Of 80 characters, 63
  // remain, and place 63 must hold 0.
  EXPECT_EQ(entry.GetName(), std::string(63, 'x'));
  EXPECT_EQ(entry.GetBody().name[63], 0);
  // Whatever the name's length, the entry takes 228 bytes before its linkages.
  entry.CountComponents();
  // The count is in 16-bit words and leaves out the first four bytes: (228 - 4) / 2 = 112.
  EXPECT_EQ(entry.GetWordsToAttributes(), 112u);
  std::vector<std::string> lines;
  entry.Dump([&lines](const char* line) { lines.emplace_back(line != nullptr ? line : "<end>"); });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "LSName -42 table entry");
  EXPECT_EQ(lines[lines.size() - 2], "name: " + std::string(63, 'x'));
  EXPECT_EQ(lines.back(), "<end>");
}

TEST_F(ControlQueries, LineStyleDefinitionsSizeTheirArraysAndReadBackWhatTheyWrite) {
  auto* companion = DgnLineStyleDefEntry::Create(*document_, 0, 0);
  auto& definition = companion->Element();
  LineStyleDefinitionBody& body = companion->GetDefinitionData();
  body.words[3] = 0x01020304;
  body.name = LineStyleNameUnits("Rail");
  body.itemCount = 2;
  body.definitionBytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  body.definitionItems = {0x1122334455667788u, 0x99AABBCCDDEEFF00u};
  body.itemBytes = 3;  // stale: a recompute sets it from the items
  definition.CountComponents();
  EXPECT_EQ(definition.GetBody().byteCount, 10);
  EXPECT_EQ(definition.GetBody().itemBytes, 16);
  // The fixed part is 208 bytes, of which the first four are not counted, leaving 204. The odd
  // constant 205 rounds the sum up to a whole word, so an odd number of definition bytes still
  // fits. Here 231 / 2 = 115 words, for a record of 4 + 230 = 234 bytes.
  EXPECT_EQ(definition.GetWordsToAttributes(), (10u + 16 + 205) / 2);

  ByteWriter out;
  definition.WriteHeader(out);
  ASSERT_EQ(out.Size(), 4 + 2 * std::size_t{definition.GetEsize()});
  ByteCursor record(out.Bytes());
  DgnLineStyleDefEntry again;
  // The record is read into an element that belongs to no document, so what it holds afterwards
  // can only have come from the bytes written above.
  again.ReadHeader(record);
  EXPECT_EQ(again.GetBody().definitionBytes, body.definitionBytes);
  EXPECT_EQ(again.GetBody().definitionItems, body.definitionItems);
  EXPECT_EQ(again.GetBody().words[3], 0x01020304u);
  EXPECT_TRUE(again.IsAttached());  // read from a record: it stays where it stands
  std::vector<std::string> lines;
  again.Dump([&lines](const char* line) { lines.emplace_back(line != nullptr ? line : "<end>"); });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "Line Style Definition table entry");
  EXPECT_EQ(lines[lines.size() - 2], "name: Rail");

  // Counts that run past the record mean it is not of this layout.
  std::vector<std::uint8_t> cut = out.Bytes();
  // The low byte of the count goes from 10 to 255, more than the whole 234-byte record. Reading
  // must still succeed, with the record kept as an unknown element and not as a half-filled
  // definition.
  cut[204] = 0xFF;  // byteCount
  DgnDocument& other = DgnCreateDocument()->Document();
  ASSERT_TRUE(other.ReadRecords(cut, 1, 2, 0)) << other.LastError();
  EXPECT_NE(ElementCast<DgnUnknownElement>(other.Next()), nullptr);
  delete other.GetCompanion();
}

TEST_F(ControlQueries, TableDumpsNameTheirKind) {
  // Levels without a known name print a question mark after the number, and 0 is treated the same
  // way.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {3, "Table Entry - level 3 Text Style"}, {11, "Table Entry - level 11 ?"}, {0, "Table Entry - level 0 ?"}};
  for (const auto& [level, first] : cases) {
    auto& entry = DgnTableEntry::Create(*document_, 0, 0)->Element();
    entry.SetLevel(level);
    std::vector<std::string> lines;
    entry.Dump([&lines](const char* line) { lines.emplace_back(line != nullptr ? line : "<end>"); });
    EXPECT_EQ(lines.front(), first);
  }
  auto& header = DgnTableHeader::Create(*document_, 0, 0)->Element();
  header.SetLevel(7);
  std::vector<std::string> lines;
  header.Dump([&lines](const char* line) { lines.emplace_back(line != nullptr ? line : "<end>"); });
  EXPECT_EQ(lines.front(), "Table Header - level 7 Line Style");
}

TEST_F(ControlQueries, ApplicationAndGroupDataDumpTheirKindsAndAreCarriedNotCopied) {
  auto dump = [](const DgnElement& element) {
    std::vector<std::string> lines;
    element.Dump([&lines](const char* line) { lines.emplace_back(line != nullptr ? line : "<end>"); });
    return lines;
  };
  auto& group = DgnGroupData::Create(*document_, 0, 0)->Element();
  group.SetLevel(1);
  EXPECT_EQ(dump(group), (std::vector<std::string>{"Group Data Block - level: 1", "<end>"}));
  // Comparing with the flag itself, and not with zero, demands that all its bits are set, however
  // many it has.
  EXPECT_EQ(group.GetFlags() & element_flag::kNonModel, element_flag::kNonModel);
  for (const auto& [level, first] : {std::pair{11U, "Application Data - level 11 ?"},
                                     std::pair{33U, "Application Data - level 33 Update Sequence"}}) {
    auto& data = DgnApplicationData::Create(*document_, 2, 0)->Element();
    data.SetLevel(level);
    EXPECT_EQ(dump(data).front(), first);
    // Clone gives null for these kinds, as it does below for type 57 data, group data and the
    // model header. Code that copies elements must expect that result and pass over them.
    EXPECT_EQ(data.Clone(nullptr, false), nullptr);
  }
  auto& type57 = DgnType57AppData::Create(*document_, 2, 0)->Element();
  EXPECT_EQ(dump(type57).front(), "Type 57 Application Data");
  EXPECT_EQ(type57.Clone(nullptr, false), nullptr);
  EXPECT_EQ(group.Clone(nullptr, false), nullptr);

  // The work file's model header: its names and units, without the common lines.
  DgnModelHeader* header = document_->GetModelRecord(0);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->Clone(nullptr, false), nullptr);
  const auto lines = dump(*header);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "Application Data - type 32 Model 0 Header");
  EXPECT_EQ(lines[1], "  Name: Default");
  EXPECT_EQ(lines[2], "  Description: Master Model");
  // A result of 0 from rfind with start position 0 means that the line begins with this text. The
  // figures after it are left open.
  EXPECT_EQ(lines[5].rfind("  Master units: mu - mbase: ", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6].rfind("  Sub units: su - mbase: ", 0), 0u) << lines[6];
  EXPECT_EQ(lines[9], "<end>");
}

TEST_F(ControlQueries, AV7GroupDataIsSizedAsTheRecordThatHoldsItsData) {
  // A design file's header, then group data of level 2 whose element holds 7 words after its header.
  ByteWriter file;
  for (std::uint8_t type : {9, 5}) {
    // The size word counts what follows the first four bytes: 18 words are the 36 bytes of the
    // header element, and 21 words the 42 bytes of the group data. The zeros written next must
    // match these counts, or the reader would look for the next element in the wrong place.
    file.U8(type == 9 ? 8 : 2), file.U8(type), file.U16(type == 9 ? 18 : 21);
    file.Zeros(type == 9 ? 36 : 42);
  }
  file.U16(0xFFFF);
  DgnDocument& v7 = DgnCreateDocument()->Document();
  ASSERT_TRUE(v7.OpenV7Bytes(file.Bytes())) << v7.LastError();
  const DgnGroupData* group = nullptr;
  for (DgnElement* e = v7.Next(); e != nullptr && group == nullptr; e = e->Next()) group = ElementCast<DgnGroupData>(e);
  ASSERT_NE(group, nullptr);
  // Its data runs from the element's word 14 on: 2 x 21 + 4 - 28 bytes, after the 36 bytes of a V8 header.
  EXPECT_EQ(group->Data().size(), 18u);
  // The V8 header is 36 bytes, 32 of them counted, and 33 rounds up to whole words: (18 + 33) / 2
  // = 25. That is a record of 4 + 50 = 54 bytes, exactly the header and the 18 data bytes. With no
  // linkages, the full size is the same.
  EXPECT_EQ(group->GetWordsToAttributes(), (18u + 33u) / 2);
  EXPECT_EQ(group->GetEsize(), group->GetWordsToAttributes());
  delete v7.GetCompanion();
}

TEST_F(ControlQueries, TheFontLookUpFollowsEntriesInTheDrawing) {
  // The entry is created for the document but not placed in it; each caller decides when to append
  // it. That gap is what the first look-up below depends on.
  auto entry = [this](std::int16_t number, const char* name) {
    auto* font = DgnFontTableEntry::Create(*document_, 0, 0);
    font->SetFontNumber(number);
    for (const char* c = name; *c != 0; ++c)
      font->Element().MutableBody().name.push_back(static_cast<std::uint8_t>(*c));
    return font;
  };
  auto* first = entry(600, "romans");
  EXPECT_EQ(document_->FindFontName(600), std::nullopt);  // not in the drawing yet
  document_->GetCompanion()->AppendComponent(first);
  EXPECT_EQ(document_->FindFontName(600), "romans");
  auto* second = entry(600, "simplex");
  document_->GetCompanion()->AppendComponent(second);
  EXPECT_EQ(document_->GetFontName(600), "romans");  // the first of a number in the drawing

  first->SetFontNumber(700);  // the second is found now, and the first under its new number
  EXPECT_EQ(document_->FindFontName(600), "simplex");
  EXPECT_EQ(document_->FindFontName(700), "romans");
  // The name is written straight into the body, past any setter, so the look-up must notice a
  // change that no call announced to it.
  second->Element().MutableBody().name.assign({'t', 'x', 't'});  // a name changed in place
  EXPECT_EQ(document_->FindFontName(600), "txt");
  delete second;  // a dying entry leaves the look-up
  EXPECT_EQ(document_->FindFontName(600), std::nullopt);
  EXPECT_EQ(document_->FindFontName(700), "romans");
}

TEST_F(ControlQueries, FontNumbersAreSignExtendedAndSubtypesSaved) {
  auto* font = DgnFontTableEntry::Create(*document_, 0, 0);
  document_->GetCompanion()->AppendComponent(font);
  font->SetFontNumber(-2);
  // The number is held in 32 bits, so -2 is widened with its sign to 0xFFFFFFFE. The getter
  // returns the low 16 bits without a sign, 0xFFFE or 65534, so comparing its result with -2 would
  // fail.
  EXPECT_EQ(font->Element().GetBody().fontNumber, 0xFFFFFFFEu);
  EXPECT_EQ(font->GetFontNumber(), 0xFFFE);

  auto& data = DgnType57AppData::Create(*document_, 0, 0)->Element();
  // A new element has subtype -1 until one is set.
  EXPECT_EQ(data.GetSubtype(), -1);
  data.GetData().assign(12, 0xAB);
  data.SetSubtype(3);
  EXPECT_EQ(data.GetSubtype(), 3);
  ByteWriter out;
  data.WriteHeader(out);
  // The data starts after the 36-byte element header, 12 kept bytes and the 2-byte subtype, at
  // byte 50. Subtype 3 holds 16 bytes there, so the 12 given are padded: 50 + 16 = 66.
  ASSERT_EQ(out.Size(), 66u);  // subtype 3 fixes its record
  ByteCursor record(out.Bytes());
  // The subtype stands at 36 + 12 = 48, with the first data byte directly behind it.
  record.Seek(48);
  EXPECT_EQ(record.U16(), 3);
  EXPECT_EQ(record.U8(), 0xAB);  // the bytes after the subtype stay
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
