// The kit's services: messages, progress, code pages, fonts, and drawings read and written through them.
#include "cad/kit_host_services.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "cad/font_lookup.h"
#include "cad/kit_operations.h"
#include "kit/dwg/container/header_variables.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/objects/reader.h"
#include "kit/model/kit_error.h"
#include "support/shared_files.h"

namespace mbx::cad {
namespace {

namespace fs = std::filesystem;

TEST(KitMessages, TableTextsAndUnknownCodes) {
  EXPECT_EQ(FormatKitMessage(0), "No error");
  EXPECT_EQ(FormatKitMessage(32), "File write error");
  EXPECT_EQ(FormatKitMessage(474), "*Cancel*");
  // 474 still has a text and its neighbour 475 has none. An unknown code gives a text that holds
  // the number, not an exception.
  EXPECT_EQ(FormatKitMessage(475), "Unknown message (code: 475)");
  // The two class names fill the places of the message in the order of the arguments.
  EXPECT_EQ(FormatKitMessage(52, "", "AcDbLine", "AcDbArc"), "Object of class AcDbLine can't be cast to AcDbArc.");
}

TEST(KitProgress, ReportPointsEveryMoreThanSevenTenthsOfAPercent) {
  struct Case {
    int limit, steps, points;
  };
  // With a limit of 200 a step is 0.5%, too little to report, and the second step makes 1%, so 200
  // steps give 100 points. With a limit of 100 a step is 1% and each one reports. A limit of 0
  // must report nothing and must not divide by zero.
  for (const Case c : {Case{200, 200, 100}, Case{100, 100, 100}, Case{0, 10, 0}}) {
    CadProgressMeter meter;
    meter.SetLimit(c.limit);
    for (int i = 0; i < c.steps; ++i) meter.Step();
    EXPECT_EQ(meter.ReportPoints(), c.points) << "limit " << c.limit;
  }
  CadProgressMeter meter;
  meter.SetLimit(100);
  meter.Step();
  EXPECT_EQ(meter.LastReport(), "1.00%");
}

TEST(KitCodePages, WindowsPagesMapToKitNumbers) {
  EXPECT_EQ(KitCodePage(1252), 30);
  EXPECT_EQ(KitCodePage(932), 38);
  EXPECT_EQ(KitCodePage(1200), 43);
  // A page outside the mapping gives 0 and does not throw.
  EXPECT_EQ(KitCodePage(437), 0);
}

TEST(KitStart, CountedStartsAndAStopWithoutStart) {
  // This holds only while no start is open in the process, so a test that starts the kit must stop
  // it as often as it started it.
  EXPECT_THROW(StopDwgKit(), kit::KitError);
  StartDwgKit(GlobalHostServices());
  StartDwgKit(GlobalHostServices());
  StopDwgKit();
  // Two starts and one stop leave one start open, so the kit stays up until the second stop.
  EXPECT_TRUE(DwgKitStarted());
  StopDwgKit();
  EXPECT_FALSE(DwgKitStarted());
}

TEST(KitVersions, ExactTexts) {
  for (const char* text : {"AC1014", "AC1015", "AC1018", "AC1021"})
    EXPECT_EQ(VersionToText(VersionFromText(text)), text);
  // The comparison is case-sensitive: lower case is an unknown version, not a variant spelling.
  EXPECT_EQ(VersionFromText("ac1015"), kit::Version::Unknown);
  EXPECT_EQ(VersionToText(kit::Version::Unknown), "");
}

TEST(KitFonts, FindsInstalledFamiliesOnlyAndNeverPaths) {
  EXPECT_FALSE(FindTrueTypeFontFile({"No Such Family 9731", 0, false, false}));
  EXPECT_FALSE(FindTrueTypeFontFile({"/etc/passwd", 0, false, false}));
  EXPECT_FALSE(FindTrueTypeFontFile({"", 0, false, false}));
  const auto regular = FindTrueTypeFontFile({"DejaVu Sans", 0, false, false});
  if (!regular) GTEST_SKIP() << "the DejaVu fonts are not installed";
  EXPECT_TRUE(fs::exists(*regular));
  // The family is written in lower case and without its space, so the lookup has to ignore both.
  // The bold flag must lead to a different file than the regular face.
  const auto bold = FindTrueTypeFontFile({"dejavusans", 0, true, false});
  ASSERT_TRUE(bold);
  EXPECT_NE(*bold, *regular);
  // Measured widths grow with the text and the height; an unknown font falls back to a fixed estimate.
  const double w = MeasureTextWidth("Wide text", {"DejaVu Sans", 0, false, false}, 2.5);
  EXPECT_GT(w, 0);
  // The width is proportional to the height, so 5.0 gives twice the width of 2.5.
  EXPECT_NEAR(MeasureTextWidth("Wide text", {"DejaVu Sans", 0, false, false}, 5.0), 2 * w, 1e-9);
  EXPECT_LT(MeasureTextWidth("iiii", {"DejaVu Sans", 0, false, false}, 2.5),
            MeasureTextWidth("WWWW", {"DejaVu Sans", 0, false, false}, 2.5));
  // Without a face each character counts 0.6 of the height: 3 * 0.6 * 2 = 3.6.
  EXPECT_DOUBLE_EQ(MeasureTextWidth("abc", {"No Such Family 9731", 0, false, false}, 2), 3.6);
}

TEST(KitFonts, CachedWidthsAreTheMeasuredOnes) {
  if (!FindTrueTypeFontFile({"DejaVu Sans", 0, false, false})) GTEST_SKIP() << "the DejaVu fonts are not installed";
  TextWidthCache cache;
  // Fonts that differ in weight only, and one not installed, in turn over texts that share their glyphs.
  const kit::FontDescription fonts[] = {
      {"DejaVu Sans", 0, false, false}, {"DejaVu Sans", 0, true, false}, {"No Such Family 9731", 0, false, false}};
  // The first pass fills the cache and the second asks again for the same pairs. The comparison is
  // exact, not near, so a cached width must be computed just as a measured one, also for
  // multi-byte characters and the empty text.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& font : fonts)
      for (const char* text : {"Wide text", "text", "Größe 7", "\xE6\x9D\xB1 a", ""})
        EXPECT_EQ(cache.Width(text, font), MeasureTextWidth(text, font, 1.0)) << font.typeface << font.bold << text;
  // The two fonts differ in nothing but the bold flag. If the cache left the flag out of its key,
  // the second font would get the widths of the first.
  EXPECT_NE(cache.Width("Wide text", fonts[0]), cache.Width("Wide text", fonts[1]));
}

TEST(KitDrawings, WrittenAndReadThroughTheServices) {
  const fs::path folder = fs::temp_directory_path() / ("mbx_kit_ops_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  auto db = CreateDatabase(kit::Version::AC1018);
  auto line = std::make_unique<kit::Line>();
  line->end = {3, 4, 0};
  // The database takes the line over, so the pointer is empty afterwards and must not be used.
  db->Append(*db->ModelSpace(), std::move(line));
  for (SaveType type : {SaveType::Dxf, SaveType::Dxb}) {
    const fs::path path = folder / (type == SaveType::Dxf ? "a.dxf" : "b.dxf");
    WriteDrawing(GlobalHostServices(), *db, path, type, kit::Version::AC1018);
    auto again = GlobalHostServices().ReadFile(path);
    // The file type read back tells the two formats apart: 1 for the DXF file and 2 for the DXB
    // file.
    EXPECT_EQ(again->fileType, type == SaveType::Dxf ? 1 : 2);
    EXPECT_EQ(again->fileVersion, kit::Version::AC1018);
    ASSERT_EQ(again->ModelSpace()->entities.size(), 1u);
    const auto* active = again->viewports.Find("*Active");
    ASSERT_NE(active, nullptr);
    // The line reaches x = 3, and the middle of its extent from 0 is 1.5.
    EXPECT_NEAR(active->center.x, 1.5, 1e-9);  // zoomed to the extents before writing
  }
  EXPECT_THROW(GlobalHostServices().ReadFile(folder / "missing.dxf"), kit::FileException);
  fs::remove_all(folder);
}

// The entries of a DWG file's named-object dictionary.
std::set<std::string> RootEntries(const fs::path& path) {
  // The file is read at the level of its container and not through the host services, so the
  // result shows what is stored on disk and nothing that opening a drawing might add.
  const kit::dwg::DwgDrawing drawing = kit::dwg::ReadDwgFile(path);
  const kit::dwg::Container& c = drawing.source;
  kit::dwg::HeaderVariables header;
  header.Read(c.headerVariables, c.version, kit::dwg::WindowsCodePage(c.codePage), 0);
  // The header variables must be read first: they give the handle of the root dictionary, and the
  // handle gives the object's place in the container.
  kit::dwg::OpenObject root(c, c.objects.at(header.HandleOf("NAMED_OBJECTS")));
  kit::dwg::DictionaryFields fields;
  root.Read(fields);
  return {fields.names.begin(), fields.names.end()};
}

// A drawing read in 2000 and saved in 2004 holds what every 2004 file holds, as a new 2004 drawing does.
TEST(KitDrawings, ADrawingSavedInANewerVersionHoldsWhatThatVersionNeeds) {
  const fs::path source = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg" / "libredwg_2000_entities-2d.dwg";
  MBX_REQUIRE_SHARED(source);
  const fs::path folder = fs::temp_directory_path() / ("mbx_kit_version_change_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  auto db = GlobalHostServices().ReadFile(source);
  // The source has no such entry, so finding it in the saved file shows that the save added it.
  ASSERT_EQ(RootEntries(source).count("ACAD_MATERIAL"), 0u);
  WriteDrawing(GlobalHostServices(), *db, folder / "a.dwg", SaveType::Dwg, kit::Version::AC1018);
  const std::set<std::string> entries = RootEntries(folder / "a.dwg");
  for (const char* name : {"ACAD_COLOR", "ACAD_MATERIAL", "ACAD_VISUALSTYLE", "ACAD_GROUP", "ACAD_LAYOUT"}) {
    EXPECT_EQ(entries.count(name), 1u) << name;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace mbx::cad
