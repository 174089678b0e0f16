// The objects a drawing of each version holds beyond tables and blocks: materials, the colour and visual style
// dictionaries, and image definitions in the image dictionary with the reactors that tie them to their images.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/dwg/container/header_variables.h"
#include "kit/dwg/container_checker.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/fields/table_fields.h"
#include "kit/dwg/model/object_export.h"
#include "kit/dwg/objects/reader.h"
#include "kit/model/audit.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

// The objects of a container whose type has this name, by handle.
std::vector<std::uint64_t> ObjectsNamed(const Container& c, std::string_view name) {
  std::vector<std::uint64_t> found;
  for (const auto& [handle, record] : c.objects) {
    if (OpenObject(c, record).TypeName() == name) found.push_back(handle);
  }
  return found;
}

template <class F>
F Read(const Container& c, std::uint64_t handle, std::uint64_t* bitsLeft = nullptr) {
  OpenObject open(c, c.objects.at(handle));
  F fields;
  const std::uint64_t left = open.Read(fields);
  if (bitsLeft != nullptr) *bitsLeft = left;
  return fields;
}

// The entries of the named-object dictionary of a file, by name.
std::map<std::string, std::uint64_t> RootEntries(const Container& c) {
  HeaderVariables header;
  header.Read(c.headerVariables, c.version, WindowsCodePage(c.codePage), 0);
  const auto root = Read<DictionaryFields>(c, header.HandleOf("NAMED_OBJECTS"));
  std::map<std::string, std::uint64_t> entries;
  for (std::size_t i = 0; i < root.names.size(); ++i) entries[root.names[i]] = root.items[i];
  return entries;
}

// The standard materials by name, read through the one field list that writes them, which must use every bit.
std::map<std::string, MaterialFields> Materials(const Container& c) {
  std::map<std::string, MaterialFields> out;
  for (std::uint64_t handle : ObjectsNamed(c, "MATERIAL")) {
    std::uint64_t left = 1;
    MaterialFields m = Read<MaterialFields>(c, handle, &left);
    if (m.name.value != "ByBlock" && m.name.value != "ByLayer" && m.name.value != "Global") continue;
    EXPECT_EQ(left, 0u) << m.name.value << " in " << VersionCode(c.version);
    out[m.name.value] = m;
  }
  return out;
}

// A new drawing of 2004 or 2007 holds the colour book, material and visual style dictionaries, and materials whose
// every field is what real files of that version hold; 2000 and R14 hold none.
TEST(DefaultObjects, MaterialsAndTheirDictionariesAreThoseOfRealFiles) {
  const fs::path real = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  const std::map<Version, const char*> realFiles = {{Version::R2004, "libredwg_2004_Line.dwg"},
                                                    {Version::R2007, "libredwg_2007_Line.dwg"}};
  for (Version version : {Version::R14, Version::R2000, Version::R2004, Version::R2007}) {
    SCOPED_TRACE(VersionCode(version));
    auto db = Database::NewDrawing(ModelVersion(version));
    const std::vector<std::uint8_t> bytes = WriteDwg(*db, version);
    ExpectContainerChecksPass(bytes, "defaults_" + std::string(VersionCode(version)));
    const DwgDrawing back = ReadDwg(bytes);
    const auto entries = RootEntries(back.source);
    const auto materials = Materials(back.source);
    if (AtLeast(version, Version::R2000)) {  // layers are plotted in the default plot style
      const auto normal = Read<DictionaryFields>(back.source, entries.at("ACAD_PLOTSTYLENAME")).items.at(0);
      for (std::uint64_t layer : ObjectsNamed(back.source, "LAYER")) {
        EXPECT_EQ(Read<LayerFields>(back.source, layer).plotStyle, normal);
      }
    }
    if (!AtLeast(version, Version::R2004)) {
      EXPECT_TRUE(materials.empty());
      EXPECT_EQ(entries.count("ACAD_MATERIAL"), 0u);
      continue;
    }
    for (const char* name : {"ACAD_COLOR", "ACAD_MATERIAL", "ACAD_VISUALSTYLE"}) {
      ASSERT_EQ(entries.count(name), 1u) << name;
      EXPECT_EQ(OpenObject(back.source, back.source.objects.at(entries.at(name))).TypeName(), "DICTIONARY");
    }
    const auto listed = Read<DictionaryFields>(back.source, entries.at("ACAD_MATERIAL"));
    EXPECT_EQ(listed.names, (std::vector<std::string>{"ByBlock", "ByLayer", "Global"}));
    ASSERT_EQ(materials.size(), 3u);
    EXPECT_EQ(materials.at("Global").diffuseMap.matrix[0], static_cast<double>(0.0208f));
    // Layers take the global material, as in real files; it is stored from 2007 on.
    if (AtLeast(version, Version::R2007)) {
      const auto global = Read<DictionaryFields>(back.source, entries.at("ACAD_MATERIAL")).items.at(2);
      for (std::uint64_t layer : ObjectsNamed(back.source, "LAYER")) {
        EXPECT_EQ(Read<LayerFields>(back.source, layer).material, global);
      }
    }
    const fs::path file = real / realFiles.at(version);
    if (!fs::exists(file)) continue;
    const auto theirs = Materials(ReadDwgFile(file).source);
    ASSERT_EQ(theirs.size(), 3u) << file;
    for (const auto& [name, fields] : theirs) EXPECT_TRUE(materials.at(name) == fields) << name;
  }
}

