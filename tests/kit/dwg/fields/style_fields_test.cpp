// The field lists of the style objects, proved on the real drawings: every object of each kind, read through its list
// in the version of its file and written again, gives back the bits it was read from; and one read from a drawing of
// an earlier version, written in a later one, gives the bits of the same object in the same drawing of that version.

#include "kit/dwg/fields/style_fields.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/own_bits.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

const fs::path& Drawings() {
  static const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  return folder;
}

using CompareFn = std::string (*)(OpenObject&, OpenObject*, int);

const std::map<std::string, CompareFn, std::less<>>& Kinds() {
  static const std::map<std::string, CompareFn, std::less<>> kinds = {
      {"CELLSTYLEMAP", &Compare<CellStyleMapFields>}, {"MLEADERSTYLE", &Compare<MLeaderStyleFields>},
      {"MATERIAL", &Compare<MaterialFields>},         {"SCALE", &Compare<ScaleFields>},
      {"TABLESTYLE", &Compare<TableStyleFields>},     {"VISUALSTYLE", &Compare<VisualStyleFields>},
  };
  return kinds;
}

struct Drawing {
  std::string name;
  Version version;
  Container container;
};

std::optional<Drawing> Open(const fs::path& path) {
  const auto bytes = test_support::FileBytes(path);
  if (bytes.size() < 6) return std::nullopt;
  const auto version = VersionFromCode(std::string(bytes.begin(), bytes.begin() + 6));
  if (!version) return std::nullopt;
  return Drawing{path.filename().string(), *version, ReadContainer(bytes)};
}

TEST(StyleFields, EveryStyleObjectOfTheRealDrawingsIsWrittenBackBitForBit) {
  MBX_REQUIRE_SHARED(Drawings());
  std::map<std::string, std::map<Version, int>> checked;
  for (const auto& entry : fs::directory_iterator(Drawings())) {
    const auto drawing = Open(entry.path());
    if (!drawing) continue;
    for (const auto& [handle, record] : drawing->container.objects) {
      OpenObject object(drawing->container, record);
      const auto kind = Kinds().find(object.TypeName());
      if (kind == Kinds().end()) continue;
      const std::string where = fmt::format("{} {} {:X}", drawing->name, kind->first, handle);
      try {
        EXPECT_EQ(kind->second(object, nullptr, WindowsCodePage(drawing->container.codePage)), "") << where;
      } catch (const FormatError& e) {
        ADD_FAILURE() << where << ": " << e.what();
        continue;
      }
      ++checked[kind->first][drawing->version];
    }
  }
  for (const auto& [kind, compare] : Kinds()) {
    EXPECT_FALSE(checked[kind].empty()) << kind << " is in none of the drawings";
    for (const auto& [version, count] : checked[kind]) {
      std::printf("%s %s: %d\n", kind.c_str(), std::string(VersionCode(version)).c_str(), count);
    }
  }
}

// The drawings saved in 2000, 2004 and 2007 from one drawing hold the same objects under the same handles; an object
// moved to another version that holds its kind, up or down, is written as that version's drawing holds it. (Not the
// Leader drawings: visual styles of the 2004 one hold true colours, white and two greys, where the 2000 one, which
// cannot hold them, has indexes 7 and 8, and only white and the first grey are those colours exactly.)
TEST(StyleFields, AStyleObjectWrittenInAnotherVersionIsWhatThatVersionHolds) {
  MBX_REQUIRE_SHARED(Drawings());
  std::map<std::string, int> checked;
  for (const char* content : {"Arc", "Line", "Point", "Text", "circle", "Polyline"}) {
    std::vector<Drawing> drawings;
    for (const char* version : {"2000", "2004", "2007"}) {
      auto drawing = Open(Drawings() / fmt::format("libredwg_{}_{}.dwg", version, content));
      if (drawing) drawings.push_back(std::move(*drawing));
    }
    for (const Drawing& from : drawings) {
      for (const Drawing& to : drawings) {
        if (&from == &to) continue;
        for (const auto& [handle, record] : from.container.objects) {
          OpenObject object(from.container, record);
          const auto kind = Kinds().find(object.TypeName());
          const auto there = to.container.objects.find(handle);
          if (kind == Kinds().end() || there == to.container.objects.end()) continue;
          if (!FindObjectKind(kind->first)->HeldBy(to.version)) continue;  // left out of that version
          OpenObject target(to.container, there->second);
          if (target.TypeName() != kind->first) continue;
          SCOPED_TRACE(fmt::format("{} {} {:X} as {}", from.name, kind->first, handle, to.name));
          EXPECT_EQ(kind->second(object, &target, WindowsCodePage(from.container.codePage)), "");
          ++checked[fmt::format("{} {}>{}", kind->first, VersionCode(from.version), VersionCode(to.version))];
        }
      }
    }
  }
  for (const auto& [kind, compare] : Kinds()) {
    EXPECT_GT(checked[kind + " AC1015>AC1021"] + checked[kind + " AC1018>AC1021"], 0) << kind;
    // Every style and material goes down to 2000 as later programs save it there.
    EXPECT_GT(checked[kind + " AC1021>AC1015"], 0) << kind;
  }
  for (const auto& [pair, count] : checked) std::printf("%s: %d\n", pair.c_str(), count);
}

