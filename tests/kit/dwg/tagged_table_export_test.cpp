// Table entities of a DXF drawing as the fields that write them in DWG: what the exchange file of the example drawing
// gives is what the same drawing saved as DWG holds, cell by cell; what the fields cannot carry is named.

#include "kit/dwg/tagged_table_export.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container.h"
#include "kit/dwg/object_reader.h"
#include "kit/dxf/dxf_reader.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

const kit::UnknownEntity& Table(const kit::Database& db) {
  for (const auto& e : db.ModelSpace()->entities) {
    if (const auto* u = kit::As<kit::UnknownEntity>(e.get()); u && u->dxfName == "ACAD_TABLE") return *u;
  }
  throw std::out_of_range("no table");
}

void ExpectNear(const Point3& got, const Point3& expected) {
  // The exchange file gives a coordinate in 17 digits, a last bit short of the drawing's at most.
  for (const auto& [g, x] : {std::pair{got.x, expected.x}, {got.y, expected.y}, {got.z, expected.z}}) {
    EXPECT_NEAR(g, x, 1e-12 * std::max(1.0, std::abs(x)));
  }
}

// `fromTexts`: the cells came as texts, before 2007, whose exchange form gives no override that carries no field
// (the drawing's DWG marks cells so that its DXF does not).
void ExpectSame(const TableEntityFields& got, const TableEntityFields& expected, bool fromTexts) {
  ExpectNear(got.insert.insertion, expected.insert.insertion);
  EXPECT_EQ(got.insert.scale, expected.insert.scale);
  EXPECT_EQ(got.insert.rotation, expected.insert.rotation);
  EXPECT_EQ(got.insert.normal, expected.insert.normal);
  EXPECT_EQ(got.insert.block, expected.insert.block);
  EXPECT_EQ(got.tableStyle, expected.tableStyle);
  EXPECT_EQ(got.flags, expected.flags);
  EXPECT_EQ(got.direction, expected.direction);
  EXPECT_EQ(got.widths, expected.widths);
  EXPECT_EQ(got.heights, expected.heights);
  EXPECT_EQ(got.overridden, expected.overridden);
  ASSERT_EQ(got.cells.size(), expected.cells.size());
  for (std::size_t i = 0; i < got.cells.size(); ++i) {
    SCOPED_TRACE(fmt::format("cell {}", i));
    const TableEntityFields::Cell &g = got.cells[i], &x = expected.cells[i];
    EXPECT_EQ(std::tie(g.type, g.edges, g.merged, g.autofit, g.mergedWidth, g.mergedHeight, g.rotation),
              std::tie(x.type, x.edges, x.merged, x.autofit, x.mergedWidth, x.mergedHeight, x.rotation));
    EXPECT_EQ(g.text, x.text);
    if (fromTexts) {
      EXPECT_FALSE(g.hasOverrides);
      EXPECT_EQ(g.overrides, 0u);
      EXPECT_EQ(x.overrides & ~TableEntityFields::kReadOverrides, 0u);
    } else {
      EXPECT_EQ(std::tie(g.hasOverrides, g.overrides), std::tie(x.hasOverrides, x.overrides));
    }
    EXPECT_EQ(g.virtualEdges, x.virtualEdges);
    EXPECT_EQ(g.valueFlags, x.valueFlags);
    EXPECT_TRUE(g.value == x.value) << g.value.type << " " << g.value.flags << " / " << x.value.type << " "
                                    << x.value.flags;
    EXPECT_EQ(g.textStyle, x.textStyle);
  }
}

// The example drawing, saved by one program as DXF and as DWG in 2000, 2004 and 2007: the table of each DXF, in the
// form of the DWG's version, is the DWG's table.
TEST(TaggedTableExport, TheTableOfADxfIsTheTableTheDrawingSavedAsDwgHolds) {
  for (const char* name : {"2000", "2004", "2007"}) {
    SCOPED_TRACE(name);
    const auto dxf = test_support::SharedPath(fmt::format("drawings/dxf/libredwg_example_{}.dxf", name));
    const auto dwg = test_support::SharedPath(fmt::format("drawings/dwg/libredwg_example_{}.dwg", name));
    MBX_REQUIRE_SHARED(dxf);
    MBX_REQUIRE_SHARED(dwg);
    const auto db = kit::dxf::ReadDxfFile(dxf);
    const Container twin = ReadContainer(test_support::FileBytes(dwg));
    const kit::UnknownEntity& entity = Table(*db);
    TaggedTable got = TableOfTags(entity, *db);
    const auto all = [](std::uint64_t) { return true; };
    got.fields.Translate({got.form, twin.version, 1252, 30, all, entity.handle.value});
    OpenObject object(twin, twin.objects.at(entity.handle.value));
    ASSERT_EQ(object.TypeName(), "ACAD_TABLE");
    TableEntityFields expected;
    ASSERT_EQ(object.Read(expected), 0u);
    EXPECT_FALSE(got.graphics.empty());
    EXPECT_EQ(got.form, std::string_view(name) == "2007" ? Version::R2007 : Version::R2004);
    ExpectSame(got.fields, expected, got.form == Version::R2004);
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
