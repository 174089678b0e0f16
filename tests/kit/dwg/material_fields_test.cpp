// Materials across versions, proved on the drawing saved as 2000, 2004 and 2007 from one drawing: its materials hold
// maps that take the scene, and the one of the drawing of many materials holds maps that name image files.

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container.h"
#include "kit/dwg/object_fields.h"
#include "kit/dwg/object_reader.h"
#include "kit/dwg/own_bits.h"
#include "kit/dwg/version.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

const std::filesystem::path kDrawings = test_support::SharedPath("drawings/dwg");

struct Drawing {
  Version version;
  Container container;
};

Drawing Open(const std::string& name) {
  const auto bytes = test_support::FileBytes(kDrawings / name);
  return {*VersionFromCode(std::string(bytes.begin(), bytes.begin() + 6)), ReadContainer(bytes)};
}

// The materials of a drawing by handle, read through their list.
std::map<std::uint64_t, MaterialFields> Materials(const Drawing& d) {
  std::map<std::uint64_t, MaterialFields> found;
  for (const auto& [handle, record] : d.container.objects) {
    OpenObject object(d.container, record);
    if (object.TypeName() != "MATERIAL") continue;
    MaterialFields f;
    EXPECT_EQ(object.Read(f), 0u) << std::hex << handle;
    found.emplace(handle, f);
  }
  return found;
}

// The lighting values that 2007 adds, which a drawing of 2004 or before does not hold.
void TakeLighting(MaterialFields& to, const MaterialFields& from) {
  to.colourBleed = from.colourBleed, to.indirectBump = from.indirectBump, to.reflectance = from.reflectance;
  to.transmittance = from.transmittance, to.illumination = from.illumination, to.unknown = from.unknown;
}

TEST(MaterialFields, MapsNameTheirImageFileOnlyWhereTheyTakeOne) {
  MBX_REQUIRE_SHARED(kDrawings);
  const auto materials = Materials(Open("libredwg_2004_material.dwg"));
  const MaterialFields& tiles = materials.at(0x205);
  EXPECT_EQ(tiles.name.value, "1.5in Square - Brown");
  EXPECT_EQ(tiles.diffuseMap.source, MaterialFields::Map::kImageFile);
  EXPECT_TRUE(tiles.diffuseMap.fileName.value.ends_with("/Finishes.Flooring.Tile.Square.Brown.png"));
  EXPECT_DOUBLE_EQ(tiles.diffuseMap.matrix[0], 0.1666666716337204);
  for (const MaterialFields::Map* scene :
       {&tiles.specularMap, &tiles.reflectionMap, &tiles.opacityMap, &tiles.refractionMap}) {
    EXPECT_EQ(scene->source, MaterialFields::Map::kScene);
    EXPECT_EQ(scene->fileName.value, "");
  }
  EXPECT_EQ(tiles.gloss, 0.8500000238418579);
  EXPECT_EQ(tiles.bumpMap.blend, 0.550000011920929);
  EXPECT_TRUE(tiles.bumpMap.fileName.value.ends_with("/Finishes.Flooring.Tile.Square.Brown.bump.png"));
  EXPECT_EQ(tiles.refractionIndex, 1.399999976158142);
}

// A material read in one version and written in another is what that version's drawing holds, bit for bit; into
// 2007 with the lighting values that the 2007 drawing adds, which the older drawing cannot say. Down from 2007 those
// values, which are not the ones a 2004 material takes into 2007, are left out, and the save says so.
TEST(MaterialFields, AMaterialWrittenInAnotherVersionIsWhatThatVersionHolds) {
  MBX_REQUIRE_SHARED(kDrawings);
  std::vector<Drawing> drawings;
  for (const char* v : {"2000", "2004", "2007"}) drawings.push_back(Open(fmt::format("libredwg_example_{}.dwg", v)));
  std::map<std::string, int> checked;
  for (const Drawing& from : drawings) {
    for (const Drawing& to : drawings) {
      if (&from == &to) continue;
      const auto there = Materials(to);
      for (auto [handle, material] : Materials(from)) {
        SCOPED_TRACE(fmt::format("{} {:X} as {}", VersionCode(from.version), handle, VersionCode(to.version)));
        ASSERT_TRUE(there.contains(handle));
        MaterialFields expected = there.at(handle);
        const bool down = AtLeast(from.version, Version::R2007);
        if (down) {
          // Refused where the save cannot say what it leaves; where it can, written without the values, once said.
          EXPECT_THROW(Rewrite(material, from.version, to.version, 1252), std::runtime_error);
          KindTranslation t{from.version, to.version};
          t.handle = handle;
          std::vector<std::string> said;
          t.without = [&](std::string what) { said.push_back(std::move(what)); };
          material.Translate(t);
          ASSERT_EQ(said.size(), 1u);
          EXPECT_NE(said[0].find(fmt::format("the first, {:X} \"{}\"", handle, material.name.value)), std::string::npos)
              << said[0];
          TakeLighting(material, MaterialFields{});
        } else if (AtLeast(to.version, Version::R2007)) {
          TakeLighting(expected, material);
        }
        EXPECT_EQ(Difference(Rewrite(expected, to.version, to.version, 1252),
                             Rewrite(material, from.version, to.version, 1252)),
                  "");
        ++checked[fmt::format("{}>{}", VersionCode(from.version), VersionCode(to.version))];
      }
    }
  }
  EXPECT_EQ(checked.size(), 6u);
  for (const auto& [pair, count] : checked) EXPECT_EQ(count, 4) << pair;
}

}  // namespace
}  // namespace mbx::kit::dwg
