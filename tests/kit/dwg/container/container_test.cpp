/*
 * Tests whole drawing files, both real ones from the shared folder and ones written here.
 * ReadContainer splits a file into its sections and objects, and the tests compare these with the
 * file's raw bytes, with real drawings of the same version, or with the database that was written.
 * Damage made on purpose must end in a FormatError or, for an emptied 2004 page, may still read.
 * NewFile and kWritten supply fresh drawings for each supported version, so those tests can look
 * at exact places in the file.
 */
#include "kit/dwg/container/container.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "base/byte_cursor.h"
#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/container/check_values.h"
#include "kit/dwg/container/header_variables.h"
#include "kit/dwg/container/r2004.h"
#include "kit/dwg/container_checker.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/model/audit.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

// Returns an empty list when the folder is missing, where the directory iterator would throw; the
// callers then report the shared files as missing. Sorting gives a stable order, which directory
// iteration doesn't promise.
std::vector<fs::path> RealDrawings() {
  std::vector<fs::path> paths;
  const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  if (!fs::is_directory(folder)) return paths;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".dwg") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(Container, EveryRealDrawingOpensOrIsRefusedByVersion) {
  const auto paths = RealDrawings();
  if (paths.empty()) MBX_SHARED_MISSING("real drawings");
  int opened = 0;
  for (const auto& path : paths) {
    const auto bytes = test_support::FileBytes(path);
    const std::string code(bytes.begin(), bytes.begin() + 6);
    // The version comes from the file's first six bytes, not from its name. For a code that isn't
    // supported, the message must name both the code found and AC1015, one that can be read.
    if (!VersionFromCode(code)) {
      try {
        ReadContainer(bytes);
        ADD_FAILURE() << path << " of version " << code << " was not refused";
      } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find(code.substr(0, 6)), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("AC1015"), std::string::npos) << e.what();
      }
      continue;
    }
    try {
      const Container c = ReadContainer(bytes);
      EXPECT_GT(c.objects.size(), 20u) << path;
      EXPECT_FALSE(c.headerVariables.empty()) << path;
      ++opened;
    } catch (const std::exception& e) {
      // Recorded without stopping, so one unreadable drawing doesn't hide the results of the
      // others.
      ADD_FAILURE() << path << ": " << e.what();
    }
  }
  // Without this the test would pass on a folder whose drawings are all refused by version.
  EXPECT_GT(opened, 0);
}

TEST(Container, DamageIsFoundWhereItIs) {
  const auto paths = RealDrawings();
  std::vector<fs::path> chosen;
  for (const auto& p : paths) {
    const auto name = p.filename().string();
    if (name == "libredwg_example_2000.dwg" || name == "libredwg_example_2004.dwg" ||
        name == "libredwg_example_2007.dwg" || name == "libredwg_example_r14.dwg") {
      chosen.push_back(p);
    }
  }
  if (chosen.empty()) MBX_SHARED_MISSING("real drawings");
  for (const auto& path : chosen) {
    const auto bytes = test_support::FileBytes(path);
    // Cut files: every tenth of the way, never a crash, always a FormatError.
    for (int tenth = 1; tenth < 10; ++tenth) {
      const std::vector<std::uint8_t> cut(bytes.begin(),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * tenth / 10));
      EXPECT_THROW(ReadContainer(cut), FormatError) << path << " cut at " << tenth << "/10";
    }
    // A flipped byte in the middle of the objects breaks a check value.
    const Container good = ReadContainer(bytes);
    // The middle entry of the map, which is ordered by handle and not by place in the file.
    const ObjectRecord& some =
        std::next(good.objects.begin(), static_cast<std::ptrdiff_t>(good.objects.size() / 2))->second;
    // Before R2004 the object bodies lie uncompressed at fileOffset, so a chosen byte of a chosen
    // object can be flipped. The later versions compress them into pages, so there a fixed byte
    // near the start of the file is flipped and any FormatError will do.
    if (good.version != Version::R2004 && good.version != Version::R2007) {
      auto damaged = bytes;
      const std::uint64_t at = some.fileOffset + some.body.size() / 2;
      damaged[at] ^= 0x10;
      try {
        ReadContainer(damaged);
        ADD_FAILURE() << path << ": a flipped object byte went unnoticed";
      } catch (const FormatError& e) {
        EXPECT_LE(e.Offset(), at) << e.what();
        // The error may point up to four bytes before the body, but no further, and not past the
        // flipped byte. Adding 4 on this side avoids an unsigned subtraction that could wrap.
        EXPECT_GE(e.Offset() + 4, some.fileOffset) << e.what();
      }
    } else {
      auto damaged = bytes;
      damaged[0x100 + 40] ^= 0x10;
      EXPECT_THROW(ReadContainer(damaged), FormatError) << path;
    }
  }
}

