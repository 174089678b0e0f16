/*
 * Saves drawings as DWG and reads them back, comparing what returns with what went in. Two sources
 * feed the tests: a small drawing built in memory by Sample, and real drawings from the shared
 * folder, whose tests require that folder first. The built drawing proves that content survives in
 * four versions and that a save which would lose something is refused. The real ones prove that
 * objects the model does not describe are carried along, while additions, edits and deletions made
 * in the model still take effect. Results are judged through the reader and, for some saves, also
 * through a separate container checker.
 */
#include "kit/dwg/drawing_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/byte_cursor.h"
#include "kit/dwg/container/header_variables.h"
#include "kit/dwg/container_checker.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/model/audit.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

// A small drawing with what an export puts in: layers with colours, lines, a polyline with a bulge, texts in and out
// of the code page, a block and an insert of it.
std::unique_ptr<Database> Sample(kit::Version version) {
  // The order in which entities are appended below matters: the round-trip test finds them by
  // index, 0 and 1 for the lines, 2 for the polyline, 3 and 4 for the texts, 5 for the insert.
  auto db = Database::NewDrawing(version);
  kit::Layer& roads = db->AddLayer("Roads");
  roads.color = kit::Color::Index(1);
  kit::Layer& names = db->AddLayer("Ortsnamen");
  names.color = kit::Color::Index(5);
  BlockRecord& model = *db->ModelSpace();
  auto line = std::make_unique<kit::Line>();
  line->start = {1, 2, 0}, line->end = {30.5, -4.25, 0};
  line->layer = "Roads";
  db->Append(model, std::move(line));
  kit::XData tag;
  tag.application = db->RegisterApplication("MBX_TEST").name;
  // Group 1003 holds a layer name, so it must name a layer that exists, and the 1002 braces must
  // balance. The mix covers string, 16-bit integer, real and point values.
  tag.items = {{1000, std::string("Straße 7")}, {1070, std::int16_t{42}}, {1040, 2.5},
               {1010, kit::Point3{1, 2, 3}},    {1002, std::string("{")}, {1003, std::string("Roads")},
               {1002, std::string("}")}};
  // back() is still the first line here; this has to run before the next Append.
  model.entities.back()->SetXData(tag);
  auto line3d = std::make_unique<kit::Line>();
  line3d->start = {0, 0, 1}, line3d->end = {1, 1, 2};
  line3d->color = kit::Color::Index(3);
  db->Append(model, std::move(line3d));
  auto poly = std::make_unique<kit::LwPolyline>();
  poly->points = {{0, 0}, {10, 0}, {10, 10}};
  // One bulge per vertex, each for the segment that starts there. The 0.5 bends the side from (10,
  // 0) to (10, 10) into an arc of 4·atan(0.5), about 106 degrees.
  poly->bulges = {0, 0.5, 0};
  poly->flags = kit::LwPolyline::Closed;
  poly->layer = "Roads";
  db->Append(model, std::move(poly));
  for (const char* value : {"Grüße", "Зелёная улица"}) {
    auto text = std::make_unique<kit::Text>();
    text->text.value = value;
    text->text.insertion = {5, 5, 0};
    text->text.height = 2;
    text->layer = "Ortsnamen";
    db->Append(model, std::move(text));
  }
  BlockRecord* block = db->AddBlock("Tree");
  auto circle = std::make_unique<kit::Circle>();
  circle->radius = 1;
  // The circle goes into the block, not into model space, so it does not count among the model's
  // entities.
  db->Append(*block, std::move(circle));
  auto insert = std::make_unique<kit::Insert>();
  insert->blockName = "Tree";
  insert->insertion = {7, 8, 0};
  insert->scale = {2, 2, 2};
  db->Append(model, std::move(insert));
  kit::Audit(*db);
  return db;
}

