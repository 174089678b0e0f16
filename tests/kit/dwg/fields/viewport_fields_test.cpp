// The paper-space viewports, views and suns of the real drawings: each read in its own version and written in
// another gives what the same drawing saved in that version holds.

#include "kit/dwg/fields/viewport_fields.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container/container.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/fields/table_fields.h"
#include "kit/dwg/objects/extended_data.h"
#include "kit/dwg/own_bits.h"
#include "kit/model/audit.h"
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

// The same drawing saved in several versions holds its objects of `kind` under the same handles: each, read in one
// version and written in another, must be what the other version's file holds, less the links that `unmade` clears
// from it (those a save from the first version does not make), bit for bit. Returns how many were compared, by
// direction.
template <class F, class Unmade>
std::map<std::string, int> Across(std::string_view kind, const std::vector<Drawing>& drawings, Unmade unmade) {
  std::map<std::string, int> checked;
  for (const Drawing& from : drawings) {
    for (const Drawing& to : drawings) {
      if (&from == &to) continue;
      for (const auto& [handle, record] : from.container.objects) {
        OpenObject object(from.container, record);
        const auto there = to.container.objects.find(handle);
        if (object.TypeName() != kind || there == to.container.objects.end()) continue;
        OpenObject target(to.container, there->second);
        EXPECT_EQ(target.TypeName(), kind);
        SCOPED_TRACE(fmt::format("{} {} {:X} as {}", from.name, kind, handle, to.name));
        const int codePage = WindowsCodePage(from.container.codePage);
        auto moved = ReadFields<F>(object);
        auto held = ReadFields<F>(target);
        unmade(held, from.version);
        EXPECT_EQ(Difference(Rewrite(held, to.version, to.version, codePage),
                             Rewrite(moved, from.version, to.version, codePage)),
                  "");
        ++checked[fmt::format("{}>{}", VersionCode(from.version), VersionCode(to.version))];
      }
    }
  }
  for (const auto& [pair, count] : checked) std::printf("%s %s: %d\n", std::string(kind).c_str(), pair.c_str(), count);
  return checked;
}

// Every direction between the versions, each with `count` objects.
void ExpectEveryDirection(const std::map<std::string, int>& checked, std::size_t versions, int count) {
  EXPECT_EQ(checked.size(), versions * (versions - 1));
  for (const auto& [pair, n] : checked) EXPECT_EQ(n, count) << pair;
}

// Two links of a viewport are not what a save from another version makes: the entity header of 2000, whose table
// the model writes empty, and the visual style that 2007 gives a viewport read from an older version, which the save
// leaves unset.
TEST(ViewportFields, AViewportWrittenInAnotherVersionIsWhatThatVersionHolds) {
  MBX_REQUIRE_SHARED(kDrawings);
  const auto checked =
      Across<ViewportFields>("VIEWPORT", Examples({"2000", "2004", "2007"}), [](ViewportFields& f, Version from) {
        f.entityHeader = 0;
        if (!AtLeast(from, Version::R2007)) f.visualStyle = 0;
      });
  ExpectEveryDirection(checked, 3, 2);
}

TEST(ViewportFields, ASunWrittenInAnotherVersionIsWhatThatVersionHolds) {
  MBX_REQUIRE_SHARED(kDrawings);
  const auto checked = Across<SunFields>("SUN", Examples({"r14", "2000", "2004", "2007"}), [](SunFields&, Version) {});
  ExpectEveryDirection(checked, 4, 1);
}

