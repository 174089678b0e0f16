/*
 * Drives the engine through a fake host whose callbacks hand out a graph, a class, an iterator and
 * features, and count what is still out. A test fills the host's lines, registers its callbacks,
 * runs BuildCoverage and then asks whether every count is back at zero, after success, an empty
 * input or an exception alike. Shape records travel as raw bytes, so their decoder is also tested
 * alone on damaged input.
 */
#include "host/topology/engine_interface.h"

#include <algorithm>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

namespace mbx::host::topology {
namespace {

/// A shape record of one polyline path.
std::vector<std::uint8_t> LineRecord(const std::vector<Coordinate>& points) {
  std::vector<std::uint8_t> bytes(44 + 4 + 16 * points.size());
  // The value's own type decides how many bytes are written, so counts are cast to 32 bits first;
  // a std::size_t at 40 would spill into the part index at 44. The box at 4 to 35 is left zero.
  auto put = [&bytes](std::size_t at, const auto& value) { std::memcpy(bytes.data() + at, &value, sizeof value); };
  put(0, std::int32_t{3});
  put(36, std::int32_t{1});
  put(40, static_cast<std::int32_t>(points.size()));
  put(44, std::int32_t{0});
  for (std::size_t i = 0; i < points.size(); ++i) {
    put(48 + 16 * i, points[i].x);
    put(56 + 16 * i, points[i].y);
  }
  return bytes;
}

/// Serves one ARC class of lines and counts what the engine holds; `throwAfter` features makes the next call throw.
struct FakeHost {
  std::vector<std::vector<Coordinate>> lines;
  // The default of -1 never equals handedOut, which counts up from 0, so nothing is thrown.
  int throwAfter = -1;
  int handedOut = 0;
  std::map<std::string, int> open;  ///< what is out: graph, classes, class, iterator, features

