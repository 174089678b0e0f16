// The history of a DXF drawing's solid as the fields that write it in DWG: the history, its graph and the sweep its
// node owns, read from the DXF, are the fields that the same drawing saved as DWG holds; a tag the fields have no
// place for is named.

#include "kit/dwg/tags/solid_history.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container/container.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dxf/dxf_reader.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

// Scans the objects in order and throws when the handle is absent, so a test never goes on with a
// null. The reference is to the database's own object: db must outlive it, and a test that wants
// to alter the object takes a copy first.
const kit::DbObject& Object(const kit::Database& db, std::uint64_t handle) {
  for (const auto& o : db.objects) {
    if (o->handle.value == handle) return *o;
  }
  throw std::out_of_range(fmt::format("no object {:X}", handle));
}

// The DXF's program writes a real with sixteen digits, which may miss the stored value by its last bit.
void ExpectNear(const std::array<double, 16>& got, const std::array<double, 16>& expected) {
  // The tolerance grows with the value: 1e-12 around an expected 0, about 2e-10 around 200. The
  // index is printed with a failure to tell which of the sixteen elements is off.
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(got[i], expected[i], 1e-12 * (1 + std::abs(expected[i]))) << i;
}

// Goes field by field so that only the transform gets the tolerance; ids, versions, colour and
// material must match exactly. A field added to the step is checked only once it has a line here.
void ExpectSameStep(const HistoryStep& got, const HistoryStep& expected) {
  EXPECT_EQ(got.parent, expected.parent);
  EXPECT_EQ(got.exprMajor, expected.exprMajor);
  EXPECT_EQ(got.exprMinor, expected.exprMinor);
  EXPECT_EQ(got.valueType, expected.valueType);
  EXPECT_EQ(got.nodeId, expected.nodeId);
  EXPECT_EQ(got.major, expected.major);
  EXPECT_EQ(got.minor, expected.minor);
  ExpectNear(got.transform, expected.transform);
  EXPECT_EQ(got.colour.index, expected.colour.index);
  EXPECT_EQ(got.colour.word, expected.colour.word);
  EXPECT_EQ(got.stepId, expected.stepId);
  EXPECT_EQ(got.material, expected.material);
}

