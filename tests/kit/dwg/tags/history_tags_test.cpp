// The history of a solid read from a DWG, given as the tags of a DXF: each kind's tags, read back through the reader
// that takes a DXF seed's history into field lists, give the fields the drawing stored, in a version that keeps a
// step's colour as its index and in one that keeps it as a word; a link to what the DXF lacks names nothing.

#include "kit/dwg/tags/history_tags.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kit/dwg/tags/solid_history.h"
#include "kit/dwg/tags/tagged_object.h"
#include "kit/model/objects.h"

namespace mbx::kit::dwg {
namespace {

constexpr std::uint64_t kMaterial = 0x96;
const HeldObject kAll = [](std::uint64_t) { return true; };

kit::UnknownObject TaggedStep(std::string name, kit::TagList tags) {
  return Tagged(std::move(name), std::move(tags), 0x2E2);
}

// A step placed off the origin and turned, so that the values of the codes that the DXF holds in degrees are not
// those of the identity; its colour in the form of `v`.
HistoryStep Step(Version v, bool trueColour) {
  HistoryStep s;
  s.exprMajor = 33, s.exprMinor = 155, s.nodeId = 3, s.major = 33, s.minor = 155, s.stepId = 2;
  s.transform = {0.6, -0.8, 0, 46.49257859001298, 0.8, 0.6, 0, 24.59752985511214, 0, 0, 1, -7.25, 0, 0, 0, 1};
  s.material = kMaterial;
  if (AtLeast(v, Version::R2004)) {
    s.colour = {0, trueColour ? 0xC2123456u : 0xC3000005u};
  } else {
    s.colour = {5, 0};
  }
  return s;
}

SourceEntity Profile() { return {77, 20, {0x02, 0x40, 0x8E}}; }

// One kind: its fields, the tags they give, and the fields the DXF seed's reader takes from those tags.
struct Kind {
  std::string name;
  std::function<void(Version, bool)> check;
};

template <class F>
void ExpectSame(const F& got, F expected) {
  for (std::size_t i = 0; i < 16; ++i) {
    const double e = expected.step.transform[i];
    EXPECT_NEAR(got.step.transform[i], e, 1e-12 * (1 + std::abs(e))) << i;
  }
  expected.step.transform = got.step.transform;  // the degrees of the DXF, back in radians, may miss by the last bit
  EXPECT_TRUE(got == expected);
}

template <class F, class Write, class ReadBack>
Kind Case(std::string name, F fields, Write write, ReadBack read) {
  return {name, [=](Version v, bool trueColour) {
            F f = fields;
            f.step = Step(v, trueColour);
            const kit::UnknownObject tagged = TaggedStep(name, write(f, v));
            ExpectSame(read(tagged, v), f);
          }};
}

std::vector<Kind> Kinds() {
  HistorySweepFields sweep;
  sweep.major = 33, sweep.minor = 29, sweep.profile = Profile(), sweep.path = {77, 9, {0x01, 0x80}};
  sweep.options.twistAngle = 0.25, sweep.options.scaleFactor = 1.5, sweep.options.solid = true;
  sweep.options.alignment = 2, sweep.options.bank = true, sweep.options.twistReference = {1, 2, 3};
  sweep.options.sweepTransform[3] = 2231.000092348011, sweep.options.pathTransform[7] = 13562.82751193903;
  HistorySweepFields extrusion;
  extrusion.direction = {0, 0, 12.5}, extrusion.profile = Profile();
  HistoryConeFields cone;
  cone.height = 15, cone.majorRadius = 5, cone.minorRadius = 4.5, cone.topMajorRadius = 1.25;
  HistoryBoxFields box;
  box.shape = {5.212766356463204, 2.722003454657063, 0.6383777655023177};
  HistorySphereFields sphere;
  sphere.shape.radius = 4.75;
  HistoryCylinderFields cylinder;
  cylinder.shape = {8, 2.5, 2.25, 2};
  HistoryTorusFields torus;
  torus.shape = {6, 1.25};
  HistoryPyramidFields pyramid;
  pyramid.shape = {7, 5, 3, 0.5};
  HistoryBooleanFields boolean;
  boolean.shape = {1, 2, 3};
  HistoryChamferFields chamfer;
  chamfer.shape.mode = 1, chamfer.shape.baseDistance = 0.75, chamfer.shape.otherDistance = 0.5;
  chamfer.shape.edges = {4, 7}, chamfer.shape.baseFace = 3;
  HistoryFilletFields fillet;
  fillet.shape.mode = 1, fillet.shape.edges = {4, 7, 9}, fillet.shape.radii = {0.25, 0.5};
  fillet.shape.startSetbacks = {0.0625}, fillet.shape.endSetbacks = {0.125, 0.375};
  HistoryRevolveFields revolve;
  revolve.shape.axisPoint = {1, 2, 0}, revolve.shape.direction = {0, 1}, revolve.shape.revolveAngle = 4.5;
  revolve.shape.startAngle = 0.5, revolve.shape.twistAngle = 0.25, revolve.shape.solid = true;
  revolve.shape.profile = Profile();

  const auto plain = [](auto write) { return [write](const auto& f, Version v) { return write(f, v, kAll); }; };
  const auto savedIn = [](auto read) { return [read](const kit::DbObject& o, Version v) { return read(o, v, v); }; };
  return {
      Case(
          "ACSH_SWEEP_CLASS", sweep, [](const auto& f, Version v) { return HistorySweepTags(f, false, v, kAll); },
          savedIn(HistorySweepOfTags)),
      Case(
          "ACSH_EXTRUSION_CLASS", extrusion,
          [](const auto& f, Version v) { return HistorySweepTags(f, true, v, kAll); }, savedIn(HistorySweepOfTags)),
      Case("ACSH_CONE_CLASS", cone, plain(HistoryConeTags), HistoryConeOfTags),
      Case(
          "ACSH_BOX_CLASS", box, [](const auto& f, Version v) { return HistoryBoxTags(f, "ACSH_BOX_CLASS", v, kAll); },
          HistoryBoxOfTags),
      Case(
          "ACSH_WEDGE_CLASS", box,
          [](const auto& f, Version v) { return HistoryBoxTags(f, "ACSH_WEDGE_CLASS", v, kAll); }, HistoryBoxOfTags),
      Case("ACSH_SPHERE_CLASS", sphere, plain(HistorySphereTags), HistorySphereOfTags),
      Case("ACSH_CYLINDER_CLASS", cylinder, plain(HistoryCylinderTags), HistoryCylinderOfTags),
      Case("ACSH_TORUS_CLASS", torus, plain(HistoryTorusTags), HistoryTorusOfTags),
      Case("ACSH_PYRAMID_CLASS", pyramid, plain(HistoryPyramidTags), HistoryPyramidOfTags),
      Case("ACSH_BOOLEAN_CLASS", boolean, plain(HistoryBooleanTags), HistoryBooleanOfTags),
      Case("ACSH_CHAMFER_CLASS", chamfer, plain(HistoryChamferTags), HistoryChamferOfTags),
      Case("ACSH_FILLET_CLASS", fillet, plain(HistoryFilletTags), HistoryFilletOfTags),
      Case("ACSH_REVOLVE_CLASS", revolve, plain(HistoryRevolveTags), savedIn(HistoryRevolveOfTags)),
  };
}

TEST(HistoryTags, EveryStepReadsBackAsTheDxfSeedReaderReadsIt) {
  for (const Kind& kind : Kinds()) {
    for (const auto& [v, trueColour] :
         {std::pair{Version::R2000, false}, std::pair{Version::R2007, false}, std::pair{Version::R2007, true}}) {
      SCOPED_TRACE(kind.name + " " + std::string(VersionName(v)) + (trueColour ? " true colour" : ""));
      kind.check(v, trueColour);
    }
  }
}

TEST(HistoryTags, TheHistoryItsGraphAndTheSubentityManagerReadBack) {
  SolidHistoryFields history;
  history.minor = 155, history.nodeId = 4, history.show = true, history.record = true, history.graph = 0x2E3;
  EXPECT_EQ(SolidHistoryOfTags(TaggedStep("ACSH_HISTORY_CLASS", SolidHistoryTags(history, kAll))), history);

  EvaluationGraphFields graph;
  graph.firstNode = 1, graph.lastNode = 2;
  graph.nodes = {{0, 32, 1, {-1, -1, 0, -1}, 0x2E2}, {1, 32, 2, {0, -1, -1, -1}, 0x2E5}};
  EXPECT_EQ(EvaluationGraphOfTags(TaggedStep("ACAD_EVALUATION_GRAPH", EvaluationGraphTags(graph, kAll))), graph);

  PersistentSubentityManagerFields manager;
  manager.values = {0, 2, 3, 0, 1, 1};
  EXPECT_EQ(
      PersistentSubentityManagerOfTags(TaggedStep("ACDBPERSSUBENTMANAGER", PersistentSubentityManagerTags(manager))),
      manager);
  kit::TagList shorter = PersistentSubentityManagerTags(manager);
  shorter.pop_back();
  EXPECT_THROW(PersistentSubentityManagerOfTags(TaggedStep("ACDBPERSSUBENTMANAGER", shorter)), std::runtime_error);
}

TEST(HistoryTags, ALinkToWhatTheDxfLacksNamesNothing) {
  const HeldObject none = [](std::uint64_t) { return false; };
  HistoryBoxFields box;
  box.step.material = kMaterial;
  EXPECT_EQ(HistoryBoxOfTags(TaggedStep("ACSH_BOX_CLASS", HistoryBoxTags(box, "ACSH_BOX_CLASS", Version::R2007, none)),
                             Version::R2007)
                .step.material,
            0u);
  EvaluationGraphFields graph;
  graph.nodes = {{0, 32, 1, {-1, -1, -1, -1}, 0x2E2}};
  EXPECT_EQ(EvaluationGraphOfTags(TaggedStep("ACAD_EVALUATION_GRAPH", EvaluationGraphTags(graph, none))).nodes[0].step,
            0u);
}

// A history whose step is left out (a loft, whose tags are not known) is left out whole, with its graph, and so is
// one whose graph the DXF lacks; a whole one stays.
TEST(HistoryTags, AHistoryGoesWholeOrNotAtAll) {
  const auto object = [](std::string name, std::uint64_t handle, kit::TagList tags) {
    auto o = std::make_unique<kit::UnknownObject>(TaggedStep(std::move(name), std::move(tags)));
    o->handle = kit::Handle(handle);
    return o;
  };
  const auto graphOf = [](std::uint64_t step) {
    EvaluationGraphFields g;
    g.nodes = {{0, 32, 1, {-1, -1, -1, -1}, step}};
    return EvaluationGraphTags(g, kAll);
  };
  const auto historyOf = [](std::uint64_t graph) {
    SolidHistoryFields h;
    h.graph = graph;
    return SolidHistoryTags(h, kAll);
  };
  std::vector<std::unique_ptr<kit::DbObject>> objects;
  objects.push_back(object("ACSH_HISTORY_CLASS", 0x10, historyOf(0x11)));
  objects.push_back(object("ACAD_EVALUATION_GRAPH", 0x11, graphOf(0x12)));  // its step, 12, is left out
  objects.push_back(object("ACSH_HISTORY_CLASS", 0x20, historyOf(0x21)));
  objects.push_back(object("ACAD_EVALUATION_GRAPH", 0x21, graphOf(0x22)));
  objects.push_back(object("ACSH_HISTORY_CLASS", 0x30, historyOf(0x31)));  // its graph, 31, is left out
  const HeldObject present = [](std::uint64_t h) { return h != 0x12 && h != 0x31; };
  const std::vector<std::pair<std::uint64_t, std::string>> gone = {
      {0x11, "ACAD_EVALUATION_GRAPH"}, {0x10, "ACSH_HISTORY_CLASS"}, {0x30, "ACSH_HISTORY_CLASS"}};
  EXPECT_EQ(IncompleteHistories(objects, present), gone);
}

// The expression's parent has no tag in a DXF: a step that names one is not written, rather than written without it.
TEST(HistoryTags, AStepWhoseExpressionHasAParentIsRefused) {
  HistoryBoxFields box;
  box.step.parent = 2;
  EXPECT_THROW(HistoryBoxTags(box, "ACSH_BOX_CLASS", Version::R2007, kAll), std::runtime_error);
}

}  // namespace
}  // namespace mbx::kit::dwg
