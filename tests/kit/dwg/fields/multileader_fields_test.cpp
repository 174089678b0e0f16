// The multileader's, the helix's and the leader context's fields hold what the exchange files of the same drawings
// and libredwg read, in every version the drawings come in; and a multileader carried into another version names only
// objects that are written too.

#include "kit/dwg/fields/multileader_fields.h"

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container/container.h"
#include "kit/dwg/fields/entity_fields.h"
#include "kit/dwg/objects/reader.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

const std::filesystem::path kDrawings = test_support::SharedPath("drawings/dwg");

Container Open(const std::string& name) { return ReadContainer(test_support::FileBytes(kDrawings / name)); }

template <class F>
F ReadAt(const Container& c, std::uint64_t handle) {
  OpenObject object(c, c.objects.at(handle));
  F fields;
  EXPECT_EQ(object.Read(fields), 0u) << std::hex << handle;
  EXPECT_LT(object.HandleBitsLeft(), 8u) << std::hex << handle;
  return fields;
}

void ExpectNear(const Point3& p, double x, double y, double z = 0) {
  EXPECT_NEAR(p.x, x, 1e-12);
  EXPECT_NEAR(p.y, y, 1e-12);
  EXPECT_NEAR(p.z, z, 1e-12);
}

TEST(MultiLeaderFields, TheFieldsHoldWhatTheExchangeFileAndLibredwgRead) {
  MBX_REQUIRE_SHARED(kDrawings);
  for (const char* version : {"r14", "2000", "2004", "2007"}) {
    SCOPED_TRACE(version);
    const Container c = Open(fmt::format("libredwg_{}_Leader.dwg", version));

    const auto m = ReadAt<MultiLeaderFields>(c, 0x732);
    const MLeaderContext& x = m.context;
    ASSERT_EQ(x.roots.size(), 1u);
    const MLeaderRoot& root = x.roots[0];
    ExpectNear(root.connection, 18.21036876255964, 14.54310949558873);
    ExpectNear(root.direction, -1, 0);
    EXPECT_EQ(root.landingDistance, 0.36);
    ASSERT_EQ(root.lines.size(), 1u);
    ASSERT_EQ(root.lines[0].points.size(), 1u);
    ExpectNear(root.lines[0].points[0], 20.35815762854747, 13.73800829099032);
    EXPECT_EQ(x.scale, 1);
    ExpectNear(x.contentBase, 16.69055975846687, 14.54310949558873);
    EXPECT_EQ(x.textHeight, 0.18);
    EXPECT_EQ(x.arrowSize, 0.18);
    EXPECT_EQ(x.landingGap, 0.09);
    EXPECT_EQ(x.textAlignment, 2);
    ASSERT_TRUE(x.hasText);
    EXPECT_EQ(x.text.text.value, "LEADER");
    EXPECT_EQ(x.text.style, 0x11u);
    ExpectNear(x.text.location, 17.76036876255964, 14.63310949558874);
    EXPECT_EQ(x.text.alignment, 3);
    EXPECT_EQ(x.text.flowDirection, 5);
    ExpectNear(x.base, 20.35815762854747, 13.73800829099032);
    ExpectNear(x.baseVertical, 0, 1);

    EXPECT_EQ(m.style, 0xD8u);
    EXPECT_EQ(m.overrides, 279552u);
    EXPECT_EQ(m.leaderLinetype, 0x14u);
    EXPECT_EQ(m.leaderLineWeight, -2);
    EXPECT_EQ(m.landingDistance, 0.36);
    EXPECT_EQ(m.arrowSize, 0.18);
    EXPECT_EQ(m.contentType, 2);
    EXPECT_EQ(m.textStyle, 0x11u);
    EXPECT_EQ(m.textAlignment, 2);
    EXPECT_EQ(m.justification, 3);
    EXPECT_EQ(m.scale, 1);
    // By block: the index before 2004, the colour word from then on.
    EXPECT_EQ(m.leaderColour.index, 0);
    EXPECT_EQ(m.textColour.word, std::string(version) == "2004" || std::string(version) == "2007" ? 0xC1000000u : 0u);

    const auto context = ReadAt<LeaderContextFields>(c, 0x783);
    EXPECT_EQ(context.classVersion, 3);
    EXPECT_TRUE(context.isDefault);
    EXPECT_EQ(context.scale, 0xB7u);
    ASSERT_EQ(context.points.size(), 3u);
    ExpectNear(context.points[1], 12.43818642667787, 12.75399576363243);
    ExpectNear(context.xDirection, 1, 0);
    EXPECT_FALSE(context.hookOnXDirection);
    ExpectNear(context.annotationOffset, 0, -0.09);
  }
  for (const char* version : {"2000", "2004", "2007"}) {
    SCOPED_TRACE(version);
    const auto helix = ReadAt<HelixFields>(Open(fmt::format("libredwg_{}_Helix.dwg", version)), 0x1BF);
    EXPECT_EQ(helix.radius, 6.827831659934211);
    EXPECT_EQ(helix.turns, 3);
    EXPECT_EQ(helix.turnHeight, 1.0 / 3);
    ExpectNear(helix.axisBase, 2.254053240352249, 13.377845427958306);
    ExpectNear(helix.start, 3.604312273600513, 13.153038572408654);
    EXPECT_EQ(helix.constraint, 1);
    EXPECT_EQ(helix.spline.degree, 3u);
    EXPECT_EQ(helix.spline.controlPoints.size(), 52u);
  }
}

