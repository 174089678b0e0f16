#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/byte_cursor.h"
#include "kit/dwg/container/write.h"
#include "kit/dwg/container_content.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dwg/fields/table_fields.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/objects/writer.h"
#include "kit/model/audit.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

// Objects whose bits are damaged but whose check values are right: what a careless writer makes. Every such file
// must read or fail with a FormatError, never crash, hang or allocate without bound; a damaged object that reading
// notices is counted in a warning, not the end of the drawing.
TEST(Damage, BrokenObjectsWithValidCheckValuesFailCleanly) {
  const fs::path path = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg" / "libredwg_example_2000.dwg";
  MBX_REQUIRE_SHARED(path);
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const Container original = ReadContainer(bytes);
  const ContainerContent content = ContentOf(original);
  std::mt19937 random(11);
  int failed = 0, read = 0, warned = 0;
  for (int round = 0; round < 300; ++round) {
    ContainerContent damaged = content;
    auto it = damaged.objects.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(random() % damaged.objects.size()));
    auto& body = it->second;
    if (body.size() < 3) continue;
    switch (round % 3) {
      case 0:  // flipped bits past the type and handle
        for (int k = 0; k < 4; ++k)
          body[2 + random() % (body.size() - 2)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:  // a cut body
        body.resize(2 + random() % (body.size() - 2));
        break;
      default:  // a run of 0xFF, which makes the largest counts and sizes
        for (std::size_t k = 6; k < body.size() && k < 14; ++k) body[k] = 0xFF;
        break;
    }
    try {
      const DwgDrawing drawing = ReadDwg(WriteContainer(damaged));
      ++read;
      if (!drawing.database->warnings.empty()) ++warned;
    } catch (const FormatError&) {
      ++failed;
    }
  }
  EXPECT_GT(warned, 50);
  EXPECT_GT(read + failed, 250);
}