  // The callbacks capture this, so the host must stay in place for as long as the engine may call
  // them.
  EngineCallbacks Callbacks() {
    EngineCallbacks c;
    c.graphOpen = [this](std::string_view) -> EngineHandle {
      ++open["graph"];
      return 1;
    };
    c.graphClose = [this](EngineHandle) { --open["graph"]; };
    c.graphGetClasses = [this](EngineHandle, std::vector<EngineClassName>* classes) {
      ++open["classes"];
      classes->push_back({"g", "roads", CoverageClass::Arc});
      return kEngineOk;
    };
    c.graphFreeClasses = [this](EngineHandle, const std::vector<EngineClassName>&) { --open["classes"]; };
    c.classOpen = [this](const EngineClassName&, EngineHandle* handle) {
      ++open["class"];
      *handle = 7;
      return kEngineOk;
    };
    c.classClose = [this](EngineHandle) { --open["class"]; };
    c.getFeatureIterator = [this](EngineHandle, const RetrievalRequest&) -> EngineHandle {
      ++open["iterator"];
      return 9;
    };
    c.releaseFeatureIterator = [this](EngineHandle) { --open["iterator"]; };
    c.getNextFeature = [this](EngineHandle) -> std::unique_ptr<EngineFeature> {
      // Thrown before anything is counted as handed out, but with the iterator still open, so the
      // engine has to release it.
      if (handedOut == throwAfter) throw EngineStatus{1, kEngineCancelled};
      if (handedOut == static_cast<int>(lines.size())) {
        // Reaching the end closes the iterator by itself. An engine that also released it
        // afterwards would bring the count to -1.
        --open["iterator"];
        return nullptr;
      }
      auto feature = std::make_unique<EngineFeature>();
      feature->id = ++handedOut;
      feature->shape = LineRecord(lines[static_cast<std::size_t>(handedOut - 1)]);
      ++open["features"];
      return feature;
    };
    c.featureFree = [this](std::unique_ptr<EngineFeature>) { --open["features"]; };
    return c;
  }
  bool AllGivenBack() const {
    // A negative count fails too, so giving something back twice is caught as well as forgetting
    // it.
    return std::ranges::all_of(open, [](const auto& entry) { return entry.second == 0; });
  }
};

TEST(EngineInterface, BuildsFromWhatTheCallbacksHandOverAndGivesEverythingBack) {
  FakeHost host;
  host.lines = {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}};
  TopologyEngine engine;
  engine.RegisterCallbacks(host.Callbacks());
  BuiltCoverage built;
  EXPECT_EQ(engine.BuildCoverage({"g", 0.001}, EngineOption::DoublePrecision, &built), kEngineOk);
  EXPECT_EQ(built.topology.graph.arcs.size(), 4u);
  EXPECT_EQ(built.topology.graph.nodes.size(), 5u);
  ASSERT_EQ(built.classes.size(), 1u);
  // The rows match the two features handed over, not the four arcs made from them.
  EXPECT_EQ(built.classes[0].rows.size(), 2u);
  EXPECT_TRUE(host.AllGivenBack());
}

TEST(EngineInterface, NothingBuiltWithoutFeatures) {
  FakeHost host;
  TopologyEngine engine;
  engine.RegisterCallbacks(host.Callbacks());
  BuiltCoverage built;
  EXPECT_EQ(engine.BuildCoverage({"g", 0.001}, EngineOption::DoublePrecision, &built), kNothingBuilt);
  EXPECT_TRUE(host.AllGivenBack());
}

TEST(EngineInterface, AnExceptionFromACallbackLeavesAfterEverythingIsGivenBack) {
  FakeHost host;
  host.lines = {{{0, 0}, {1, 1}}, {{0, 1}, {1, 0}}};
  // The first feature is delivered and the second call throws, in the middle of reading the class.
  host.throwAfter = 1;
  TopologyEngine engine;
  engine.RegisterCallbacks(host.Callbacks());
  BuiltCoverage built;
  try {
    engine.BuildCoverage({"g", 0.001}, EngineOption::DoublePrecision, &built);
    ADD_FAILURE() << "the cancel did not leave the build";
  } catch (const EngineStatus& status) {
    EXPECT_EQ(status.code, kEngineCancelled);
  }
  EXPECT_TRUE(host.AllGivenBack());
}

TEST(EngineInterface, ShapeRecordsAreCheckedBeforeUse) {
  const auto line = LineRecord({{1, 2}, {3, 4}});
  const DecodedShape shape = DecodeShapeRecord(line);
  EXPECT_EQ(shape.baseType, 3);
  ASSERT_EQ(shape.parts.size(), 1u);
  EXPECT_EQ(shape.parts[0][1], (Coordinate{3, 4}));
  for (const std::size_t cut : {std::size_t{3}, std::size_t{40}, line.size() - 1}) {
    const std::vector<std::uint8_t> shorter(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(DecodeShapeRecord(shorter), EngineStatus) << cut;
  }
  auto badCount = line;
  // At 16 bytes a point this count needs 2^34 bytes, which wraps to 0 in 32-bit arithmetic, so the
  // size check has to be done in a wider type.
  const std::int32_t huge = 1 << 30;
  std::memcpy(badCount.data() + 40, &huge, 4);
  EXPECT_THROW(DecodeShapeRecord(badCount), EngineStatus);
}

TEST(EngineInterface, CallbacksAdaptCoordinatesToThePrecisionOfTheBuild) {
  for (const EngineOption option : {EngineOption::DoublePrecision, EngineOption::SinglePrecision}) {
    FakeHost host;
    host.lines = {{{0, 0}, {10, 10}}};
    TopologyEngine engine;
    EngineCallbacks callbacks = host.Callbacks();
    std::vector<double> seen;
    // The original callback is copied into next before the assignment replaces it; looking it up
    // later would make the wrapper call itself.
    callbacks.getNextFeature = [&engine, &seen, next = callbacks.getNextFeature](EngineHandle iterator) {
      seen = {engine.XAdapt(0.1), engine.YAdapt(1e6 + 0.3)};
      return next(iterator);
    };
    engine.RegisterCallbacks(std::move(callbacks));
    BuiltCoverage built;
    ASSERT_EQ(engine.BuildCoverage({"g", 0.001}, option, &built), kEngineOk);
    // Near 1e6 a float moves in steps of 0.0625, so 1000000.3 becomes 1000000.3125. The adapted
    // values are expected to match exactly.
    const std::vector<double> expected =
        option == EngineOption::SinglePrecision
            ? std::vector<double>{static_cast<double>(0.1f), static_cast<double>(static_cast<float>(1e6 + 0.3))}
            : std::vector<double>{0.1, 1e6 + 0.3};
    EXPECT_EQ(seen, expected);
  }
}

}  // namespace
}  // namespace mbx::host::topology
