// A drawing read in one version and saved in another: dimensions keep their styles, images their definitions, and
// what the model does not hold still refuses the change.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/dwg/container/header_variables.h"
#include "kit/dwg/container_checker.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/fields/other_entity_fields.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/objects/types.h"
#include "kit/model/audit.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

constexpr Version kVersions[] = {Version::R14, Version::R2000, Version::R2004, Version::R2007};

// Saved as a CAD program saves: audited first.
std::vector<std::uint8_t> SaveAs(DwgDrawing& drawing, Version version) {
  Audit(*drawing.database);
  return WriteDwg(drawing, version);
}

const kit::Dimension* FirstDimension(const Database& db) {
  for (const auto& e : db.ModelSpace()->entities) {
    if (const auto* d = kit::As<kit::Dimension>(e.get())) return d;
  }
  return nullptr;
}

DimStyleFields StyleOf(const DwgDrawing& drawing, const std::string& name) {
  const kit::OtherRecord* record = drawing.database->dimStyles.Find(name);
  EXPECT_NE(record, nullptr) << name;
  DimStyleFields f;
  if (record == nullptr) return f;
  OpenObject open(drawing.source, drawing.source.objects.at(record->handle.value));
  open.Read(f);
  return f;
}

// A real 2000 drawing whose every object the model holds, with a dimension, saved in each other version: the checker
// passes, every entity comes back, and the dimension keeps its points, its block and its style's variables.
TEST(VersionChange, ARealDrawingWithADimensionKeepsItInEveryVersion) {
  const fs::path file = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg" / "libredwg_2000_entities-2d.dwg";
  MBX_REQUIRE_SHARED(file);
  const DwgDrawing original = ReadDwgFile(file);
  const kit::Dimension* before = FirstDimension(*original.database);
  ASSERT_NE(before, nullptr);
  const DimStyleFields style = StyleOf(original, before->dimStyle);
  for (Version version : kVersions) {
    if (version == original.source.version) continue;
    SCOPED_TRACE(VersionCode(version));
    DwgDrawing drawing = ReadDwgFile(file);
    const std::vector<std::uint8_t> bytes = SaveAs(drawing, version);
    ExpectContainerChecksPass(bytes, "version_" + std::string(VersionCode(version)));
    const DwgDrawing back = ReadDwg(bytes);
    EXPECT_EQ(back.source.version, version);
    EXPECT_EQ(back.database->ModelSpace()->entities.size(), original.database->ModelSpace()->entities.size());
    // Every block, the second paper space and the dimension's anonymous picture too, with its entities.
    ASSERT_EQ(back.database->blocks.Size(), original.database->blocks.Size());
    for (const auto& block : original.database->blocks) {
      const kit::BlockRecord* kept = back.database->blocks.Find(block->name);
      ASSERT_NE(kept, nullptr) << block->name;
      EXPECT_EQ(kept->entities.size(), block->entities.size()) << block->name;
    }
    const kit::Dimension* after = FirstDimension(*back.database);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->dimStyle, before->dimStyle);
    EXPECT_EQ(after->blockName, before->blockName);
    EXPECT_EQ(after->definitionPoint, before->definitionPoint);
    EXPECT_EQ(after->point13, before->point13);
    EXPECT_EQ(after->point14, before->point14);
    if (AtLeast(version, Version::R2000)) {
      EXPECT_EQ(after->measurement, before->measurement);  // R14 keeps none
    }
    const DimStyleFields kept = StyleOf(back, after->dimStyle);
    EXPECT_EQ(kept.textHeight, style.textHeight);
    EXPECT_EQ(kept.arrowSize, style.arrowSize);
    EXPECT_EQ(kept.extOffset, style.extOffset);
    EXPECT_EQ(kept.gap, style.gap);
    EXPECT_EQ(kept.flags, style.flags);
    EXPECT_EQ(kept.textStyle, style.textStyle);
  }
}