template <class F>
F ReadAt(const Container& c, std::uint64_t handle) {
  OpenObject object(c, c.objects.at(handle));
  F fields;
  EXPECT_EQ(object.Read(fields), 0u) << std::hex << handle;
  return fields;
}

// What an independent reader (libredwg, and the exchange file of the same drawing) reads in a few objects, in the
// three layouts: narrow texts and colours without their word, narrow texts, and texts apart.
TEST(StyleFields, TheFieldsHoldWhatAnIndependentReaderReads) {
  MBX_REQUIRE_SHARED(Drawings());
  for (const char* name : {"libredwg_2000_Leader.dwg", "libredwg_2004_Text.dwg", "libredwg_2007_Line.dwg"}) {
    SCOPED_TRACE(name);
    const auto drawing = Open(Drawings() / name);
    ASSERT_TRUE(drawing);
    const Container& c = drawing->container;

    const auto scale = ReadAt<ScaleFields>(c, 0x12F);
    EXPECT_EQ(scale.name.value, "2:1");
    EXPECT_EQ(scale.paperUnits, 2);
    EXPECT_EQ(scale.drawingUnits, 1);
    EXPECT_FALSE(scale.unitScale);

    const auto dim = ReadAt<VisualStyleFields>(c, 0xA4);
    EXPECT_EQ(dim.description.value, "Dim");
    EXPECT_EQ(dim.type, 11u);
    EXPECT_EQ(dim.brightness, -50);
    EXPECT_EQ(dim.edgeStyle, 4u);
    EXPECT_TRUE(dim.internalUse);
    const auto hidden = ReadAt<VisualStyleFields>(c, 0xA1);
    EXPECT_EQ(hidden.description.value, "Hidden");
    EXPECT_EQ(hidden.faceColourMode, 2);
    EXPECT_EQ(hidden.obscuredLinetype, 2);
    EXPECT_EQ(hidden.creaseAngle, 40);
    EXPECT_EQ(hidden.silhouetteWidth, 3);
    EXPECT_FALSE(hidden.internalUse);
    const auto pattern = ReadAt<VisualStyleFields>(c, 0xA7);
    EXPECT_EQ(pattern.intersectionLinetype, 7);
    EXPECT_EQ(pattern.edgeModifiers, 8u);
    EXPECT_EQ(pattern.faceSpecular, -30);

    const auto table = ReadAt<TableStyleFields>(c, 0x87);
    EXPECT_EQ(table.description.value, "Standard");
    EXPECT_EQ(table.horizontalMargin, 0.06);
    EXPECT_EQ(table.rows[0].textHeight, 0.18);
    EXPECT_EQ(table.rows[1].textHeight, 0.25);
    EXPECT_EQ(table.rows[1].alignment, 5);
    EXPECT_EQ(table.rows[0].fillColour.word, 0xC3000007u);  // white, not filled
    EXPECT_EQ(table.rows[2].borders[5].lineWeight, -2);
    for (const auto& row : table.rows) EXPECT_EQ(row.textStyle, 0x11u);

    const auto leader = ReadAt<MLeaderStyleFields>(c, 0xD8);
    EXPECT_EQ(leader.description.value, "Standard");
    EXPECT_EQ(leader.landingGap, 0.09);
    EXPECT_EQ(leader.doglegLength, 0.36);
    EXPECT_EQ(leader.textAngle, 1);
    EXPECT_EQ(leader.textAlignment, 0);
    EXPECT_EQ(leader.breakSize, 0.125);
    EXPECT_EQ(leader.leaderLinetype, 0x14u);
    EXPECT_EQ(leader.textStyle, 0x11u);
    EXPECT_EQ(leader.leaderColour.index, 0);  // by block, in both forms
    EXPECT_EQ(leader.leaderColour.word, AtLeast(drawing->version, Version::R2004) ? 0xC1000000u : 0u);

    int maps = 0;
    for (const auto& [handle, record] : c.objects) {
      if (OpenObject(c, record).TypeName() != "CELLSTYLEMAP") continue;
      const auto map = ReadAt<CellStyleMapFields>(c, handle);
      ASSERT_EQ(map.styles.size(), 3u);
      EXPECT_EQ(map.styles[0].name.value, "_TITLE");
      EXPECT_EQ(map.styles[1].name.value, "_HEADER");
      EXPECT_EQ(map.styles[2].name.value, "_DATA");
      EXPECT_EQ(map.styles[0].format.content.textHeight, 0.25);
      EXPECT_EQ(map.styles[0].format.margins[4], 0.18);
      EXPECT_EQ(map.styles[0].format.mergeFlags, 32768u);
      EXPECT_EQ(map.styles[0].format.content.textStyle, 0x11u);
      ASSERT_EQ(map.styles[2].format.borders.size(), 6u);
      EXPECT_EQ(map.styles[2].format.borders[5].edge, 32u);
      EXPECT_EQ(map.styles[2].format.borders[5].spacing, 0.045);
      ++maps;
    }
    EXPECT_EQ(maps, 1);
  }
}

