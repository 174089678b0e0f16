// Solids, regions and their history across versions, on the same drawing saved in each version: a shape read in one
// version and written in a later one is the later file's shape but for the modeler data, which it keeps as it was;
// one taken to an earlier version whose modeler is older than its data's is left out, with its reason; the history
// objects of one version, written in any other, are what that version's file holds.

#include "kit/dwg/fields/solid_fields.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container/container.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dwg/fields/solid_history_fields.h"
#include "kit/dwg/objects/reader.h"
#include "kit/model/audit.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

struct Twin {
  Version version;
  Container container;
};

// The example drawing in every version, each holding the same solid and two regions.
const std::vector<Twin>& Twins() {
  static const std::vector<Twin> twins = [] {
    std::vector<Twin> all;
    for (const auto& [name, version] : {std::pair{"r14", Version::R14}, std::pair{"2000", Version::R2000},
                                        std::pair{"2004", Version::R2004}, std::pair{"2007", Version::R2007}}) {
      const auto path = test_support::SharedPath(fmt::format("drawings/dwg/libredwg_example_{}.dwg", name));
      all.push_back({version, ReadContainer(test_support::FileBytes(path))});
    }
    return all;
  }();
  return twins;
}

constexpr std::uint64_t kSolid = 0x2E1;
const std::map<std::uint64_t, const char*> kShapes = {{kSolid, "3DSOLID"}, {0x176, "REGION"}, {0x37D, "REGION"}};

ObjectFrame EntityFrame(const ObjectHead& head) {
  ObjectFrame f;
  f.type = head.type, f.handle = head.handle, f.owner = head.owner, f.isEntity = true;
  f.entityMode = head.entityMode, f.colour = head.colour, f.linetypeScale = head.linetypeScale;
  f.linetypeFlags = head.linetypeFlags, f.linetype = head.linetype, f.layer = head.layer;
  f.invisibility = head.invisibility, f.lineWeight = head.lineWeight;
  return f;
}

Solid3dFields Read(OpenObject& object) {
  Solid3dFields f;
  std::uint64_t left = 0;
  if (object.TypeName() == "3DSOLID") {
    left = object.Read(f);
  } else {
    left = object.Read(static_cast<ModelerEntityFields&>(f));
  }
  if (left != 0) throw FormatError(fmt::format("{} bits left after the shape", left));
  return f;
}

// The shape `handle` of `from` translated into `to`.
std::vector<std::uint8_t> Translated(const Twin& from, Version to, std::uint64_t handle) {
  OpenObject object(from.container, from.container.objects.at(handle));
  const ObjectKind* kind = FindObjectKind(object.TypeName());
  if (kind == nullptr || !kind->Translates(from.version)) throw std::logic_error("the kind is not carried");
  const KindTranslation t{from.version, to, 1252, 30, [](std::uint64_t) { return true; }, handle, {}};
  return kind->translate(object, EntityFrame(object.Head()), t);
}

