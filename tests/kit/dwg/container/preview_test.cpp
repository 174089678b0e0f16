#include "kit/dwg/container/preview.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/byte_cursor.h"
#include "kit/dwg/container/container.h"
#include "kit/dwg/container/sections.h"
#include "kit/dwg/container/write.h"
#include "kit/dwg/container_checker.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/model/audit.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

struct Bitmap {
  std::int32_t width = 0, height = 0;
  std::uint16_t bits = 0;
  std::uint32_t colours = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t At(int x, int y) const {
    return pixels.at(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(y) * width + x));
  }
  /// Whether the colour is at the pixel or one of its neighbours, which rounding may have chosen instead.
  bool Near(int x, int y, std::uint8_t colour) const {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (At(x + dx, y + dy) == colour) return true;
      }
    }
    return false;
  }
  int Count(std::uint8_t colour) const { return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour)); }
};

Bitmap Parse(std::span<const std::uint8_t> bytes) {
  ByteCursor in(bytes);
  Bitmap b;
  EXPECT_EQ(in.U32(), 40u);
  b.width = in.I32(), b.height = in.I32();
  EXPECT_EQ(in.U16(), 1);
  b.bits = in.U16();
  EXPECT_EQ(in.U32(), 0u);  // not compressed
  const auto pixelCount = static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height);
  EXPECT_EQ(in.U32(), pixelCount);
  in.Skip(8);
  b.colours = in.U32();
  in.Skip(4 + 4 * b.colours);
  const auto rows = in.Take(pixelCount);
  b.pixels.assign(rows.begin(), rows.end());
  EXPECT_EQ(in.Remaining(), 0u);
  return b;
}

// A square of side 10 in red on its own layer, and whatever a case adds.
std::unique_ptr<Database> Square() {
  auto db = Database::NewDrawing(kit::Version::AC1015);
  db->AddLayer("Walls").color = kit::Color::Index(1);
  auto square = std::make_unique<kit::LwPolyline>();
  square->points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  square->flags = kit::LwPolyline::Closed;
  square->layer = "Walls";
  db->Append(*db->ModelSpace(), std::move(square));
  return db;
}

TEST(Preview, TheLineWorkFillsThePictureInItsColours) {
  auto db = Square();
  // A circle inside the square, green by its own colour, and a text in blue by its layer.
  auto circle = std::make_unique<kit::Circle>();
  circle->center = {5, 5, 0}, circle->radius = 2, circle->color = kit::Color::Index(3);
  db->Append(*db->ModelSpace(), std::move(circle));
  db->AddLayer("Names").color = kit::Color::Index(5);
  auto text = std::make_unique<kit::Text>();
  text->text.value = "AB", text->text.insertion = {1, 8, 0}, text->text.height = 1, text->layer = "Names";
  db->Append(*db->ModelSpace(), std::move(text));

  const Bitmap b = Parse(PreviewBitmap(*db));
  EXPECT_EQ(b.width, kPreviewWidth);
  EXPECT_EQ(b.height, kPreviewMaxHeight);  // a square is fitted to the tallest picture
  EXPECT_EQ(b.bits, 8);
  EXPECT_EQ(b.colours, 256u);
  // The square spans the height less the margins, centred across: 184 pixels of 10 units.
  const int left = 36, right = 220, bottom = 4, top = 188;
  for (int y = bottom; y <= top; y += 7) {
    EXPECT_EQ(b.At(left, y), 1) << "left edge at row " << y;
    EXPECT_EQ(b.At(right, y), 1) << "right edge at row " << y;
  }
  for (int x = left; x <= right; x += 7) EXPECT_EQ(b.At(x, bottom), 1) << "bottom edge at column " << x;
  EXPECT_EQ(b.At(left - 2, 100), 0);
  EXPECT_EQ(b.At(127, 95), 0) << "inside the circle";
  EXPECT_TRUE(b.Near(164, 96, 3)) << "the circle's right side, 2 units from its centre";
  EXPECT_TRUE(b.Near(128, 59, 3)) << "and its bottom";
  EXPECT_GT(b.Count(5), 20) << "the text's box";
}

TEST(Preview, HiddenLayersAndEmptyDrawingsLeaveTheBackground) {
  auto db = Square();
  const std::vector<std::uint8_t> before = PreviewBitmap(*db);
  auto hidden = [&](const char* name) {
    auto line = std::make_unique<kit::Line>();
    line->start = {-50, -50, 0}, line->end = {60, 60, 0}, line->layer = name;
    db->Append(*db->ModelSpace(), std::move(line));
  };
  db->AddLayer("Off").off = true;
  db->AddLayer("Frozen").flags = kit::Layer::Frozen;
  hidden("Off");
  hidden("Frozen");
  EXPECT_EQ(PreviewBitmap(*db), before) << "neither the picture nor its extents take hidden entities";

  const Bitmap empty = Parse(PreviewBitmap(*Database::NewDrawing(kit::Version::AC1015)));
  EXPECT_EQ(empty.width, kPreviewWidth);
  EXPECT_EQ(empty.height, kPreviewMinHeight);
  EXPECT_EQ(empty.Count(0), kPreviewWidth * kPreviewMinHeight);
}