// What 2007 adds to a table style, a visual style or a material, and a colour that the index alone cannot say, goes
// down only when it holds what a 2007 file holds for an
// object that 2004 can hold; otherwise the object refuses the save, which names it.
TEST(StyleFields, WhatAnOlderVersionCannotHoldRefusesTheSave) {
  MBX_REQUIRE_SHARED(Drawings());
  const auto drawing = Open(Drawings() / "libredwg_2007_Line.dwg");
  ASSERT_TRUE(drawing);
  const KindTranslation down{Version::R2007, Version::R2004}, up{Version::R2004, Version::R2007};
  auto table = ReadAt<TableStyleFields>(drawing->container, 0x87);
  EXPECT_NO_THROW(table.Translate(down));
  table.rows[1].format.value = "%lu2%pr3";
  EXPECT_NO_THROW(table.Translate(up));
  EXPECT_THROW(table.Translate(down), std::runtime_error);
  table.rows[1].format.value.clear(), table.rows[2].dataType = 1;
  EXPECT_THROW(table.Translate(down), std::runtime_error);

  // Colours that only a colour word can say; a true colour that is an index colour goes down as that index.
  auto visual = ReadAt<VisualStyleFields>(drawing->container, 0xA4);
  const KindTranslation to2000{Version::R2007, Version::R2000};
  for (const auto& [word, names, index] :
       std::initializer_list<std::tuple<std::uint32_t, int, int>>{{0xC2FFFFFF, 0, 7},
                                                                  {0xC20000FF, 0, 5},
                                                                  {0xC2808080, 0, 8},
                                                                  {0xC3000021, 0, 33},
                                                                  {0xC0000000, 0, 256},
                                                                  {0xC8000000, 0, 257},
                                                                  {0xC2787878, 0, -1},
                                                                  {0xC3000021, 1, -1}}) {
    SCOPED_TRACE(fmt::format("{:08X} {}", word, names));
    VisualStyleFields moved = visual;
    moved.edgeColour.word = word, moved.edgeColour.names = static_cast<std::uint8_t>(names);
    if (index < 0) {
      EXPECT_THROW(moved.Translate(to2000), NotHeld);
      continue;
    }
    moved.Translate(to2000);
    EXPECT_EQ(moved.edgeColour.index, index);
    EXPECT_EQ(moved.edgeColour.word, 0u);
  }
  visual.clear2007 = true;
  EXPECT_THROW(visual.Translate(down), NotHeld);

  for (const auto& [handle, record] : drawing->container.objects) {
    if (OpenObject(drawing->container, record).TypeName() != "MATERIAL") continue;
    auto material = ReadAt<MaterialFields>(drawing->container, handle);
    SCOPED_TRACE(material.name.value);
    EXPECT_NO_THROW(material.Translate(down));
    material.reflectance = 0.5;
    EXPECT_THROW(material.Translate(down), std::runtime_error);
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
