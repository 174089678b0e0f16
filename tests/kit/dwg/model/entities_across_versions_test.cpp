// Entities that the model holds and writes anew when a real drawing is saved in another version. Each one, read into
// the model from every real drawing and written from it, gives back its file's own fields bit for bit; written in
// another version, it gives what the same drawing saved in that version holds.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dwg/fields/hatch_fields.h"
#include "kit/dwg/fields/mesh_fields.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/model/entity_export.h"
#include "kit/dwg/object_parts.h"
#include "kit/dwg/objects/field_archive.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/objects/types.h"
#include "kit/dwg/objects/writer.h"
#include "kit/model/area_entities.h"
#include "kit/model/audit.h"
#include "kit/model/curve_entities.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

const fs::path& Drawings() {
  static const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  return folder;
}

std::optional<DwgDrawing> Open(const fs::path& path) {
  const auto bytes = test_support::FileBytes(path);
  if (bytes.size() < 6 || !VersionFromCode(std::string(bytes.begin(), bytes.begin() + 6))) return std::nullopt;
  return ReadDwg(bytes);
}

// An entity read through `F` from its file, with the parts of it that its own fields make.
template <class F>
struct Stored {
  F fields;
  Parts parts;
  ObjectFrame frame;
};

template <class F>
Parts PartsWith(const Container& c, const std::vector<std::uint8_t>& body, std::uint64_t handle, F* read = nullptr) {
  ObjectRecord record = c.objects.at(handle);
  record.body = body;
  OpenObject object(c, record);
  std::vector<BitReader::TextSpan> texts;
  object.Streams().data.CollectTexts(&texts);
  F fields;
  if (const std::uint64_t left = object.Read(fields); left != 0 || object.HandleBitsLeft() >= 8) {
    throw std::runtime_error(
        fmt::format("{} data bits and {} handle bits left after the fields", left, object.HandleBitsLeft()));
  }
  if (read != nullptr) *read = std::move(fields);
  return PartsOf(body, c, handle, texts);
}

template <class F>
Stored<F> Read(const Container& c, std::uint64_t handle) {
  Stored<F> stored;
  stored.parts = PartsWith(c, c.objects.at(handle).body, handle, &stored.fields);
  stored.frame = FrameOf(OpenObject(c, c.objects.at(handle)).Head());
  return stored;
}

// The parts of `fields` written in the version of `c` under the frame of the object `handle` there.
template <class F>
Parts WrittenIn(const Container& c, std::uint64_t handle, F fields) {
  const ObjectFrame frame = FrameOf(OpenObject(c, c.objects.at(handle)).Head());
  return PartsWith<F>(c, BuildObject(c.version, WindowsCodePage(c.codePage), frame, fields), handle);
}

void ExpectSame(const Parts& is, const Parts& was) {
  EXPECT_EQ(is.data, was.data) << "the own data differs";
  EXPECT_EQ(is.texts, was.texts);
  ASSERT_EQ(is.handles.size(), was.handles.size());
  for (std::size_t i = 0; i < is.handles.size(); ++i) EXPECT_EQ(is.handles[i].second, was.handles[i].second) << i;
}

template <class E>
std::map<std::uint64_t, const E*> ModelEntities(const Database& db) {
  std::map<std::uint64_t, const E*> found;
  for (const auto& block : db.blocks) {
    for (const auto& e : block->entities) {
      if (const auto* x = kit::As<E>(e.get())) found[x->handle.value] = x;
    }
  }
  return found;
}

std::string Name(const DwgDrawing& d) { return std::string(VersionCode(d.source.version)); }

// The example drawing, saved in R14, 2000, 2004 and 2007 by the program that made it: the same objects under the same
// handles.
std::vector<DwgDrawing> ExampleTwins() {
  std::vector<DwgDrawing> twins;
  for (const char* version : {"r14", "2000", "2004", "2007"}) {
    twins.push_back(*Open(Drawings() / fmt::format("libredwg_example_{}.dwg", version)));
  }
  return twins;
}

