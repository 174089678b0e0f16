// Shared cells: a definition measures its components in its own coordinates, an instance finds its definition by
// name and measures itself as placed, and nested instances count as their placeholder line.

#include "dgn/elements/shared_cell.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "dgn/core/complex_end.h"
#include "dgn/core/range_collector.h"
#include "dgn/elements/linear_elements.h"
#include "kind_records.h"
#include "library_fixture.h"
#include "support/shared_files.h"

namespace mbx::dgn::elements::testing {
namespace {

class SharedCells : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    document_ = &DgnCreateDocument()->Document();
    ASSERT_TRUE(document_->CreateWorkFile(nullptr, true));
  }
  void TearDown() override {
    delete document_->GetCompanion();
    LibraryTest::TearDown();
  }

  /// A definition holding one line, recomputed as a caller placing a symbol does.
  DgnSharedCellDefinition& Definition(const std::string& name, const Segment3d& segment) {
    auto* definition = DgnSharedCellDefinition::Create(*document_, 0, 0);
    definition->GetName() = name;
    auto* line = DgnLine3d::Create(*document_, 0, 0);
    line->GetSegment() = {segment.start, segment.end};
    line->GetImplementation()->CountComponents();
    definition->GetImplementation()->AppendComponent(line->GetImplementation());
    definition->GetImplementation()->CountComponents();
    return definition->Element();
  }

  DgnSharedCellInstance& Instance(const std::string& name, const Point3d& origin, std::uint32_t list = 1) {
    auto* instance = DgnSharedCellInstance::Create(*document_, list, 0);
    instance->GetName() = name;
    instance->GetTransform().origin = origin;
    return instance->Element();
  }

  DgnDocument* document_ = nullptr;
};

void ExpectRange(const DgnRange& range, const Point3d& low, const Point3d& high) {
  EXPECT_TRUE(range.hasPoints);
  EXPECT_DOUBLE_EQ(range.low.x, low.x);
  EXPECT_DOUBLE_EQ(range.low.y, low.y);
  EXPECT_DOUBLE_EQ(range.low.z, low.z);
  EXPECT_DOUBLE_EQ(range.high.x, high.x);
  EXPECT_DOUBLE_EQ(range.high.y, high.y);
  EXPECT_DOUBLE_EQ(range.high.z, high.z);
}

TEST_F(SharedCells, DefinitionMeasuresItsComponentsAndSetsItsDisplayRange) {
  auto& definition = Definition("Door", {{0, 0, 0}, {10, 5, 0}});
  ExpectRange(definition.DefinitionRange(), {0, 0, 0}, {10, 5, 0});
  EXPECT_EQ(definition.Display().range, (std::array<std::int64_t, 6>{0, 0, 0, 10, 5, 0}));
  EXPECT_TRUE(document_->Is3d());
  EXPECT_EQ(definition.GetProperties() & (property_bit::k3d | property_bit::kNew),
            property_bit::k3d | property_bit::kNew);
}

TEST_F(SharedCells, InstanceResolvesByNameWithoutCaseAndTakesARangeAboutItsOrigin) {
  Definition("DOOR", {{-5, -5, 0}, {5, 5, 0}});
  auto& instance = Instance("Door", {100, 100, 0});
  EXPECT_EQ(instance.TypedCompanion().GetDefinition(), nullptr);  // not looked up before it is used
  const DgnRange* drawn = instance.ComputeCellRange();
  ASSERT_NE(drawn, nullptr);
  ExpectRange(*drawn, {95, 95, 0}, {105, 105, 0});
  ExpectRange(instance.DefinitionRange(), {-5, -5, 0}, {5, 5, 0});
  EXPECT_NE(instance.TypedCompanion().GetDefinition(), nullptr);
  // r is the largest magnitude in the drawn range: 105; a flat cell has no z extent.
  EXPECT_EQ(instance.Display().range, (std::array<std::int64_t, 6>{-5, -5, -105, 210, 210, 0}));

  RecordingSink sink;
  instance.DrawPlaceholder(nullptr, sink);
  ASSERT_EQ(sink.Lines().size(), 1u);
  EXPECT_EQ(sink.Lines()[0].start.x, 95);
  EXPECT_EQ(sink.Lines()[0].end.y, 105);
  Point3d key;
  EXPECT_TRUE(instance.GetKeyPoint(0, 0, key));
  EXPECT_EQ(key.x, 100);
  EXPECT_FALSE(instance.GetKeyPoint(1, 0, key));
}

