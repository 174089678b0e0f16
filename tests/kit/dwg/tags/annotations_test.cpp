// The entities of a DXF drawing that the model keeps as their tags, read into their DWG field lists: a multileader of
// a drawing that another program wrote holds what that drawing's DWG twin holds, and tags that a list has no place
// for are refused by name rather than dropped.

#include "kit/dwg/tags/annotations.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kit/dwg/container/container.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dxf/dxf_reader.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

// The tolerance is absolute, so it tightens as coordinates grow: near 1000 neighbouring doubles
// lie about 1.1e-13 apart and several pass, but from 8192 up they lie about 1.8e-12 apart and the
// two values must be equal.
void ExpectNear(const Point3& ours, const Point3& theirs) {
  EXPECT_NEAR(ours.x, theirs.x, 1e-12);
  EXPECT_NEAR(ours.y, theirs.y, 1e-12);
  EXPECT_NEAR(ours.z, theirs.z, 1e-12);
}

// The DXF side goes through MultiLeaderOfTags and the DWG side through OpenObject::Read, and both
// fill the same struct, so the fields compare one to one. Points allow for rounding, while single
// numbers, handles and flags must match exactly.
TEST(TaggedAnnotation, AMultileaderOfADxfHoldsWhatItsDwgTwinHolds) {
  const fs::path shared(MBX_SHARED_DIR);
  MBX_REQUIRE_SHARED(shared / "drawings" / "dwg" / "libredwg_2007_Leader.dwg");
  const auto dxf = kit::dxf::ReadDxfFile(shared / "drawings" / "dxf" / "libredwg_2007_Leader.dxf");
  const kit::UnknownEntity* tagged = nullptr;
  for (const auto& e : dxf->ModelSpace()->entities) {
    // The handle pairs the two twins: 0x732 names the same multileader in the DXF and in the DWG.
    if (e->handle.value == 0x732) tagged = kit::As<kit::UnknownEntity>(e.get());
  }
  // As gives null for an entity of another type, so this stops the test before the pointer is
  // dereferenced below.
  ASSERT_TRUE(tagged != nullptr);
  const MultiLeaderFields ours = MultiLeaderOfTags(*tagged);

  const Container c = ReadContainer(test_support::FileBytes(shared / "drawings" / "dwg" / "libredwg_2007_Leader.dwg"));
  OpenObject object(c, c.objects.at(0x732));
  MultiLeaderFields theirs;
  object.Read(theirs);

  const MLeaderContext &x = ours.context, &y = theirs.context;
  // The sizes are asserted, here and for lines and points, because the loops index both sides by
  // the count of ours.
  ASSERT_EQ(x.roots.size(), y.roots.size());
  for (std::size_t r = 0; r < x.roots.size(); ++r) {
    const MLeaderRoot &a = x.roots[r], &b = y.roots[r];
    ExpectNear(a.connection, b.connection), ExpectNear(a.direction, b.direction);
    EXPECT_EQ(a.landingDistance, b.landingDistance);
    EXPECT_EQ(a.contentValid, b.contentValid);
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (std::size_t l = 0; l < a.lines.size(); ++l) {
      ASSERT_EQ(a.lines[l].points.size(), b.lines[l].points.size());
      for (std::size_t p = 0; p < a.lines[l].points.size(); ++p) ExpectNear(a.lines[l].points[p], b.lines[l].points[p]);
    }
  }
  ExpectNear(x.contentBase, y.contentBase), ExpectNear(x.base, y.base);
  EXPECT_EQ(x.textHeight, y.textHeight);
  EXPECT_EQ(x.arrowSize, y.arrowSize);
  EXPECT_EQ(x.landingGap, y.landingGap);
  EXPECT_EQ(x.hasText, y.hasText);
  EXPECT_EQ(x.text.text.value, y.text.text.value);
  EXPECT_EQ(x.text.style, y.text.style);
  ExpectNear(x.text.location, y.text.location);
  // The whole colour word is compared, so the top byte must agree as well as the index or colour
  // below it.
  EXPECT_EQ(x.text.colour.word, y.text.colour.word);
  EXPECT_EQ(x.text.alignment, y.text.alignment);
  EXPECT_EQ(ours.style, theirs.style);
  EXPECT_EQ(ours.overrides, theirs.overrides);
  EXPECT_EQ(ours.leaderColour.word, theirs.leaderColour.word);
  EXPECT_EQ(ours.leaderLinetype, theirs.leaderLinetype);
  EXPECT_EQ(ours.leaderLineWeight, theirs.leaderLineWeight);
  EXPECT_EQ(ours.landingDistance, theirs.landingDistance);
  EXPECT_EQ(ours.arrowSize, theirs.arrowSize);
  EXPECT_EQ(ours.textStyle, theirs.textStyle);
  EXPECT_EQ(ours.textLeftAttachment, theirs.textLeftAttachment);
  EXPECT_EQ(ours.textRightAttachment, theirs.textRightAttachment);
  EXPECT_EQ(ours.textAlignment, theirs.textAlignment);
  EXPECT_EQ(ours.justification, theirs.justification);
  EXPECT_EQ(ours.arrows.size(), theirs.arrows.size());
  EXPECT_EQ(ours.scale, theirs.scale);
}

