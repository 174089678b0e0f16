// Drawings that CAD programs save with dynamic blocks and clipped block references, framed here bit for bit from a
// drawing of our writer: the block's record has an extension dictionary whose entry "ACAD_ENHANCEDBLOCK" is an
// evaluation graph owning the block's parameters, actions and grips; the reference of a state names the anonymous
// block of that state and keeps, under its extension dictionary, the representation data that names the dynamic
// block; a clipped reference keeps its boundary under "ACAD_FILTER", "SPATIAL". Where MBX_DWG_KEEP names a folder,
// the drawings framed are kept there, for the end-to-end test that reads their changes of version with other
// readers.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container/write.h"
#include "kit/dwg/container_checker.h"
#include "kit/dwg/container_content.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dwg/fields/clip_fields.h"
#include "kit/dwg/fields/entity_fields.h"
#include "kit/dwg/fields/solid_history_fields.h"
#include "kit/dwg/fields/table_fields.h"
#include "kit/dwg/object_parts.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/objects/types.h"
#include "kit/dwg/objects/writer.h"
#include "kit/dwg/tags/spatial_filter.h"
#include "kit/model/audit.h"

namespace mbx::kit::dwg {
namespace {

// A node of the graph, or the representation data, of a kind that nothing here decodes: a number, and the object it
// names (a grip its parameter, an action the parameter it moves, the data its dynamic block).
struct OpaqueFields {
  std::uint32_t id = 0;
  std::uint64_t names = 0;
  template <class A>
  void Fields(A& a) {
    a.BL(id);
  }
  template <class A>
  void Handles(A& a) {
    a.H(names, RefCode::SoftPointer);
  }
};

const SpatialFilterFields& Clip() {
  static const SpatialFilterFields clip = [] {
    SpatialFilterFields f;
    f.boundary = {{-1.5, -0.75}, {2.25, -0.75}, {2.25, 1.5}, {0.5, 2.75}, {-1.5, 1.5}};
    f.origin = {0.5, 0.25, 0};
    f.frontClip = 1, f.front = 4.5;
    f.inverseBlock = {0.5, 0, 0, -25, 0, 0.5, 0, -5, 0, 0, 0.5, 0};
    return f;
  }();
  return clip;
}

// What an embedded object's frame holds: two bytes, the corners of the frame (upper left, upper right, lower right,
// lower left) as three doubles each, and the object's own data.
kit::Bytes FrameData() {
  kit::Bytes data = {0x80, 0x00};
  for (const double d : {0.0, 10.0, 0.0, 4.0, 10.0, 0.0, 4.0, 7.0, 0.0, 0.0, 7.0, 0.0}) {
    std::uint8_t bytes[8];
    std::memcpy(bytes, &d, 8);
    data.insert(data.end(), bytes, bytes + 8);
  }
  for (const std::uint8_t b : {0x44, 0x4F, 0x43, 0x00, 0x01, 0xFE, 0x7F}) data.push_back(b);
  return data;
}

// The drawing before it is framed: a block "Door" of a line and a circle, the anonymous block of one of its states,
// a reference of that state at (10, 20), a reference of the block itself at (50, 10), scaled 2, and an embedded
// object's frame.
std::vector<std::uint8_t> Plain(Version version) {
  auto db = Database::NewDrawing(ModelVersion(version));
  for (const char* name : {"Door", "*U2"}) {
    BlockRecord* block = db->AddBlock(name);
    auto line = std::make_unique<kit::Line>();
    line->start = {0, 0, 0}, line->end = {name[0] == '*' ? 3.0 : 2.0, 0, 0};
    db->Append(*block, std::move(line));
    auto circle = std::make_unique<kit::Circle>();
    circle->center = {1, 1, 0}, circle->radius = 0.5;
    db->Append(*block, std::move(circle));
  }
  auto state = std::make_unique<kit::Insert>();
  state->blockName = "*U2", state->insertion = {10, 20, 0};
  db->Append(*db->ModelSpace(), std::move(state));
  auto clipped = std::make_unique<kit::Insert>();
  clipped->blockName = "Door", clipped->insertion = {50, 10, 0}, clipped->scale = {2, 2, 2};
  db->Append(*db->ModelSpace(), std::move(clipped));
  auto frame = std::make_unique<kit::Ole2Frame>();
  frame->oleType = 2, frame->tileMode = 1, frame->data = FrameData();
  db->Append(*db->ModelSpace(), std::move(frame));
  Audit(*db);
  return WriteDwg(*db, version);
}

enum class GraphOwner { Dictionary, BlockRecord };

std::vector<std::uint8_t> WithDynamicBlock(Version version, GraphOwner graphOwner = GraphOwner::Dictionary) {
  const DwgDrawing plain = ReadDwg(Plain(version));
  const Container& c = plain.source;
  ContainerContent content = ContentOf(c);
  std::uint16_t number = 500;
  for (const ClassDef& k : c.classes) number = std::max<std::uint16_t>(number, k.number + 1);
  auto classOf = [&](const char* dxf, const char* cpp) {
    for (const ClassDef& k : content.classes) {
      if (k.dxfName == dxf) return k.number;
    }
    ClassDef cls;
    cls.number = number++, cls.dxfName = dxf, cls.cppName = cpp, cls.applicationName = "ObjectDBX Classes";
    cls.itemClassId = 0x1F3, cls.instanceCount = 1;
    content.classes.push_back(cls);
    return cls.number;
  };
  std::uint64_t next = c.objects.rbegin()->first + 1;
  auto put = [&](std::uint16_t type, std::uint64_t owner, auto fields) {
    ObjectFrame frame;
    frame.type = type, frame.handle = next, frame.owner = owner, frame.reactors = {owner};
    content.objects[next] = BuildObject(c.version, 1252, frame, fields);
    return next++;
  };
  auto dictionary = [&](std::uint64_t handle, std::uint64_t owner, const char* entry, std::uint64_t item) {
    DictionaryFields d;
    d.hardOwner = 1, d.names = {entry}, d.items = {item};
    ObjectFrame frame;
    frame.type = static_cast<std::uint16_t>(ObjectType::Dictionary), frame.handle = handle, frame.owner = owner;
    frame.reactors = {owner};
    content.objects[handle] = BuildObject(c.version, 1252, frame, d);
  };
  const auto& blocks = plain.database->blocks;
  const std::uint64_t door = blocks.Find("Door")->handle.value;
  std::uint64_t stateInsert = 0, doorInsert = 0;
  for (const auto& e : plain.database->ModelSpace()->entities) {
    if (const auto* i = kit::As<kit::Insert>(e.get()))
      (i->blockName == "Door" ? doorInsert : stateInsert) = i->handle.value;
  }
  // The block's record: its dictionary, the graph, and the graph's nodes.
  const std::uint64_t doorDictionary = next++;
  const std::uint64_t graph = next;
  const std::uint64_t parameter = graph + 1, action = graph + 2, grip = graph + 3;
  EvaluationGraphFields g;
  for (const std::uint64_t node : {parameter, action, grip}) {
    g.nodes.push_back({static_cast<std::int32_t>(node - graph - 1), 0, -1, {-1, -1, -1, -1}, node});
  }
  g.lastNode = 2;
  put(classOf("ACAD_EVALUATION_GRAPH", "AcDbEvalGraph"), graphOwner == GraphOwner::Dictionary ? doorDictionary : door,
      g);
  put(classOf("BLOCKVISIBILITYPARAMETER", "AcDbBlockVisibilityParameter"), graph, OpaqueFields{7, 0});
  put(classOf("BLOCKMOVEACTION", "AcDbBlockMoveAction"), graph, OpaqueFields{8, parameter});
  put(classOf("BLOCKVISIBILITYGRIP", "AcDbBlockVisibilityGrip"), graph, OpaqueFields{9, parameter});
  dictionary(doorDictionary, door, "ACAD_ENHANCEDBLOCK", graph);
  // The reference of the state: its dictionary, the dictionary of its representation, and the data.
  const std::uint64_t stateDictionary = next++, representation = next++;
  const std::uint64_t data = put(classOf("ACDB_BLOCKREPRESENTATION_DATA", "AcDbBlockRepresentationData"),
                                 representation, OpaqueFields{1, door});
  dictionary(representation, stateDictionary, "AcDbRepData", data);
  dictionary(stateDictionary, stateInsert, "AcDbBlockRepresentation", representation);
  // The clipped reference: its dictionary, "ACAD_FILTER" and the filter.
  const std::uint64_t doorInsertDictionary = next++, filters = next++;
  const std::uint64_t filter = put(classOf("SPATIAL_FILTER", "AcDbSpatialFilter"), filters, Clip());
  dictionary(filters, doorInsertDictionary, "SPATIAL", filter);
  dictionary(doorInsertDictionary, doorInsert, "ACAD_FILTER", filters);
  // The record and the references, framed again with their dictionaries.
  auto reframe = [&](std::uint64_t handle, std::uint64_t extension, auto fields) {
    OpenObject object(c, c.objects.at(handle));
    object.Read(fields);
    ObjectFrame frame = FrameOf(object.Head());
    frame.extensionDictionary = extension;
    content.objects[handle] = BuildObject(c.version, 1252, frame, fields);
  };
  reframe(door, doorDictionary, BlockHeaderFields{});
  reframe(stateInsert, stateDictionary, InsertFields{});
  reframe(doorInsert, doorInsertDictionary, InsertFields{});
  content.header.SetHandle("HANDSEED", next);
  content.handleSeed = next;
  return WriteContainer(content);
}

std::vector<std::uint8_t> SaveAs(DwgDrawing& drawing, Version version, std::vector<std::string>* warnings = nullptr) {
  Audit(*drawing.database);
  return WriteDwg(*drawing.database, version, &drawing.source, warnings);
}

bool Has(const std::vector<std::string>& warnings, const std::string& said) {
  return std::find(warnings.begin(), warnings.end(), said) != warnings.end();
}

constexpr Version kVersions[] = {Version::R14, Version::R2000, Version::R2004, Version::R2007};

// The graph goes with its nodes, by kind, the representation data by kind too, and the entries that named them with
// them; the blocks, the references, the clip boundary and the embedded object stay, by value, in every other version.
TEST(DynamicBlocks, ADrawingWithDynamicBlocksAndClipsChangesVersionLeavingOutWhatNothingDecodes) {
  for (const Version from : kVersions) {
    const std::vector<std::uint8_t> framed = WithDynamicBlock(from);
    ExpectContainerChecksPass(framed, "dynamic_blocks_" + std::string(VersionCode(from)));
    for (const Version to : kVersions) {
      if (to == from) continue;
      SCOPED_TRACE(std::string(VersionCode(from)) + " as " + std::string(VersionCode(to)));
      DwgDrawing drawing = ReadDwg(framed);
      std::vector<std::uint8_t> saved;
      std::vector<std::string> warnings;
      ASSERT_NO_THROW(saved = SaveAs(drawing, to, &warnings));
      const std::string in = "the DWG " + std::string(VersionName(to)) + " drawing";
      EXPECT_TRUE(Has(
          warnings, "1 ACAD_EVALUATION_GRAPH object left out of " + in + ": it owns objects of kinds not known here"));
      for (const char* kind :
           {"BLOCKVISIBILITYPARAMETER", "BLOCKMOVEACTION", "BLOCKVISIBILITYGRIP", "ACDB_BLOCKREPRESENTATION_DATA"}) {
        EXPECT_TRUE(Has(warnings, "1 " + std::string(kind) + " object of an application left out of " + in +
                                      ": the kind is not known here"))
            << kind;
      }
      ExpectContainerChecksPass(
          saved, "dynamic_blocks_" + std::string(VersionCode(from)) + "_as_" + std::string(VersionCode(to)));
      const DwgDrawing back = ReadDwg(saved);
      const auto& blocks = back.database->blocks;
      for (const char* name : {"Door", "*U2"}) {
        const BlockRecord* block = blocks.Find(name);
        ASSERT_NE(block, nullptr) << name;
        ASSERT_EQ(block->entities.size(), 2u) << name;
        const auto* line = kit::As<kit::Line>(block->entities[0].get());
        ASSERT_NE(line, nullptr) << name;
        EXPECT_EQ(line->end.x, name[0] == '*' ? 3.0 : 2.0) << name;
      }
      std::vector<std::pair<std::string, kit::Point3>> inserts;
      for (const auto& e : back.database->ModelSpace()->entities) {
        if (const auto* i = kit::As<kit::Insert>(e.get())) inserts.emplace_back(i->blockName, i->insertion);
      }
      EXPECT_EQ(inserts,
                (std::vector<std::pair<std::string, kit::Point3>>{{"*U2", {10, 20, 0}}, {"Door", {50, 10, 0}}}));
      const auto* frame = kit::As<kit::Ole2Frame>(back.database->ModelSpace()->entities.back().get());
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->oleType, 2);
      EXPECT_EQ(frame->data, FrameData());
      // R14 has no place for the frame's mode: it is said where it is lost, and it is 0 from an R14 drawing on.
      EXPECT_EQ(frame->tileMode, from == Version::R14 || to == Version::R14 ? 0 : 1);
      EXPECT_EQ(
          Has(warnings, "1 OLE2FRAME object written in " + in +
                            " without the mode and the last byte that a DWG R14 frame has no place for (the first, " +
                            fmt::format("{:X}", frame->handle.value) + ": 1, 0)"),
          from != Version::R14 && to == Version::R14);
      // Nothing written names what was left out, and the clip is there with its values.
      int filtersFound = 0;
      for (const auto& [handle, record] : back.source.objects) {
        OpenObject object(back.source, record);
        const std::string_view kind = object.TypeName();
        EXPECT_TRUE(kind != "ACAD_EVALUATION_GRAPH" && kind != "BLOCKVISIBILITYPARAMETER" &&
                    kind != "ACDB_BLOCKREPRESENTATION_DATA")
            << kind;
        if (kind == "DICTIONARY") {
          DictionaryFields d;
          object.Read(d);
          for (const std::uint64_t item : d.items) EXPECT_TRUE(back.source.objects.contains(item)) << std::hex << item;
        }
        if (kind == "SPATIAL_FILTER") {
          SpatialFilterFields f;
          object.Read(f);
          EXPECT_EQ(f, Clip());
          ++filtersFound;
        }
      }
      EXPECT_EQ(filtersFound, 1);
    }
  }
}

// A graph whose owner is no dictionary (as a solid's history owns its graph) would lose its nodes, so the save is
// refused by their kinds.
TEST(DynamicBlocks, AGraphThatADictionaryDoesNotHoldStillRefusesTheChange) {
  DwgDrawing drawing = ReadDwg(WithDynamicBlock(Version::R2004, GraphOwner::BlockRecord));
  try {
    SaveAs(drawing, Version::R2000);
    FAIL() << "the nodes of the graph were dropped";
  } catch (const DwgWriteError& e) {
    EXPECT_NE(std::string(e.what()).find("BLOCKVISIBILITYPARAMETER"), std::string::npos) << e.what();
  }
}

// A clip boundary read from DXF: its tags in the exchange format's order give its fields, the distance of a plane
// only where that plane clips; a tag out of its place or a count that the points do not match is refused by name.
TEST(DynamicBlocks, AClipBoundaryOfADxfDrawingIsReadFromItsTagsOrRefused) {
  using Tags = std::vector<kit::Tag>;
  Tags whole = {{100, std::string("AcDbFilter")},
                {100, std::string("AcDbSpatialFilter")},
                {70, std::int64_t{2}},
                {10, -1.5},
                {20, -0.75},
                {10, 2.25},
                {20, 1.5},
                {210, 0.0},
                {220, 0.0},
                {230, 1.0},
                {11, 0.5},
                {21, 0.25},
                {31, 0.0},
                {71, std::int64_t{1}},
                {72, std::int64_t{0}},
                {73, std::int64_t{1}},
                {41, -3.0}};
  for (int i = 0; i < 24; ++i) whole.emplace_back(40, i == 0 ? 0.5 : static_cast<double>(i));
  struct Case {
    const char* what;
    Tags tags;
    const char* refusal;  // empty where it reads
  };
  Tags frontWithoutItsFlag = whole, shortCount = whole, extra = whole;
  frontWithoutItsFlag.insert(frontWithoutItsFlag.begin() + 15, {40, 4.5});
  shortCount[2] = {70, std::int64_t{3}};
  extra.emplace_back(40, 1.0);
  const Case cases[] = {{"whole", whole, ""},
                        {"a front distance where the front plane does not clip", frontWithoutItsFlag, "group code 40"},
                        {"a count of three for two points", shortCount, "counts 3 points"},
                        {"a 25th matrix value", extra, "group code 40"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::UnknownObject filter;
    filter.dxfName = "SPATIAL_FILTER";
    filter.Extras().unknownTags = c.tags;
    if (*c.refusal != 0) {
      try {
        SpatialFilterOfTags(filter);
        ADD_FAILURE() << "read";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
      }
      continue;
    }
    const SpatialFilterFields f = SpatialFilterOfTags(filter);
    EXPECT_EQ(f.boundary, (std::vector<Point2>{{-1.5, -0.75}, {2.25, 1.5}}));
    EXPECT_EQ(f.origin, (Point3{0.5, 0.25, 0}));
    EXPECT_EQ(f.frontClip, 0);
    EXPECT_EQ(f.backClip, 1);
    EXPECT_EQ(f.back, -3.0);
    EXPECT_EQ(f.inverseBlock[0], 0.5);
    EXPECT_EQ(f.inverseBlock[11], 11.0);
    EXPECT_EQ(f.boundaryPlacement[0], 12.0);
    EXPECT_EQ(f.boundaryPlacement[11], 23.0);
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