TEST_F(SharedCells, AnInstanceWithoutItsDefinitionKeepsItsRangeAndTriesAgainLater) {
  Definition("Door ", {{0, 0, 0}, {1, 1, 0}});  // a trailing blank is part of the name
  auto& instance = Instance("Door", {0, 0, 0});
  instance.RangeStorage() = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(instance.ComputeCellRange(), nullptr);
  EXPECT_EQ(instance.Display().range, (std::array<std::int64_t, 6>{1, 2, 3, 4, 5, 6}));
  RecordingSink sink;
  instance.Draw(nullptr, sink);
  EXPECT_TRUE(sink.calls.empty());

  Definition("door", {{0, 0, 0}, {2, 2, 0}});
  EXPECT_NE(instance.ComputeCellRange(), nullptr);
}

TEST_F(SharedCells, CopiesMeasureThemselvesInTheDocumentTheyJoin) {
  auto& definition = Definition("Door", {{-5, -5, 0}, {5, 5, 0}});
  definition.RangeStorage() = {7, 7, 7, 7, 7, 7};  // stale: a copy measures its own components
  auto* copiedDefinition = ElementCast<DgnSharedCellDefinition>(definition.Clone(nullptr, false));
  ASSERT_NE(copiedDefinition, nullptr);
  EXPECT_EQ(copiedDefinition->Display().range, (std::array<std::int64_t, 6>{-5, -5, 0, 10, 10, 0}));
  EXPECT_EQ(document_->FindSharedCellDefinition("door"), &definition);  // the first of a name stays the one found

  auto& instance = Instance("Door", {100, 100, 0});  // never measured
  auto* copy = ElementCast<DgnSharedCellInstance>(instance.Clone(nullptr, false));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Display().range, (std::array<std::int64_t, 6>{-5, -5, -105, 210, 210, 0}));

  // Into another drawing, whose definition of the name is larger: the copy takes that one.
  DgnDocument& other = DgnCreateDocument()->Document();
  ASSERT_TRUE(other.CreateWorkFile(nullptr, true));
  auto* large = DgnSharedCellDefinition::Create(other, 0, 0);
  large->GetName() = "DOOR";
  auto* line = DgnLine3d::Create(other, 0, 0);
  line->GetSegment() = {{-20, -20, 0}, {20, 20, 0}};
  large->GetImplementation()->AppendComponent(line->GetImplementation());
  large->GetImplementation()->CountComponents();
  auto* moved = ElementCast<DgnSharedCellInstance>(instance.Clone(&other, false));
  ASSERT_NE(moved, nullptr);
  ExpectRange(moved->DefinitionRange(), {-20, -20, 0}, {20, 20, 0});
  ExpectRange(moved->DrawnRange(), {80, 80, 0}, {120, 120, 0});
  delete other.GetCompanion();
}

TEST_F(SharedCells, ADefinitionThatDiesIsNotUsedAndTheNameIsLookedUpAgain) {
  auto& first = Definition("Tree", {{0, 0, 0}, {1, 1, 0}});
  auto& instance = Instance("Tree", {0, 0, 0});
  ASSERT_TRUE(instance.ResolveDefinition());
  delete &first;
  EXPECT_FALSE(instance.ResolveDefinition());
  EXPECT_EQ(instance.TypedCompanion().GetDefinition(), nullptr);
  Definition("Tree", {{0, 0, 0}, {3, 4, 0}});
  ASSERT_NE(instance.ComputeCellRange(), nullptr);
  ExpectRange(instance.DefinitionRange(), {0, 0, 0}, {3, 4, 0});
}

TEST_F(SharedCells, ARenamedDefinitionIsFoundUnderItsNewNameOnly) {
  auto& definition = Definition("Old", {{0, 0, 0}, {1, 1, 0}});
  definition.TypedCompanion().GetName() = "New";
  definition.CountComponents();
  EXPECT_EQ(document_->FindSharedCellDefinition("new"), &definition);
  EXPECT_EQ(document_->FindSharedCellDefinition("old"), nullptr);
  delete &definition;
  EXPECT_EQ(document_->FindSharedCellDefinition("New"), nullptr);
}