// An image with its definition, saved by us in one version and read, then saved in each other: the image still shows
// its definition, which stands in the image dictionary with the reactor that the image owns.
TEST(VersionChange, AnImageKeepsItsDefinitionInEveryVersion) {
  auto db = Database::NewDrawing(kit::Version::AC1015);
  auto def = std::make_unique<kit::ImageDef>();
  def->fileName = "scan.tif";
  def->sizePixels = {100, 50};
  const kit::Handle defHandle = db->AddObject(std::move(def), {}).handle;
  auto image = std::make_unique<kit::Image>();
  image->imageDef = defHandle;
  image->insertion = {10, 20, 0};
  image->size = {100, 50};
  db->Append(*db->ModelSpace(), std::move(image));
  Audit(*db);
  const std::vector<std::uint8_t> first = WriteDwg(*db, Version::R2000);
  for (Version version : kVersions) {
    if (version == Version::R2000) continue;
    SCOPED_TRACE(VersionCode(version));
    DwgDrawing drawing = ReadDwg(first);
    const std::vector<std::uint8_t> bytes = SaveAs(drawing, version);
    ExpectContainerChecksPass(bytes, "version_image_" + std::string(VersionCode(version)));
    const DwgDrawing back = ReadDwg(bytes);
    const kit::Image* shown = nullptr;
    for (const auto& e : back.database->ModelSpace()->entities) shown = shown ? shown : kit::As<kit::Image>(e.get());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->imageDef, defHandle);
    EXPECT_EQ(shown->insertion, (kit::Point3{10, 20, 0}));
    const Container& c = back.source;
    ASSERT_TRUE(c.objects.count(defHandle.value));
    OpenObject open(c, c.objects.at(defHandle.value));
    EXPECT_EQ(open.TypeName(), "IMAGEDEF");
    ImageDefFields fields;
    open.Read(fields);
    EXPECT_EQ(fields.fileName, "scan.tif");
    const ObjectHead head = open.Head();
    ASSERT_EQ(head.reactors.size(), 2u);
    EXPECT_EQ(OpenObject(c, c.objects.at(head.owner)).TypeName(), "DICTIONARY");
    EXPECT_EQ(head.reactors[0], head.owner);
    EXPECT_EQ(head.reactors[1], shown->imageDefReactor.value);
    EXPECT_EQ(OpenObject(c, c.objects.at(head.reactors[1])).Head().owner, shown->handle.value);
  }
}

// The views of the viewport table are read, each with its handle, so that a saved view configuration crosses a
// change of version beside the active one, where the model held only the active view it made itself.
TEST(VersionChange, EveryViewOfTheTableCrossesAChangeOfVersion) {
  auto db = Database::NewDrawing(kit::Version::AC1015);
  Audit(*db);
  auto saved = std::make_unique<kit::ViewportRecord>();
  saved->name = "Survey";
  saved->handle = db->NewHandle();
  saved->owner = db->viewports.table.handle;
  saved->center = {512.5, -20.25};
  saved->height = 75;
  const kit::Handle savedHandle = saved->handle;
  db->viewports.Add(std::move(saved));
  const std::vector<std::uint8_t> first = WriteDwg(*db, Version::R2000);
  for (Version version : kVersions) {
    SCOPED_TRACE(VersionCode(version));
    DwgDrawing drawing = ReadDwg(first);
    ASSERT_NE(drawing.database->viewports.Find("*Active"), nullptr);
    const DwgDrawing back = ReadDwg(version == Version::R2000 ? first : SaveAs(drawing, version));
    const kit::ViewportRecord* view = back.database->viewports.Find("Survey");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->handle, savedHandle);
    EXPECT_EQ(view->center, (kit::Point2{512.5, -20.25}));
    EXPECT_EQ(view->height, 75);
    EXPECT_NE(back.database->viewports.Find("*Active"), nullptr);
    EXPECT_TRUE(back.database->warnings.empty());
  }
}

