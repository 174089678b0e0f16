// Texts keep their marker words and characters as stored and give callers the characters decoded.

#include "dgn/elements/text_element.h"

#include "dgn/core/complex_end.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/range_collector.h"
#include "dgn/elements/text_node.h"
#include "kind_records.h"
#include "library_fixture.h"
#include "support/shared_files.h"

namespace mbx::dgn::elements::testing {
namespace {

class Texts : public LibraryTest {};

/// A 2D text record with `block` as its text block and no linkages.
std::vector<std::uint8_t> TextRecord(const std::vector<std::uint8_t>& block) {
  ByteWriter body;
  body.U32(0);  // font
  body.U16(2);  // justification
  body.U16(static_cast<std::uint16_t>(block.size()));
  for (double v : {833333.3333333333, 833333.3333333333, 0.0, 0.0, 0.0, 100.0, 200.0}) body.F64(v);
  body.U16(0);  // data fields
  body.Append(block);
  if (body.Size() % 2 != 0) body.U8(0);
  ByteWriter record;
  const auto words = static_cast<std::uint32_t>((104 + body.Size()) / 2);
  record.U32(0);
  record.U16(17);
  record.U16(0x1000);
  record.U32(words);
  record.U32(words);
  record.U32(1);
  record.U64(500);
  record.F64(0);
  record.Zeros(8);
  record.U16(0x1000);  // properties: 2D
  record.Zeros(2 + 8);
  record.U32(0xFFFFFFFF);
  record.Zeros(48);
  record.Append(body.Bytes());
  return record.Release();
}

TEST_F(Texts, MarkersAreKeptAndDecoded) {
  struct Case {
    std::vector<std::uint8_t> block;
    std::size_t markerLength;
    std::string text;
  };
  const Case cases[] = {
      {{'A', 'B', 'C'}, 0, "ABC"},
      {{0xFF, 0xFE, 0x01, 0x00, 'A', 0xE9}, 4, "A\xC3\xA9"},      // 8-bit characters after FF FE 01 00
      {{0xFF, 0xFE, 'A', 0x00, 0xAC, 0x20}, 2, "A\xE2\x82\xAC"},  // UTF-16 after FF FE alone
  };
  for (const Case& c : cases) {
    DgnDocument& document = DgnCreateDocument()->Document();
    const auto record = TextRecord(c.block);
    ASSERT_TRUE(document.ReadRecords(record, 1, 1, 0)) << document.LastError();
    auto* text = ElementCast<DgnText2d>(document.Next());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->MarkerLength(), c.markerLength);
    EXPECT_EQ(text->Utf8(), c.text);
    EXPECT_EQ(document.HasWideText(), c.markerLength != 0);
    // Height and length were stored as 0: they follow from the multipliers.
    EXPECT_DOUBLE_EQ(text->Params().height, 5000.0);
    // Written from its fields, the record is the one read.
    text->CountComponents();
    ByteWriter out;
    ASSERT_TRUE(text->WriteRecord(out));
    const std::vector<std::uint8_t> written(out.Bytes().begin() + 108, out.Bytes().end());
    std::vector<std::uint8_t> expected(record.begin() + 108, record.end());
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 66, written.end()),
              std::vector<std::uint8_t>(expected.begin() + 66, expected.end()));
    delete document.GetCompanion();
  }
}

TEST_F(Texts, UnicodeTextMeasuresItsCharacters) {
  // Fonts receive the marker words: "AB" in UTF-16 is as wide as "AB" in 8 bits, and wider than "A".
  auto width = [](const std::vector<std::uint8_t>& block) {
    DgnDocument& document = DgnCreateDocument()->Document();
    EXPECT_TRUE(document.ReadRecords(TextRecord(block), 1, 1, 0)) << document.LastError();
    DgnRange drawn;
    ElementCast<DgnGraphicElement>(document.Next())->GetRange(drawn);
    EXPECT_TRUE(drawn.hasPoints);
    delete document.GetCompanion();
    return drawn.high.x - drawn.low.x;
  };
  const double wide = width({0xFF, 0xFE, 'A', 0, 'B', 0});
  EXPECT_DOUBLE_EQ(wide, width({'A', 'B'}));
  EXPECT_DOUBLE_EQ(wide, width({0xFF, 0xFE, 0x01, 0x00, 'A', 'B'}));
  EXPECT_GT(wide, width({'A'}));
}