TEST(DrawingWriter, WrittenDrawingsReadBackWithTheirContent) {
  for (Version version : {Version::R14, Version::R2000, Version::R2004, Version::R2007}) {
    // Maps the DWG version to the model's own version type. The last branch takes whatever is not
    // named, so a version added to the loop without a branch here would be built as AC1021.
    const kit::Version modelVersion = version == Version::R14     ? kit::Version::AC1014
                                      : version == Version::R2000 ? kit::Version::AC1015
                                      : version == Version::R2004 ? kit::Version::AC1018
                                                                  : kit::Version::AC1021;
    const auto db = Sample(modelVersion);
    const auto bytes = WriteDwg(*db, version);
    const DwgDrawing back = ReadDwg(bytes);
    const auto* model = back.database->ModelSpace();
    ASSERT_NE(model, nullptr);
    // Two lines, a polyline, two texts and an insert. The count is asserted because the indexing
    // below relies on it; a failed assertion ends the test, so later versions are then not tried.
    ASSERT_EQ(model->entities.size(), 6u) << VersionCode(version);
    const auto* line = kit::As<kit::Line>(model->entities[0].get());
    ASSERT_NE(line, nullptr);
    // Exact comparison is sound: 30.5 and -4.25 have exact binary forms, so no rounding is
    // involved.
    EXPECT_EQ(line->end, (kit::Point3{30.5, -4.25, 0}));
    EXPECT_EQ(line->layer, "Roads");
    EXPECT_EQ(kit::As<kit::Line>(model->entities[1].get())->color.index, 3);
    const kit::XData* xdata = line->FindXData("MBX_TEST");
    ASSERT_NE(xdata, nullptr) << VersionCode(version);
    // Compared with the list on the drawing that was written, so the order and type of the items
    // must survive as well as their values.
    EXPECT_EQ(xdata->items, db->ModelSpace()->entities[0]->FindXData("MBX_TEST")->items);
    const auto* poly = kit::As<kit::LwPolyline>(model->entities[2].get());
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->points.size(), 3u);
    EXPECT_EQ(poly->Bulge(1), 0.5);
    EXPECT_TRUE(poly->IsClosed());
    EXPECT_EQ(kit::As<kit::Text>(model->entities[3].get())->text.value, "Grüße");
    EXPECT_EQ(kit::As<kit::Text>(model->entities[4].get())->text.value, "Зелёная улица");
    const auto* insert = kit::As<kit::Insert>(model->entities[5].get());
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->blockName, "Tree");
    EXPECT_EQ(insert->scale, (kit::Point3{2, 2, 2}));
    const auto* roads = back.database->layers.Find("Roads");
    ASSERT_NE(roads, nullptr);
    EXPECT_EQ(roads->color.index, 1);
    ASSERT_NE(back.database->blocks.Find("Tree"), nullptr);
    EXPECT_EQ(back.database->blocks.Find("Tree")->entities.size(), 1u);
    // The handle seed lies past every object, wherever the version keeps its references.
    HeaderVariables header;
    header.Read(back.source.headerVariables, version, 1252, 0);
    // The objects are ordered by handle, so the last key is the highest. The seed is the next
    // handle to give out: with 0x50 as the highest, it must be at least 0x51, or a new object
    // would collide with an old one.
    EXPECT_GT(header.HandleOf("HANDSEED"), back.source.objects.rbegin()->first) << VersionCode(version);
    // Setting the variable to an existing folder keeps a copy of each written drawing there, such
    // as sample_AC1015.dwg; unset, nothing is kept.
    if (const char* keep = std::getenv("MBX_DWG_KEEP")) {
      WriteDwgFile(*db, version, fs::path(keep) / ("sample_" + std::string(VersionCode(version)) + ".dwg"));
    }
    // The independent checker of every container check value.
    const fs::path path = fs::temp_directory_path() / ("mbx_dwg_sample_" + std::to_string(::getpid()) + "_" +
                                                       std::string(VersionCode(version)) + ".dwg");
    WriteDwgFile(*db, version, path);
    ExpectContainerChecksPass(path);
    fs::remove(path);
  }
}

