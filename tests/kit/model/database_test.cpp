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
