// Materials across versions, proved on the drawing saved as 2000, 2004 and 2007 from one drawing: its materials hold
// maps that take the scene, and the one of the drawing of many materials holds maps that name image files.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container/container.h"
#include "kit/dwg/container/version.h"
#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/own_bits.h"
#include "kit/dwg/tags/objects.h"
#include "kit/dxf/dxf_reader.h"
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

// A value that the exchange file gives in 16 digits, taken as the drawing's where it misses it by its last bits.
void TakeNear(double& got, double expected) {
  if (std::abs(got - expected) <= 1e-12 * std::max(1.0, std::abs(expected))) got = expected;
}
void TakeNear(MaterialFields& got, const MaterialFields& x) {
  for (auto [g, e] : {std::pair{&got.ambient, &x.ambient}, {&got.diffuse, &x.diffuse}, {&got.specular, &x.specular}}) {
    TakeNear(g->factor, e->factor);
  }
  for (auto [g, e] : {std::pair{&got.diffuseMap, &x.diffuseMap},
                      {&got.specularMap, &x.specularMap},
                      {&got.reflectionMap, &x.reflectionMap},
                      {&got.opacityMap, &x.opacityMap},
                      {&got.bumpMap, &x.bumpMap},
                      {&got.refractionMap, &x.refractionMap}}) {
    TakeNear(g->blend, e->blend);
    for (std::size_t i = 0; i < 16; ++i) TakeNear(g->matrix[i], e->matrix[i]);
  }
  for (auto [g, e] : {std::pair{&got.gloss, x.gloss},
                      {&got.opacity, x.opacity},
                      {&got.refractionIndex, x.refractionIndex},
                      {&got.colourBleed, x.colourBleed},
                      {&got.indirectBump, x.indirectBump},
                      {&got.reflectance, x.reflectance},
                      {&got.transmittance, x.transmittance}}) {
    TakeNear(*g, e);
  }
}

// The example drawing saved by one program as DXF and as DWG: each material of a DXF, read from its tags, is the one
// its DWG twin holds, bit for bit; the material of 2007 with the translucence and reflectivity its DXF gives.
TEST(MaterialFields, AMaterialOfADxfIsTheMaterialTheDrawingSavedAsDwgHolds) {
  for (const char* name : {"2004", "2007"}) {
    SCOPED_TRACE(name);
    const auto dxf = test_support::SharedPath(fmt::format("drawings/dxf/libredwg_example_{}.dxf", name));
    MBX_REQUIRE_SHARED(dxf);
    const Drawing dwg = Open(fmt::format("libredwg_example_{}.dwg", name));
    const auto twin = Materials(dwg);
    const auto db = kit::dxf::ReadDxfFile(dxf);
    int checked = 0;
    for (const auto& o : db->objects) {
      if (o->dxfName != "MATERIAL") continue;
      SCOPED_TRACE(fmt::format("{:X}", o->handle.value));
      ASSERT_TRUE(twin.contains(o->handle.value));
      MaterialFields expected = twin.at(o->handle.value);
      MaterialFields got = MaterialOfTags(*o);
      if (dwg.version == Version::R2007) {
        // The program's DXF leaves out the channel flags where they are its default, which its DWG holds.
        const auto& tags = o->extras->unknownTags;
        if (std::ranges::none_of(tags, [](const kit::Tag& t) { return t.code == 94; })) {
          got.illumination = expected.illumination;
        }
      } else {
        TakeLighting(got, expected);
      }
      TakeNear(got, expected);
      EXPECT_EQ(
          Difference(Rewrite(expected, dwg.version, dwg.version, 1252), Rewrite(got, dwg.version, dwg.version, 1252)),
          "");
      if (got.name.value == "Golden Sand" && dwg.version == Version::R2007) {
        EXPECT_EQ(got.colourBleed, 0.5);
        EXPECT_EQ(got.reflectance, double{0.0375f});
      }
      ++checked;
    }
    EXPECT_EQ(checked, 4);
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