TEST(DrawingWriter, ASaveThatWouldLoseContentIsRefusedAndLeavesTheFile) {
  auto db = Sample(kit::Version::AC1015);
  auto solid = std::make_unique<kit::UnknownEntity>();
  solid->dxfName = "3DSOLID";
  solid->Extras().unknownTags = {{100, "AcDbModelerGeometry"}, {70, 1}, {1, "koo"}, {40, 1.5}};  // no field takes 40
  // The reference outlives the move into the database and gives access to the handle, which the
  // expected message prints in hexadecimal.
  kit::Entity& added = db->Append(*db->ModelSpace(), std::move(solid));
  const fs::path path = fs::temp_directory_path() / ("mbx_dwg_refused_" + std::to_string(::getpid()) + ".dwg");
  {
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("before", f);
    // Closing flushes the text, so the file really holds its six bytes before the save is tried.
    std::fclose(f);
  }
  try {
    WriteDwgFile(*db, Version::R2000, path);
    FAIL() << "a drawing with a solid was written without it";
  } catch (const DwgWriteError& e) {
    EXPECT_EQ(e.what(), fmt::format("the 3DSOLID {:X} cannot be written as DWG 2000: the 3DSOLID {:X} holds the group "
                                    "code 40, which its DWG fields have no place for; nothing was written",
                                    added.handle.value, added.handle.value));
  }
  // Six is the length of "before". A file truncated, replaced or removed by the refused save would
  // fail here.
  EXPECT_EQ(fs::file_size(path), 6u);
  fs::remove(path);
}