// A hatch as the model writes it in version `to`: what the model holds, and what it keeps of the file's own fields
// when the file's type is the one written (from 2000 on a hatch has a type of its own, before it is of a class).
HatchFields HatchFromModel(const kit::Hatch& model, const HatchFields& file, Version from, Version to) {
  HatchFields fields = HatchOf(model);
  if (AtLeast(from, Version::R2000) == AtLeast(to, Version::R2000)) fields.KeepUnmodelled(file);
  return fields;
}

TEST(ModelEntitiesAcrossVersions, EveryHatchOfTheRealDrawingsCrossesTheModelWhole) {
  MBX_REQUIRE_SHARED(Drawings());
  std::map<std::string, int> checked;
  for (const auto& entry : fs::directory_iterator(Drawings())) {
    const auto drawing = Open(entry.path());
    if (!drawing) continue;
    const auto hatches = ModelEntities<kit::Hatch>(*drawing->database);
    for (const auto& [handle, record] : drawing->source.objects) {
      OpenObject object(drawing->source, record);
      if (object.TypeName() != "HATCH") continue;
      SCOPED_TRACE(fmt::format("{} HATCH {:X}", entry.path().filename().string(), handle));
      ASSERT_TRUE(hatches.contains(handle)) << "not in the model";
      const auto file = Read<HatchFields>(drawing->source, handle);
      const Version v = drawing->source.version;
      {
        SCOPED_TRACE("the field list");
        ExpectSame(WrittenIn(drawing->source, handle, file.fields), file.parts);
      }
      SCOPED_TRACE("the model");
      ExpectSame(WrittenIn(drawing->source, handle, HatchFromModel(*hatches.at(handle), file.fields, v, v)),
                 file.parts);
      ++checked[Name(*drawing)];
    }
  }
  EXPECT_GE(checked["AC1018"], 3);  // the gradient drawing's two and the example's
  for (const auto& [version, count] : checked) std::printf("HATCH %s: %d\n", version.c_str(), count);
}

