// A record that breaks its kind's layout stays as an unknown element and is written back as it was read.

#include "dgn/elements/linear_elements.h"
#include "dgn/elements/unknown_element.h"
#include "library_fixture.h"

namespace mbx::dgn::elements::testing {
namespace {

class MalformedRecords : public LibraryTest {};

/// A 2D line record (type 3) of 140 bytes whose words to attributes is `wordsToAttributes`.
std::vector<std::uint8_t> LineRecord(std::uint32_t wordsToAttributes) {
  ByteWriter record;
  record.U32(0);
  record.U16(3);
  record.U16(0x1000);
  record.U32(68);
  record.U32(wordsToAttributes);
  record.U32(5);
  record.U64(700);
  record.F64(0);
  record.Zeros(8);
  record.U16(0x1000);
  record.Zeros(10);
  record.U32(2);
  record.Zeros(48);
  for (double v : {1.0, 2.0, 3.0, 4.0}) record.F64(v);
  return record.Release();
}

TEST_F(MalformedRecords, StayRawAndComeBackUnchanged) {
  struct Case {
    std::uint32_t wordsToAttributes;
    bool unknown;
  };
  // 68: a good line; 20: attributes inside the display header; 60: the points run into the attributes.
  for (const Case& c : {Case{68, false}, Case{20, true}, Case{60, true}}) {
    DgnDocument& document = DgnCreateDocument()->Document();
    const auto record = LineRecord(c.wordsToAttributes);
    ASSERT_TRUE(document.ReadRecords(record, 1, 1, 0)) << document.LastError();
    DgnElement* e = document.Next();
    EXPECT_EQ(ElementCast<DgnUnknownElement>(e) != nullptr, c.unknown) << c.wordsToAttributes;
    EXPECT_EQ(ElementCast<DgnLine2d>(e) != nullptr, !c.unknown) << c.wordsToAttributes;
    ByteWriter out;
    ASSERT_TRUE(e->WriteRecord(out));
    EXPECT_EQ(out.Bytes(), record) << c.wordsToAttributes;
    delete document.GetCompanion();
  }
}

TEST_F(MalformedRecords, CountsAndLengthsAreCheckedBeforeUse) {
  DgnDocument& document = DgnCreateDocument()->Document();
  auto record = LineRecord(68);
  record[8] = 0xFF;  // esize far past the stream
  EXPECT_FALSE(document.ReadRecords(record, 1, 1, 0));
  EXPECT_FALSE(document.ReadRecords(LineRecord(68), 2, 1, 0));  // a second record that is not there
  delete document.GetCompanion();
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