TEST_F(SharedCells, NestedInstancesCountAsTheirPlaceholderAndDrawingNestsPlacements) {
  Definition("Inner", {{-1, -1, 0}, {1, 1, 0}});
  auto* outer = DgnSharedCellDefinition::Create(*document_, 0, 0);
  outer->GetName() = "Outer";
  auto& nested = Instance("Inner", {10, 0, 0}, 0);
  nested.MutableBody().transform = {2, 0, 0, 0, 2, 0, 0, 0, 1};  // drawn at twice its size
  outer->GetImplementation()->AppendComponent(&nested);
  outer->GetImplementation()->CountComponents();
  // The placeholder spans the definition range about the nested origin, not the drawing at twice the size.
  ExpectRange(outer->Element().DefinitionRange(), {9, -1, 0}, {11, 1, 0});

  auto& placed = Instance("Outer", {0, 100, 0});
  DgnRangeCollector collector;
  placed.Draw(nullptr, collector);
  // p M_inner M_outer: (-1,-1)-(1,1) doubled and moved by 10 in x, then moved by 100 in y.
  ExpectRange(collector.GetRange(), {8, 98, 0}, {12, 102, 0});
}

TEST_F(SharedCells, ACellThatPlacesItselfStopsDrawing) {
  auto* loop = DgnSharedCellDefinition::Create(*document_, 0, 0);
  loop->GetName() = "Loop";
  auto& self = Instance("Loop", {1, 0, 0}, 0);
  loop->GetImplementation()->AppendComponent(&self);
  loop->GetImplementation()->CountComponents();
  auto& placed = Instance("Loop", {0, 0, 0});
  RecordingSink sink;
  placed.Draw(nullptr, sink);  // ends at the nesting bound
  EXPECT_TRUE(sink.Lines().empty());
  const DgnRange* drawn = placed.ComputeCellRange();
  ASSERT_NE(drawn, nullptr);
  EXPECT_FALSE(drawn->hasPoints);
}

TEST_F(SharedCells, TransformMovesAnInstancesPlacementAndRange) {
  Definition("Box", {{-5, -5, 0}, {5, 5, 0}});
  auto& instance = Instance("Box", {1, 2, 3});
  ASSERT_TRUE(instance.ResolveDefinition());
  Matrix4 move = MatrixSetIdentity();
  move(3, 0) = 10;
  move(3, 1) = 20;
  ASSERT_TRUE(instance.Transform(move));
  Point3d origin;
  instance.GetOrigin(origin);
  EXPECT_EQ(origin.x, 11);
  EXPECT_EQ(origin.y, 22);
  EXPECT_EQ(origin.z, 3);
  ExpectRange(instance.DefinitionRange(), {5, 15, 0}, {15, 25, 0});
}

// The stored rows act on a definition's points as columns (x' = row 0 . p), and moving an instance composes the
// move after its placement: a transposed reading or storing would draw a scaled and turned cell sheared the other way.
TEST_F(SharedCells, PlacementAppliesItsRowsAndTransformComposesAfterIt) {
  Definition("Tick", {{0, 0, 0}, {1, 0, 0}});
  auto& instance = Instance("Tick", {10, 0, 0});
  instance.MutableBody().transform = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // a quarter turn: (1, 0) goes to (0, 1)
  DgnRangeCollector turned;
  instance.Draw(nullptr, turned);
  ExpectRange(turned.GetRange(), {10, 0, 0}, {10, 1, 0});

  instance.MutableBody().transform = {2, 0, 0, 0, 1, 0, 0, 0, 1};  // twice as long in x
  instance.MutableBody().origin = {0, 0, 0};
  Matrix4 quarterTurn = MatrixSetIdentity();  // points as rows: (x, y) goes to (-y, x)
  quarterTurn(0, 0) = 0;
  quarterTurn(0, 1) = 1;
  quarterTurn(1, 0) = -1;
  quarterTurn(1, 1) = 0;
  ASSERT_TRUE(instance.Transform(quarterTurn));
  const std::array<double, 9> expected{0, -1, 0, 2, 0, 0, 0, 0, 1};  // the turn after the stretch
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(instance.MutableBody().transform[i], expected[i]) << i;
  DgnRangeCollector moved;
  instance.Draw(nullptr, moved);
  ExpectRange(moved.GetRange(), {0, 0, 0}, {0, 2, 0});
}