// Pairs the version given to the database with the one given to the writer, as the two enums are
// separate types.
struct WrittenVersion {
  kit::Version model;
  Version file;
};
// The order counts: the test of emptied pages takes index 2 as the R2004 entry.
constexpr WrittenVersion kWritten[] = {{kit::Version::AC1014, Version::R14},
                                       {kit::Version::AC1015, Version::R2000},
                                       {kit::Version::AC1018, Version::R2004},
                                       {kit::Version::AC1021, Version::R2007}};

std::vector<std::uint8_t> NewFile(const WrittenVersion& v) {
  auto db = Database::NewDrawing(v.model);
  kit::Audit(*db);
  return WriteDwg(*db, v.file);
}

TEST(Container, WrittenFilesCarryEverySectionThatRealFilesOfTheirVersionCarry) {
  const auto paths = RealDrawings();
  if (paths.empty()) MBX_SHARED_MISSING("real drawings");
  for (const WrittenVersion& v : kWritten) {
    // The comparison by section name is made from R2004 on.
    if (!AtLeast(v.file, Version::R2004)) continue;
    const Container ours = ReadContainer(NewFile(v));
    // The section map lists the descriptive sections first and in the reverse of their order in the file.
    ASSERT_GE(ours.sections.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(ours.sections.begin(), ours.sections.begin() + 5),
              (std::vector<std::string>{"AcDb:FileDepList", "AcDb:AppInfoHistory", "AcDb:AppInfo", "AcDb:Preview",
                                        "AcDb:SummaryInfo"}));
    int compared = 0;
    for (const auto& path : paths) {
      const auto bytes = test_support::FileBytes(path);
      if (std::string(bytes.begin(), bytes.begin() + 6) != VersionCode(v.file)) continue;
      for (const std::string& name : ReadContainer(bytes).sections) {
        // Checks one direction only: a written file may have sections that a given real drawing
        // lacks, but not the reverse.
        EXPECT_NE(std::find(ours.sections.begin(), ours.sections.end(), name), ours.sections.end())
            << VersionCode(v.file) << " lacks " << name << " that " << path.filename() << " has";
      }
      ++compared;
    }
    // Demands a real drawing of each version, as the loop above proves nothing when none matches.
    EXPECT_GT(compared, 0) << VersionCode(v.file);
  }
}

// A 2004 data page whose header says it stores no bytes, with its check values right, as a careless writer could
// make it: each page of a new drawing in turn. Reading fails cleanly or reads; it never hands an empty page's bytes
// on as if it had some (found by fuzzing, where the sanitizers saw memcpy given a null pointer).
TEST(Container, A2004PageThatStoresNoBytesIsReadOrRefused) {
  const std::vector<std::uint8_t> file = NewFile(kWritten[2]);
  int pages = 0;
  // Tries each 32-byte step after the first 0x100 bytes as a possible page header; those that
  // don't unmask to the page tag are passed over.
  for (std::size_t address = 0x100; address + 32 <= file.size(); address += 32) {
    std::array<std::uint8_t, 32> head;
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(address), 32, head.begin());
    // The mask depends on the address and undoes itself when applied twice, so the same call opens
    // the header here and closes it again after the edit.
    detail::ApplyDataPageHeaderMask(head, address);
    if (ByteCursor(head, 0).U32() != detail::kDataPageTag) continue;
    ++pages;
    // Writes little-endian: 0x01020304 is stored as 04 03 02 01.
    const auto put = [&](std::size_t at, std::uint32_t value) {
      for (std::size_t k = 0; k < 4; ++k) head[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
    };
    put(8, 0);  // the stored size
    const std::uint32_t dataSum = PageChecksum({}, 0);
    put(28, dataSum);
    // The header's checksum covers the header with its own field at zero and starts from the data
    // checksum. So the size and data checksum must be in place and this field cleared before the
    // next line computes it; another order would leave a wrong checksum, and the page could be
    // refused for that instead.
    put(24, 0);
    put(24, PageChecksum(head, dataSum));
    detail::ApplyDataPageHeaderMask(head, address);
    // Starts from the intact file each time, so only one page is empty per attempt.
    std::vector<std::uint8_t> damaged = file;
    std::copy(head.begin(), head.end(), damaged.begin() + static_cast<std::ptrdiff_t>(address));
    // Only FormatError is accepted; another exception would leave the test and fail it.
    try {
      (void)ReadDwg(damaged);
    } catch (const FormatError&) {
    }
  }
  EXPECT_GE(pages, 5);  // one at least for each descriptive section and the objects
}