// What 2007 adds to a viewport goes down only as a 2007 file holds it for a viewport of an older drawing, and R14
// holds no viewport that is off, clipped or in a coordinate system of its own: such a viewport is left out with its
// reason. Links to objects that the save leaves out are dropped.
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
           {"brighter", [](ViewportFields& f) { f.lighting.brightness = 20; }, Version::R2004},
           {"not lit by default", [](ViewportFields& f) { f.lighting.defaultLights = false; }, Version::R2004},
           {"another ambient", [](ViewportFields& f) { f.lighting.ambient.rgb = 0xC2101010; }, Version::R2000},
           {"a background", [](ViewportFields& f) { f.background = 0x300; }, Version::R2004},
           {"a shade plot", [](ViewportFields& f) { f.shadePlot = 0x300; }, Version::R2004},
           {"another grid", [](ViewportFields& f) { f.gridMajor = 10; }, Version::R2004},
           {"shaded plot mode", [](ViewportFields& f) { f.shadePlotMode = 2; }, Version::R2000},
           {"off, into R14", [](ViewportFields& f) { f.statusFlags |= 0x20000; }, Version::R14},
           {"clipped, into R14", [](ViewportFields& f) { f.clipBoundary = 0x300; }, Version::R14},
           {"a coordinate system, into R14", [](ViewportFields& f) { f.ucsOrigin.x = 5; }, Version::R14},
       }) {
    SCOPED_TRACE(c.what);
    ViewportFields f = read;
    c.change(f);
    ObjectFrame frame;
    EXPECT_THROW(f.Translate(down(c.to), frame), NotHeld);
  }
  ViewportFields plain = read;
  ObjectFrame frame;
  EXPECT_NO_THROW(plain.Translate(down(Version::R2000), frame));

  ViewportFields linked = read;
  linked.frozenLayers = {0x10, 0x20, 0x30};
  linked.clipBoundary = 0x20, linked.sun = 0x40;
  linked.Translate(down(Version::R2004, [](std::uint64_t h) { return h != 0x20 && h != 0x287; }), frame);
  EXPECT_EQ(linked.frozenLayers, (std::vector<std::uint64_t>{0x10, 0x30}));
  EXPECT_EQ(linked.clipBoundary, 0u);
  EXPECT_EQ(linked.visualStyle, 0u);
  EXPECT_EQ(linked.sun, 0x40u);
}

// The drawing saved from `file` in `version`, and the one active view it holds, read through its list.
struct Saved {
  DwgDrawing read, back;
  VportFields fileView, view;
};

Saved SaveAs(const fs::path& file, Version version) {
  Saved s{ReadDwgFile(file), {}, {}, {}};
  Audit(*s.read.database);
  s.back = ReadDwg(WriteDwg(s.read, version));
  int views = 0;
  for (const auto* c : {&s.read.source, &s.back.source}) {
    for (const auto& [handle, record] : c->objects) {
      OpenObject view(*c, record);
      if (view.TypeName() != "VPORT") continue;
      (c == &s.read.source ? s.fileView : s.view) = ReadFields<VportFields>(view);
      views += c == &s.back.source;
    }
  }
  EXPECT_EQ(views, 1);
  EXPECT_EQ(s.view.name, "*Active");
  return s;
}

// A save in another version writes the file's active view (its snap, grid, coordinate system, render mode and the
// others) but for what the drawing shows, which is the model's: a new view holds other values than these files.
TEST(ViewportFields, TheActiveViewOfAnotherVersionIsTheFilesOwn) {
  const fs::path file = kDrawings / "libredwg_2000_Arc.dwg";
  MBX_REQUIRE_SHARED(file);
  for (Version version : {Version::R14, Version::R2004, Version::R2007}) {
    SCOPED_TRACE(VersionCode(version));
    const Saved s = SaveAs(file, version);
    VportFields kept = s.fileView;
    static_cast<RecordFields&>(kept) = s.view;
    kept.lowerLeft = s.view.lowerLeft, kept.upperRight = s.view.upperRight;
    kept.viewCenter = s.view.viewCenter, kept.viewHeight = s.view.viewHeight;
    kept.viewTarget = s.view.viewTarget, kept.viewDirection = s.view.viewDirection;
    kept.aspectRatio = s.view.aspectRatio;
    VportFields view = s.view;
    EXPECT_EQ(Difference(Rewrite(kept, version, version, 1252), Rewrite(view, version, version, 1252)), "");
  }
}