// A wide drawing takes the least height; an insert draws its block, a by-block colour taking the insert's.
TEST(Preview, InsertsDrawTheirBlocksInTheInsertsColour) {
  auto db = Database::NewDrawing(kit::Version::AC1015);
  BlockRecord* block = db->AddBlock("Bar");
  auto line = std::make_unique<kit::Line>();
  line->start = {0, 0, 0}, line->end = {100, 0, 0}, line->color = kit::Color::ByBlock();
  db->Append(*block, std::move(line));
  auto insert = std::make_unique<kit::Insert>();
  insert->blockName = "Bar", insert->insertion = {0, 5, 0}, insert->color = kit::Color::Index(6);
  db->Append(*db->ModelSpace(), std::move(insert));
  const Bitmap b = Parse(PreviewBitmap(*db));
  EXPECT_EQ(b.height, kPreviewMinHeight);
  EXPECT_EQ(b.Count(6), kPreviewWidth - 7) << "one row from margin to margin, both ends included";
}

// A block that inserts itself many times over would multiply without end; the picture stops short of that.
TEST(Preview, ABlockInsertedInItselfEndsInTime) {
  auto db = Database::NewDrawing(kit::Version::AC1015);
  BlockRecord* block = db->AddBlock("Loop");
  auto line = std::make_unique<kit::Line>();
  line->end = {1, 1, 0};
  db->Append(*block, std::move(line));
  for (int i = 0; i < 50; ++i) {
    auto self = std::make_unique<kit::Insert>();
    self->blockName = "Loop", self->insertion = {double(i), 0, 0};
    db->Append(*block, std::move(self));
  }
  auto insert = std::make_unique<kit::Insert>();
  insert->blockName = "Loop";
  db->Append(*db->ModelSpace(), std::move(insert));
  // Drawn without a bound this would not end; with it the picture is finished and shows the line work.
  const Bitmap b = Parse(PreviewBitmap(*db));
  EXPECT_GT(b.width * b.height - b.Count(0), 100);
}

// Numbers that a damaged file may hold end the drawing as any other: no endless turn of an arc, no place outside the
// picture.
TEST(Preview, AnglesAndPlacesThatAreNoNumbersOrOverflowEndInTime) {
  for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 1.7e308}) {
    auto db = Square();
    BlockRecord& model = *db->ModelSpace();
    auto arc = std::make_unique<kit::Arc>();
    arc->radius = 1, arc->startAngle = v, arc->endAngle = -v;
    db->Append(model, std::move(arc));
    auto ellipse = std::make_unique<kit::Ellipse>();
    ellipse->startParam = v, ellipse->majorAxis = {v, 1, 0};
    db->Append(model, std::move(ellipse));
    auto line = std::make_unique<kit::Line>();
    line->start = {-v, -v, 0}, line->end = {v, v, 0};
    db->Append(model, std::move(line));
    auto text = std::make_unique<kit::Text>();
    text->text.value = "x", text->text.height = v, text->text.rotation = v;
    db->Append(model, std::move(text));
    const Bitmap b = Parse(PreviewBitmap(*db));
    EXPECT_GE(b.height, kPreviewMinHeight) << v;
    EXPECT_LE(b.height, kPreviewMaxHeight) << v;
  }
}

// Where each version's file holds the preview: the list of images names each by its place in the file.
TEST(Preview, EveryVersionCarriesTheBitmapWhereItsPreviewSaysAndPassesTheChecker) {
  for (const auto& [model, file] : {std::pair{kit::Version::AC1014, Version::R14},
                                    {kit::Version::AC1015, Version::R2000},
                                    {kit::Version::AC1018, Version::R2004},
                                    {kit::Version::AC1021, Version::R2007}}) {
    auto db = Square();
    db->version = model;
    kit::Audit(*db);
    const std::vector<std::uint8_t> bytes = WriteDwg(*db, file);
    const std::vector<std::uint8_t> bitmap = PreviewBitmap(*db);
    // Every version stores the preview section's bytes verbatim somewhere; the file start points at it.
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(kPreviewSentinel), std::end(kPreviewSentinel));
    ASSERT_NE(at, bytes.end()) << VersionCode(file);
    const std::size_t start = static_cast<std::size_t>(at - bytes.begin());
    ByteCursor head(bytes);
    head.Seek(0x0D);
    EXPECT_EQ(head.U32(), start) << VersionCode(file);
    head.Seek(start + 16);
    EXPECT_EQ(head.U32(), 1 + 2 * 9 + 80 + bitmap.size());
    ASSERT_EQ(head.U8(), 2);
    EXPECT_EQ(head.U8(), 1);
    EXPECT_EQ(head.U32(), start + 39);
    EXPECT_EQ(head.U32(), 80u);
    EXPECT_EQ(head.U8(), 2);
    const std::uint32_t bitmapAt = head.U32();
    ASSERT_EQ(head.U32(), bitmap.size());
    EXPECT_TRUE(std::equal(bitmap.begin(), bitmap.end(), bytes.begin() + bitmapAt)) << VersionCode(file);
    // The closing sentinel follows the images at once.
    EXPECT_EQ(bytes.at(bitmapAt + bitmap.size()), static_cast<std::uint8_t>(~kPreviewSentinel[0]));

    ExpectContainerChecksPass(bytes, "preview_" + std::string(VersionCode(file)));
  }
}

