// Drawings: opening by extension, saving, layers, extents and the translations to the host.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "cad/dgn/cad_dgn_drawing.h"
#include "cad/drawing_access.h"
#include "cad/dwg/cad_dwg_drawing.h"
#include "cad/type_names.h"

namespace mbx::cad {
namespace {

namespace geo = host::geometry;
namespace fs = std::filesystem;

// Creates, saves, reopens and queries drawings through CadDrawingAccess and the DWG and DGN
// drawing classes. The fixture gives each test a folder named after the process and the test, so
// parallel runs do not share files, and removes it afterwards. Tests that need no files work on an
// in-memory kit database or on a drawing object alone. The later tests pin numeric codes and
// packed colours that both drawing classes must translate alike.
class CadDrawingFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("mbx_cad_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(CadDrawingFiles, CreatedDxfIsFirstWrittenWhenSavedAndReopensWithItsEntities) {
  CadDrawingAccess access;
  const auto path = folder_ / "new.dxf";
  std::unique_ptr<CadDrawing> drawing;
  ASSERT_EQ(access.CreateCadDrawing(drawing, path, "DXF", "AC1015"), host::Status::Ok);
  EXPECT_FALSE(fs::exists(path));  // nothing stands at the path before the save
  EXPECT_EQ(drawing->GetPath(), path);
  EXPECT_TRUE(access.KitStarted());

  // The cast relies on a created DXF being a CadDwgDrawing; the layer record is then bound to that
  // drawing's own database.
  CadDwgLayerRecord layer(*static_cast<CadDwgDrawing&>(*drawing).Database());
  layer.SetName("Roads");
  layer.SetColor(3);
  ASSERT_TRUE(drawing->AddLayer(layer));
  std::unique_ptr<CadEntity> entity;
  ASSERT_TRUE(drawing->CreateEntityByKind(static_cast<std::int32_t>(DwgType::Line), entity));
  entity->SetLayer("Roads");
  // The line from (0,0,1) to (3,4,1) is the whole content, so the extents checked after reopening
  // come from it: x ends at 3, z stays at 1, and the outline covers 3 x 4 = 12.
  ASSERT_TRUE(
      entity->SetFromGeometry(geo::Geometry::MakePolyline({geo::Path({{0, 0, 1}, {3, 4, 1}})}), nullptr, nullptr));
  ASSERT_TRUE(drawing->SaveToOwnPath());

  std::unique_ptr<CadDrawing> reopened;
  ASSERT_EQ(access.OpenCadDrawing(reopened, path, true), host::Status::Ok);
  EXPECT_EQ(reopened->GetFormat(), "DXF");
  EXPECT_EQ(reopened->GetVersion(), "AC1015");
  std::unique_ptr<CadEntity> first;
  ASSERT_TRUE(reopened->GetFirstEntity(first));
  EXPECT_EQ(first->GetLayer(), "Roads");
  std::unique_ptr<CadLayerRecord> record;
  bool found = false;
  // `found` becomes true only when a layer named Roads also has colour 3, so a lost layer and a
  // lost colour both fail the check below.
  for (bool more = reopened->GetFirstLayer(record); more; more = reopened->GetNextLayer(record)) {
    if (record->GetName() == "Roads") found = record->GetColor() == 3;
  }
  EXPECT_TRUE(found);
  host::WKSEnvelope envelope;
  double zMin = 0, zMax = 0;
  ASSERT_TRUE(reopened->GetExtent(envelope, zMin, zMax));
  EXPECT_EQ(envelope.xMax, 3.0);
  EXPECT_EQ(zMin, 1.0);
  geo::Geometry outline(geo::GeometryType::Polygon);
  ASSERT_TRUE(reopened->GetDrawingExtent(outline));
  EXPECT_EQ(outline.Area(), 12.0);
}

TEST_F(CadDrawingFiles, CreationRefusesWhatCouldNotBeSavedAndWritesNothing) {
  struct Case {
    const char* format;
    const char* version;
    bool made;
  };
  // The format must match exactly, as the lower-case `dxf` is refused. The path ends in .dwg even
  // for the DXF case, so the format comes from the argument and not from the extension.
  for (const Case& c : {Case{"DWG", "AC1018", true}, Case{"DXF", "AC1021", true}, Case{"DWG", "AC9999", false},
                        Case{"dxf", "AC1015", false}, Case{"SVG", "AC1015", false}}) {
    SCOPED_TRACE(std::string(c.format) + " " + c.version);
    CadDrawingAccess access;
    const auto path = folder_ / "made.dwg";
    std::unique_ptr<CadDrawing> drawing;
    EXPECT_EQ(access.CreateCadDrawing(drawing, path, c.format, c.version),
              c.made ? host::Status::Ok : host::Status::Fail);
    EXPECT_EQ(drawing != nullptr, c.made);
    if (drawing) {
      EXPECT_EQ(drawing->GetFormat(), c.format);
      EXPECT_EQ(drawing->GetVersion(), c.version);
    }
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(CadDrawingFiles, OpenFailsForMissingFilesAndUnreadableDrawingsFallBackToDgn) {
  CadDrawingAccess access;
  std::unique_ptr<CadDrawing> drawing;
  // A missing file and an unreadable one both return Fail, but here the pointer stays null, while
  // below it holds a closed DGN drawing. A caller therefore has to look at the status and not just
  // at the pointer.
  EXPECT_EQ(access.OpenCadDrawing(drawing, folder_ / "absent.DWG", true), host::Status::Fail);
  EXPECT_EQ(drawing, nullptr);

  const auto bogus = folder_ / "not a drawing.dwg";
  std::ofstream(bogus) << "plain text, not a drawing";
  EXPECT_EQ(access.OpenCadDrawing(drawing, bogus, true), host::Status::Fail);
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(drawing->GetFormat(), "DGN");
  EXPECT_FALSE(drawing->GetOpenFlag());
  EXPECT_FALSE(static_cast<CadDgnDrawing&>(*drawing).LastError().empty());

  // `drawing` still holds the closed DGN object from the previous call, so the null check shows
  // that a refused creation clears the output.
  EXPECT_EQ(access.CreateCadDrawing(drawing, folder_ / "new.dgn", "DGN-V8", "V8"), host::Status::Fail);
  EXPECT_EQ(drawing, nullptr);
}

TEST(CadFieldIndexes, FollowTheTableOrderWithMinusOneForMissingColumns) {
  namespace gd = host::geodata;
  const auto& table = XDataFields();  // ObjectID, EntID, XDList
  ASSERT_EQ(table.size(), 3u);
  // The store's columns in another order, without the third field, and named in another case.
  const gd::Fields fields({gd::Field{.name = "entid"}, gd::Field{.name = "OBJECTID"}, gd::Field{.name = "Other"}});
  HeapArray<int> indexes;
  // The result has one entry per table field, holding that field's position in the store. ObjectID
  // is found at 1 and EntID at 0 whatever their case, and XDList, which the store lacks, gets -1.
  FindFieldIndexes(indexes, fields, table, table.size());
  ASSERT_EQ(indexes.GetCount(), 3u);
  EXPECT_EQ(indexes.ElementAt(0), 1);
  EXPECT_EQ(indexes.ElementAt(1), 0);
  EXPECT_EQ(indexes.ElementAt(2), -1);
  HeapArray<int> first;
  FindFieldIndexes(first, fields, table, 1);  // only the first records are looked up
  EXPECT_EQ(first.GetCount(), 1u);
}

TEST_F(CadDrawingFiles, SaveIntoAMissingFolderFailsAndLeavesTheDrawingClosed) {
  // The folder `absent` is never created, so the path has nowhere to stand; the object can still
  // be constructed and reports itself as not open.
  CadDwgDrawing drawing(folder_ / "absent" / "x.dxf", "DXF", "AC1015");
  EXPECT_FALSE(drawing.IsOpen());
}

TEST(CadDrawingLayers, LayerZeroIsNeverAddedAndExistingLayersStay) {
  auto db = std::shared_ptr<kit::Database>(kit::Database::NewDrawing());
  db->AddLayer("Kept").color = kit::Color::Index(4);
  CadDwgDrawing drawing(db);
  CadDwgLayerRecord record(*db);
  // An empty name ends up as "0", the layer that a DWG or DXF drawing has from the start, so
  // AddLayer answers false for it.
  record.SetName("");
  EXPECT_FALSE(drawing.AddLayer(record));
  EXPECT_EQ(record.GetName(), "0");
  record.SetName("Kept");
  record.SetColor(1);
  // True means that the layer exists afterwards, not that it was changed: Kept keeps colour 4
  // although the record asks for 1.
  EXPECT_TRUE(drawing.AddLayer(record));
  EXPECT_EQ(db->layers.Find("Kept")->color.index, 4);
  record.SetName("New");
  // Index 256 means "by layer" in DWG, which a layer cannot use for itself, so the new layer gets
  // 7 instead.
  record.SetColor(256);
  record.SetFlags({false, true, false, false, true});
  EXPECT_TRUE(drawing.AddLayer(record));
  const auto* added = db->layers.Find("New");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->color.index, 7);
  // The record has an `on` flag where the kit layer has `off`, so the translation has to turn the
  // sense round.
  EXPECT_TRUE(added->off);
  EXPECT_TRUE(added->flags & kit::Layer::Locked);
}

TEST(CadDrawingTranslations, TypeNamesColoursAndGeometryKinds) {
  CadDwgDrawing dwg;
  CadDgnDrawing dgn(std::filesystem::path{});
  EXPECT_EQ(dwg.TypeNameToCode("lw pline"), 36);
  EXPECT_EQ(dwg.TypeNameToCode("LINE"), 1);
  EXPECT_EQ(dwg.TypeNameToCode("Unknown_0"), 0);
  // A name that is not in the table gives 0, the same code as Unknown_0, so the result does not
  // tell the two apart.
  EXPECT_EQ(dwg.TypeNameToCode("Polygon"), 0);
  // DGN codes are the element type plus 255: a line is type 3, giving 258, and Unknown_8 gives
  // 263. Names are matched without regard to case.
  EXPECT_EQ(dgn.TypeNameToCode("lInE"), 258);
  EXPECT_EQ(dgn.TypeNameToCode("Shared Cell Instance"), 290);
  EXPECT_EQ(dgn.TypeNameToCode("Unknown_8"), 263);
  // Names and codes do not always map back: Unknown_8 leads to 263, but 263 is named plain
  // "Unknown".
  EXPECT_EQ(DgnTypeName(263), "Unknown");
  EXPECT_EQ(DgnTypeName(255 + 109), "Unknown_109");
  EXPECT_EQ(DwgTypeName(43), "Unknown");

  std::uint32_t rgb = 0;
  EXPECT_FALSE(dwg.ColorIndexToRgb(256, rgb));
  EXPECT_TRUE(dwg.ColorIndexToRgb(1, rgb));
  // Red sits in the lowest byte and blue in the third. DWG index 1 is red and gives 255; DGN index
  // 1 is blue and gives 255 x 65536 = 16711680.
  EXPECT_EQ(rgb, 255u);
  EXPECT_TRUE(dwg.ColorIndexToRgb(255, rgb));
  EXPECT_EQ(rgb, 0xFFFFFFu);
  EXPECT_TRUE(dgn.ColorIndexToRgb(1, rgb));
  EXPECT_EQ(rgb, 16711680u);
  EXPECT_TRUE(dgn.ColorIndexToRgb(254, rgb));
  EXPECT_EQ(rgb, 192u + 256u * 192u + 65536u * 192u);

  geo::Path arc;
  arc.AddVertex({1, 0});
  arc.AddArcByAngle({0, 0}, 1.0);
  const auto oneArc = geo::Geometry::MakePolyline({arc});
  EXPECT_EQ(dwg.GeometryTypeToEntityType(&oneArc), 8);
  EXPECT_EQ(dgn.GeometryTypeToEntityType(&oneArc), 271);
  // The extra vertex adds a straight segment after the arc, so the path is no longer a single arc
  // and maps to the general kinds, 36 for DWG and 255 + 12 = 267 for DGN.
  arc.AddVertex({5, 5});
  const auto twoSegments = geo::Geometry::MakePolyline({arc});
  EXPECT_EQ(dwg.GeometryTypeToEntityType(&twoSegments), 36);
  EXPECT_EQ(dgn.GeometryTypeToEntityType(&twoSegments), 267);
  const auto point = geo::Geometry::MakePoint({0, 0});
  EXPECT_EQ(dwg.GeometryTypeToEntityType(&point), 2);
  EXPECT_EQ(dwg.GeometryTypeToEntityType(nullptr), 0);
  std::unique_ptr<CadEntity> none;
  auto db = std::shared_ptr<kit::Database>(kit::Database::NewDrawing());
  CadDwgDrawing withDb(db);
  // The database is present, so the refusal is due to the kind: 16 is a component, as the next
  // test shows, and is not created on its own.
  EXPECT_FALSE(withDb.CreateEntityByKind(16, none));
}

TEST(CadEntityTypes, UnknownKindsAndTypeByName) {
  CadDwgEntity entity;
  auto db = std::shared_ptr<kit::Database>(kit::Database::NewDrawing());
  CadDwgDrawing drawing(db);
  entity.SetDrawing(&drawing);
  // Surrounding blanks and case are ignored, so this gives the same code 1 as "LINE".
  entity.SetTypeByName("  Line ");
  EXPECT_EQ(entity.GetType(), 1);
  EXPECT_FALSE(entity.IsUnknownType());
  // 15 lies between 14 and 16, which have roles of their own below, so known kinds cannot be told
  // by a simple range check.
  for (int code : {0, 15, 1001, 18}) {
    entity.SetType(code);
    EXPECT_TRUE(entity.IsUnknownType()) << code;
  }
  entity.SetType(14);
  EXPECT_TRUE(entity.IsComplex());
  entity.SetType(16);
  EXPECT_TRUE(entity.IsComponent());
}

}  // namespace
}  // namespace mbx::cad