// The example drawing, saved by one program as DXF and as DWG 2007: its solid's history, graph and sweep.
TEST(TaggedHistoryExport, TheHistoryOfADxfIsTheHistoryTheDrawingSavedAsDwgHolds) {
  const auto dxf = test_support::SharedPath("drawings/dxf/libredwg_example_2007.dxf");
  const auto dwg = test_support::SharedPath("drawings/dwg/libredwg_example_2007.dwg");
  MBX_REQUIRE_SHARED(dxf);
  MBX_REQUIRE_SHARED(dwg);
  const auto db = kit::dxf::ReadDxfFile(dxf);
  const Container twin = ReadContainer(test_support::FileBytes(dwg));
  // One generic lambda serves all three field types. An ASSERT returns only from the function it
  // stands in, so after a missing handle the test still runs on, comparing against fields that
  // were never read.
  const auto read = [&](std::uint64_t handle, auto& fields) {
    // The handle is printed in decimal: 0x2E4 shows as 740.
    ASSERT_TRUE(twin.objects.contains(handle)) << handle;
    OpenObject object(twin, twin.objects.at(handle));
    object.Read(fields);
  };

  SolidHistoryFields history;
  read(0x2E4, history);
  const SolidHistoryFields gotHistory = SolidHistoryOfTags(Object(*db, 0x2E4));
  EXPECT_EQ(gotHistory, history);
  // Pins the chain the test follows: history 2E4 names graph 2E3, whose one node names the sweep
  // 2E2 as its step.
  EXPECT_EQ(gotHistory.graph, 0x2E3u);

  EvaluationGraphFields graph;
  read(0x2E3, graph);
  const EvaluationGraphFields gotGraph = EvaluationGraphOfTags(Object(*db, 0x2E3));
  EXPECT_EQ(gotGraph.firstNode, graph.firstNode);
  EXPECT_EQ(gotGraph.lastNode, graph.lastNode);
  // An ASSERT, not an EXPECT, since nodes[0] is indexed below and must exist.
  ASSERT_EQ(gotGraph.nodes.size(), 1u);
  EXPECT_EQ(gotGraph.nodes, graph.nodes);
  EXPECT_EQ(gotGraph.nodes[0].step, 0x2E2u);

  HistorySweepFields sweep;
  read(0x2E2, sweep);
  // The first version is the one to be written, the second the one whose layout the swept
  // entities' bits already have. Both are 2007 here, so the bits can be compared as they stand.
  const HistorySweepFields got = HistorySweepOfTags(Object(*db, 0x2E2), Version::R2007, Version::R2007);
  ExpectSameStep(got.step, sweep.step);
  EXPECT_EQ(got.major, sweep.major);
  EXPECT_EQ(got.minor, sweep.minor);
  EXPECT_EQ(got.direction, sweep.direction);
  // The two matrices come from decimal text and go through the tolerance; the direction and twist
  // reference are held to exact equality.
  ExpectNear(got.options.sweepTransform, sweep.options.sweepTransform);
  ExpectNear(got.options.pathTransform, sweep.options.pathTransform);
  EXPECT_EQ(got.options.twistReference, sweep.options.twistReference);
  EXPECT_EQ(got.options.solid, sweep.options.solid);
  EXPECT_EQ(got.options.alignment, sweep.options.alignment);
  EXPECT_EQ(got.options.alignmentMode, sweep.options.alignmentMode);
  EXPECT_EQ(got.options.alignStart, sweep.options.alignStart);
  EXPECT_EQ(got.options.bank, sweep.options.bank);
  EXPECT_EQ(got.options.basePointSet, sweep.options.basePointSet);
  EXPECT_EQ(got.options.sweepTransformComputed, sweep.options.sweepTransformComputed);
  EXPECT_EQ(got.options.pathTransformComputed, sweep.options.pathTransformComputed);
  // Profile and path go through the same checks. The sizes are compared before the bytes, so a
  // length that differs shows as two plain numbers.
  for (const auto& [g, e] : {std::pair{&got.profile, &sweep.profile}, std::pair{&got.path, &sweep.path}}) {
    EXPECT_EQ(g->type, e->type);
    EXPECT_EQ(g->bitCount, e->bitCount);
    EXPECT_EQ(g->bits.size(), e->bits.size());
    EXPECT_EQ(g->bits, e->bits);
  }
  // Without this, two empty profiles would pass the loop above with nothing compared.
  EXPECT_GT(got.profile.bitCount, 0u);

  // Lightweight polylines are laid out alike in every version; an entity of another type goes into none but its own.
  kit::DbObject other = Object(*db, 0x2E2);
  for (kit::Tag& t : other.Extras().unknownTags) {
    // Code 92 also carries the step's id, so the value 77 is tested too, and only tags that give
    // an entity type are changed.
    if (t.code == 92 && t.Integer() == 77) t = kit::Tag(92, 17);  // an arc
  }
  EXPECT_NO_THROW(HistorySweepOfTags(Object(*db, 0x2E2), Version::R2004, Version::R2007));
  // The altered object passes when the version stays the same, which shows that the refusal below
  // comes from the change of version and not from type 17 itself.
  EXPECT_NO_THROW(HistorySweepOfTags(other, Version::R2007, Version::R2007));
  try {
    HistorySweepOfTags(other, Version::R2004, Version::R2007);
    ADD_FAILURE() << "an arc's bits taken into 2004";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "the ACSH_SWEEP_CLASS 2E2 sweeps an entity of type 17, whose fields may differ in a DWG "
                 "2004 drawing");
  }
}

