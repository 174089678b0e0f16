// The database: defaults of a new drawing, case-blind names, handles, extended data and the audit's repairs.
#include "kit/model/database.h"

#include <gtest/gtest.h>

#include "kit/model/audit.h"
#include "kit/model/kit_error.h"

namespace mbx::kit {
namespace {

TEST(KitNewDrawing, HasWhatACadProgramExpects) {
  auto db = Database::NewDrawing();
  EXPECT_TRUE(db->layers.Has("0"));
  for (const char* lt : {"BYBLOCK", "bylayer", "Continuous"}) EXPECT_TRUE(db->linetypes.Has(lt)) << lt;
  EXPECT_TRUE(db->textStyles.Has("STANDARD"));
  EXPECT_TRUE(db->appIds.Has("ACAD"));
  EXPECT_TRUE(db->viewports.Has("*ACTIVE"));
  ASSERT_NE(db->ModelSpace(), nullptr);
  ASSERT_NE(db->PaperSpace(), nullptr);
  Dictionary* root = db->NamedObjects();
  ASSERT_NE(root, nullptr);
  for (const char* name : {"ACAD_GROUP", "ACAD_LAYOUT", "ACAD_MLINESTYLE", "ACAD_PLOTSTYLENAME"}) {
    EXPECT_FALSE(root->Find(name).IsNull()) << name;
  }
  EXPECT_FALSE(db->ModelSpace()->layout.IsNull());
  EXPECT_EQ(Audit(*db).Count(), 0u);  // a new drawing has nothing to repair
}

// From 2004 on a new drawing also holds the colour book, material and visual style dictionaries and the three
// materials that fall back on the block, the layer or the whole drawing; older versions hold none of them.
TEST(KitNewDrawing, HoldsTheDictionariesAndMaterialsOfItsVersion) {
  for (Version version : {Version::AC1014, Version::AC1015, Version::AC1018, Version::AC1021}) {
    auto db = Database::NewDrawing(version);
    Dictionary* root = db->NamedObjects();
    ASSERT_NE(root, nullptr);
    const bool has = version >= Version::AC1018;
    for (const char* name : {"ACAD_COLOR", "ACAD_MATERIAL", "ACAD_VISUALSTYLE"}) {
      EXPECT_EQ(root->Find(name).IsNull(), !has) << name << " in " << VersionText(version);
    }
    if (!has) continue;
    const auto* materials = As<Dictionary>(static_cast<DbObject*>(db->Find(root->Find("ACAD_MATERIAL")).object));
    ASSERT_NE(materials, nullptr);
    for (const char* name : {"ByBlock", "ByLayer", "Global"}) {
      const auto* material = static_cast<const DbObject*>(db->Find(materials->Find(name)).object);
      ASSERT_NE(material, nullptr) << name;
      EXPECT_EQ(material->dxfName, "MATERIAL");
      EXPECT_EQ(material->owner, materials->handle);
      ASSERT_TRUE(material->extras);
      EXPECT_EQ(material->extras->reactors, std::vector<Handle>{materials->handle});
    }
    EXPECT_EQ(Audit(*db).Count(), 0u);
    EXPECT_EQ(materials->entries.size(), 3u);  // a second audit adds nothing
  }
}

// An image definition stands in the image dictionary under its file's name, which it names as its first reactor;
// reactors that point at nothing in the drawing are dropped, those of its images kept.
TEST(KitAudit, EntersImageDefinitionsInTheImageDictionary) {
  auto db = Database::NewDrawing();
  auto reactor = std::make_unique<UnknownObject>();
  reactor->dxfName = "IMAGEDEF_REACTOR";
  const Handle reactorHandle = db->AddObject(std::move(reactor), {}).handle;
  Handle defs[2];
  for (int i = 0; i < 2; ++i) {
    auto def = std::make_unique<ImageDef>();
    def->fileName = i == 0 ? "C:\\maps\\site.png" : "other/site.tif";
    def->Extras().reactors = {Handle(0xFFFFF), reactorHandle};
    defs[i] = db->AddObject(std::move(def), {}).handle;
  }
  Audit(*db);
  Dictionary* root = db->NamedObjects();
  const auto* images = As<Dictionary>(static_cast<DbObject*>(db->Find(root->Find("ACAD_IMAGE_DICT")).object));
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(images->Find("site"), defs[0]);
  EXPECT_EQ(images->Find("site_2"), defs[1]);
  ASSERT_TRUE(images->extras);
  EXPECT_EQ(images->extras->reactors, std::vector<Handle>{root->handle});
  for (const Handle h : defs) {
    const auto* def = static_cast<const DbObject*>(db->Find(h).object);
    EXPECT_EQ(def->owner, images->handle);
    EXPECT_EQ(def->extras->reactors, (std::vector<Handle>{images->handle, reactorHandle}));
  }
  Audit(*db);
  EXPECT_EQ(images->entries.size(), 2u);
}

TEST(KitHandles, AreUniqueAndOpenTellsWhyNot) {
  auto db = Database::NewDrawing();
  auto& line = db->Append(*db->ModelSpace(), std::make_unique<Line>());
  EXPECT_EQ(db->Open(line.handle).object, &line);
  EXPECT_EQ(line.owner, db->ModelSpace()->handle);
  auto code = [&](Handle h) {
    try {
      db->Open(h);
    } catch (const KitError& e) {
      return e.Code();
    }
    return ResultCode::Ok;
  };
  EXPECT_EQ(code(Handle()), ResultCode::NullObjectId);
  line.erased = true;
  EXPECT_EQ(code(line.handle), ResultCode::WasErased);
  EXPECT_GT(db->HandleSeed().value, line.handle.value);
  EXPECT_EQ(Handle::FromHex("1f")->value, 31u);
  EXPECT_EQ(Handle(0xABC).Hex(), "ABC");
  EXPECT_FALSE(Handle::FromHex("xyz"));
}

// Handles below a reserved seed (objects a file holds outside the model) or below a file's own seed are never given,
// not even after the audit rebuilds the index.
TEST(KitHandles, TheAuditGivesNoneBelowAReservedOrFileSeed) {
  auto reserved = Database::NewDrawing();
  reserved->ReserveHandlesBelow(Handle(0x400));
  auto seeded = Database::NewDrawing();
  seeded->SetHeader("$HANDSEED", {Tag(5, "3A0")});
  for (auto* db : {reserved.get(), seeded.get()}) {
    const std::uint64_t floor = db == seeded.get() ? 0x3A0 : 0x400;
    Audit(*db);
    EXPECT_GE(db->AddLayer("new").handle.value, floor);
    EXPECT_GE(db->Append(*db->ModelSpace(), std::make_unique<Line>()).handle.value, floor);
    db->ReindexHandles();
    EXPECT_GE(db->NewHandle().value, floor);
  }
}

TEST(KitTables, NamesAreCaseBlindAndUnique) {
  Database db;
  auto layer = std::make_unique<Layer>();
  layer->name = "Walls";
  ASSERT_NE(db.layers.Add(std::move(layer)), nullptr);
  auto again = std::make_unique<Layer>();
  again->name = "WALLS";
  EXPECT_EQ(db.layers.Add(std::move(again)), nullptr);
  EXPECT_EQ(db.layers.Find("walls")->name, "Walls");
}

TEST(KitExtendedData, ChainsCheckTheKindOfEveryValue) {
  Line line;
  line.SetXData({"APP", {{1000, std::string("text")}, {1070, std::int16_t{3}}, {1010, Point3{1, 2, 3}}}});
  const ResultBuffer chain = ResultBuffer::FromXData(*line.XDataList());
  ASSERT_EQ(chain.Size(), 4u);
  EXPECT_EQ(chain.GetString(0), "APP");
  EXPECT_EQ(chain.GetInt16(2), 3);
  EXPECT_EQ(chain.GetPoint(3).z, 3);
  EXPECT_THROW(chain.GetDouble(1), KitError);
  EXPECT_EQ(chain.ToXData(), *line.XDataList());
  ResultBuffer orphan;
  orphan.Append({1000, std::string("no application")});
  EXPECT_THROW(orphan.ToXData(), KitError);
  line.SetXData({"app", {}});  // an empty list removes the application's data, found case-blind
  EXPECT_EQ(line.FindXData("APP"), nullptr);
}

TEST(KitAudit, RepairsWhatFilesLeaveOut) {
  auto db = Database::NewDrawing();
  auto line = std::make_unique<Line>();
  line->layer = "Missing";
  line->linetype = "DASHED";
  line->SetXData({"UNREGISTERED", {{1000, std::string("x")}}});
  db->Append(*db->ModelSpace(), std::move(line));
  auto insert = std::make_unique<Insert>();
  insert->blockName = "NOWHERE";
  db->Append(*db->ModelSpace(), std::move(insert));
  const AuditReport report = Audit(*db);
  EXPECT_EQ(report.Count(), 4u);
  EXPECT_TRUE(db->layers.Has("MISSING"));
  EXPECT_TRUE(db->linetypes.Has("dashed"));
  EXPECT_TRUE(db->appIds.Has("UNREGISTERED"));
  EXPECT_TRUE(db->blocks.Has("NOWHERE"));
  EXPECT_EQ(Audit(*db).Count(), 0u);
  db->layers.Find("MISSING")->description = "kept as extended data";
  Audit(*db);
  const XData* x = db->layers.Find("MISSING")->FindXData("AcAecLayerStandard");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(std::get<std::string>(x->items.at(1).value), "kept as extended data");
}

}  // namespace
}  // namespace mbx::kit