// The example drawing exists in all four versions with one patterned, associative hatch.
TEST(ModelEntitiesAcrossVersions, AHatchWrittenInAnotherVersionIsWhatThatVersionHolds) {
  MBX_REQUIRE_SHARED(Drawings() / "libredwg_example_r14.dwg");
  const std::vector<DwgDrawing> twins = ExampleTwins();
  constexpr std::uint64_t kHatch = 0x24F;
  int checked = 0;
  for (const DwgDrawing& from : twins) {
    const auto model = ModelEntities<kit::Hatch>(*from.database);
    ASSERT_TRUE(model.contains(kHatch));
    const auto file = Read<HatchFields>(from.source, kHatch);
    for (const DwgDrawing& to : twins) {
      if (&from == &to) continue;
      SCOPED_TRACE(fmt::format("{} as {}", Name(from), Name(to)));
      const auto there = Read<HatchFields>(to.source, kHatch);
      ExpectSame(WrittenIn(to.source, kHatch,
                           HatchFromModel(*model.at(kHatch), file.fields, from.source.version, to.source.version)),
                 there.parts);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 12);
}

// A gradient goes up to 2007 whole; 2000 and R14 cannot hold one, and keep the solid fill it is drawn over, with a
// warning that counts the hatches.
TEST(ModelEntitiesAcrossVersions, AGradientHatchKeepsItsGradientWhereTheVersionHoldsOne) {
  const fs::path path = Drawings() / "libredwg_2004_HatchG.dwg";
  MBX_REQUIRE_SHARED(path);
  DwgDrawing seed = *Open(path);
  Audit(*seed.database);  // as a save does
  std::map<std::uint64_t, HatchFields> before;
  for (const auto& [handle, hatch] : ModelEntities<kit::Hatch>(*seed.database)) {
    before[handle] = Read<HatchFields>(seed.source, handle).fields;
  }
  ASSERT_EQ(before.size(), 2u);
  for (const Version v : {Version::R14, Version::R2000, Version::R2007}) {
    SCOPED_TRACE(std::string(VersionCode(v)));
    std::vector<std::string> warnings;
    const DwgDrawing saved = ReadDwg(WriteDwg(*seed.database, v, &seed.source, &warnings));
    const std::string filled = fmt::format(
        "2 HATCH objects written as solid fills in the DWG {} drawing: gradients came with DWG 2004", VersionName(v));
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), filled), v == Version::R2007 ? 0 : 1);
    const auto after = ModelEntities<kit::Hatch>(*saved.database);
    ASSERT_EQ(after.size(), 2u);
    for (const auto& [handle, was] : before) {
      ASSERT_TRUE(after.contains(handle));
      const HatchFields is = Read<HatchFields>(saved.source, handle).fields;
      EXPECT_TRUE(is.solid);
      EXPECT_EQ(is.seeds.size(), was.seeds.size());
      ASSERT_EQ(is.loops.size(), was.loops.size());
      for (std::size_t i = 0; i < is.loops.size(); ++i) {
        EXPECT_EQ(is.loops[i].points, was.loops[i].points);
        EXPECT_EQ(is.loops[i].bulges, was.loops[i].bulges);
        EXPECT_EQ(is.loops[i].edges.size(), was.loops[i].edges.size());
        EXPECT_EQ(is.loops[i].boundary, was.loops[i].boundary);
      }
      if (v == Version::R2007) {
        EXPECT_EQ(is.gradient, was.gradient);
        EXPECT_EQ(is.gradientName, was.gradientName);
        EXPECT_EQ(is.gradientAngle, was.gradientAngle);
        ASSERT_EQ(is.gradientColours.size(), was.gradientColours.size());
        for (std::size_t i = 0; i < is.gradientColours.size(); ++i) {
          EXPECT_EQ(is.gradientColours[i].colour, was.gradientColours[i].colour);
        }
      }
    }
  }
}

// The mesh `handle` of the model of `from`, with its vertices and faces, written in the version of `to` as the model
// writes it, against what `to` holds. Returns how many objects were compared.
int ExpectMeshAsIn(const DwgDrawing& from, const Container& to, std::uint64_t handle) {
  const kit::Polyline* mesh = ModelEntities<kit::Polyline>(*from.database).at(handle);
  if (FormOf(*mesh) == PolylineForm::Polyface) {
    auto stored = Read<OwningVertices<PolyfaceFields>>(to, handle);
    ExpectSame(WrittenIn(to, handle, OwningVertices<PolyfaceFields>{PolyfaceOf(*mesh), stored.fields.owned}),
               stored.parts);
  } else {
    EXPECT_EQ(FormOf(*mesh), PolylineForm::Mesh);
    auto stored = Read<OwningVertices<PolygonMeshFields>>(to, handle);
    ExpectSame(WrittenIn(to, handle, OwningVertices<PolygonMeshFields>{PolygonMeshOf(*mesh), stored.fields.owned}),
               stored.parts);
  }
  int compared = 1;
  for (const kit::Vertex& v : mesh->vertices) {
    SCOPED_TRACE(fmt::format("vertex {:X}", v.handle.value));
    const std::uint16_t type = OpenObject(to, to.objects.at(v.handle.value)).Head().type;
    EXPECT_EQ(IsFaceRecord(*mesh, v), type == static_cast<std::uint16_t>(ObjectType::VertexPfaceFace));
    if (IsFaceRecord(*mesh, v)) {
      ExpectSame(WrittenIn(to, v.handle.value, FaceRecordOf(v)), Read<FaceRecordFields>(to, v.handle.value).parts);
    } else {
      ExpectSame(WrittenIn(to, v.handle.value, MeshVertexOf(*mesh, v)), Read<Vertex3dFields>(to, v.handle.value).parts);
    }
    ++compared;
  }
  return compared;
}