// A 2000 drawing's sun hangs from the viewport table, through the extension record that keeps the values 2007 gave
// the table; saved as 2007 the active view names it, as 2007 files hold it, and in 2004 the sun stays with its owner.
TEST(ViewportFields, TheActiveViewOfA2007SaveNamesTheSun) {
  const fs::path file = kDrawings / "libredwg_2000_PolyLine2D.dwg";
  MBX_REQUIRE_SHARED(file);
  constexpr std::uint64_t kSun = 0x364;
  for (Version version : {Version::R2004, Version::R2007}) {
    SCOPED_TRACE(VersionCode(version));
    const Saved s = SaveAs(file, version);
    EXPECT_EQ(s.view.sun, version == Version::R2007 ? kSun : 0u);
    OpenObject sun(s.back.source, s.back.source.objects.at(kSun));
    ASSERT_EQ(sun.TypeName(), "SUN");
    OpenObject was(s.read.source, s.read.source.objects.at(kSun));
    auto expected = ReadFields<SunFields>(was);
    auto read = ReadFields<SunFields>(sun);
    EXPECT_EQ(read.colour.word, 0xC2FFFFFFu);  // white, which 2000 gives as its index
    read.colour = expected.colour;
    EXPECT_EQ(Difference(Rewrite(read, version, version, 1252), Rewrite(expected, version, version, 1252)), "");
  }
}

// The named view of one drawing put into another of its version whose every object crosses: saved in another
// version, the view is there with its table listing it, and it is what it was (written back in its own version, it
// gives its bits again); R14 cannot hold the coordinate system it keeps, so it is left out there, and said.
TEST(ViewportFields, ANamedViewCrossesWithItsTableListingIt) {
  const fs::path file = kDrawings / "libredwg_2000_Arc.dwg";
  MBX_REQUIRE_SHARED(file);
  const std::vector<Drawing> example = Examples({"2000"});
  ASSERT_EQ(example.size(), 1u);
  constexpr std::uint64_t kView = 0xAD6;
  const ObjectRecord& view = example[0].container.objects.at(kView);
  OpenObject original(example[0].container, view);
  ASSERT_EQ(original.TypeName(), "VIEW");
  const auto before = ReadFields<ViewFields>(original);
  ASSERT_TRUE(before.hasUcs);
  for (Version version : {Version::R14, Version::R2004, Version::R2007}) {
    SCOPED_TRACE(VersionCode(version));
    DwgDrawing drawing = ReadDwgFile(file);
    ASSERT_FALSE(drawing.source.objects.contains(kView));
    ASSERT_EQ(drawing.database->views.table.handle.value, original.Head().owner);
    drawing.source.objects.emplace(kView, view);
    Audit(*drawing.database);
    std::vector<std::string> warnings;
    const DwgDrawing back = ReadDwg(WriteDwg(*drawing.database, version, &drawing.source, &warnings));
    ControlFields table;
    OpenObject control(back.source, back.source.objects.at(original.Head().owner));
    ASSERT_EQ(control.TypeName(), "VIEW_CONTROL");
    EXPECT_EQ(control.Read(table), 0u);
    if (version == Version::R14) {
      EXPECT_TRUE(table.entries.empty());
      EXPECT_FALSE(back.source.objects.contains(kView));
      EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                          "1 VIEW object left out of the DWG R14 drawing: the view AD6 (\"" + before.name +
                              "\") has a coordinate system of its own, which a DWG R14 drawing cannot hold"),
                warnings.end());
      continue;
    }
    EXPECT_EQ(table.entries, std::vector<std::uint64_t>{kView});
    OpenObject moved(back.source, back.source.objects.at(kView));
    EXPECT_EQ(moved.Head().owner, original.Head().owner);
    auto after = ReadFields<ViewFields>(moved);
    if (version == Version::R2007) after.flag64 = before.flag64;  // which a 2007 record leaves unset, as every one
    auto was = before;
    EXPECT_EQ(
        Difference(Rewrite(was, Version::R2000, Version::R2000, 1252), Rewrite(after, version, Version::R2000, 1252)),
        "");
  }
}