// A text of blanks only, an empty one, or one of no height draws nothing, not even its symbology, and keeps the range
// it was stored with; a text of other characters draws.
TEST_F(Texts, BlankTextsDrawNothingAndKeepTheirRange) {
  struct Case {
    std::vector<std::uint8_t> block;
    bool blank;
  };
  const Case cases[] = {
      {{' ', ' ', ' '}, true},
      {{}, true},
      {{0xFF, 0xFE, ' ', 0x00, ' ', 0x00}, true},
      {{0xFF, 0xFE, ' ', 0x00, 'x', 0x00}, false},
      {{' ', 'x'}, false},
  };
  for (const Case& c : cases) {
    DgnDocument& document = DgnCreateDocument()->Document();
    ASSERT_TRUE(document.ReadRecords(TextRecord(c.block), 1, 1, 0)) << document.LastError();
    auto* text = ElementCast<DgnText2d>(document.Next());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->IsBlank(), c.blank);
    RecordingSink sink;
    text->Draw(nullptr, sink);
    EXPECT_EQ(sink.calls.empty(), c.blank);
    const std::array<std::int64_t, 6> stored = {7, 8, 0, 9, 10, 0};
    text->RangeStorage() = stored;
    text->CountComponents();
    EXPECT_EQ(text->RangeStorage() == stored, c.blank);
    delete document.GetCompanion();
  }
  DgnDocument& document = DgnCreateDocument()->Document();
  ASSERT_TRUE(document.ReadRecords(TextRecord({'A'}), 1, 1, 0)) << document.LastError();
  auto* flat = ElementCast<DgnText2d>(document.Next());
  flat->MutableBody().p.heightMultiplier = 1e-12;
  EXPECT_TRUE(flat->IsBlank());
  delete document.GetCompanion();
}

// A text node moved moves its origin with its texts; its rotation stays.
TEST_F(Texts, TextNodesMoveTheirOriginWithTheirTexts) {
  DgnDocument& document = DgnCreateDocument()->Document();
  auto& node = DgnTextNode2d::Create(document, 1, 0)->Element();
  node.MutableBody().origin = {100, 200};
  node.MutableBody().rotation = 0.5;
  ASSERT_TRUE(document.ReadRecords(TextRecord({'A'}), 1, 1, 0)) << document.LastError();
  auto* text = ElementCast<DgnText2d>(node.Next());
  ASSERT_NE(text, nullptr);
  text->Unlink();
  node.AppendComponent(text);
  Matrix4 move = MatrixSetIdentity();
  MatrixTranslate(move, 10, -5, 0);
  ASSERT_TRUE(node.Transform(move));
  EXPECT_EQ(node.GetBody().origin, (Point2d{110, 195}));
  EXPECT_EQ(node.GetBody().rotation, 0.5);
  EXPECT_EQ(text->Params().origin, (Point2d{110, 195}));
  delete document.GetCompanion();
}

TEST_F(Texts, DrawnWithinTheStoredRangeOnRealFiles) {
  const auto files = RealDrawings("dgn8");
  if (files.empty()) MBX_SHARED_MISSING("real V8 drawings");
  std::size_t measured = 0;
  for (const auto& file : files) {
    DgnDocumentCompanion* companion = DgnCreateDocument();
    DgnDocument& document = companion->Document();
    ASSERT_TRUE(document.Open(file)) << file << ": " << document.LastError();
    auto walk = document.CreateComponentIterator(nullptr);
    walk->Filter().descend = true;
    while (DgnElement* e = walk->Next()) {
      auto* text = ElementCast<DgnText2d>(e);
      if (text == nullptr) continue;
      // Only a text whose own font is at hand is measured as the file's program measured it.
      const std::uint32_t number = text->Params().fontNumber;
      const DgnFontRef font = document.Fonts().GetFont(number);
      if (!font || font->GetNumber() != number) continue;
      DgnRange drawn;
      text->GetRange(drawn);
      ASSERT_TRUE(drawn.hasPoints) << file;
      // The stored range is whole units: its low corner and its extent.
      const auto& stored = text->RangeStorage();
      const double low[2] = {static_cast<double>(stored[0]), static_cast<double>(stored[1])};
      const double high[2] = {low[0] + static_cast<double>(stored[3]), low[1] + static_cast<double>(stored[4])};
      EXPECT_GE(drawn.low.x, low[0] - 1) << file << " " << text->Utf8();
      EXPECT_GE(drawn.low.y, low[1] - 1) << file << " " << text->Utf8();
      EXPECT_LE(drawn.high.x, high[0] + 1) << file << " " << text->Utf8();
      EXPECT_LE(drawn.high.y, high[1] + 1) << file << " " << text->Utf8();
      ++measured;
    }
    delete companion;
  }
  EXPECT_GT(measured, 100u);
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