TEST_F(SharedCells, DumpPrintsThePlacementAndTheExtents) {
  auto& instance = Instance("Box", {0, 0, 0});
  instance.MutableBody().range = {-5000, 0, 0, 5000, 0, 0};  // ±0.5 master units
  std::vector<std::string> lines;
  instance.Dump([&lines](const char* line) { lines.emplace_back(line != nullptr ? line : "<end>"); });
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines.back(), "<end>");
  EXPECT_NE(std::find(lines.begin(), lines.end(), " [   1.0000   0.0000   0.0000       0.0000 ]"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), " extents x low=     -0.5000  hi=      0.5000"), lines.end());
}

TEST_F(SharedCells, SavedCellsCarryTheirRangesAndResolveAfterReopening) {
  Definition("Door", {{0, 0, 0}, {10, 5, 0}});
  auto& instance = Instance("door", {100, 100, 0});
  instance.CountComponents();
  const auto path = ScratchPath("shared_cells.dgn");
  ASSERT_TRUE(document_->Save(path)) << document_->LastError();

  DgnDocument& reopened = DgnCreateDocument()->Document();
  ASSERT_TRUE(reopened.Open(path)) << reopened.LastError();
  DgnSharedCellInstance* read = nullptr;
  for (DgnElement* e = reopened.Next(); e != nullptr && e != static_cast<DgnElement*>(reopened.EndElement());
       e = e->Next()) {
    if (auto* cell = ElementCast<DgnSharedCellInstance>(e)) read = cell;
  }
  ASSERT_NE(read, nullptr);
  // Drawn (100, 100)-(110, 105): r = 110.
  EXPECT_EQ(read->Display().range, (std::array<std::int64_t, 6>{-10, -10, -110, 220, 220, 0}));
  ExpectRange(read->DefinitionRange(), {0, 0, 0}, {10, 5, 0});
  auto* definition = ElementCast<DgnSharedCellDefinition>(reopened.FindSharedCellDefinition("DOOR"));
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->Display().range, (std::array<std::int64_t, 6>{0, 0, 0, 10, 5, 0}));
  EXPECT_NE(read->ComputeCellRange(), nullptr);
  delete reopened.GetCompanion();
  std::filesystem::remove(path);
}

// Instances in real drawings find their definitions (stored in the drawing's shared list) and measure as drawn.
TEST_F(SharedCells, RealInstancesResolveAndMeasure) {
  const auto files = RealDrawings("dgn8");
  if (files.empty()) MBX_SHARED_MISSING("real drawings");
  std::size_t measured = 0;
  for (const auto& path : files) {
    DgnDocument& real = DgnCreateDocument()->Document();
    ASSERT_TRUE(real.Open(path)) << path << ": " << real.LastError();
    for (DgnElement* e = real.Next(); e != nullptr && e != static_cast<DgnElement*>(real.EndElement()); e = e->Next()) {
      auto* instance = ElementCast<DgnSharedCellInstance>(e);
      if (instance == nullptr || !instance->ResolveDefinition()) continue;
      const DgnRange* drawn = instance->ComputeCellRange();
      ASSERT_NE(drawn, nullptr) << path;
      if (!drawn->hasPoints) continue;
      // The drawn range lies about the origin within the definition's own extent, turned and scaled.
      Point3d origin;
      instance->GetOrigin(origin);
      const DgnRange definition = instance->DefinitionRange();
      const double reach = 1e-6 + 10 * std::max({std::fabs(definition.low.x), std::fabs(definition.high.x),
                                                 std::fabs(definition.low.y), std::fabs(definition.high.y)});
      EXPECT_LE(std::fabs(drawn->low.x - origin.x), reach) << path;
      EXPECT_LE(std::fabs(drawn->high.y - origin.y), reach) << path;
      ++measured;
    }
    delete real.GetCompanion();
  }
  EXPECT_GT(measured, 0u);
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
