// Solids and regions of a DXF drawing as the fields that write them in DWG: the modeler text of the DXF, read through
// its carets, is the text that the same drawing saved as DWG holds; data of a modeler newer than the version written
// is not held by it; a tag the fields have no place for is named.

#include "kit/dwg/tags/solids.h"

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container/container.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dxf/dxf_reader.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

// The modeler text of a shape's blocks, unmasked, one line an entry, without the spaces some writers pad a line with.
std::vector<std::string> Lines(const ModelerData& data) {
  std::vector<std::string> lines(1);
  for (const auto& block : data.blocks) {
    for (const std::uint8_t c : block) {
      if (c == '\n') {
        while (!lines.back().empty() && lines.back().back() == ' ') lines.back().pop_back();
        lines.emplace_back();
      } else {
        lines.back().push_back(static_cast<char>(c <= 32 ? c : 159 - c));
      }
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

const kit::UnknownEntity& Shape(const kit::Database& db, std::uint64_t handle) {
  for (const auto& e : db.ModelSpace()->entities) {
    if (e->handle.value == handle) return dynamic_cast<const kit::UnknownEntity&>(*e);
  }
  throw std::out_of_range(fmt::format("no entity {:X}", handle));
}

kit::UnknownEntity Tagged(const char* name, kit::TagList tags) {
  kit::UnknownEntity e;
  e.dxfName = name, e.handle = kit::Handle(0x2A);
  e.Extras().unknownTags = std::move(tags);
  return e;
}

// The example drawing, saved by one program as DXF and as DWG 2000: each shape of the DXF has the DWG's text, in
// blocks of the size the DWG cuts them in.
TEST(TaggedSolidExport, TheModelerTextOfADxfIsTheTextTheDrawingSavedAsDwgHolds) {
  const auto dxf = test_support::SharedPath("drawings/dxf/libredwg_example_2000.dxf");
  const auto dwg = test_support::SharedPath("drawings/dwg/libredwg_example_2000.dwg");
  MBX_REQUIRE_SHARED(dxf);
  MBX_REQUIRE_SHARED(dwg);
  const auto db = kit::dxf::ReadDxfFile(dxf);
  const Container twin = ReadContainer(test_support::FileBytes(dwg));
  for (const auto& [handle, kind] :
       std::map<std::uint64_t, std::string>{{0x2E1, "3DSOLID"}, {0x176, "REGION"}, {0x37D, "REGION"}}) {
    const kit::UnknownEntity& shape = Shape(*db, handle);
    ASSERT_EQ(shape.dxfName, kind);
    const Solid3dFields got = ShapeOfTags(shape, *db, Version::R2000);
    OpenObject object(twin, twin.objects.at(handle));
    Solid3dFields expected;
    if (kind == "3DSOLID") {
      object.Read(expected);
    } else {
      object.Read(static_cast<ModelerEntityFields&>(expected));
    }
    EXPECT_FALSE(got.shape.empty);
    EXPECT_EQ(got.shape.format, 1);
    EXPECT_EQ(got.shape.unknown, expected.shape.unknown);
    // The program's DXF gives the line that names the program that made the data and when without its date.
    std::vector<std::string> gotLines = Lines(got.shape), expectedLines = Lines(expected.shape);
    ASSERT_GT(gotLines.size(), 20u);
    ASSERT_EQ(gotLines.size(), expectedLines.size()) << kind << " " << handle;
    EXPECT_TRUE(expectedLines[1].starts_with(gotLines[1].substr(0, gotLines[1].size() - 1))) << expectedLines[1];
    gotLines[1] = expectedLines[1];
    EXPECT_EQ(gotLines, expectedLines) << kind << " " << handle;
    EXPECT_EQ(got.shape.ModelerVersion(), 400u);
    for (std::size_t i = 0; i + 1 < got.shape.blocks.size(); ++i) EXPECT_EQ(got.shape.blocks[i].size(), 4096u);
  }
  // Held by the versions whose modeler is as new; R14's is older.
  EXPECT_NO_THROW(ShapeOfTags(Shape(*db, 0x2E1), *db, Version::R2007));
  try {
    ShapeOfTags(Shape(*db, 0x2E1), *db, Version::R14);
    ADD_FAILURE() << "written in R14";
  } catch (const NotHeld& e) {
    EXPECT_STREQ(e.what(),
                 "the shape 2E1 holds modeler data of version 400, where a DWG R14 drawing holds 106 at most");
  }
}

TEST(TaggedSolidExport, ASolidNamesItsHistoryFrom2007On) {
  const kit::UnknownEntity solid =
      Tagged("3DSOLID", {{100, "AcDbModelerGeometry"}, {70, 1}, {1, "nof"}, {100, "AcDb3dSolid"}, {350, "2E4"}});
  kit::Database db;
  EXPECT_EQ(ShapeOfTags(solid, db, Version::R2007).history, 0x2E4u);
  EXPECT_EQ(ShapeOfTags(solid, db, Version::R2004).history, 0u);
  EXPECT_THROW(ShapeOfTags(Tagged("REGION", {{70, 1}, {1, "nof"}, {350, "2E4"}}), db, Version::R2007),
               std::runtime_error);
}

// A line over 255 characters goes on in a 3; a caret and a space are an enciphered "A", a caret and a letter a
// control character.
TEST(TaggedSolidExport, ContinuedLinesAndCaretsAreTheTextTheyStandFor) {
  kit::Database db;
  const Solid3dFields f =
      ShapeOfTags(Tagged("BODY", {{70, 1}, {1, "koo"}, {3, " mi n o"}, {1, "n ^ ^I"}}), db, Version::R2000);
  const std::vector<std::uint8_t> expected = {'k', 'o', 'o',  ' ', 'm', 'i', ' ',  'n',
                                              ' ', 'o', '\n', 'n', ' ', '^', '\t', '\n'};
  ASSERT_EQ(f.shape.blocks.size(), 1u);
  EXPECT_EQ(f.shape.blocks[0], expected);
  EXPECT_EQ(f.shape.ModelerVersion(), 400u);
  try {
    ShapeOfTags(Tagged("BODY", {{70, 1}, {1, "koo"}, {40, 1.0}}), db, Version::R2000);
    ADD_FAILURE() << "a 40 taken";
  } catch (const NotHeld&) {
    ADD_FAILURE() << "refused as not held";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the BODY 2A holds the group code 40, which its DWG fields have no place for");
  }
}

// A later DXF keeps the modeler's binary form in its ACDSDATA section, under the entity's handle: of a modeler newer
// than any version written holds.
TEST(TaggedSolidExport, DataKeptInTheDataSectionIsFoundThereAndHeldByNoVersionWritten) {
  kit::Database db;
  std::string binary = "ASM BinaryFile4";
  binary += std::string("\x1C\x57\0\0", 4);
  db.otherSections.push_back({"ACDSDATA",
                              {{101, "ACDSRECORD"},
                               {2, "AcDbDs::ID"},
                               {320, "2A"},
                               {2, "ASM_Data"},
                               {94, static_cast<int>(binary.size())},
                               kit::Tag(310, binary, kit::Tag::Kind::Binary)}});
  const kit::UnknownEntity solid =
      Tagged("3DSOLID", {{70, 1}, {290, 1}, {2, "{8f942e25-c643-b445-9065-adb9a556eac9}"}, {350, "2B"}});
  try {
    ShapeOfTags(solid, db, Version::R2007);
    ADD_FAILURE() << "written in 2007";
  } catch (const NotHeld& e) {
    EXPECT_STREQ(e.what(),
                 "the shape 2A holds modeler data of version 22300, where a DWG 2007 drawing holds 21200 at most");
  }
  db.otherSections.front().tags[2].text = "2B";  // the data of another entity
  EXPECT_THROW(ShapeOfTags(solid, db, Version::R2007), std::runtime_error);
}

// A proxy object of the exchange format as the DWG's: its class by the drawing's number for the DXF's id, its data of
// the size in bits given, its references with the kind of each code, and what the fields have no place for named.
TEST(TaggedSolidExport, AProxyObjectKeepsItsClassDataAndReferences) {
  kit::DbObject proxy(kit::ObjectKind::Unknown);
  proxy.dxfName = "ACAD_PROXY_OBJECT", proxy.handle = kit::Handle(0x42F);
  const auto tags = [&](kit::TagList t) {
    proxy.Extras().unknownTags = std::move(t);
    return ProxyObjectOfTags(proxy, [](std::int64_t id) { return static_cast<std::uint32_t>(id + 100); });
  };
  const ProxyFields f = tags({{100, "AcDbProxyObject"},
                              {90, 499},
                              {91, 526},
                              {93, 12},
                              kit::Tag(310, std::string("\x40\x80", 2), kit::Tag::Kind::Binary),
                              {330, "420"},
                              {340, "41A"},
                              {350, "41E"},
                              {360, "43B"},
                              {94, 0},
                              {95, 0x4001D},
                              {70, 1}});
  EXPECT_EQ(f.classId, 626u);
  EXPECT_EQ(f.drawingFormat, 0x4001Du);
  EXPECT_TRUE(f.fromDxf);
  EXPECT_EQ(f.data, (std::vector<std::uint8_t>{0x40, 0x80}));
  EXPECT_EQ(f.dataBits, 12u);
  std::vector<std::pair<int, std::uint64_t>> references;
  for (const auto& r : f.references) references.emplace_back(r.code, r.handle);
  EXPECT_EQ(references, (std::vector<std::pair<int, std::uint64_t>>{{4, 0x420}, {5, 0x41A}, {2, 0x41E}, {3, 0x43B}}));
  EXPECT_EQ(tags({{91, 526}, kit::Tag(310, std::string("\x40"), kit::Tag::Kind::Binary)}).dataBits, 8u);

  for (const auto& [bad, why] : std::vector<std::pair<kit::TagList, std::string>>{
           {{{90, 498}}, "the ACAD_PROXY_OBJECT 42F gives the proxy class 498"},
           {{{93, 9}, kit::Tag(310, std::string("\x40"), kit::Tag::Kind::Binary)},
            "the ACAD_PROXY_OBJECT 42F gives 9 bits of data in 1 bytes"},
           {{{330, "420"}, kit::Tag(310, std::string("\x40"), kit::Tag::Kind::Binary)},
            "the ACAD_PROXY_OBJECT 42F gives data after its references"},
           {{{40, 1.0}},
            "the ACAD_PROXY_OBJECT 42F holds the group code 40, which its DWG fields have no place for"}}) {
    try {
      tags(bad);
      ADD_FAILURE() << why;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), why);
    }
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