// A material read from a drawing exchange file keeps its matrices; one that holds more than the field list models is
// not written in its place, but left out and said where nothing names it.
TEST(DefaultObjects, MaterialsOfOtherDrawingsAreWrittenOnlyWhenNothingIsLost) {
  kit::UnknownObject plain;
  plain.dxfName = "MATERIAL";
  plain.Extras().unknownTags = {{100, std::string("AcDbMaterial")}, {1, std::string("Stone")}, {2, "grey"}};
  for (int i = 0; i < 16; ++i) plain.Extras().unknownTags.push_back({49, i == 0 ? 2.0 : 0.0});
  const auto fields = MaterialOf(plain);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->name.value, "Stone");
  EXPECT_EQ(fields->description.value, "grey");
  EXPECT_EQ(fields->reflectionMap.matrix[0], 2.0);
  EXPECT_EQ(fields->diffuseMap.matrix[0], 1.0);

  kit::UnknownObject richer = plain;
  richer.Extras().unknownTags.push_back({73, std::int64_t{2}});  // a projection the field list would not keep
  EXPECT_FALSE(MaterialOf(richer));
  kit::UnknownObject cut = plain;
  cut.Extras().unknownTags.pop_back();  // fifteen values make no matrix
  EXPECT_FALSE(MaterialOf(cut));

  auto db = Database::NewDrawing(kit::Version::AC1018);
  auto stone = std::make_unique<kit::UnknownObject>(richer);
  const kit::Handle stoneHandle = db->AddObject(std::move(stone), db->NamedObjects()->handle).handle;
  // Named by nothing, it is left out and said; from 2007 on, where a layer names it, the save is refused.
  std::vector<std::string> warnings;
  const auto written = ReadDwg(WriteDwg(*db, Version::R2004, nullptr, &warnings)).source;
  EXPECT_EQ(ObjectsNamed(written, "MATERIAL").size(), 3u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("1 MATERIAL object left out of the DWG 2004 drawing: the MATERIAL"))
      << warnings[0];
  (*db->layers.begin())->material = stoneHandle;
  EXPECT_THROW(WriteDwg(*db, Version::R2007), DwgWriteError);
  // Later programs save materials into 2000 and R14 files too: a 2004 model's go into them.
  auto standard = Database::NewDrawing(kit::Version::AC1018);
  EXPECT_EQ(ObjectsNamed(ReadDwg(WriteDwg(*standard, Version::R2000)).source, "MATERIAL").size(), 3u);
  EXPECT_EQ(ObjectsNamed(ReadDwg(WriteDwg(*standard, Version::R14)).source, "MATERIAL").size(), 3u);
}