// One object that cannot be decoded costs only itself: the drawing reads, the warning names the object's kind and
// handle, and a save, in the version read or another, refuses to copy it as good or to lose it.
TEST(Damage, AnObjectThatCannotBeDecodedIsKeptCountedAndNotSavedAsGood) {
  const fs::path path = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg" / "libredwg_sample_2000.dwg";
  MBX_REQUIRE_SHARED(path);
  const DwgDrawing whole = ReadDwgFile(path);
  ASSERT_TRUE(whole.database->warnings.empty());
  std::uint64_t line = 0;
  std::size_t entities = whole.database->ModelSpace()->entities.size();
  for (const auto& e : whole.database->ModelSpace()->entities) {
    if (e->kind == EntityKind::Line) line = e->handle.value;
  }
  ASSERT_NE(line, 0u);

  ContainerContent content = ContentOf(whole.source);
  std::vector<std::uint8_t>& body = content.objects.at(line);
  body.resize(body.size() / 2);  // the line's points run past its end
  const std::vector<std::uint8_t> cut = body;

  DwgDrawing drawing = ReadDwg(WriteContainer(content));
  EXPECT_EQ(drawing.database->ModelSpace()->entities.size(), entities - 1);
  ASSERT_EQ(drawing.database->warnings.size(), 1u);
  const std::string& warning = drawing.database->warnings.front();
  EXPECT_NE(warning.find("1 LINE object"), std::string::npos) << warning;
  EXPECT_NE(warning.find(fmt::format("handle {:X}", line)), std::string::npos) << warning;
  EXPECT_TRUE(drawing.source.undecoded.contains(line));

  // A kind that is read here and does not decode is not copied as good into a save in the drawing's own version:
  // its readers would meet it as they met it here.
  Audit(*drawing.database);
  try {
    WriteDwg(drawing, drawing.source.version);
    ADD_FAILURE() << "a drawing with an undecoded line was saved in its own version";
  } catch (const DwgWriteError& e) {
    EXPECT_NE(std::string(e.what()).find(fmt::format("the LINE {:X} does not decode as its kind", line)),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(drawing.source.objects.at(line).body, cut);
  drawing.database->version = kit::Version::AC1018;
  Audit(*drawing.database);
  try {
    WriteDwg(drawing, Version::R2004);
    ADD_FAILURE() << "a drawing with an undecoded line was saved in another version";
  } catch (const DwgWriteError& e) {
    EXPECT_NE(std::string(e.what()).find(fmt::format("the LINE {:X} does not decode as its kind", line)),
              std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("a save as DWG 2004 cannot carry it across"), std::string::npos) << e.what();
  }
}

// An object filed in the object map under another handle than its own, its check value intact, is read as one that
// cannot be decoded; a save in the version read refuses it naming both handles, where it copied it as it stood.
TEST(Damage, AnObjectFiledUnderAnotherHandleRefusesTheSave) {
  const fs::path path = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg" / "libredwg_sample_2000.dwg";
  MBX_REQUIRE_SHARED(path);
  const DwgDrawing whole = ReadDwgFile(path);
  std::vector<std::uint64_t> lines;
  for (const auto& e : whole.database->ModelSpace()->entities) {
    if (e->kind == EntityKind::Line) lines.push_back(e->handle.value);
  }
  ASSERT_GE(lines.size(), 2u);
  ContainerContent content = ContentOf(whole.source);
  content.objects.at(lines[0]) = content.objects.at(lines[1]);
  DwgDrawing drawing = ReadDwg(WriteContainer(content));
  ASSERT_TRUE(drawing.source.undecoded.contains(lines[0]));
  Audit(*drawing.database);
  try {
    WriteDwg(drawing, drawing.source.version);
    ADD_FAILURE() << "a drawing with an object under another handle was saved in its own version";
  } catch (const DwgWriteError& e) {
    EXPECT_NE(std::string(e.what()).find(fmt::format("the LINE filed under the handle {:X} in the drawing's object map "
                                                     "gives {:X} as its own handle",
                                                     lines[0], lines[1])),
              std::string::npos)
        << e.what();
  }
}

// A 2004 block list that names an entity of model space a second time is damage too: the entity stays in model
// space, once, the warning says so, and the rest of the drawing reads.
TEST(Damage, AnEntityListedByTwoBlocksStaysInTheFirst) {
  const fs::path path = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg" / "libredwg_2004_Line.dwg";
  if (!fs::exists(path)) GTEST_SKIP() << "no real drawings in " << MBX_SHARED_DIR;
  const DwgDrawing whole = ReadDwgFile(path);
  const std::uint64_t line = whole.database->ModelSpace()->entities.at(0)->handle.value;
  const std::uint64_t paper = whole.database->PaperSpace()->handle.value;
  ContainerContent content = ContentOf(whole.source);
  OpenObject record(whole.source, whole.source.objects.at(paper));
  BlockHeaderFields f;
  record.Read(f);
  f.entities.push_back(line);
  ObjectFrame frame;
  frame.type = record.Head().type, frame.handle = paper, frame.owner = record.Head().owner;
  content.objects[paper] = BuildObject(content.version, 1252, frame, f);

  const DwgDrawing drawing = ReadDwg(WriteContainer(content));
  EXPECT_EQ(drawing.database->ModelSpace()->entities.size(), 1u);
  EXPECT_TRUE(drawing.database->PaperSpace()->entities.empty());
  const std::uint64_t model = drawing.database->ModelSpace()->handle.value;
  ASSERT_LT(model, paper);  // model space lists it first
  EXPECT_EQ(drawing.database->warnings,
            std::vector<std::string>{fmt::format("entity {:X} is listed by blocks {:X} and {:X}; it is kept in {:X}",
                                                 line, model, paper, model)});
}

// A file that is no drawing at all, or too short to name its version, fails for what it is: no place in it is
// named, since the fault is the file as a whole.
TEST(Damage, AFileThatIsNoDrawingNamesNoPlaceInIt) {
  for (const std::string text : {"AC", "not a drawing of any kind"}) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    try {
      (void)ReadDwg(bytes);
      ADD_FAILURE() << text << " was read";
    } catch (const FormatError& e) {
      EXPECT_FALSE(e.HasOffset()) << e.what();
      EXPECT_EQ(std::string_view(e.what()).find("byte offset"), std::string_view::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
