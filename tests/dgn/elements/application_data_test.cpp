// Type 57 application data as the readers meet it and as a save writes it: its fixed fields by subtype, the sizes of
// the records whose subtype fixes them, and the elements that no save may lose without counting them.

#include <map>
#include <numeric>
#include <optional>

#include "dgn/core/complex_end.h"
#include "dgn/elements/control_elements.h"
#include "dgn/elements/linear_elements.h"
#include "dgn/elements/unknown_element.h"
#include "kind_records.h"
#include "library_fixture.h"
#include "support/shared_files.h"

namespace mbx::dgn::elements::testing {
namespace {

class ApplicationData : public LibraryTest {};

/// Bytes 1, 2, 3, ...: every byte of a block differs from its neighbours, so a shifted field shows.
std::vector<std::uint8_t> Counting(std::size_t count, std::uint8_t first = 1) {
  std::vector<std::uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

/// The body of a type 57 record after its element header: the kept bytes, the subtype, the fields of subtype 2,
/// then `data`.
std::vector<std::uint8_t> Type57Body(std::int16_t subtype, std::span<const std::uint8_t> data) {
  ByteWriter body;
  body.Append(Counting(12, 0xA0));
  body.I16(subtype);
  if (subtype == 2) body.U32(0x11223344), body.U16(0x5566);
  body.Append(data);
  return body.Release();
}

std::vector<DgnType57AppData*> Type57Elements(const DgnDocument& document) {
  std::vector<DgnType57AppData*> found;
  for (DgnElement* e = document.Next(); e != nullptr && e != document.EndElement(); e = e->Next()) {
    if (auto* data = ElementCast<DgnType57AppData>(e)) found.push_back(data);
  }
  return found;
}

TEST_F(ApplicationData, Type57RecordsReadTheirSubtypeFieldsAndAreRefusedWhenTooShortForThem) {
  struct Case {
    const char* name;
    std::int16_t subtype;
    std::size_t dataBytes;
    std::optional<std::uint32_t> wordsToAttributes;  // stored in place of the record's own
    bool read;
  };
  const Case cases[] = {
      {"subtype 1, data from byte 50", 1, 88, std::nullopt, true},
      {"subtype 2, data from byte 56", 2, 174, std::nullopt, true},
      {"subtype 3", 3, 16, std::nullopt, true},
      {"another subtype, any length", 7, 6, std::nullopt, true},
      {"no data at all", 4, 0, std::nullopt, true},
      {"attributes inside the subtype", 1, 0, 22, false},
      {"attributes inside subtype 2's fields", 2, 6, 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> data = Counting(c.dataBytes);
    std::vector<std::uint8_t> record = ControlRecord(57, Type57Body(c.subtype, data));
    if (c.wordsToAttributes) {
      for (int i = 0; i < 4; ++i) record[12 + i] = static_cast<std::uint8_t>(*c.wordsToAttributes >> (8 * i));
    }
    DgnDocument& document = NewDocument();
    ASSERT_TRUE(document.ReadRecords(record, 1, 2, 0)) << document.LastError();
    DgnElement* e = document.Next();
    ASSERT_NE(e, nullptr);
    auto* element = ElementCast<DgnType57AppData>(e);
    EXPECT_EQ(element != nullptr, c.read);
    EXPECT_EQ(document.UnreadRecords().count(57), c.read ? 0u : 1u);
    if (element != nullptr) {
      EXPECT_EQ(element->GetSubtype(), c.subtype);
      EXPECT_EQ(element->Data(), data);
      EXPECT_EQ(element->ExtraLong(), c.subtype == 2 ? 0x11223344u : 0u);
      EXPECT_EQ(element->ExtraWord(), c.subtype == 2 ? 0x5566u : 0u);
    }
    ByteWriter out;  // read or refused, the record goes back as it came
    ASSERT_TRUE(e->WriteRecord(out));
    EXPECT_EQ(out.Bytes(), record);
  }
}

TEST_F(ApplicationData, ASaveWritesFixedSubtypesAtTheirSizeKeepsOtherSubtypesAndCountsWhatDoesNotFit) {
  DgnDocument& document = NewDocument();
  ASSERT_TRUE(document.CreateWorkFile(nullptr, false)) << document.LastError();
  struct Case {
    std::int16_t subtype;
    std::size_t dataBytes;
    std::optional<std::uint32_t> savedBytes;  // none: left out
  };
  const Case cases[] = {
      {1, 10, 138},           // padded to its fixed data block of 88 bytes
      {2, 174, 230},          // exactly its block
      {3, 16, 66},            //
      {3, 17, std::nullopt},  // one byte more than subtype 3 holds
      {9, 7, 58},             // a subtype of no fixed size keeps what it holds, and the pad byte of its last word
      {-1, 0, 50},            // never given a subtype
  };
  for (const Case& c : cases) {
    auto& element = DgnType57AppData::Create(document, element_list::kGraphic, 0)->Element();
    element.SetSubtype(c.subtype);
    element.GetData() = Counting(c.dataBytes);
    if (c.subtype == 2) element.SetExtras(0xCAFEF00D, 0xBEEF);
  }
  const std::filesystem::path path = ScratchPath("type57.dgn");
  ASSERT_TRUE(document.Save(path)) << document.LastError();
  ASSERT_EQ(document.UnwrittenRecords().size(), 1u);
  const auto& [why, count] = *document.UnwrittenRecords().begin();
  EXPECT_EQ(why.type, 57);
  EXPECT_EQ(why.subtype, 3);
  EXPECT_EQ(why.reason, "its data is longer than the 16 bytes that a record of its subtype holds");
  EXPECT_EQ(count, 1u);

  DgnDocument& reread = NewDocument();
  ASSERT_TRUE(reread.Open(path)) << reread.LastError();
  std::filesystem::remove(path);
  const std::vector<DgnType57AppData*> saved = Type57Elements(reread);
  std::size_t next = 0;
  for (const Case& c : cases) {
    if (!c.savedBytes) continue;
    SCOPED_TRACE(c.subtype);
    ASSERT_LT(next, saved.size());
    const DgnType57AppData& element = *saved[next++];
    EXPECT_EQ(element.GetSubtype(), c.subtype);
    EXPECT_EQ(element.GetSizeInBytes(), *c.savedBytes);
    std::vector<std::uint8_t> expected = Counting(c.dataBytes);
    expected.resize(*c.savedBytes - (c.subtype == 2 ? 56 : 50), 0);
    EXPECT_EQ(element.Data(), expected);
    EXPECT_EQ(element.ExtraLong(), c.subtype == 2 ? 0xCAFEF00Du : 0u);
    EXPECT_EQ(element.ExtraWord(), c.subtype == 2 ? 0xBEEFu : 0u);
  }
  EXPECT_EQ(saved.size(), next);
}

/// A V7 element of `type` on `level`: the 14 words of the element header (their size word set), then `own`.
std::vector<std::uint8_t> V7Element(std::uint8_t type, std::uint8_t level, std::span<const std::uint8_t> own) {
  ByteWriter e;
  e.U8(level), e.U8(type);
  e.U16(static_cast<std::uint16_t>((24 + own.size() + 1) / 2));
  e.Zeros(24);
  e.Append(own);
  if (own.size() % 2 != 0) e.U8(0);
  return e.Release();
}

TEST_F(ApplicationData, AV7DrawingSavedAsV8KeepsItsType57DataAndCountsTheRawDataItCannotWrite) {
  ByteWriter file;
  file.Append(V7Element(9, 8, std::vector<std::uint8_t>(4, 0)));        // a design file begins with its header
  const std::vector<std::uint8_t> first = Type57Body(1, Counting(80));  // the V7 form is 8 bytes shorter
  const std::vector<std::uint8_t> second = Type57Body(6, Counting(9, 0x40));
  file.Append(V7Element(57, 5, first));
  file.Append(V7Element(57, 5, second));
  file.Append(V7Element(66, 20, Counting(8)));  // application data of no kind the library reads
  file.U16(0xFFFF);
  DgnDocument& document = NewDocument();
  ASSERT_TRUE(document.OpenV7Bytes(file.Bytes())) << document.LastError();
  ASSERT_EQ(Type57Elements(document).size(), 2u);

  const std::filesystem::path path = ScratchPath("type57_v7.dgn");
  ASSERT_TRUE(document.Save(path)) << document.LastError();
  // Only the raw data and the control block are counted.
  std::map<std::uint16_t, std::uint32_t> unwritten;
  for (const auto& [why, count] : document.UnwrittenRecords()) unwritten[why.type] += count;
  EXPECT_EQ(unwritten, (std::map<std::uint16_t, std::uint32_t>{{9, 1}, {66, 1}}));
  DgnDocument& reread = NewDocument();
  ASSERT_TRUE(reread.Open(path)) << reread.LastError();
  std::filesystem::remove(path);
  const std::vector<DgnType57AppData*> saved = Type57Elements(reread);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]->GetSubtype(), 1);
  EXPECT_EQ(saved[0]->GetSizeInBytes(), 138u);
  std::vector<std::uint8_t> padded = Counting(80);
  padded.resize(88, 0);
  EXPECT_EQ(saved[0]->Data(), padded);
  EXPECT_EQ(saved[1]->GetSubtype(), 6);
  std::vector<std::uint8_t> whole = Counting(9, 0x40);
  whole.push_back(0);  // the V7 element's last word
  EXPECT_EQ(saved[1]->Data(), whole);
  // The kept bytes before the subtype stand where the V8 record keeps them.
  ByteWriter out;
  ASSERT_TRUE(saved[1]->WriteRecord(out));
  EXPECT_EQ(std::vector<std::uint8_t>(out.Bytes().begin() + 36, out.Bytes().begin() + 48), Counting(12, 0xA0));
}

/// The elements of a document by type, end elements aside.
std::map<std::uint16_t, std::uint32_t> ElementsByType(const DgnDocument& document) {
  std::map<std::uint16_t, std::uint32_t> count;
  for (const DgnElement* e = document.Next(); e != nullptr && e != document.EndElement(); e = e->Next()) {
    if (AsEnd(e) == nullptr) ++count[e->GetType()];
  }
  return count;
}

// Every element of a real V7 drawing is in its V8 save, or counted: the control block, whose content the model header
// and the view elements carry, and raw data of no kind the library reads.
TEST_F(ApplicationData, EveryElementOfARealV7DrawingIsSavedOrCounted) {
  const std::vector<std::filesystem::path> drawings = RealDrawings("dgn7");
  if (drawings.empty()) MBX_SHARED_MISSING("drawings/dgn7");
  for (const std::filesystem::path& file : drawings) {
    SCOPED_TRACE(file.filename().string());
    DgnDocument& document = NewDocument();
    ASSERT_TRUE(document.Open(file)) << document.LastError();
    const auto before = ElementsByType(document);
    const std::filesystem::path path = ScratchPath("v7_saved.dgn");
    ASSERT_TRUE(document.Save(path)) << document.LastError();
    DgnDocument& reread = NewDocument();
    ASSERT_TRUE(reread.Open(path)) << reread.LastError();
    std::filesystem::remove(path);
    // What is counted is V7 data alone, the control block among it: every element of the V8 form is written.
    auto accounted = ElementsByType(reread);
    bool controlBlock = false;
    for (const auto& [why, count] : document.UnwrittenRecords()) {
      accounted[why.type] += count;
      EXPECT_NE(why.reason.find("V7"), std::string::npos) << why.type << ": " << why.reason;
      controlBlock = controlBlock || why.type == DgnFileHeader::kType;
    }
    EXPECT_EQ(accounted, before);
    EXPECT_TRUE(controlBlock);
  }
}

TEST_F(ApplicationData, ASaveCountsTheElementsOfAModelWithoutAHeader) {
  DgnDocument& document = NewDocument();
  ASSERT_TRUE(document.CreateWorkFile(nullptr, false)) << document.LastError();
  DgnLine2d::Create(document, element_list::kGraphic, 0);
  DgnLine2d::Create(document, element_list::kGraphic, 7);  // the drawing has no model 7
  const std::filesystem::path path = ScratchPath("no_model.dgn");
  ASSERT_TRUE(document.Save(path)) << document.LastError();
  std::filesystem::remove(path);
  ASSERT_EQ(document.UnwrittenRecords().size(), 1u);
  EXPECT_EQ(document.UnwrittenRecords().begin()->first.type, 3);
  EXPECT_EQ(document.UnwrittenRecords().begin()->second, 1u);
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