// A view of 2007 goes down only with the lighting that 2007 gives a view of an older file, and without a
// background, camera or section; otherwise it is left out with its reason.
TEST(ViewportFields, WhatAnOlderVersionCannotHoldLeavesTheViewOut) {
  MBX_REQUIRE_SHARED(kDrawings);
  const std::vector<Drawing> example = Examples({"2000"});
  ASSERT_EQ(example.size(), 1u);
  OpenObject object(example[0].container, example[0].container.objects.at(0xAD6));
  const auto read = ReadFields<ViewFields>(object);
  const auto all = [](std::uint64_t) { return true; };
  const KindTranslation up{Version::R2000, Version::R2007, 1252, 30, all, 0xAD6},
      down{Version::R2007, Version::R2004, 1252, 30, all, 0xAD6};
  struct Case {
    const char* what;
    void (*change)(ViewFields&);
  };
  for (const Case& c : std::initializer_list<Case>{
           {"brighter", [](ViewFields& f) { f.lighting.brightness = 20; }},
           {"another ambient", [](ViewFields& f) { f.lighting.ambient.rgb = 0xC2101010; }},
           {"a background", [](ViewFields& f) { f.background = 0x300; }},
           {"a plotted camera", [](ViewFields& f) { f.cameraPlottable = true; }},
       }) {
    SCOPED_TRACE(c.what);
    ViewFields f = read;
    f.Translate(up);
    c.change(f);
    EXPECT_THROW(f.Translate(down), NotHeld);
  }
  ViewFields plain = read;
  plain.Translate(up);
  EXPECT_NO_THROW(plain.Translate(down));
}

// The extended data of an object as the version `to` encodes it, as a save in that version gives it to the object's
// translation.
std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> ExtendedDataIn(const ObjectHead& head, Version from,
                                                                                Version to) {
  const auto asText = [](std::uint64_t layer) { return fmt::format("{:X}", layer); };
  const auto asHandle = [](const std::string& text) { return std::stoull(text, nullptr, 16); };
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> out;
  for (const ExtendedData& x : head.extendedData) {
    out.emplace_back(x.application,
                     EncodeExtendedData(DecodeExtendedData(x.bytes, from, 1252, 0, asText), to, 1252, asHandle));
  }
  return out;
}

// R14 keeps a viewport's view in its extended data, and 2000 on in fields of its own. Each viewport of the example
// drawing, read in R14 and written in a later version, is what that version's file holds, with no extended data
// left, as there; and read in a later version and written in R14, it holds the extended data of the R14 file, byte
// for byte.
TEST(ViewportFields, TheViewOfAnR14ViewportMovesBetweenItsExtendedDataAndItsFields) {
  MBX_REQUIRE_SHARED(kDrawings);
  const std::vector<Drawing> drawings = Examples({"r14", "2000", "2004", "2007"});
  ASSERT_EQ(drawings.size(), 4u);
  const Drawing& r14 = drawings[0];
  for (const std::uint64_t handle : {0x84, 0x88}) {
    OpenObject old(r14.container, r14.container.objects.at(handle));
    ASSERT_EQ(old.Head().extendedData.size(), 1u);
    const std::uint64_t acad = old.Head().extendedData[0].application;
    for (auto later = drawings.begin() + 1; later != drawings.end(); ++later) {
      SCOPED_TRACE(fmt::format("viewport {:X}, {}", handle, later->name));
      OpenObject target(later->container, later->container.objects.at(handle));
      ASSERT_TRUE(target.Head().extendedData.empty());
      auto held = ReadFields<ViewportFields>(target);
      held.entityHeader = 0;  // which the model writes no table for
      if (AtLeast(later->version, Version::R2007)) held.visualStyle = 0;

      OpenObject up(r14.container, r14.container.objects.at(handle));
      auto moved = ReadFields<ViewportFields>(up);
      ObjectFrame frame;
      frame.extendedData = ExtendedDataIn(up.Head(), Version::R14, later->version);
      moved.Translate({Version::R14, later->version, 1252, 30, [](std::uint64_t) { return true; }, handle}, frame);
      EXPECT_TRUE(frame.extendedData.empty());
      EXPECT_EQ(Difference(Rewrite(held, later->version, later->version, 1252),
                           Rewrite(moved, later->version, later->version, 1252)),
                "");

      OpenObject later2(later->container, later->container.objects.at(handle));
      auto down = ReadFields<ViewportFields>(later2);
      KindTranslation t{later->version, Version::R14, 1252, 30, [](std::uint64_t) { return true; }, handle};
      t.acadApplication = acad;
      std::vector<std::string> without;
      t.without = [&](std::string what) { without.push_back(std::move(what)); };
      ObjectFrame back;
      down.Translate(t, back);
      EXPECT_EQ(without, std::vector<std::string>{});
      ASSERT_EQ(back.extendedData.size(), 1u);
      EXPECT_EQ(back.extendedData[0].first, acad);
      EXPECT_EQ(back.extendedData[0].second, old.Head().extendedData[0].bytes);
      OpenObject again(r14.container, r14.container.objects.at(handle));
      auto kept = ReadFields<ViewportFields>(again);
      kept.entityHeader = 0;
      EXPECT_EQ(
          Difference(Rewrite(kept, Version::R14, Version::R14, 1252), Rewrite(down, Version::R14, Version::R14, 1252)),
          "");
    }
  }
}