TEST(DrawingWriter, ALineAppendedToARealDrawingKeepsEverythingElse) {
  const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  MBX_REQUIRE_SHARED(folder);
  int appended = 0;
  std::set<std::string> converted;
  for (const auto& entry : fs::directory_iterator(folder)) {
    DwgDrawing drawing;
    try {
      drawing = ReadDwgFile(entry.path());
    } catch (const FormatError&) {
      continue;  // another version
    }
    const std::size_t before = drawing.database->ModelSpace()->entities.size();
    auto line = std::make_unique<kit::Line>();
    line->start = {0, 0, 0}, line->end = {100, 100, 0};
    // The line is pushed straight into the entity list rather than through Append, so its handle
    // and owner are set by hand. One past the highest handle is free: after 0x2F3 comes 0x2F4.
    line->handle = kit::Handle(drawing.source.objects.rbegin()->first + 1);
    line->owner = drawing.database->ModelSpace()->handle;
    drawing.database->ModelSpace()->entities.push_back(std::move(line));
    const auto bytes = WriteDwg(drawing, drawing.source.version);
    const DwgDrawing back = ReadDwg(bytes);
    EXPECT_EQ(back.database->ModelSpace()->entities.size(), before + 1) << entry.path().filename();
    EXPECT_EQ(back.source.objects.size(), drawing.source.objects.size() + 1) << entry.path().filename();
    // The count alone would miss one object lost while another was added, so each original handle
    // is looked up too. Only presence is checked here, not the contents of the records.
    for (const auto& [handle, record] : drawing.source.objects) {
      const auto found = back.source.objects.find(handle);
      ASSERT_NE(found, back.source.objects.end()) << entry.path().filename() << " lost " << std::hex << handle;
    }
    if (const char* keep = std::getenv("MBX_DWG_KEEP")) {
      std::FILE* f =
          std::fopen((fs::path(keep) / ("appended_" + entry.path().filename().string())).string().c_str(), "wb");
      if (f != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
    }
    // Every container check value of the result, by the independent checker.
    ExpectContainerChecksPass(bytes, "appended_" + entry.path().stem().string());
    // In another version the file's objects are carried across when their kinds have field lists, and the save is
    // refused otherwise.
    if (drawing.source.version == Version::R2000) {
      try {
        WriteDwg(drawing, Version::R2004);
        // Reached only when the conversion did not throw. A refusal is accepted for any single
        // file; the two names checked at the end are the ones that must convert.
        converted.insert(entry.path().filename().string());
      } catch (const DwgWriteError&) {
      }
    }
    ++appended;
  }
  // Guards against a test that passes because the folder was empty or nearly every file was
  // skipped as unreadable.
  EXPECT_GT(appended, 20);
  EXPECT_TRUE(converted.contains("libredwg_2000_entities-2d.dwg"));
  EXPECT_TRUE(converted.contains("libredwg_2000_entities-3d.dwg"));
}

TEST(DrawingWriter, TheSourceKeptOnTheDatabaseCarriesWhatTheModelDoesNotHold) {
  // Its surfaces cross into no version whose layout of them no drawing shows.
  const fs::path file = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg" / "libredwg_2004_Surface.dwg";
  MBX_REQUIRE_SHARED(file);
  DwgDrawing drawing = ReadDwgFile(file);
  // Counted now because the drawing is moved from just below.
  const std::size_t objects = drawing.source.objects.size();
  // Only the database travels, as through the CAD layer.
  const std::unique_ptr<Database> db = KeepSource(std::move(drawing));
  // The write below is given only the database, so this state is the one way the source objects
  // can reach it.
  ASSERT_NE(db->codecState, nullptr);
  const DwgDrawing back = ReadDwg(WriteDwg(*db, Version::R2004));
  EXPECT_EQ(back.source.objects.size(), objects);
  try {
    WriteDwg(*db, Version::R2007);
    FAIL() << "a change of version dropped the objects the model does not hold";
  } catch (const DwgWriteError& e) {
    // Only the part of the message that names the target version and the loss is fixed; the full
    // text is printed on failure.
    EXPECT_NE(std::string(e.what()).find("as DWG 2007 would lose"), std::string::npos) << e.what();
  }
}

TEST(DrawingWriter, ACarriedSaveKeepsEditsAndDeletionsOfTheModel) {
  const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  MBX_REQUIRE_SHARED(folder);
  for (const char* name : {"libredwg_example_r14.dwg", "libredwg_example_2000.dwg", "libredwg_example_2004.dwg",
                           "libredwg_example_2007.dwg"}) {
    DwgDrawing drawing = ReadDwgFile(folder / name);
    auto& entities = drawing.database->ModelSpace()->entities;
    const std::size_t before = entities.size();
    // Copied before the erase, which destroys the entity and its handle with it.
    const std::uint64_t deleted = entities.front()->handle.value;
    entities.erase(entities.begin());
    // Searched after the deletion, so the edited line cannot be the entity just removed.
    kit::Line* edited = nullptr;
    for (auto& e : entities) {
      if ((edited = kit::As<kit::Line>(e.get())) != nullptr) break;
    }
    ASSERT_NE(edited, nullptr) << name;
    edited->end = {123.5, -7.25, 0};
    const std::uint64_t editedHandle = edited->handle.value;
    const DwgDrawing back = ReadDwg(WriteDwg(drawing, drawing.source.version));
    EXPECT_EQ(back.database->ModelSpace()->entities.size(), before - 1) << name;
    // Looks among the stored objects, not just the model: a save that carries source records over
    // could bring the deleted one back there.
    EXPECT_EQ(back.source.objects.count(deleted), 0u) << name;
    const kit::Line* line = nullptr;
    for (const auto& e : back.database->ModelSpace()->entities) {
      // Matched by handle, not position. If the handle came back as another kind of entity, As
      // gives null and the assertion below reports it.
      if (e->handle.value == editedHandle) line = kit::As<kit::Line>(e.get());
    }
    ASSERT_NE(line, nullptr) << name;
    EXPECT_EQ(line->end, (kit::Point3{123.5, -7.25, 0})) << name;
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
