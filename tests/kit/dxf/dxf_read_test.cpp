// Reading: what real files do is tolerated; what breaks the format is a coded error with its place.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "kit/dxf/binary_sentinel.h"
#include "kit/dxf/dxf_reader.h"
#include "kit/dxf/dxf_writer.h"
#include "support/shared_files.h"

namespace mbx::kit::dxf {
namespace {

// Tests the reader on short DXF texts held in memory and on real files damaged on purpose. Bytes
// only views a string, which must therefore outlive the call that reads it. One small R12 text
// serves as the tolerated file, as the source of a binary copy and, cut at chosen places, as a
// broken one. A second text full of unknown content is read, saved and read again, and its tags
// are compared with those of the first reading.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string BinaryStart() {
  const auto sentinel = BinarySentinel();
  return std::string(sentinel.begin(), sentinel.end());
}

// An R12 file without handles, tables or objects, with rubbish after EOF.
constexpr std::string_view kMinimal =
    "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$DWGCODEPAGE\n  3\nANSI_1251\n  0\nENDSEC\n"
    "  0\nSECTION\n  2\nENTITIES\n"
    "  0\nLINE\n  8\nWALLS\n 10\n1.5\n 20\n2\n 30\n0\n 11\n4\n 21\n6\n 31\n0\n"
    "  0\nTEXT\n  8\n0\n 10\n0\n 20\n0\n 40\n2.5\n  1\n\xCF\xF0\xE8 \\U+20AC\n"
    "  0\nCIRCLE\n  5\nFF\n  8\n0\n 10\n0\n 20\n0\n 40\n1\n"
    "  0\nARC\n  5\nFF\n  8\n0\n 10\n0\n 20\n0\n 40\n1\n 50\n90\n 51\n180\n"
    "  0\nENDSEC\n  0\nEOF\ngarbage after the end";

TEST(DxfRead, ToleratesWhatRealFilesDo) {
  auto db = ReadDxf(Bytes(kMinimal));
  ASSERT_NE(db->ModelSpace(), nullptr);
  const auto& entities = db->ModelSpace()->entities;
  ASSERT_EQ(entities.size(), 4u);
  const auto* line = As<Line>(entities[0].get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->start, (Point3{1.5, 2, 0}));
  EXPECT_EQ(line->layer, "WALLS");
  EXPECT_TRUE(db->layers.Has("walls"));  // created by the audit, found case-blind
  // Code page 1251 and a \U+ escape both arrive as UTF-8.
  EXPECT_EQ(As<Text>(entities[1].get())->text.value, "\xD0\x9F\xD1\x80\xD0\xB8 \xE2\x82\xAC");
  // Duplicate handles are made unique; the first keeps its own.
  EXPECT_EQ(entities[2]->handle, Handle(0xFF));
  EXPECT_NE(entities[3]->handle, Handle(0xFF));
  // DXF gives the angle in degrees and the model holds radians: group 50 with 90 becomes pi/2.
  EXPECT_NEAR(As<Arc>(entities[3].get())->startAngle, 1.5707963267948966, 1e-15);
  EXPECT_EQ(db->fileVersion, Version::AC1009);
}

TEST(DxfRead, BinaryFilesReadLikeTextFiles) {
  auto text = ReadDxf(Bytes(kMinimal));
  // The copy is written as AC1015 because the writer refuses AC1009, the version the text itself
  // declares.
  const auto binary = WriteDxf(*text, {Version::AC1015, true});
  auto db = ReadDxf(binary);
  EXPECT_EQ(db->fileType, 2);
  ASSERT_EQ(db->ModelSpace()->entities.size(), 4u);
  EXPECT_EQ(As<Text>(db->ModelSpace()->entities[1].get())->text.value, "\xD0\x9F\xD1\x80\xD0\xB8 \xE2\x82\xAC");
}

struct BadFile {
  const char* name;
  // A std::string rather than a char pointer, since the binary case has zero bytes inside that
  // would end a C string early.
  std::string content;
  ResultCode code;
  std::uint64_t line;  // 0: a binary file, where the offset counts
};

class DxfBadFileTest : public ::testing::TestWithParam<BadFile> {};

// Only DxfError is caught: an exception of another type leaves the body and GoogleTest reports it
// as a failure, so a case passes only with the right type, code and place.
TEST_P(DxfBadFileTest, GivesACodedErrorWithItsPlace) {
  const BadFile& bad = GetParam();
  try {
    ReadDxf(Bytes(bad.content));
    ADD_FAILURE() << "no error";
  } catch (const DxfError& e) {
    EXPECT_EQ(e.Code(), bad.code) << e.what();
    EXPECT_EQ(e.Line(), bad.line) << e.what();
    // The empty input is exempt because it has no bytes for an offset to point into.
    if (bad.line == 0 && !bad.content.empty()) {
      EXPECT_GT(e.Offset(), 22u);  // past the binary sentinel
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    DxfFiles, DxfBadFileTest,
    ::testing::Values(
        BadFile{"empty", "", ResultCode::UnexpectedEndOfFile, 0},
        BadFile{"garbage", "hello\nworld\n", ResultCode::BadDxfFile, 1},
        BadFile{"cut in a pair", std::string(kMinimal.substr(0, kMinimal.find(" 11\n4") + 4)),
                ResultCode::UnexpectedEndOfFile, 29},
        BadFile{"cut between pairs", std::string(kMinimal.substr(0, kMinimal.find("  0\nENDSEC\n  0\nEOF"))),
                ResultCode::UnexpectedEndOfFile, 74},
        BadFile{"not a number", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\nabc\n", ResultCode::BadDxfFile, 8},
        BadFile{"huge count", "  0\nSECTION\n  2\nENTITIES\n  0\nHATCH\n 91\n999999999\n", ResultCode::BadDxfFile, 8},
        BadFile{"binary cut", BinaryStart() + std::string("\0\0SECTION\0\x02\0ENT", 15),
                ResultCode::UnexpectedEndOfFile, 0}),
    [](const ::testing::TestParamInfo<BadFile>& param) {
      // GoogleTest takes only letters, digits and underscores in a test name, so "cut in a pair"
      // becomes "cut_in_a_pair". The cast matters because isalnum is undefined for a negative
      // char.
      std::string n = param.param.name;
      for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

// The loop announces five vertices in group 93, but a single 10/20 pair follows before group 97.
// The reader must keep that one point and go on with the next group, neither padding the loop to
// five nor taking later tags for coordinates.
TEST(DxfRead, ACountLargerThanWhatFollowsStopsWithTheData) {
  const std::string file =
      "  0\nSECTION\n  2\nENTITIES\n  0\nHATCH\n 91\n1\n 92\n2\n 72\n0\n 73\n1\n 93\n5\n 10\n1\n 20\n2\n"
      " 97\n0\n 75\n0\n 76\n1\n  0\nENDSEC\n  0\nEOF\n";
  auto db = ReadDxf(Bytes(file));
  const auto* hatch = As<Hatch>(db->ModelSpace()->entities.at(0).get());
  ASSERT_NE(hatch, nullptr);
  ASSERT_EQ(hatch->loops.size(), 1u);
  EXPECT_EQ(hatch->loops[0].points.size(), 1u);
}

TEST(DxfRead, MissingFileIsAFileException) { EXPECT_THROW(ReadDxfFile("/no/such/drawing.dxf"), FileException); }

}  // namespace
}  // namespace mbx::kit::dxf

namespace mbx::kit::dxf {
namespace {

// What the model does not know passes through a save unchanged: an unknown entity, an application group, an unknown
// object with an empty subclass, a whole unknown section.
constexpr std::string_view kUnknowns =
    "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n"
    "  0\nSECTION\n  2\nENTITIES\n"
    "  0\nWIPEOUT\n  5\nA0\n330\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbRasterImage\n 90\n0\n 10\n1.0\n 20\n2.0\n"
    " 30\n0.0\n"
    "  0\nLINE\n  5\nA1\n102\n{MYAPP\n  1\nkept\n102\n}\n330\n1F\n100\nAcDbEntity\n  8\n0\n440\n33554687\n"
    "100\nAcDbLine\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n1\n 31\n0\n"
    "  0\nPOLYLINE\n  8\n0\n 66\n1\n 70\n0\n  0\nVERTEX\n  8\n0\n 10\n1\n 20\n2\n 91\n7\n1001\nACAD\n1000\nv\n"
    "  0\nSEQEND\n  8\n0\n"
    "  0\nENDSEC\n"
    "  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\nC\n330\n0\n100\nAcDbDictionary\n  3\nMY_RECORDS\n350\nB1\n"
    "  0\nXRECORD\n  5\nB1\n330\nC\n100\nAcDbXrecord\n280\n1\n  1\nstored text\n 40\n2.5\n"
    "  0\nFIELDLIST\n  5\nB2\n330\nC\n100\nAcDbIdSet\n 90\n0\n100\nAcDbFieldList\n"
    "  0\nENDSEC\n"
    "  0\nSECTION\n  2\nACDSDATA\n 70\n2\n 71\n6\n  0\nENDSEC\n"
    "  0\nEOF\n";

// The one database is saved twice, as text and as binary, and in a later version than the AC1015
// it was read from, so the unknown tags must depend on neither the encoding nor the version.
// Comparisons go against the first reading rather than literals, which also covers the value types
// that the tags were given.
TEST(DxfRoundTrip, CarriesWhatTheModelDoesNotKnow) {
  auto db = ReadDxf(Bytes(kUnknowns));
  for (bool binary : {false, true}) {
    auto again = ReadDxf(WriteDxf(*db, {Version::AC1018, binary}));
    const auto& entities = again->ModelSpace()->entities;
    // WIPEOUT, LINE and POLYLINE: the VERTEX and SEQEND records belong to the polyline and are not
    // entities of their own.
    ASSERT_EQ(entities.size(), 3u);
    const auto& vertex = As<Polyline>(entities[2].get())->vertices.at(0);
    ASSERT_NE(vertex.extras, nullptr);
    EXPECT_EQ(vertex.extras->xdata.size(), 1u);
    EXPECT_EQ(vertex.extras->unknownTags,
              As<Polyline>(db->ModelSpace()->entities[2].get())->vertices[0].extras->unknownTags);
    const auto* wipeout = As<UnknownEntity>(entities[0].get());
    ASSERT_NE(wipeout, nullptr);
    EXPECT_EQ(wipeout->dxfName, "WIPEOUT");
    EXPECT_EQ(wipeout->extras->unknownTags, db->ModelSpace()->entities[0]->extras->unknownTags);
    EXPECT_EQ(entities[1]->extras->unknownTags, db->ModelSpace()->entities[1]->extras->unknownTags);
    // Three tags come from the application group (its opening 102, the text and its closing 102);
    // the subclass marker and group 440 make five.
    EXPECT_EQ(entities[1]->extras->unknownTags.size(), 5u);  // the group, a marker and the transparency
    const Dictionary* root = again->NamedObjects();
    ASSERT_NE(root, nullptr);
    // Goes through the dictionary by name rather than straight to handle B1, so the link from the
    // entry to its record is tested along with the record.
    const ObjectRef record = again->Find(root->Find("MY_RECORDS"));
    ASSERT_EQ(record.type, ObjectRef::Type::Object);
    const auto& xrecord = static_cast<const DbObject&>(*record.object);
    EXPECT_EQ(xrecord.dxfName, "XRECORD");
    EXPECT_EQ(xrecord.extras->unknownTags, db->Find(Handle(0xB1)).object->extras->unknownTags);
    const auto& fieldList = *again->Find(Handle(0xB2)).object->extras;
    EXPECT_EQ(fieldList.unknownTags.back(), Tag(100, "AcDbFieldList"));  // an empty subclass keeps its marker
    ASSERT_EQ(again->otherSections.size(), 1u);
    EXPECT_EQ(again->otherSections[0].tags, db->otherSections[0].tags);
  }
}

// Before AC1021 a DXF file is stored in a code page, from AC1021 on in UTF-8. With Windows-1252
// the Latin letter fits as the single byte E9, while each Japanese character has to become an
// escape such as \U+65E5. Both files must read back to the same UTF-8 text.
TEST(DxfRoundTrip, TextBeyondTheCodePageIsEscapedBeforeAC1021) {
  auto db = Database::NewDrawing();
  auto text = std::make_unique<Text>();
  text->text.value = "\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9";  // Japanese and a Latin letter in Windows-1252
  db->Append(*db->ModelSpace(), std::move(text));
  const auto older = WriteDxf(*db, {Version::AC1015, false});
  const std::string raw(older.begin(), older.end());
  EXPECT_NE(raw.find("\\U+65E5\\U+672C caf\xE9"), std::string::npos);
  const auto newer = WriteDxf(*db, {Version::AC1021, false});
  for (const auto& bytes : {older, newer}) {
    auto again = ReadDxf(bytes);
    EXPECT_EQ(As<Text>(again->ModelSpace()->entities[0].get())->text.value, "\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9");
  }
}

}  // namespace
}  // namespace mbx::kit::dxf

namespace mbx::kit::dxf {
namespace {

// Damaged input may be refused or may still read; either passes. What fails is a standard
// exception outside KitError, such as an out-of-range access or a failed allocation caused by a
// corrupt count.
TEST(DxfRead, CutAndDamagedRealFilesGiveOnlyKitErrors) {
  const std::filesystem::path folder = std::filesystem::path(MBX_SHARED_DIR) / "drawings" / "dxf";
  MBX_REQUIRE_SHARED(folder);
  int files = 0;
  for (const char* name : {"ezdxf_hatches_2.dxf", "libredwg_example_2000_binary.dxf", "ezdxf_it_bin_dxf_r12.dxf",
                           "libredwg_example_2007.dxf", "ezdxf_multi_insert_with_attribs.dxf"}) {
    std::ifstream in(folder / name, std::ios::binary);
    if (!in) continue;
    ++files;
    const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Reset for each file, so the damage is the same on every run and does not depend on which of
    // the other files are present.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int k = 1; k < 40; ++k) {
      // Odd k cuts the file at k/40 of its length, from 2.5% at 1 to 97.5% at 39. Even k keeps the
      // full length and overwrites 16 bytes at pseudo-random places instead.
      std::string damaged = whole.substr(0, whole.size() * static_cast<std::size_t>(k) / 40);
      if (k % 2 == 0) {
        damaged = whole;
        for (int j = 0; j < 16; ++j) damaged[next() % damaged.size()] = static_cast<char>(next() & 0xFF);
      }
      try {
        ReadDxf(Bytes(damaged));
      } catch (const KitError&) {
        // the expected refusal
      } catch (const std::exception& e) {
        ADD_FAILURE() << name << " at " << k << ": " << e.what();
      }
    }
  }
  // Absent files are passed over one by one above, so this makes sure that at least one was really
  // tried.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace mbx::kit::dxf