// An object read from DXF of a kind that nothing here reads is some application's data: where it hangs from the
// dictionaries and nothing written names it, a DWG leaves it out, one warning for its kind; where an entity names it,
// or it hangs from no dictionary, the save is refused rather than lose it.
TEST(DefaultObjects, AnApplicationsObjectIsLeftOutOnlyWhereNothingNamesIt) {
  enum class Case { InTheDictionaries, NamedByAnEntity, OwnedByNothing };
  for (const Case c : {Case::InTheDictionaries, Case::NamedByAnEntity, Case::OwnedByNothing}) {
    SCOPED_TRACE(static_cast<int>(c));
    auto db = Database::NewDrawing(kit::Version::AC1015);
    auto thing = std::make_unique<kit::UnknownObject>();
    thing->dxfName = "ACME_SETTINGS";
    thing->Extras().unknownTags = {{100, std::string("AcmeSettings")}, {90, std::int64_t{7}}};
    const kit::Handle owner = c == Case::OwnedByNothing ? kit::Handle{} : db->NamedObjects()->handle;
    const kit::Handle handle = db->AddObject(std::move(thing), owner).handle;
    if (c == Case::InTheDictionaries || c == Case::NamedByAnEntity) db->NamedObjects()->Set("ACME_SETTINGS", handle);
    auto line = std::make_unique<kit::Line>();
    line->end = {1, 1, 0};
    if (c == Case::NamedByAnEntity) line->Extras().unknownTags = {{340, handle.Hex(), kit::Tag::Kind::Text}};
    db->Append(*db->ModelSpace(), std::move(line));
    std::vector<std::string> warnings;
    if (c != Case::InTheDictionaries) {
      EXPECT_THROW(WriteDwg(*db, Version::R2000, nullptr, &warnings), DwgWriteError);
      continue;
    }
    const Container written = ReadDwg(WriteDwg(*db, Version::R2000, nullptr, &warnings)).source;
    EXPECT_EQ(warnings, std::vector<std::string>{"1 ACME_SETTINGS object of an application left out of the DWG 2000 "
                                                 "drawing: the kind is not known here"});
    EXPECT_FALSE(written.objects.contains(handle.value));
    EXPECT_FALSE(RootEntries(written).contains("ACME_SETTINGS"));  // the dictionary names nothing left out
    EXPECT_TRUE(RootEntries(written).contains("ACAD_GROUP"));
  }
}

// A new image definition stands in the image dictionary, owned by it and naming it first among its reactors; then
// come the reactors by which its images are told, each owned by its image.
TEST(DefaultObjects, ANewImageDefinitionStandsInTheImageDictionary) {
  for (Version version : {Version::R14, Version::R2000, Version::R2004, Version::R2007}) {
    SCOPED_TRACE(VersionCode(version));
    auto db = Database::NewDrawing(ModelVersion(version));
    auto def = std::make_unique<kit::ImageDef>();
    def->fileName = "aerial/site.png";
    def->sizePixels = {640, 480};
    const kit::Handle defHandle = db->AddObject(std::move(def), {}).handle;
    auto image = std::make_unique<kit::Image>();
    image->imageDef = defHandle;
    image->size = {640, 480};
    const kit::Handle imageHandle = db->Append(*db->ModelSpace(), std::move(image)).handle;
    Audit(*db);
    const std::vector<std::uint8_t> bytes = WriteDwg(*db, version);
    ExpectContainerChecksPass(bytes, "defaults_image_" + std::string(VersionCode(version)));
    const DwgDrawing back = ReadDwg(bytes);
    const Container& c = back.source;
    const auto entries = RootEntries(c);
    ASSERT_EQ(entries.count("ACAD_IMAGE_DICT"), 1u);
    const std::uint64_t dictionary = entries.at("ACAD_IMAGE_DICT");
    const auto images = Read<DictionaryFields>(c, dictionary);
    EXPECT_EQ(images.names, std::vector<std::string>{"site"});
    EXPECT_EQ(images.items, std::vector<std::uint64_t>{defHandle.value});
    const ObjectHead defHead = OpenObject(c, c.objects.at(defHandle.value)).Head();
    EXPECT_EQ(defHead.owner, dictionary);
    ASSERT_EQ(defHead.reactors.size(), 2u);
    EXPECT_EQ(defHead.reactors[0], dictionary);
    const ObjectHead reactor = OpenObject(c, c.objects.at(defHead.reactors[1])).Head();
    EXPECT_EQ(OpenObject(c, c.objects.at(defHead.reactors[1])).TypeName(), "IMAGEDEF_REACTOR");
    EXPECT_EQ(reactor.owner, imageHandle.value);
    // The definition reads back into the model with what it shows.
    const kit::ImageDef* read = nullptr;
    for (const auto& o : back.database->objects) {
      if (o->handle == defHandle) read = kit::As<kit::ImageDef>(o.get());
    }
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->fileName, "aerial/site.png");
    EXPECT_EQ(read->sizePixels, (kit::Point2{640, 480}));
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
