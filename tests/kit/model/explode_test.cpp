// Explosion of inserts, multiple inserts, dimensions and proxies into world-coordinate entities, with limits.
#include <cstring>
#include <numbers>

#include <gtest/gtest.h>

#include "kit/model/entity_geometry.h"

namespace mbx::kit {
namespace {

// Block B has its base point at (1, 0, 0), where its line starts and its circle is centred. Of its
// two attribute definitions only the one with flag 2 is constant.
struct Fixture {
  std::unique_ptr<Database> db = Database::NewDrawing();
  BlockRecord* block = nullptr;
  Fixture() {
    block = db->AddBlock("B");
    block->basePoint = {1, 0, 0};
    auto line = std::make_unique<Line>();
    line->start = {1, 0, 0}, line->end = {2, 0, 0};
    db->Append(*block, std::move(line));
    auto circle = std::make_unique<Circle>();
    circle->center = {1, 0, 0}, circle->radius = 1;
    db->Append(*block, std::move(circle));
    auto variable = std::make_unique<AttDef>();
    variable->tag = "VAR";
    db->Append(*block, std::move(variable));
    auto constant = std::make_unique<AttDef>();
    constant->tag = "CONST", constant->flags = 2;
    db->Append(*block, std::move(constant));
  }
};

TEST(KitExplode, PlacesBlockEntitiesInTheWorld) {
  Fixture f;
  Insert insert;
  insert.blockName = "B", insert.insertion = {10, 10, 0}, insert.rotation = std::numbers::pi / 2;
  insert.scale = {2, 2, 2};
  insert.attributes.emplace_back();
  const auto parts = Explode(insert, *f.db);
  ASSERT_EQ(parts.size(), 3u);  // line, circle, constant definition; no attributes, no variable definition
  const auto* line = As<Line>(parts[0].get());
  ASSERT_NE(line, nullptr);
  // The line's end lies 1 from the base point along x; scaled by 2 and turned a quarter that is
  // (0, 2), which the insertion moves to (10, 12).
  EXPECT_NEAR(line->start.x, 10, 1e-12);
  EXPECT_NEAR(line->end.y, 12, 1e-12);  // base point at the insertion, scaled by 2, turned a quarter
  EXPECT_NEAR(As<Circle>(parts[1].get())->radius, 2, 1e-12);
  EXPECT_EQ(As<AttDef>(parts[2].get())->tag, "CONST");
}

TEST(KitExplode, UnevenScaleMakesEllipsesAndMinsertRepeatsPerCell) {
  Fixture f;
  Insert insert;
  insert.blockName = "B", insert.scale = {1, 3, 1};
  insert.rowCount = 2, insert.columnCount = 3, insert.rowSpacing = 5, insert.columnSpacing = 7;
  const auto parts = Explode(insert, *f.db);
  // Each of the 2 x 3 cells gives a line, an ellipse and the constant definition.
  ASSERT_EQ(parts.size(), 18u);
  EXPECT_NE(As<Ellipse>(parts[1].get()), nullptr);
  // Parts 15 to 17 are the last cell, column 2 and row 1: 2 * 7 = 14 across, 5 up. The y scale of
  // 3 does not stretch the spacing, or y would be 15.
  const auto* last = As<Line>(parts[15].get());
  ASSERT_NE(last, nullptr);
  EXPECT_NEAR(last->start.x, 14, 1e-12);
  EXPECT_NEAR(last->start.y, 5, 1e-12);
}

TEST(KitExplode, HugeCountsAndCyclesAreBounded) {
  Fixture f;
  Insert insert;
  insert.blockName = "B", insert.rowCount = 30000, insert.columnCount = 30000;
  // 900 million cells are asked for; the result is cut at 1000 parts, not refused.
  EXPECT_EQ(Explode(insert, *f.db, {16, 1000}).size(), 1000u);
  // A block that inserts itself: explosion is one level, extents stop at the depth limit.
  auto self = std::make_unique<Insert>();
  self->blockName = "B";
  f.db->Append(*f.block, std::move(self));
  Insert outer;
  outer.blockName = "B";
  EXPECT_TRUE(EntityExtents(outer, *f.db).IsValid());
  // The nested insert comes out whole, as the fourth part.
  EXPECT_EQ(Explode(outer, *f.db).size(), 4u);
}

TEST(KitExplode, ProxiesGiveTheirStoredGraphics) {
  Proxy proxy;
  proxy.layer = "P";
  auto put = [&](const auto& v) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&v);
    proxy.graphics.insert(proxy.graphics.end(), raw, raw + sizeof v);
  };
  put(std::uint32_t{0}), put(std::uint32_t{2});      // size (unused), two records
  // Each record starts with its size, these 8 bytes of size and type included. Seven doubles make
  // 56: centre, radius 5, normal.
  put(std::uint32_t{8 + 56}), put(std::int32_t{2});  // a circle
  for (double d : {1.0, 2.0, 0.0, 5.0, 0.0, 0.0, 1.0}) put(d);
  // The point count takes 4 bytes, two points of three doubles 48.
  put(std::uint32_t{8 + 4 + 48}), put(std::int32_t{6}), put(std::uint32_t{2});  // a polyline of two points
  for (double d : {0.0, 0.0, 0.0, 3.0, 4.0, 0.0}) put(d);
  const auto parts = Explode(proxy, Database());
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_NEAR(As<Circle>(parts[0].get())->radius, 5, 1e-12);
  EXPECT_EQ(parts[0]->layer, "P");
  EXPECT_EQ(As<Polyline>(parts[1].get())->vertices.size(), 2u);
  // The cut falls in the polyline's last point, so its record is shorter than the size it states;
  // the circle before it is still whole.
  proxy.graphics.resize(proxy.graphics.size() - 10);  // damaged: what came before is kept
  EXPECT_EQ(Explode(proxy, Database()).size(), 1u);
}

}  // namespace
}  // namespace mbx::kit