// Into another version a multileader names no object that is not written (a linetype, an arrow, a text style or a
// block then names none), but for its style, without which no reader draws it: such a save refuses.
TEST(MultiLeaderFields, ACarriedMultileaderNamesOnlyWrittenObjects) {
  MBX_REQUIRE_SHARED(kDrawings);
  const Container c = Open("libredwg_2000_Leader.dwg");
  const auto read = ReadAt<MultiLeaderFields>(c, 0x732);
  for (const std::uint64_t gone : {0x14u, 0x11u}) {
    SCOPED_TRACE(fmt::format("{:X} not written", gone));
    MultiLeaderFields m = read;
    m.Translate({Version::R2000, Version::R2007, 1252, 30, [&](std::uint64_t h) { return h != gone; }, 0x732});
    EXPECT_EQ(m.leaderLinetype, gone == 0x14 ? 0u : 0x14u);
    EXPECT_EQ(m.textStyle, gone == 0x11 ? 0u : 0x11u);
    EXPECT_EQ(m.context.text.style, gone == 0x11 ? 0u : 0x11u);
    EXPECT_EQ(m.style, 0xD8u);
    EXPECT_EQ(m.textColour.word, 0xC1000000u);  // by block, in 2007's form
  }
  MultiLeaderFields m = read;
  EXPECT_THROW(
      m.Translate({Version::R2000, Version::R2007, 1252, 30, [](std::uint64_t h) { return h != 0xD8; }, 0x732}),
      std::runtime_error);

  auto context = ReadAt<LeaderContextFields>(c, 0x783);
  EXPECT_THROW(
      context.Translate({Version::R2000, Version::R2007, 1252, 30, [](std::uint64_t h) { return h != 0xB7; }, 0x783}),
      std::runtime_error);
}

// Into 2000 or R14 each of a multileader's six colours becomes an index: one that an index says takes it, and a true
// colour that none says leaves the multileader out, with a reason naming it and the colour.
TEST(MultiLeaderFields, ItsColoursGoIntoAnOlderVersionAsIndexesOrLeaveItOut) {
  MBX_REQUIRE_SHARED(kDrawings);
  const auto read = ReadAt<MultiLeaderFields>(Open("libredwg_2004_Leader.dwg"), 0x732);
  const std::vector<std::pair<const char*, StyleColour& (*)(MultiLeaderFields&)>> colours = {
      {"leader", [](MultiLeaderFields& m) -> StyleColour& { return m.leaderColour; }},
      {"text", [](MultiLeaderFields& m) -> StyleColour& { return m.textColour; }},
      {"block", [](MultiLeaderFields& m) -> StyleColour& { return m.blockColour; }},
      {"context text", [](MultiLeaderFields& m) -> StyleColour& { return m.context.text.colour; }},
      {"context background", [](MultiLeaderFields& m) -> StyleColour& { return m.context.text.backgroundColour; }},
      {"context block", [](MultiLeaderFields& m) -> StyleColour& { return m.context.block.colour; }},
  };
  const auto all = [](std::uint64_t) { return true; };
  for (const Version to : {Version::R2000, Version::R14}) {
    for (const auto& [name, colour] : colours) {
      SCOPED_TRACE(fmt::format("{} colour into {}", name, VersionName(to)));
      MultiLeaderFields m = read;
      colour(m).word = 0xC2FF0000;  // red, which index 1 says
      m.Translate({Version::R2004, to, 1252, 30, all, 0x732});
      EXPECT_EQ(colour(m).index, 1);
      EXPECT_EQ(colour(m).word, 0u);

      m = read;
      colour(m).word = 0xC2123456;
      try {
        m.Translate({Version::R2004, to, 1252, 30, all, 0x732});
        ADD_FAILURE() << "a colour no index says was taken";
      } catch (const NotHeld& e) {
        EXPECT_EQ(std::string(e.what()), fmt::format("the multileader 732 has the colour C2123456, which a DWG {} "
                                                     "drawing cannot hold in its index",
                                                     VersionName(to)));
      }
    }
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