bool IsMesh(std::uint16_t type) {
  return type == static_cast<std::uint16_t>(ObjectType::PolylinePface) ||
         type == static_cast<std::uint16_t>(ObjectType::PolylineMesh);
}

TEST(ModelEntitiesAcrossVersions, EveryMeshOfTheRealDrawingsCrossesTheModelWhole) {
  MBX_REQUIRE_SHARED(Drawings());
  std::map<std::string, int> checked;
  for (const auto& entry : fs::directory_iterator(Drawings())) {
    const auto drawing = Open(entry.path());
    if (!drawing) continue;
    for (const auto& [handle, record] : drawing->source.objects) {
      const std::uint16_t type = OpenObject(drawing->source, record).Head().type;
      if (!IsMesh(type)) continue;
      SCOPED_TRACE(fmt::format("{} {:X}", entry.path().filename().string(), handle));
      checked[fmt::format("{} type {}", Name(*drawing), type)] += ExpectMeshAsIn(*drawing, drawing->source, handle);
    }
  }
  EXPECT_FALSE(checked.empty());
  for (const auto& [what, count] : checked) std::printf("%s: %d objects\n", what.c_str(), count);
}

// The example drawing's polyface mesh of six points and three faces, from each version into each other.
TEST(ModelEntitiesAcrossVersions, APolyfaceMeshWrittenInAnotherVersionIsWhatThatVersionHolds) {
  MBX_REQUIRE_SHARED(Drawings() / "libredwg_example_r14.dwg");
  const std::vector<DwgDrawing> twins = ExampleTwins();
  constexpr std::uint64_t kMesh = 0x4E4;
  for (const DwgDrawing& from : twins) {
    for (const DwgDrawing& to : twins) {
      if (&from == &to) continue;
      SCOPED_TRACE(fmt::format("{} as {}", Name(from), Name(to)));
      EXPECT_EQ(ExpectMeshAsIn(from, to.source, kMesh), 10);
    }
  }
}

// The own parts of an object of a listed kind in `c`, its texts found by reading it through its kind's list.
Parts ListedParts(const Container& c, std::uint64_t handle, const std::vector<std::uint8_t>& body) {
  ObjectRecord record = c.objects.at(handle);
  record.body = body;
  OpenObject object(c, record);
  std::vector<BitReader::TextSpan> texts;
  object.Streams().data.CollectTexts(&texts);
  const KindTranslation same{c.version, c.version, WindowsCodePage(c.codePage), static_cast<std::uint8_t>(c.codePage),
                             [](std::uint64_t) { return true; }};
  FindObjectKind(object.TypeName())->translate(object, FrameOf(object.Head()), same);
  return PartsOf(body, c, handle, texts);
}

