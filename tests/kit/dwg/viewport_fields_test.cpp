// The paper-space viewports, views and suns of the real drawings: each read in its own version and written in
// another gives what the same drawing saved in that version holds.

#include "kit/dwg/viewport_fields.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container.h"
#include "kit/dwg/own_bits.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

const fs::path kDrawings = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";

struct Drawing {
  std::string name;
  Version version;
  Container container;
};

// The example drawing saved in each of these versions.
std::vector<Drawing> Examples(std::initializer_list<const char*> versions) {
  std::vector<Drawing> found;
  for (const char* version : versions) {
    const fs::path path = kDrawings / fmt::format("libredwg_example_{}.dwg", version);
    if (!fs::exists(path)) continue;
    Container c = ReadContainer(test_support::FileBytes(path));
    found.push_back({path.filename().string(), c.version, std::move(c)});
  }
  return found;
}

template <class F>
F ReadFields(OpenObject& object) {
  F fields;
  EXPECT_EQ(object.Read(fields), 0u);
  return fields;
}

// The same drawing saved in 2000, 2004 and 2007 holds its viewports under the same handles. Two links of the saved
// version's viewport are not what a save from another version makes: the entity header of 2000, whose table the model
// writes empty, and the visual style that 2007 gives a viewport read from an older version, which the save leaves
// unset. Less those, a viewport moved up or down is what the other version's file holds, bit for bit.
TEST(ViewportFields, AViewportWrittenInAnotherVersionIsWhatThatVersionHolds) {
  MBX_REQUIRE_SHARED(kDrawings);
  const std::vector<Drawing> drawings = Examples({"2000", "2004", "2007"});
  std::map<std::string, int> checked;
  for (const Drawing& from : drawings) {
    for (const Drawing& to : drawings) {
      if (&from == &to) continue;
      for (const auto& [handle, record] : from.container.objects) {
        OpenObject object(from.container, record);
        const auto there = to.container.objects.find(handle);
        if (object.TypeName() != "VIEWPORT" || there == to.container.objects.end()) continue;
        OpenObject target(to.container, there->second);
        ASSERT_EQ(target.TypeName(), "VIEWPORT");
        SCOPED_TRACE(fmt::format("{} VIEWPORT {:X} as {}", from.name, handle, to.name));
        const int codePage = WindowsCodePage(from.container.codePage);
        auto moved = ReadFields<ViewportFields>(object);
        auto held = ReadFields<ViewportFields>(target);
        held.entityHeader = 0;
        if (!AtLeast(from.version, Version::R2007)) held.visualStyle = 0;
        EXPECT_EQ(Difference(Rewrite(held, to.version, to.version, codePage),
                             Rewrite(moved, from.version, to.version, codePage)),
                  "");
        ++checked[fmt::format("{}>{}", VersionCode(from.version), VersionCode(to.version))];
      }
    }
  }
  // Both viewports, in every direction.
  EXPECT_EQ(checked.size(), 6u);
  for (const auto& [pair, count] : checked) {
    EXPECT_EQ(count, 2) << pair;
    std::printf("VIEWPORT %s: %d\n", pair.c_str(), count);
  }
}

// What 2007 adds to a viewport goes down only as a 2007 file holds it for a viewport of an older drawing, and R14
// keeps a viewport's view where the list does not write it: such a viewport is left out with its reason. Links to
// objects that the save leaves out are dropped.
TEST(ViewportFields, WhatAnOlderVersionCannotHoldLeavesTheViewportOut) {
  MBX_REQUIRE_SHARED(kDrawings);
  const std::vector<Drawing> drawing = Examples({"2007"});
  ASSERT_EQ(drawing.size(), 1u);
  OpenObject object(drawing[0].container, drawing[0].container.objects.at(0x84));
  const auto read = ReadFields<ViewportFields>(object);
  const auto down = [](
                        Version to, std::function<bool(std::uint64_t)> written = [](std::uint64_t) { return true; }) {
    return KindTranslation{Version::R2007, to, 1252, 30, std::move(written), 0x84};
  };
  struct Case {
    const char* what;
    void (*change)(ViewportFields&);
    Version to;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"brighter", [](ViewportFields& f) { f.brightness = 20; }, Version::R2004},
           {"not lit by default", [](ViewportFields& f) { f.defaultLights = false; }, Version::R2004},
           {"another ambient", [](ViewportFields& f) { f.ambient.rgb = 0xC2101010; }, Version::R2000},
           {"a background", [](ViewportFields& f) { f.background = 0x300; }, Version::R2004},
           {"a shade plot", [](ViewportFields& f) { f.shadePlot = 0x300; }, Version::R2004},
           {"another grid", [](ViewportFields& f) { f.gridMajor = 10; }, Version::R2004},
           {"shaded plot mode", [](ViewportFields& f) { f.shadePlotMode = 2; }, Version::R2000},
           {"unchanged, into R14", [](ViewportFields&) {}, Version::R14},
       }) {
    SCOPED_TRACE(c.what);
    ViewportFields f = read;
    c.change(f);
    EXPECT_THROW(f.Translate(down(c.to)), NotHeld);
  }
  ViewportFields plain = read;
  EXPECT_NO_THROW(plain.Translate(down(Version::R2000)));

  ViewportFields linked = read;
  linked.frozenLayers = {0x10, 0x20, 0x30};
  linked.clipBoundary = 0x20, linked.sun = 0x40;
  linked.Translate(down(Version::R2004, [](std::uint64_t h) { return h != 0x20 && h != 0x287; }));
  EXPECT_EQ(linked.frozenLayers, (std::vector<std::uint64_t>{0x10, 0x30}));
  EXPECT_EQ(linked.clipBoundary, 0u);
  EXPECT_EQ(linked.visualStyle, 0u);
  EXPECT_EQ(linked.sun, 0x40u);
}

}  // namespace
}  // namespace mbx::kit::dwg