TEST(Container, TheSecondHeaderRepeatsTheFileHeaderAndTheTableHandles) {
  for (const WrittenVersion& v : kWritten) {
    if (AtLeast(v.file, Version::R2004)) continue;
    const auto file = NewFile(v);
    const Container c = ReadContainer(file);
    HeaderVariables header;
    header.Read(c.headerVariables, v.file, 1252, 0);
    // A search without a hit gives the file's size, which the assertion below turns into a failure
    // before anything is indexed.
    const auto at =
        std::search(file.begin(), file.end(), std::begin(kSecondHeaderSentinel), std::end(kSecondHeaderSentinel)) -
        file.begin();
    ASSERT_LT(static_cast<std::size_t>(at), file.size()) << VersionCode(v.file) << " has no second header";
    ByteCursor frame(file);
    frame.Seek(static_cast<std::size_t>(at) + 16);
    const std::uint32_t size = frame.U32();
    ASSERT_LE(at + 16 + size + 16, static_cast<std::ptrdiff_t>(file.size()));
    // The size counts from its own field up to the closing sentinel: the checked bytes, two of CRC
    // and eight more. With a size of 200 the CRC covers 190 bytes from at + 16, stands at at +
    // 206, and the closing sentinel begins at at + 216.
    const auto body = std::span<const std::uint8_t>(file).subspan(static_cast<std::size_t>(at) + 16, size - 10);
    const std::uint16_t crc = static_cast<std::uint16_t>(file[at + 6 + size] | (file[at + 7 + size] << 8));
    EXPECT_EQ(crc, Crc16(body, 0xC0C1));
    // The closing sentinel is the opening one with every bit inverted.
    EXPECT_TRUE(std::equal(std::begin(kSecondHeaderSentinel), std::end(kSecondHeaderSentinel),
                           file.begin() + at + 16 + size,
                           [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(~a) == b; }));

    // Skips the size field, which the CRC covers but which isn't part of the bit stream. R14 files
    // are read with the R2000 forms too.
    BitReader bits(body.subspan(4), Version::R2000);
    // The second header states its own address, that of its opening sentinel.
    EXPECT_EQ(bits.BL(), at);
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(bits.RC(), file[i]) << "byte " << i;
    EXPECT_EQ(bits.BS(), file[0x11] | (file[0x12] << 8));
    EXPECT_EQ(bits.RS(), c.codePage);
    const std::uint16_t locators = bits.BS();
    EXPECT_EQ(locators, file[0x15]);
    for (std::uint16_t i = 0; i < locators; ++i) {
      ByteCursor locator(file);
      // A locator in the file header takes nine bytes, one for the number and four each for offset
      // and length, so the one at index 2 starts at 0x19 + 18 = 0x2B.
      locator.Seek(0x19 + 9 * std::size_t{i});
      const std::uint8_t number = locator.U8();
      const std::uint32_t offset = locator.U32(), length = locator.U32();
      EXPECT_EQ(bits.RC(), number);
      // The template lies after the second header, which leaves its locator empty.
      EXPECT_EQ(bits.BL(), number == 4 ? 0 : offset) << "locator " << int{number};
      EXPECT_EQ(bits.BL(), number == 4 ? 0 : length) << "locator " << int{number};
    }
    ASSERT_EQ(bits.BS(), 14);
    std::map<int, std::uint64_t> handles;
    for (int i = 0; i < 14; ++i) {
      const std::uint8_t length = bits.RC();
      const std::uint8_t index = bits.RC();
      std::uint64_t value = 0;
      // The bytes come highest first: 0x01 then 0x2C gives 0x12C. A length of zero leaves the
      // value 0.
      for (std::uint8_t b = 0; b < length; ++b) value = (value << 8) | bits.RC();
      handles[index] = value;
    }
    EXPECT_EQ(handles[0], header.HandleOf("HANDSEED"));
    EXPECT_EQ(handles[2], header.HandleOf("LAYER_CONTROL"));
    EXPECT_EQ(handles[10], header.HandleOf("VP_ENT_HDR_CONTROL"));
    EXPECT_EQ(handles[11], header.HandleOf("NAMED_OBJECTS"));
    EXPECT_EQ(handles[13], header.HandleOf("ACAD_GROUP"));
    // Indexing the map yields 0 for an absent entry, so two missing handles would compare equal
    // above; this rules that out for the named objects.
    EXPECT_NE(handles[11], 0u);
  }
}