TEST(SolidFields, AShapeWrittenInALaterVersionIsThatVersionsShapeWithItsOwnModelerData) {
  MBX_REQUIRE_SHARED(test_support::SharedPath("drawings/dwg/libredwg_example_2007.dwg"));
  int checked = 0;
  for (std::size_t i = 0; i < Twins().size(); ++i) {
    for (std::size_t j = i + 1; j < Twins().size(); ++j) {
      const Twin& from = Twins()[i];
      const Twin& to = Twins()[j];
      for (const auto& [handle, kind] : kShapes) {
        const std::string where =
            fmt::format("{} {:X} {} -> {}", kind, handle, VersionName(from.version), VersionName(to.version));
        OpenObject source(from.container, from.container.objects.at(handle));
        ASSERT_EQ(source.TypeName(), kind) << where;
        const Solid3dFields was = Read(source);
        const ObjectRecord record{handle, 0, Translated(from, to.version, handle)};
        OpenObject written(to.container, record);
        const Solid3dFields got = Read(written);
        OpenObject twin(to.container, to.container.objects.at(handle));
        Solid3dFields expected = Read(twin);
        // The data stays in the modeler version it was written in, which the later version reads; the history that
        // a 2007 solid names is held by the earlier files in an extension record, which is carried with the solid.
        expected.shape.unknown = was.shape.unknown, expected.shape.format = was.shape.format;
        expected.shape.blocks = was.shape.blocks, expected.shape.binary = was.shape.binary;
        expected.history = 0;
        // The program that saved the drawings computed the 2000 solid's point anew, in its last bits.
        const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-12 * std::max(1.0, std::abs(b)); };
        const Point3 p = expected.shape.point, q = was.shape.point;
        EXPECT_TRUE(near(p.x, q.x) && near(p.y, q.y) && near(p.z, q.z)) << where;
        expected.shape.point = got.shape.point;
        EXPECT_EQ(got, expected) << where;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 18);
}

TEST(SolidFields, DataOfAModelerNewerThanAnEarlierVersionHoldsLeavesTheShapeOut) {
  MBX_REQUIRE_SHARED(test_support::SharedPath("drawings/dwg/libredwg_example_2007.dwg"));
  const std::map<Version, std::uint32_t> stored = {
      {Version::R14, 106}, {Version::R2000, 400}, {Version::R2004, 20800}, {Version::R2007, 21200}};
  for (std::size_t i = 1; i < Twins().size(); ++i) {
    const Twin& from = Twins()[i];
    for (const auto& [handle, kind] : kShapes) {
      OpenObject source(from.container, from.container.objects.at(handle));
      EXPECT_EQ(Read(source).shape.ModelerVersion(), stored.at(from.version)) << kind << " " << handle;
      for (std::size_t j = 0; j < i; ++j) {
        const Version to = Twins()[j].version;
        try {
          Translated(from, to, handle);
          ADD_FAILURE() << kind << " " << handle << " written in " << VersionName(to);
        } catch (const NotHeld& e) {
          EXPECT_EQ(e.what(), fmt::format("the shape {:X} holds modeler data of version {}, where a DWG {} drawing "
                                          "holds {} at most",
                                          handle, stored.at(from.version), VersionName(to), ModelerVersionHeld(to)));
        }
      }
    }
  }
}

// A solid of 2000 names none of its history, which names the solid as its owner; saved as 2007, the solid names it.
TEST(SolidFields, ASolidSavedAs2007NamesTheHistoryItOwns) {
  const auto file = test_support::SharedPath("drawings/dwg/libredwg_2000_Cone.dwg");
  MBX_REQUIRE_SHARED(file);
  DwgDrawing drawing = ReadDwgFile(file);
  Audit(*drawing.database);
  const Container saved = ReadContainer(WriteDwg(drawing, Version::R2007));
  OpenObject solid(saved, saved.objects.at(0x20B));
  ASSERT_EQ(solid.TypeName(), "3DSOLID");
  Solid3dFields fields;
  EXPECT_EQ(solid.Read(fields), 0u);
  EXPECT_EQ(fields.history, 0x20Eu);
  OpenObject history(saved, saved.objects.at(0x20E));
  EXPECT_EQ(history.TypeName(), "ACSH_HISTORY_CLASS");
  EXPECT_EQ(history.Head().owner, 0x20Bu);
}

template <class F>
F ReadAs(OpenObject& object) {
  F f;
  if (object.Read(f) != 0 || object.HandleBitsLeft() >= 8) throw FormatError("bits left after the fields");
  return f;
}

TEST(SolidFields, AHistoryObjectWrittenInAnotherVersionIsWhatThatVersionHolds) {
  MBX_REQUIRE_SHARED(test_support::SharedPath("drawings/dwg/libredwg_example_2007.dwg"));
  const std::uint64_t manager = 0x2E0, sweep = 0x2E2, graph = 0x2E3, history = 0x2E4;
  int checked = 0;
  for (const Twin& from : Twins()) {
    for (const Twin& to : Twins()) {
      if (from.version == to.version) continue;
      for (const std::uint64_t handle : {manager, sweep, graph, history}) {
        const std::string where =
            fmt::format("{:X} {} -> {}", handle, VersionName(from.version), VersionName(to.version));
        OpenObject object(from.container, from.container.objects.at(handle));
        const ObjectKind* kind = FindObjectKind(object.TypeName());
        ASSERT_TRUE(kind != nullptr && kind->Translates(from.version)) << where;
        ObjectFrame frame;
        frame.type = object.Head().type, frame.handle = handle, frame.owner = object.Head().owner;
        const KindTranslation t{from.version, to.version, 1252, 30, [](std::uint64_t) { return true; }, handle, {}};
        const ObjectRecord record{handle, 0, kind->translate(object, frame, t)};
        OpenObject written(to.container, record), twin(to.container, to.container.objects.at(handle));
        ASSERT_EQ(written.TypeName(), twin.TypeName()) << where;
        if (handle == manager) {
          EXPECT_EQ(ReadAs<PersistentSubentityManagerFields>(written), ReadAs<PersistentSubentityManagerFields>(twin))
              << where;
        } else if (handle == sweep) {
          EXPECT_EQ(ReadAs<HistorySweepFields>(written), ReadAs<HistorySweepFields>(twin)) << where;
        } else if (handle == graph) {
          EXPECT_EQ(ReadAs<EvaluationGraphFields>(written), ReadAs<EvaluationGraphFields>(twin)) << where;
        } else {
          EXPECT_EQ(ReadAs<SolidHistoryFields>(written), ReadAs<SolidHistoryFields>(twin)) << where;
        }
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 48);
}

TEST(SolidFields, WhatAnEarlierVersionCannotHoldIsNotHeld) {
  const KindTranslation down{Version::R2007, Version::R2004, 1252, 30, [](std::uint64_t) { return true; }, 7, {}};
  const KindTranslation up{Version::R2000, Version::R2007, 1252, 30, [](std::uint64_t) { return true; }, 7, {}};
  ModelerData text;
  text.empty = false;
  text.blocks = {{}};
  for (char c : std::string("106 26 1 0\n")) {  // stored masked, but for spaces and controls
    text.blocks[0].push_back(static_cast<std::uint8_t>(c <= 32 ? c : 159 - c));
  }
  EXPECT_EQ(text.ModelerVersion(), 106u);
  EXPECT_NO_THROW(text.Translate(down));
  ModelerData kept2007 = text;
  kept2007.unknown2007 = 3;
  EXPECT_THROW(kept2007.Translate(down), NotHeld);
  ModelerData unreadable;
  unreadable.empty = false, unreadable.format = 2, unreadable.binary = {'x', 'y'};
  EXPECT_EQ(unreadable.ModelerVersion(), 0u);
  EXPECT_THROW(unreadable.Translate(down), NotHeld);
  EXPECT_NO_THROW(unreadable.Translate(up));
  EXPECT_NO_THROW(ModelerData{}.Translate(down));  // no data at all
}

}  // namespace
}  // namespace mbx::kit::dwg
