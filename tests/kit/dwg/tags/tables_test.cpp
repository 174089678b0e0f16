// Table entities of a DXF drawing as the fields that write them in DWG: what the exchange file of the example drawing
// gives is what the same drawing saved as DWG holds, cell by cell; what the fields cannot carry is named.

#include "kit/dwg/tags/tables.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container/container.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/own_bits.h"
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

// The one object of a kind in a drawing read from DXF.
const kit::DbObject& Object(const kit::Database& db, std::string_view kind) {
  for (const auto& o : db.objects) {
    if (o->dxfName == kind) return *o;
  }
  throw std::out_of_range(std::string(kind));
}

// The twin's one object of a kind.
OpenObject Twin(const Container& twin, std::initializer_list<std::string_view> kinds) {
  for (const auto& [handle, record] : twin.objects) {
    OpenObject object(twin, record);
    for (std::string_view kind : kinds) {
      if (object.TypeName() == kind) return object;
    }
  }
  throw std::out_of_range("no such object in the twin");
}

// The fields written in the version of the twin, against the data bits that the twin's object holds; its handles,
// which the program that saved the drawing numbers apart in each file, by their codes.
std::string AgainstTwin(DataTableFields& fields, OpenObject object) {
  const Start start(object);
  DataTableFields read;
  if (object.Read(read) != 0) return "the twin's object is not read whole";
  const Version v = object.Streams().data.FileVersion();
  const OwnBits written = Rewrite(fields, v, v, 1252);
  const std::string data = Difference("data", StoredBits(object, start, 0).data, written.data);
  if (!data.empty()) return data;
  for (std::size_t c = 0; c < read.columns.size(); ++c) {
    for (std::size_t r = 0; r < read.columns[c].cells.size(); ++r) {
      const auto* x = std::get_if<DataTableFields::Reference>(&read.columns[c].cells[r]);
      const auto* g = std::get_if<DataTableFields::Reference>(&fields.columns[c].cells[r]);
      if ((x == nullptr) != (g == nullptr) || (x && x->code != g->code)) {
        return fmt::format("column {} row {}: another reference", c, r);
      }
    }
  }
  return {};
}

bool Near(double a, double b) { return std::abs(a - b) <= 1e-12 * std::max(1.0, std::abs(b)); }
bool Near(const Point3& a, const Point3& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }

// The geometry and the data table of the example's table, as the DXF of each version gives them, are bit for bit
// what the same drawing saved as DWG holds.
TEST(TaggedTableExport, TheGeometryAndDataTableOfADxfAreTheDrawingsOwn) {
  int checked = 0;
  for (const auto& [name, dataTable] : std::initializer_list<std::pair<const char*, const char*>>{
           {"2000", "ACDBDATATABLE"}, {"2004", "DATATABLE"}, {"2007", nullptr}}) {
    SCOPED_TRACE(name);
    const auto dxf = test_support::SharedPath(fmt::format("drawings/dxf/libredwg_example_{}.dxf", name));
    const auto dwg = test_support::SharedPath(fmt::format("drawings/dwg/libredwg_example_{}.dwg", name));
    MBX_REQUIRE_SHARED(dxf);
    MBX_REQUIRE_SHARED(dwg);
    const auto db = kit::dxf::ReadDxfFile(dxf);
    const Container twin = ReadContainer(test_support::FileBytes(dwg));
    const kit::DbObject& geometry = Object(*db, "TABLEGEOMETRY");
    TableGeometryFields g = TableGeometryOfTags(geometry);
    // The exchange file gives a place in 17 digits, a last bit short of the drawing's at most: compared by value.
    TableGeometryFields x;
    OpenObject own = Twin(twin, {"TABLEGEOMETRY"});
    ASSERT_EQ(own.Read(x), 0u);
    ASSERT_EQ(g.cells.size(), 180u);
    ASSERT_EQ(std::make_tuple(g.rows, g.columns, g.cells.size()), std::make_tuple(x.rows, x.columns, x.cells.size()));
    for (std::size_t i = 0; i < g.cells.size(); ++i) {
      const TableGeometryFields::Cell &a = g.cells[i], &b = x.cells[i];
      EXPECT_TRUE(a.flags == b.flags && Near(a.widthWithGap, b.widthWithGap) &&
                  Near(a.heightWithGap, b.heightWithGap) && a.unknown == b.unknown &&
                  a.contents.size() == b.contents.size())
          << "cell " << i;
      for (std::size_t k = 0; k < std::min(a.contents.size(), b.contents.size()); ++k) {
        const TableGeometryFields::Content &p = a.contents[k], &q = b.contents[k];
        EXPECT_TRUE(Near(p.fromTopLeft, q.fromTopLeft) && Near(p.fromCentre, q.fromCentre) &&
                    Near(p.contentWidth, q.contentWidth) && Near(p.contentHeight, q.contentHeight) &&
                    Near(p.width, q.width) && Near(p.height, q.height) && p.flags == q.flags)
            << "cell " << i << " content " << k;
      }
    }
    ++checked;
    if (dataTable == nullptr) continue;
    const kit::DbObject& data = Object(*db, dataTable);
    DataTableFields d = DataTableOfTags(data);
    ASSERT_EQ(d.columns.size(), 4u);
    EXPECT_EQ(d.rows, 180u);
    EXPECT_EQ(AgainstTwin(d, Twin(twin, {"DATATABLE", "ACDBDATATABLE"})), "");
    ++checked;
  }
  EXPECT_EQ(checked, 5);
}

// What the tags hold out of the fields' order is named, not skipped.
TEST(TaggedTableExport, ATagOutOfItsPlaceIsNamed) {
  kit::DbObject geometry(kit::ObjectKind::Unknown);
  geometry.dxfName = "TABLEGEOMETRY", geometry.handle = kit::Handle(0x2A);
  geometry.Extras().unknownTags = {{90, 1}, {91, 1}, {92, 1}, {93, 0}, {41, 1.0}};
  EXPECT_THROW(
      {
        try {
          TableGeometryOfTags(geometry);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "the TABLEGEOMETRY 2A holds the group code 41 where its DWG fields have 40");
          throw;
        }
      },
      std::runtime_error);
}

}  // namespace
}  // namespace mbx::kit::dwg