// What an R14 viewport has no place for is written without, and said; where the save cannot say, it is refused
// rather than lose it. A viewport of R14 whose extended data holds no view cannot cross.
TEST(ViewportFields, AnR14ViewportIsWrittenWithoutWhatR14HasNoPlaceFor) {
  MBX_REQUIRE_SHARED(kDrawings);
  const std::vector<Drawing> drawings = Examples({"r14", "2000"});
  ASSERT_EQ(drawings.size(), 2u);
  OpenObject object(drawings[1].container, drawings[1].container.objects.at(0x84));
  auto shaded = ReadFields<ViewportFields>(object);
  shaded.renderMode = 4, shaded.statusFlags |= 0x80000;
  KindTranslation t{Version::R2000, Version::R14, 1252, 30, [](std::uint64_t) { return true; }, 0x84};
  t.acadApplication = 0x12;
  ObjectFrame frame;
  EXPECT_THROW(ViewportFields(shaded).Translate(t, frame), std::runtime_error);
  std::vector<std::string> without;
  t.without = [&](std::string what) { without.push_back(std::move(what)); };
  ViewportFields(shaded).Translate(t, frame);
  EXPECT_EQ(without, std::vector<std::string>{"what a DWG R14 viewport has no place for (the first, 84: its render "
                                              "mode (4), its grid display settings (status bits 80000))"});
  EXPECT_EQ(frame.extendedData.size(), 1u);

  OpenObject r14(drawings[0].container, drawings[0].container.objects.at(0x84));
  auto bare = ReadFields<ViewportFields>(r14);
  ObjectFrame none;
  EXPECT_THROW(bare.Translate({Version::R14, Version::R2000, 1252, 30, [](std::uint64_t) { return true; }, 0x84}, none),
               std::runtime_error);
}