// Dense random coordinates leave some pages that gain nothing from compression; those are stored as they are, and the
// file must still read back whole and pass the independent container checker.
TEST(Container, A2007DrawingOfManyRandomLinesReadsBackAndPassesTheContainerChecker) {
  constexpr std::size_t kLines = 50000;
  auto db = Database::NewDrawing(kit::Version::AC1021);
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> place(0, 20000), step(-15, 15);
  for (std::size_t i = 0; i < kLines; ++i) {
    auto line = std::make_unique<kit::LwPolyline>();
    kit::Point2 at{500000 + place(random), 5000000 + place(random)};
    // The point is stored before it moves, so the first one is the random start and each later one
    // lies at most 15 units away on either axis.
    for (int k = 0; k < 10; ++k) line->points.push_back(at), at = {at.x + step(random), at.y + step(random)};
    db->Append(*db->ModelSpace(), std::move(line));
  }
  kit::Audit(*db);
  const auto bytes = WriteDwg(*db, Version::R2007);

  const DwgDrawing back = ReadDwg(bytes);
  const auto& entities = back.database->ModelSpace()->entities;
  ASSERT_EQ(entities.size(), kLines);
  const auto& written = db->ModelSpace()->entities;
  // Compares the first, middle and last polyline for exact equality; the count above covers the
  // loss of any other.
  for (std::size_t i : {std::size_t{0}, kLines / 2, kLines - 1}) {
    EXPECT_EQ(kit::As<kit::LwPolyline>(entities[i].get())->points, kit::As<kit::LwPolyline>(written[i].get())->points)
        << i;
  }

  // The first objects page gains nothing from compression here. A reader that takes an uncompressed page's bytes as
  // they lie, without undoing the interleaving of codewords, finds those objects only where each such page is a
  // single codeword: then their bodies stand in the file verbatim.
  std::size_t found = 0, looked = 0;
  for (const auto& [handle, object] : ReadContainer(bytes).objects) {
    // The search below needs 16 bytes of each body; asking for 24 also leaves out the smallest
    // objects. The first hundred that qualify are enough, as they come from the start of the
    // handle order.
    if (object.body.size() < 24) continue;
    if (++looked > 100) break;
    const std::boyer_moore_horspool_searcher prefix(object.body.begin(), object.body.begin() + 16);
    // A hit means the body's first 16 bytes stand in the file in one piece, which compression or
    // interleaved codewords would break up.
    if (std::search(bytes.begin(), bytes.end(), prefix) != bytes.end()) ++found;
  }
  EXPECT_GE(found, 5u);

  ExpectContainerChecksPass(bytes, "random_lines");
}

}  // namespace
}  // namespace mbx::kit::dwg