// A drawing that names nothing.
struct NoNames final : NameLookup {
  // Zero stands for a name that was not found. Of the readers called here only ToleranceOfTags
  // takes a lookup.
  std::uint64_t Block(std::string_view) const override { return 0; }
  std::uint64_t DimStyle(std::string_view) const override { return 0; }
  std::uint64_t TextStyle(std::string_view) const override { return 0; }
  std::uint64_t ShapeFile() const override { return 0; }
  std::uint64_t MLineStyle(std::string_view) const override { return 0; }
};

// The tags go where the readers look for them, in the extras of the entity. The fixed handle 0x8A
// is the "8A" that each expected message prints after the kind.
kit::UnknownEntity Tagged(std::string name, kit::TagList tags) {
  kit::UnknownEntity e;
  e.dxfName = std::move(name);
  e.handle = kit::Handle(0x8A);
  e.Extras().unknownTags = std::move(tags);
  return e;
}

TEST(TaggedAnnotation, TagsThatAListHasNoPlaceForRefuseByName) {
  struct Case {
    kit::UnknownEntity entity;
    std::string said;
  };
  // Each list breaks one rule. The WIPEOUT announces 3 vertices with code 91 but holds two 14/24
  // pairs; the HELIX announces 2 control points with code 73 but holds one 10/20/30 point; the
  // first MULTILEADER opens "LEADER{" with code 302 and ends before a 303.
  const std::vector<Case> cases = {
      {Tagged("TOLERANCE", {{100, "AcDbEntity"}, {100, "AcDbFcf"}, {10, 5.0}, {77, 1}}),
       "the TOLERANCE 8A holds the group code 77, which its DWG fields have no place for"},
      {Tagged("TOLERANCE", {{100, "AcDbFcf"}, {100, "AcDbSomethingElse"}, {1, "x"}}),
       "the TOLERANCE 8A holds the subclass AcDbSomethingElse"},
      {Tagged("TOLERANCE", {{3, "Standard"}, {1, "x"}}),
       "the TOLERANCE 8A names none of the subclasses that its DWG fields are read from"},
      {Tagged("WIPEOUT", {{100, "AcDbWipeout"}, {71, 2}, {91, 3}, {14, -0.5}, {24, 0.5}, {14, 0.5}, {24, 0.5}}),
       "the WIPEOUT 8A counts 3 clip vertices but gives 2"},
      {Tagged("HELIX", {{100, "AcDbSpline"}, {73, 2}, {10, 1.0}, {20, 0.0}, {30, 0.0}, {100, "AcDbHelix"}}),
       "the HELIX 8A counts 2 control points but gives 1"},
      {Tagged("MULTILEADER", {{100, "AcDbMLeader"}, {300, "CONTEXT_DATA{"}, {40, 1.0}, {302, "LEADER{"}, {10, 1.0}}),
       "the MULTILEADER 8A opens a group that no group code 303 ends"},
      {Tagged("MULTILEADER", {{100, "AcDbMLeader"}, {272, 3}}),
       "the MULTILEADER 8A sets the group code 272 to 3, which came after DWG 2007"},
  };
  for (const Case& c : cases) {
    try {
      // The last branch takes whatever the others do not name, so a case of a new kind needs its
      // own branch or it is read as a multileader.
      if (c.entity.dxfName == "TOLERANCE") {
        (void)ToleranceOfTags(c.entity, NoNames{});
      } else if (c.entity.dxfName == "WIPEOUT") {
        (void)WipeoutOfTags(c.entity);
      } else if (c.entity.dxfName == "HELIX") {
        (void)HelixOfTags(c.entity);
      } else {
        (void)MultiLeaderOfTags(c.entity);
      }
      // Reached only when a reader accepts the tags; without it a silent drop would pass. It does
      // not end the loop, so the remaining cases still run.
      ADD_FAILURE() << "no refusal: " << c.said;
    } catch (const std::runtime_error& e) {
      // The expected text may be a part of the message. An exception not derived from
      // std::runtime_error is not caught here and fails the test at once.
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
    }
  }
}

// The angles of a light are degrees in the exchange format and radians in a DWG; its colour the index alone where
// the tags give one.
TEST(TaggedAnnotation, ALightTakesItsAnglesInRadians) {
  // Codes 50 and 51 hold the angles: 45 degrees times pi/180 gives 0.785398..., and 90 gives
  // 1.570796....
  const LightFields f = LightOfTags(Tagged(
      "LIGHT",
      {{100, "AcDbLight"}, {1, "Lampe"}, {70, 3}, {50, 45.0}, {51, 90.0}, {10, 1.0}, {20, 2.0}, {30, 3.0}, {63, 5}}));
  EXPECT_EQ(f.name.value, "Lampe");
  EXPECT_EQ(f.type, 3u);
  EXPECT_NEAR(f.hotspot, 0.7853981633974483, 1e-15);
  EXPECT_NEAR(f.falloff, 1.5707963267948966, 1e-15);
  ExpectNear(f.position, {1, 2, 3});
  // Code 63 gives index 5, which lands in the low byte, under the top byte C3 that a colour given
  // by index alone carries.
  EXPECT_EQ(f.colour.word, 0xC3000005u);
}

}  // namespace
}  // namespace mbx::kit::dwg