// What no list here can write in the version saved still refuses a change of version, by name, and the refusal names
// nothing that a change of version carries.
TEST(VersionChange, ObjectsTheModelDoesNotHoldStillRefuse) {
  // The surfaces of a 2004 drawing, whose own fields no drawing shows in the layout of 2007.
  const fs::path file = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg" / "libredwg_2004_Surface.dwg";
  MBX_REQUIRE_SHARED(file);
  DwgDrawing drawing = ReadDwgFile(file);
  try {
    SaveAs(drawing, Version::R2007);
    FAIL() << "objects nobody here decodes were dropped";
  } catch (const DwgWriteError& e) {
    EXPECT_NE(std::string(e.what()).find("would lose an entity that cannot be carried into it (EXTRUDEDSURFACE"),
              std::string::npos)
        << e.what();
    for (const char* modelled : {" DIMENSION", " DIMSTYLE", " IMAGE", " HATCH", " POLYLINE", " VERTEX", " WIPEOUT"}) {
      EXPECT_EQ(std::string(e.what()).find(modelled), std::string::npos) << modelled;
    }
  }
}

// The header variables of a real drawing cross a change of version: each that both versions hold reads back the
// same, but for what the save sets itself.
TEST(VersionChange, TheHeaderVariablesOfARealDrawingCrossAChangeOfVersion) {
  const fs::path file = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg" / "libredwg_2004_Line.dwg";
  MBX_REQUIRE_SHARED(file);
  const DwgDrawing original = ReadDwgFile(file);
  HeaderVariables before;
  before.Read(original.source.headerVariables, original.source.version, WindowsCodePage(original.source.codePage), 0);
  for (Version version : {Version::R2000, Version::R2007}) {
    SCOPED_TRACE(VersionCode(version));
    DwgDrawing drawing = ReadDwgFile(file);
    const DwgDrawing back = ReadDwg(SaveAs(drawing, version));
    HeaderVariables after;
    after.Read(back.source.headerVariables, version, WindowsCodePage(back.source.codePage), 0);
    int same = 0;
    for (const auto& [name, value] : before.Values()) {
      const HeaderValue* now = after.Find(name);
      if (now == nullptr || std::holds_alternative<HandleValue>(value)) continue;
      if (name == "EXTMIN" || name == "EXTMAX" || name == "CEPSNTYPE") continue;  // the save's own
      if (const auto* colour = std::get_if<Colour>(&value)) {                     // 2000 keeps the index alone
        ASSERT_TRUE(std::holds_alternative<Colour>(*now)) << name;
        EXPECT_EQ(std::get<Colour>(*now).index, colour->index) << name;
      } else {
        EXPECT_TRUE(*now == value) << name;
      }
      ++same;
    }
    EXPECT_GT(same, 100);
  }
}

// A multiline names its style by handle: in each other version it still names the file's own style, carried across.
TEST(VersionChange, AMultilineKeepsItsOwnStyleInEveryVersion) {
  const fs::path file = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg" / "libredwg_2000_Multiline.dwg";
  MBX_REQUIRE_SHARED(file);
  for (Version version : kVersions) {
    if (version == Version::R2000) continue;
    SCOPED_TRACE(VersionCode(version));
    DwgDrawing drawing = ReadDwgFile(file);
    const std::vector<std::uint8_t> bytes = SaveAs(drawing, version);
    ExpectContainerChecksPass(bytes, "version_mline_" + std::string(VersionCode(version)));
    const DwgDrawing back = ReadDwg(bytes);
    int lines = 0;
    for (const auto& e : back.database->ModelSpace()->entities) {
      const auto* m = kit::As<kit::MLine>(e.get());
      if (m == nullptr) continue;
      ++lines;
      ASSERT_TRUE(back.source.objects.contains(m->style.value)) << m->style.Hex();
      OpenObject style(back.source, back.source.objects.at(m->style.value));
      EXPECT_EQ(style.Head().type, static_cast<std::uint16_t>(ObjectType::MLineStyle));
      MLineStyleFields f;
      style.Read(f);
      EXPECT_EQ(f.name, m->styleName);
    }
    EXPECT_GT(lines, 0);
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