// Wipeouts (the example's two, a polygon of 13 corners and one of 5) and the drawing's wipeout variables, carried by
// their field lists from each version of the example drawing into each other: what the other drawing holds.
TEST(ModelEntitiesAcrossVersions, AWipeoutCarriedIntoAnotherVersionIsWhatThatVersionHolds) {
  MBX_REQUIRE_SHARED(Drawings() / "libredwg_example_r14.dwg");
  const std::vector<DwgDrawing> twins = ExampleTwins();
  int checked = 0;
  for (const DwgDrawing& from : twins) {
    for (const DwgDrawing& to : twins) {
      if (&from == &to) continue;
      for (const std::uint64_t handle : {0x258, 0x75A, 0x259}) {
        SCOPED_TRACE(fmt::format("{:X} of {} as {}", handle, Name(from), Name(to)));
        OpenObject object(from.source, from.source.objects.at(handle));
        const ObjectKind* kind = FindObjectKind(object.TypeName());
        ASSERT_NE(kind, nullptr) << object.TypeName();
        const KindTranslation t{from.source.version, to.source.version, WindowsCodePage(from.source.codePage),
                                static_cast<std::uint8_t>(from.source.codePage), [](std::uint64_t) { return true; }};
        const ObjectFrame frame = FrameOf(OpenObject(to.source, to.source.objects.at(handle)).Head());
        ExpectSame(ListedParts(to.source, handle, kind->translate(object, frame, t)),
                   ListedParts(to.source, handle, to.source.objects.at(handle).body));
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 36);
}

// Vertices added to a polyline after it was made have later handles than the vertices after them: a polyline is
// read in its own order, which its list of vertices gives from 2004 on and the links between them before.
TEST(ModelEntitiesAcrossVersions, APolylineKeepsItsVertexOrderWhereHandlesRunOtherwise) {
  constexpr Version kVersions[] = {Version::R14, Version::R2000, Version::R2004, Version::R2007};
  const std::vector<std::pair<std::uint64_t, kit::Point3>> corners = {
      {0x5000, {0, 0, 0}}, {0x4000, {10, 0, 0}}, {0x6000, {10, 10, 0}}, {0x4800, {0, 10, 0}}};
  for (const Version v : kVersions) {
    SCOPED_TRACE(std::string(VersionCode(v)));
    auto db = Database::NewDrawing(ModelVersion(v));
    Audit(*db);
    auto line = std::make_unique<kit::Polyline>();
    for (const auto& [handle, at] : corners) {
      kit::Vertex vertex;
      vertex.handle = kit::Handle(handle), vertex.position = at;
      line->vertices.push_back(vertex);
    }
    const std::uint64_t handle = db->Append(*db->ModelSpace(), std::move(line)).handle.value;
    const DwgDrawing read = ReadDwg(WriteDwg(*db, v));
    const kit::Polyline* back = ModelEntities<kit::Polyline>(*read.database).at(handle);
    ASSERT_EQ(back->vertices.size(), corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
      EXPECT_EQ(back->vertices[i].handle.value, corners[i].first) << i;
      EXPECT_EQ(back->vertices[i].position, corners[i].second) << i;
    }
  }
}

// A hatch names its boundary objects; one that the save leaves out (here an object of a kind that came after 2007,
// made a boundary for the test) is no longer named, and the others still are.
TEST(ModelEntitiesAcrossVersions, AHatchNamesOnlyBoundaryObjectsThatAreWrittenToo) {
  const fs::path path = Drawings() / "libredwg_2004_HatchG.dwg";
  MBX_REQUIRE_SHARED(path);
  DwgDrawing seed = *Open(path);
  Audit(*seed.database);
  std::uint64_t leftOut = 0;
  for (const auto& [handle, record] : seed.source.objects) {
    if (OpenObject(seed.source, record).TypeName() == "ACDBDETAILVIEWSTYLE") leftOut = handle;
  }
  ASSERT_NE(leftOut, 0u);
  kit::Hatch* hatch = nullptr;
  for (const auto& e : seed.database->ModelSpace()->entities) {
    if (auto* h = kit::As<kit::Hatch>(e.get()); h != nullptr && !h->loops.front().sourceBoundary.empty()) hatch = h;
  }
  ASSERT_NE(hatch, nullptr);
  const std::vector<kit::Handle> boundary = hatch->loops.front().sourceBoundary;
  hatch->loops.front().sourceBoundary.emplace_back(leftOut);
  const DwgDrawing saved = ReadDwg(WriteDwg(*seed.database, Version::R2007, &seed.source));
  ASSERT_FALSE(saved.source.objects.contains(leftOut));
  const HatchFields written = Read<HatchFields>(saved.source, hatch->handle.value).fields;
  std::vector<std::uint64_t> expected;
  for (kit::Handle b : boundary) expected.push_back(b.value);
  EXPECT_EQ(written.loops.front().boundary, expected);
}

}  // namespace
}  // namespace mbx::kit::dwg