TEST(TaggedHistoryExport, WhatTheFieldsHaveNoPlaceForIsNamed) {
  kit::DbObject o(kit::ObjectKind::Unknown);
  o.handle = kit::Handle(0x2A);
  // Loads the shared object with a name and tags, runs the converter that the name selects and
  // returns its message. A name that matches none of the four lines also gives "taken", so a new
  // kind needs its own line before its cases mean anything.
  const auto refused = [&](const char* name, kit::TagList tags) -> std::string {
    o.dxfName = name, o.Extras().unknownTags = std::move(tags);
    try {
      if (o.dxfName == "ACSH_HISTORY_CLASS") SolidHistoryOfTags(o);
      if (o.dxfName == "ACAD_EVALUATION_GRAPH") EvaluationGraphOfTags(o);
      if (o.dxfName == "ACSH_CONE_CLASS") HistoryConeOfTags(o, Version::R2007);
      if (o.dxfName == "ACSH_SWEEP_CLASS") HistorySweepOfTags(o, Version::R2007, Version::R2007);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "taken";
  };
  EXPECT_EQ(refused("ACSH_HISTORY_CLASS", {{90, 33}, {91, 29}, {360, "2B"}, {92, 1}, {280, 0}, {281, 0}}), "taken");
  EXPECT_EQ(refused("ACSH_HISTORY_CLASS", {{90, 33}, {40, 1.0}}),
            "the ACSH_HISTORY_CLASS 2A holds the group code 40 where its DWG fields have no place for it");
  EXPECT_EQ(refused("ACAD_EVALUATION_GRAPH", {{96, 1}, {93, 32}}),
            "the ACAD_EVALUATION_GRAPH 2A gives the group code 93 before its first node");
  // The four entries of -1 count as edges and fill the node's four places, so the fifth 92 is one
  // too many.
  EXPECT_EQ(refused("ACAD_EVALUATION_GRAPH", {{91, 0}, {92, -1}, {92, -1}, {92, -1}, {92, -1}, {92, 3}}),
            "the ACAD_EVALUATION_GRAPH 2A gives a node more than four edges");
  // Gives everything up to the type, 77, of the first swept entity; each case adds only the bit
  // count (90) and the hex data (310). Codes 90, 91 and 92 repeat with different meanings, so the
  // order of these tags matters.
  const auto swept = [](kit::TagList data) {
    kit::TagList tags = {{90, 1}, {98, 33}, {99, 29}, {90, 33}, {91, 29}, {92, 1}, {90, 33}, {91, 29}, {92, 77}};
    tags.insert(tags.end(), data.begin(), data.end());
    return tags;
  };
  // 12 bits round up to two bytes, which is what 0AF0 holds.
  EXPECT_EQ(refused("ACSH_SWEEP_CLASS", swept({{90, 12}, {310, "0AF0"}})), "taken");
  EXPECT_EQ(refused("ACSH_SWEEP_CLASS", swept({{90, 8}, {310, "0Z"}})),
            "the ACSH_SWEEP_CLASS 2A holds \"0Z\" where the data of an entity swept is in hex");
  // 16 bits need two bytes and 0A is only one.
  EXPECT_EQ(refused("ACSH_SWEEP_CLASS", swept({{90, 16}, {310, "0A"}})),
            "the ACSH_SWEEP_CLASS 2A gives 16 bits of an entity swept in 1 bytes");
  // A step that holds a value of its own gives it after its expression's version, where the fields have no place.
  EXPECT_EQ(refused("ACSH_CONE_CLASS", {{90, 1}, {98, 33}, {99, 29}, {70, 40}}),
            "the ACSH_CONE_CLASS 2A holds the group code 70 where its DWG fields have no place for it");
  o.dxfName = "ACSH_CONE_CLASS";
  // The values of codes 50 to 55 are in degrees, as the exchange format gives every angle code.
  o.Extras().unknownTags = {{90, 1},    {98, 33},
                            {99, 29},   {90, 33},
                            {91, 29},   {40, 1.0},
                            {45, 1.0},  {50, 57.29577951308232},
                            {51, 2.5},  {55, 57.29577951308232},
                            {62, 256},  {92, 5},
                            {90, 33},   {91, 29},
                            {40, 12.5}, {41, 3.0},
                            {42, 3.0},  {43, 1.5}};
  const HistoryConeFields cone = HistoryConeOfTags(o, Version::R2007);
  EXPECT_EQ(cone.step.nodeId, 1u);
  EXPECT_EQ(cone.step.stepId, 5u);
  // Code 40 + n fills element n: 45 is element 5 and 51 is element 11, while an element whose code
  // is absent is zero. The angle codes are turned into radians, so 57.29577951308232 gives 1 and
  // 2.5 gives about 0.0436.
  ExpectNear(cone.step.transform, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2.5 * std::numbers::pi / 180, 0, 0, 0, 1});
  EXPECT_EQ(cone.step.colour.word, 0xC0000000u);  // by layer
  // The second 40, after the step's 92 and version, is the height and no longer a matrix element.
  // The inner parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ((std::array{cone.height, cone.majorRadius, cone.minorRadius, cone.topMajorRadius}),
            (std::array{12.5, 3.0, 3.0, 1.5}));
}

}  // namespace
}  // namespace mbx::kit::dwg
