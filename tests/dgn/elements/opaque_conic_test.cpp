// Conics keep their bytes as read, whatever is done to their display fields in memory.

#include "dgn/elements/opaque_conic.h"

#include "kind_records.h"
#include "library_fixture.h"

namespace mbx::dgn::elements::testing {
namespace {

class Conics : public LibraryTest {};

TEST_F(Conics, KeepTheirBytesAndSizeFromThem) {
  DgnDocument& document = DgnCreateDocument()->Document();
  std::vector<std::uint8_t> body(40);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i + 1);
  const auto record = GraphicRecord(13, 0x1800, body);
  ASSERT_TRUE(document.ReadRecords(record, 1, 1, 0)) << document.LastError();
  auto* conic = ElementCast<DgnConic>(document.Next());
  ASSERT_NE(conic, nullptr);
  EXPECT_FALSE(conic->Is3d());  // the display header is not read
  auto& companion = conic->TypedCompanion();
  companion.SetColor(77);
  companion.SetProperties(0x0800);
  ByteWriter out;
  conic->WriteHeader(out);
  EXPECT_EQ(out.Bytes(), record);

  std::vector<const char*> dump;
  conic->Dump([&](const char* line) { dump.push_back(line); });
  ASSERT_EQ(dump.size(), 2u);
  EXPECT_STREQ(dump[0], "Conic");
  EXPECT_EQ(dump[1], nullptr);

  // Seven data bytes: words to attributes 20 and a pad byte, read back as eight.
  companion.GetData().assign(7, 0xEE);
  ByteWriter odd;
  conic->WriteHeader(odd);
  EXPECT_EQ(conic->GetWordsToAttributes(), 20u);
  EXPECT_EQ(odd.Size(), 2 * std::size_t{conic->GetEsize()} + 4);
  auto& back = DgnConic::Create(document, 1, 0)->Element();
  ByteCursor cursor(odd.Bytes());
  back.ReadHeader(cursor);
  EXPECT_EQ(back.Data().size(), 8u);
  EXPECT_EQ(back.Data()[7], 0);
  delete document.GetCompanion();
}

TEST_F(Conics, ARecordWithoutRoomForItsHeaderStaysRaw) {
  DgnDocument& document = DgnCreateDocument()->Document();
  auto record = GraphicRecord(13, 0, std::vector<std::uint8_t>(4, 9));
  record[12] = 10;  // words to attributes inside the element header
  ASSERT_TRUE(document.ReadRecords(record, 1, 1, 0)) << document.LastError();
  EXPECT_EQ(ElementCast<DgnConic>(document.Next()), nullptr);
  ByteWriter out;
  ASSERT_TRUE(document.Next()->WriteRecord(out));
  EXPECT_EQ(out.Bytes(), record);
  delete document.GetCompanion();
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