// Versions before 2007 name no visual style and draw every view in two-dimensional wireframe, the style a 2007 file
// gives the views of an older drawing. A viewport, a layout or the active view of 2007 in another style is
// written into an older version without it, and said; one in the wireframe loses nothing. What else the active view
// cannot keep is said too: 2007's lighting, background and grid display, and its render mode and coordinate system
// in R14.
TEST(ViewportFields, WhatAViewLosesInAnOlderVersionIsSaid) {
  MBX_REQUIRE_SHARED(kDrawings);
  const std::vector<Drawing> drawing = Examples({"2007"});
  ASSERT_EQ(drawing.size(), 1u);
  const Container& c = drawing[0].container;
  constexpr std::uint64_t kStyle = 0x5000;
  std::vector<std::string> said;
  const auto translation = [&](Version to, std::string_view styleName) {
    KindTranslation t{Version::R2007, to, 1252, 30, [](std::uint64_t) { return true; }, 0x84};
    t.shadedStyle = [name = std::string(styleName)](std::uint64_t h) { return h == kStyle ? name : std::string(); };
    t.without = [&](std::string what) { said.push_back(std::move(what)); };
    t.acadApplication = 0x12;
    return t;
  };
  OpenObject object(c, c.objects.at(0x84));
  const auto viewport = ReadFields<ViewportFields>(object);
  for (const Version to : {Version::R2004, Version::R14}) {
    SCOPED_TRACE(VersionCode(to));
    for (const char* style : {"", "Realistic"}) {
      said.clear();
      ViewportFields f = viewport;
      f.visualStyle = kStyle;
      ObjectFrame frame;
      f.Translate(translation(to, style), frame);
      if (*style == '\0') {
        EXPECT_EQ(said, std::vector<std::string>{});
      } else {
        EXPECT_EQ(said, std::vector<std::string>{fmt::format("what a DWG {} viewport has no place for (the first, "
                                                             "84: its visual style \"Realistic\")",
                                                             VersionName(to))});
      }
    }
  }

  said.clear();
  LayoutFields layout;
  layout.visualStyle = kStyle;
  layout.Translate(translation(Version::R2004, "Shades of Gray"));
  EXPECT_EQ(said, std::vector<std::string>{"what a DWG 2004 layout has no place for (the first, 84: its visual style "
                                           "\"Shades of Gray\")"});

  VportFields active;
  for (const auto& [handle, record] : c.objects) {
    OpenObject o(c, record);
    if (o.TypeName() == "VPORT") active = ReadFields<VportFields>(o);
  }
  const KindTranslation into2004 = translation(Version::R2004, "Conceptual"), intoR14 = translation(Version::R14, "");
  EXPECT_EQ(active.Lacks(into2004), std::vector<std::string>{});
  struct Case {
    const char* what;
    void (*change)(VportFields&);
    const KindTranslation& t;
    const char* lack;
  };
  for (const Case& k : std::initializer_list<Case>{
           {"brighter", [](VportFields& f) { f.lighting.brightness = 20; }, into2004, "its lighting"},
           {"a background", [](VportFields& f) { f.background = 0x300; }, into2004, "its background"},
           {"another grid", [](VportFields& f) { f.gridMajor = 10; }, into2004,
            "its grid display (flags 3, a major line every 10)"},
           {"shaded", [](VportFields& f) { f.visualStyle = kStyle; }, into2004, "its visual style \"Conceptual\""},
           {"rendered, into R14", [](VportFields& f) { f.renderMode = 4; }, intoR14, "its render mode (4)"},
           {"a coordinate system, into R14", [](VportFields& f) { f.ucsElevation = 3; }, intoR14,
            "its coordinate system"},
       }) {
    SCOPED_TRACE(k.what);
    VportFields f = active;
    k.change(f);
    EXPECT_EQ(f.Lacks(k.t), std::vector<std::string>{k.lack});
  }
}

// The example drawing's second layout is the active one: its block, named "*Paper_Space", holds the viewport that
// says it is in paper space, and the first layout's block ("*Paper_Space0") the one that names its block. Read in
// every version, each viewport is in the block that libredwg reads it in, the one a save writes it back to.
TEST(ViewportFields, AViewportInPaperSpaceIsInTheActiveLayoutsBlock) {
  MBX_REQUIRE_SHARED(kDrawings);
  for (const char* version : {"r14", "2000", "2004", "2007"}) {
    SCOPED_TRACE(version);
    const DwgDrawing drawing = ReadDwgFile(kDrawings / fmt::format("libredwg_example_{}.dwg", version));
    std::map<std::uint64_t, std::uint64_t> blockOf;
    for (const auto& block : drawing.database->blocks) {
      for (const auto& e : block->entities) blockOf[e->handle.value] = block->handle.value;
    }
    EXPECT_EQ(blockOf[0x84], 0x50u);
    EXPECT_EQ(blockOf[0x88], 0x55u);
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