// Real drawings read back show their line work: their layers are on where the files say so.
TEST(Preview, RealDrawingsOfEveryVersionShowTheirLineWork) {
  const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  MBX_REQUIRE_SHARED(folder);
  int drawn = 0;
  for (const char* name : {"libredwg_r14_v.dwg", "libredwg_example_r14.dwg", "libredwg_2000_entities-2d.dwg",
                           "libredwg_2004_HatchG.dwg", "libredwg_2007_Line.dwg"}) {
    const fs::path path = folder / name;
    if (!fs::exists(path)) continue;
    const DwgDrawing drawing = ReadDwgFile(path);
    for (const auto& layer : drawing.database->layers) {
      EXPECT_EQ(layer->off, layer->color.index < 0) << name << " layer " << layer->name;
    }
    const Bitmap b = Parse(PreviewBitmap(*drawing.database));
    EXPECT_GT(b.width * b.height - b.Count(0), 20) << name << " draws next to nothing";
    ++drawn;
  }
  EXPECT_GT(drawn, 0);
}

TEST(FileDependencies, FontsImagesAndReferencesOnceEachWithTheirUsers) {
  auto db = Database::NewDrawing(kit::Version::AC1018);
  for (const char* name : {"Plan", "Notes"}) {
    auto style = std::make_unique<kit::TextStyle>();
    style->name = name, style->fontFile = name[0] == 'P' ? "romans.shx" : "ROMANS.SHX", style->bigFontFile = "";
    db->textStyles.Add(std::move(style));
  }
  auto image = std::make_unique<kit::ImageDef>();
  image->fileName = "C:\\photos\\façade.jpg";
  db->AddObject(std::move(image), db->NamedObjects()->handle);
  BlockRecord* site = db->AddBlock("Site");
  site->blockFlags = BlockRecord::External, site->xrefPath = "site.dwg";

  const std::vector<FileDependency> found = FileDependencies(*db);
  // The new drawing's own "Standard" style names the plain shape font, without its extension.
  const std::vector<FileDependency> expected = {{"Acad:Text", "txt.shx", true, 1},
                                                {"Acad:Text", "romans.shx", true, 2},
                                                {"Acad:Image", "C:\\photos\\façade.jpg", false, 1},
                                                {"Acad:XRef", "site.dwg", true, 1}};
  EXPECT_EQ(found, expected);

  // As the section stores them: the features first, then each file with its feature's number.
  for (Version version : {Version::R2004, Version::R2007}) {
    ContainerContent content;
    content.version = version;
    content.dependencies = found;
    const std::vector<std::uint8_t> bytes = detail::FileDepList(content);
    ByteCursor in(bytes);
    const bool wide = version == Version::R2007;
    auto text = [&] {
      const std::uint32_t size = in.U32();
      const auto raw = in.Take(size);
      return wide ? DecodeUtf16Le(raw) : DecodeToUtf8(raw, CodePage::Windows1252());
    };
    ASSERT_EQ(in.U32(), 4u);
    for (const char* feature : {"Acad:Text", "Acad:PlotConfig", "Acad:Image", "Acad:XRef"}) EXPECT_EQ(text(), feature);
    ASSERT_EQ(in.U32(), found.size());
    for (const FileDependency& d : found) {
      EXPECT_EQ(text(), d.fileName);
      for (int unknown = 0; unknown < 3; ++unknown) EXPECT_EQ(text(), "");
      EXPECT_EQ(in.U32(), d.feature == "Acad:Text" ? 0u : d.feature == "Acad:Image" ? 2u : 3u);
      in.Skip(8);
      EXPECT_EQ(in.U16(), d.affectsGraphics ? 1 : 0);
      EXPECT_EQ(in.U32(), d.references);
    }
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
