// A record that breaks its kind's layout stays as an unknown element and is written back as it was read.

#include <algorithm>
#include <chrono>
#include <map>

#include "dgn/elements/complex_chain.h"
#include "dgn/elements/linear_elements.h"
#include "dgn/elements/unknown_element.h"
#include "library_fixture.h"

namespace mbx::dgn::elements::testing {
namespace {

class MalformedRecords : public LibraryTest {};

// A bound for a linear pass that a quadratic one misses many times over; the sanitizers slow every allocation.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto kLinearPass = std::chrono::seconds(30);
#else
constexpr auto kLinearPass = std::chrono::seconds(5);
#endif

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
    // Kept raw, and counted by its type for the reader to report.
    const std::map<std::uint16_t, std::uint32_t> unread =
        c.unknown ? std::map<std::uint16_t, std::uint32_t>{{3, 1}} : std::map<std::uint16_t, std::uint32_t>{};
    EXPECT_EQ(document.UnreadRecords(), unread) << c.wordsToAttributes;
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

/// A complex string header record that covers the next `count` records.
class ChainRecords {
 public:
  ChainRecords() {
    DgnDocument& document = NewDocument();
    auto* chain = DgnComplexString::Create(document, 1, 0);
    chain->Element().SetComponentCount(0x5A6B7C8D);
    ByteWriter out;
    EXPECT_TRUE(chain->Element().WriteRecord(out));
    record_ = out.Release();
    delete document.GetCompanion();
    const std::uint8_t mark[] = {0x8D, 0x7C, 0x6B, 0x5A};
    countAt_ = static_cast<std::size_t>(std::search(record_.begin(), record_.end(), std::begin(mark), std::end(mark)) -
                                        record_.begin());
    EXPECT_LT(countAt_, record_.size());
  }
  const std::vector<std::uint8_t>& Covering(std::uint32_t count) {
    for (std::size_t i = 0; i < 4; ++i) record_.at(countAt_ + i) = static_cast<std::uint8_t>(count >> (8 * i));
    return record_;
  }

 private:
  std::vector<std::uint8_t> record_;
  std::size_t countAt_ = 0;
};

std::vector<std::uint8_t> DeletedLineRecord() {
  auto record = LineRecord(68);
  record[7] |= 0x80;  // the deleted flag
  return record;
}

TEST_F(MalformedRecords, DeletedRecordsLeaveTheCountsOfTheHeadersAroundThem) {
  // A covers B, a deleted record and a line; B covers only the deleted record; the last line lies outside both.
  ChainRecords chains;
  ByteWriter stream;
  stream.Append(chains.Covering(3));
  stream.Append(chains.Covering(1));
  for (const auto& record : {DeletedLineRecord(), LineRecord(68), LineRecord(68)}) stream.Append(record);
  DgnDocument& document = NewDocument();
  ASSERT_TRUE(document.ReadRecords(stream.Bytes(), 5, 1, 0)) << document.LastError();
  DgnElement* a = document.Next();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetComponentCount(), 2u);
  EXPECT_EQ(a->Next()->GetComponentCount(), 0u);
  delete document.GetCompanion();
}

TEST_F(MalformedRecords, DeeplyNestedHeadersReadInLinearTime) {
  // 400,000 headers, each covering every record after it: an open run per record, all open at once.
  constexpr std::uint32_t kCount = 400000;
  ChainRecords chains;
  ByteWriter stream;
  for (std::uint32_t i = 0; i < kCount; ++i) stream.Append(chains.Covering(kCount - 1 - i));
  DgnDocument& document = NewDocument();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(document.ReadRecords(stream.Bytes(), kCount, 1, 0)) << document.LastError();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kLinearPass);  // a quadratic pass takes 78 s in a release build
  EXPECT_EQ(document.GetRecordsRead(), kCount);
  EXPECT_EQ(document.Next()->GetComponentCount(), kCount - 1);
  delete document.GetCompanion();
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
