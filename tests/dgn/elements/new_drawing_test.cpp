// New drawings from the seed: elements made through their create functions are saved from their fields and come
// back as they were; large drawings and large records survive a save.

#include <unistd.h>

#include "dgn/core/complex_end.h"
#include "dgn/core/compound_storage.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/level_entry.h"
#include "dgn/core/model_header.h"
#include "dgn/core/range_collector.h"
#include "dgn/core/zlib_stream.h"
#include "dgn/elements/cell_header.h"
#include "dgn/elements/conic_elements.h"
#include "dgn/elements/control_elements.h"
#include "dgn/elements/linear_elements.h"
#include "dgn/elements/shared_cell.h"
#include "dgn/elements/view_elements.h"
#include "library_fixture.h"
#include "support/shared_files.h"

namespace mbx::dgn::elements::testing {
namespace {

// A new drawing from the seed.
DgnDocument& MakeDocument(bool is3d) {
  // The returned reference lives inside the companion that DgnCreateDocument makes, so a test
  // frees the drawing with delete document.GetCompanion() and must not use the reference
  // afterwards.
  DgnDocument& document = DgnCreateDocument()->Document();
  EXPECT_TRUE(document.CreateWorkFile(nullptr, is3d));
  return document;
}

// `document` saved under a scratch name and opened again.
DgnDocument& Reopen(DgnDocument& document, const std::string& name) {
  // A failed save or open is reported with EXPECT, which does not stop the test, so the caller
  // still gets a document and its own checks run on whatever was read.
  const auto path = ScratchPath(name);
  EXPECT_TRUE(document.Save(path)) << document.LastError();
  DgnDocument& again = DgnCreateDocument()->Document();
  EXPECT_TRUE(again.Open(path)) << again.LastError();
  // The scratch file goes away before the caller looks at the drawing, so what the tests check
  // afterwards has to come from the opened document and not from the path.
  std::filesystem::remove(path);
  return again;
}

// Every element of `Kind` in the document, components included.
template <class Kind>
std::vector<const Kind*> All(DgnDocument& document) {
  std::vector<const Kind*> found;
  auto walk = document.CreateComponentIterator(nullptr);
  // Without this the walk stays on the top level and would miss lines inside cells or shared cell
  // definitions. It is set before the first Next().
  walk->Filter().descend = true;
  while (DgnElement* e = walk->Next()) {
    if (auto* kind = ElementCast<Kind>(e)) found.push_back(kind);
  }
  return found;
}

class NewDrawing : public LibraryTest {};

TEST_F(NewDrawing, SeedHasItsModelTablesAndIds) {
  for (bool is3d : {false, true}) {
    DgnDocument& document = MakeDocument(is3d);
    EXPECT_TRUE(document.IsWritable());
    EXPECT_EQ(document.CountModels(), 1u);
    EXPECT_EQ(document.GetModelName(0), "Default");
    EXPECT_EQ(document.GetModelDescription(0), "Master Model");
    EXPECT_EQ(document.GetUorPerMaster(0), 10000.0);
    EXPECT_EQ(document.IsModel3d(0), is3d);
    // The model is stored as "Default", so finding it as "DEFAULT" shows that the lookup ignores
    // case.
    EXPECT_EQ(document.FindModelByName("DEFAULT"), 0);
    ASSERT_NE(document.GetLevelEntry(64), nullptr);
    EXPECT_EQ(document.GetLevelEntry(64)->GetName(), "Default");
    EXPECT_NE(document.FindTableHeader(1), nullptr);
    EXPECT_NE(document.FindViewSpec(0, 0), nullptr);  // the seed's first view is in use
    EXPECT_EQ(document.FindViewSpec(0, 1), nullptr);
    EXPECT_NE(document.GetFileHeader(), nullptr);
    const std::uint64_t first = document.NextElementId();
    EXPECT_GE(first, 100u);
    // Asking for an id uses it up: two calls in a row give neighbouring numbers, so this is not a
    // way to peek at the next id.
    EXPECT_EQ(document.NextElementId(), first + 1);
  }
}

// Learns the expected bytes from the sample drawings instead of listing them here. A word counts
// as fixed when all samples hold the same value, and a new drawing must then hold that value too.
TEST_F(NewDrawing, ControlDataHoldsWhatEveryRealDrawingHolds) {
  const auto files = RealDrawings("dgn8");
  if (files.empty()) MBX_SHARED_MISSING("real V8 drawings");
  auto controlData = [](DgnDocument& document) {
    auto* header = ElementCast<DgnFileHeader>(document.GetFileHeader());
    EXPECT_NE(header, nullptr);
    // A header of another kind gives an empty vector, which the size checks below then reject
    // before any word is read.
    return header != nullptr ? header->TcbData() : std::vector<std::uint8_t>();
  };
  // The words on which all real drawings agree, whatever they hold.
  std::vector<std::vector<std::uint8_t>> real;
  for (const auto& file : files) {
    DgnDocumentCompanion* companion = DgnCreateDocument();
    ASSERT_TRUE(companion->Open(file)) << file;
    real.push_back(controlData(companion->Document()));
    ASSERT_EQ(real.back().size(), 10312u) << file;
    // The control data was copied into `real` above, so the document can go before the next one is
    // opened.
    delete companion;
  }
  auto word = [](const std::vector<std::uint8_t>& data, std::size_t at) {
    ByteCursor cursor(data);
    cursor.Seek(at);
    return cursor.U32();
  };
  for (bool is3d : {false, true}) {
    // The data is read from the reopened drawing, so the comparison covers what was written to
    // disk and not only what the seed put in memory.
    DgnDocument& document = Reopen(MakeDocument(is3d), is3d ? "control3d.dgn" : "control2d.dgn");
    const auto data = controlData(document);
    ASSERT_EQ(data.size(), 10312u);
    std::size_t shared = 0;
    for (std::size_t at = 0; at + 4 <= data.size(); at += 4) {
      const std::uint32_t value = word(real.front(), at);
      const bool agreed = std::all_of(real.begin(), real.end(), [&](const auto& r) { return word(r, at) == value; });
      // Words that differ between the samples depend on the drawing, so nothing is expected of
      // them here.
      if (!agreed) continue;
      EXPECT_EQ(word(data, at), value) << "control data byte " << at;
      // Counts agreed words that are not zero. Agreement on zeros alone would say little, and the
      // minimum after the loop keeps the test from passing on such a comparison.
      shared += value != 0 ? 1 : 0;
    }
    EXPECT_GT(shared, 50u);
    EXPECT_EQ(document.GetFileHeaderWord(), 0u);
    delete document.GetCompanion();
  }
}

TEST_F(NewDrawing, HeaderBlockHoldsWhatEveryRealDrawingHolds) {
  const auto files = RealDrawings("dgn8");
  if (files.empty()) MBX_SHARED_MISSING("real V8 drawings");
  // The header stream is a plain 20-byte prefix and a compressed rest.
  auto headerBlock = [](const std::filesystem::path& path) {
    auto root = ReadCompoundFile(path, nullptr);
    const StorageEntry* stream = root ? root->Find("Dgn~H") : nullptr;
    std::vector<std::uint8_t> block;
    if (stream == nullptr || stream->bytes.size() < 20) return block;
    block.assign(stream->bytes.begin(), stream->bytes.begin() + 20);
    const auto rest = InflateAll(std::span<const std::uint8_t>(stream->bytes).subspan(20));
    if (rest) block.insert(block.end(), rest->begin(), rest->end());
    return block;
  };
  auto word = [](const std::vector<std::uint8_t>& data, std::size_t at) {
    ByteCursor cursor(data);
    cursor.Seek(at);
    return cursor.U32();
  };
  std::vector<std::vector<std::uint8_t>> real;
  real.reserve(files.size());
  for (const auto& file : files) real.push_back(headerBlock(file));
  for (bool is3d : {false, true}) {
    DgnDocument& document = MakeDocument(is3d);
    const auto path = ScratchPath(is3d ? "header3d.dgn" : "header2d.dgn");
    ASSERT_TRUE(document.Save(path)) << document.LastError();
    const auto built = headerBlock(path);
    std::filesystem::remove(path);
    // All blocks must have the same length before words are compared, since one offset is used to
    // read every sample as well as the built header.
    for (const auto& r : real) ASSERT_EQ(r.size(), built.size());
    std::size_t shared = 0;
    for (std::size_t at = 0; at + 4 <= built.size(); at += 4) {
      const std::uint32_t value = word(real.front(), at);
      if (!std::all_of(real.begin(), real.end(), [&](const auto& r) { return word(r, at) == value; })) continue;
      EXPECT_EQ(word(built, at), value) << "header byte " << at;
      shared += value != 0 ? 1 : 0;
    }
    // Also catches the case where every block came back empty: the sizes would match and the loop
    // would compare nothing, but the count would stay at 0.
    EXPECT_GE(shared, 5u);
    // This word follows the dimension of the drawing, 1 for 3D and 0 for 2D, so it is checked by
    // itself against `is3d`.
    EXPECT_EQ(word(built, 292), is3d ? 1u : 0u);
    delete document.GetCompanion();
  }
}

TEST_F(NewDrawing, ModelIndexListsTheModelsAsSavedDrawingsDo) {
  // Goes down two levels, from the storage to the stream within it. Unlike the header stream, this
  // one is compressed from its first byte, so it is inflated whole. Any failure ends in an empty
  // vector.
  auto modelIndex = [](const std::filesystem::path& path) {
    auto root = ReadCompoundFile(path, nullptr);
    EXPECT_TRUE(root);
    const StorageEntry* storage = root ? root->Find("Dgn^Ix") : nullptr;
    const StorageEntry* stream = storage != nullptr ? storage->Find("Dgn~Mix") : nullptr;
    EXPECT_NE(stream, nullptr) << path;
    auto bytes = stream != nullptr ? InflateAll(stream->bytes) : std::nullopt;
    return bytes.value_or(std::vector<std::uint8_t>());
  };
  for (bool is3d : {false, true}) {
    DgnDocument& document = MakeDocument(is3d);
    const auto path = ScratchPath(is3d ? "index3d.dgn" : "index2d.dgn");
    ASSERT_TRUE(document.Save(path)) << document.LastError();
    auto built = modelIndex(path);
    // Byte for byte the index of the seed drawings the program itself saves, but for the time of the last save.
    const auto seed = std::filesystem::path(MBX_SHARED_DIR) / "drawings" / "dgn8" /
                      (is3d ? "dsisnero_seed3d.dgn" : "dsisnero_seed2d.dgn");
    // Without the seed file just this comparison is skipped; the check of the added model below
    // still runs.
    if (std::filesystem::exists(seed)) {
      auto expected = modelIndex(seed);
      ASSERT_EQ(built.size(), expected.size());
      // Bytes 44 to 47 are cleared in the expected index only, so the built index must itself hold
      // zeros there. The size check above guarantees that these bytes exist.
      std::fill(expected.begin() + 44, expected.begin() + 48, 0);
      EXPECT_EQ(built, expected);
    }
    // A model added later is listed too.
    ASSERT_EQ(document.CreateModel(is3d), 1);
    // Saves the same document a second time over the file from the first save, so the index has to
    // be built anew from the current models.
    ASSERT_TRUE(document.Save(path)) << document.LastError();
    built = modelIndex(path);
    ByteCursor cursor(built);
    // The number of models stands at byte 8 of the index, and is now 2: the seed's model and the
    // added one.
    cursor.Seek(8);
    EXPECT_EQ(cursor.U32(), 2u);
    std::filesystem::remove(path);
    delete document.GetCompanion();
  }
}

TEST_F(NewDrawing, CreatedElementsComeBackFromTheirFields) {
  DgnDocument& document = MakeDocument(false);
  auto* line = DgnLine2d::Create(document, 1, 0);
  line->GetSegment() = {{10000, 20000}, {30000, 50000}};
  // Despite its name this is the recompute step that brings derived data, such as the stored
  // range, in line with the fields. It therefore comes after the points are set.
  line->CountComponents();
  auto* shape = DgnShape2d::Create(document, 1, 0);
  // The first point is repeated as the last to close the outline, so a triangle has four points,
  // and four are expected after reopening.
  shape->GetPoints() = {{0, 0}, {10000, 0}, {10000, 10000}, {0, 0}};
  shape->SetColor(3);
  shape->CountComponents();
  auto* arc = DgnArc2d::Create(document, 1, 0);
  *arc->GetParams() = {0.5, 1.0, 20000, 10000, 0.25, {5000, 6000}};
  arc->CountComponents();
  // A copy, not a reference, kept to compare with the range of the line that is read back from the
  // file.
  std::array<std::int64_t, 6> lineRange = line->GetRangeStorage();
  const DgnRangeRecord modelRange = document.ComputeModelRange(0);
  ASSERT_TRUE(modelRange.hasPoints);
  // The top of the model comes from the line's end at y = 50000; the shape reaches only 10000.
  EXPECT_DOUBLE_EQ(modelRange.high[1], 50000);
  // A new drawing has just model 0, and asking for the range of a model that is not there gives an
  // empty range, not an error.
  EXPECT_FALSE(document.ComputeModelRange(1).hasPoints);
  EXPECT_EQ(lineRange[0], 10000);
  EXPECT_EQ(lineRange[3], 20000);

  // A cell of these elements moves them all: its components transform, then recompute.
  Matrix4 shift;
  // Translation sits in row 3 of the matrix, with the column choosing the axis. This one adds 1000
  // to x, so the end point at x = 1 moves to 1001.
  shift(3, 0) = 1000;
  auto* moved = DgnLine2d::Create(document, 1, 0);
  moved->GetSegment() = {{0, 0}, {1, 1}};
  EXPECT_TRUE(moved->Transform(shift));
  EXPECT_EQ(moved->GetSegment().end.x, 1001);
  // Must be gone before the save, or the reopened drawing would hold two lines where exactly one
  // is expected.
  delete moved;

  DgnDocument& again = Reopen(document, "created.dgn");
  const auto lines = All<DgnLine2d>(again);
  const auto shapes = All<DgnShape2d>(again);
  const auto arcs = All<DgnArc2d>(again);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(shapes.size(), 1u);
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_EQ(lines[0]->GetBody().end.y, 50000);
  EXPECT_EQ(lines[0]->Display().range, lineRange);
  EXPECT_EQ(shapes[0]->GetBody().points.size(), 4u);
  EXPECT_EQ(shapes[0]->GetColor(), 3u);
  EXPECT_EQ(arcs[0]->Params().secondary, 10000);
  EXPECT_EQ(arcs[0]->GetSizeInBytes(), 164u);
  std::uint64_t id = 0;
  line->GetElementId(id);
  // The id given at creation is written with the element, so the reopened line answers to the same
  // one.
  EXPECT_EQ(lines[0]->GetElementId(), id);
}

TEST_F(NewDrawing, ChangingTheLevelChangesOnlyItsBytes) {
  const auto files = RealDrawings("dgn8");
  if (files.empty()) MBX_SHARED_MISSING("real V8 drawings");
  DgnDocument& document = DgnCreateDocument()->Document();
  ASSERT_TRUE(document.Open(files.front()));
  DgnElement* target = nullptr;
  // The chain ends at the document's end element and not at a null pointer, so that is what the
  // loop compares against.
  for (DgnElement* e = document.Next(); e != document.EndElement(); e = e->Next()) {
    if (e->IsGraphic() && e->GetList() == 1) {
      target = e;
      break;
    }
  }
  ASSERT_NE(target, nullptr);
  ByteWriter before;
  target->WriteRecord(before);
  // An element that already has a companion is changed through it, and one without is changed
  // directly; whichever path is taken, the record must come out the same.
  target->GetCompanion() != nullptr ? static_cast<ElementInterfaceBase*>(target->GetCompanion())->SetLevel(77)
                                    : target->SetLevel(77);
  ByteWriter after;
  target->WriteRecord(after);
  // A changed length would shift the later bytes and let the loop index past the end of `after`,
  // so the sizes are settled first.
  ASSERT_EQ(before.Size(), after.Size());
  for (std::size_t i = 0; i < before.Size(); ++i) {
    // Bytes 16 to 19 hold the level as a 32-bit little-endian value. 77 fits into the lowest byte,
    // which is why byte 16 alone is checked after the loop.
    if (i >= 16 && i < 20) continue;
    EXPECT_EQ(before.Bytes()[i], after.Bytes()[i]) << "byte " << i;
  }
  EXPECT_EQ(after.Bytes()[16], 77);
}

TEST_F(NewDrawing, ARecordTooLargeForOneStreamGetsItsOwn) {
  DgnDocument& document = MakeDocument(false);
  auto* small = DgnLine2d::Create(document, 1, 0);
  small->GetSegment() = {{0, 0}, {1, 1}};
  small->CountComponents();
  auto* large = DgnLineString2d::Create(document, 1, 0);
  large->GetPoints().resize(140000, Point2d{1, 2});  // 2.24 MB of vertices
  large->CountComponents();
  auto* after = DgnLine2d::Create(document, 1, 0);
  after->GetSegment() = {{5, 5}, {6, 6}};
  after->CountComponents();
  const auto path = ScratchPath("large.dgn");
  ASSERT_TRUE(document.Save(path)) << document.LastError();
  auto tree = ReadCompoundFile(path, nullptr);
  ASSERT_TRUE(tree);
  const StorageEntry* graphic = tree->Find("Dgn-Md")->children.front().Find("Dgn^G");
  ASSERT_NE(graphic, nullptr);
  // One stream for the line before, one for the large record and one for the line after. The last
  // line cannot join the first stream, because reading the streams in order would then put it
  // ahead of the large record.
  EXPECT_EQ(graphic->children.size(), 3u);
  DgnDocument& again = DgnCreateDocument()->Document();
  ASSERT_TRUE(again.Open(path)) << again.LastError();
  const auto strings = All<DgnLineString2d>(again);
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_EQ(strings[0]->GetBody().points.size(), 140000u);
  const auto lines = All<DgnLine2d>(again);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]->GetBody().start.x, 5);  // order kept across the streams
  std::filesystem::remove(path);
}

TEST_F(NewDrawing, SharedCellsAreFoundByNameAndCyclesEnd) {
  DgnDocument& document = MakeDocument(false);
  auto* definition = DgnSharedCellDefinition::Create(document, 0, 0);
  definition->GetName() = "Valve";
  auto* line = DgnLine2d::Create(document, 0, 0);
  line->GetSegment() = {{0, 0}, {10000, 0}};
  definition->AppendComponent(line);
  auto* self = DgnSharedCellInstance::Create(document, 0, 0);  // a definition that places itself
  self->GetName() = "VALVE";
  definition->AppendComponent(self);
  // Run once the components are attached; the lookup by name is tried only after it.
  definition->CountComponents();
  EXPECT_EQ(document.FindSharedCellDefinition("valve"), definition->GetImplementation());

  auto* instance = DgnSharedCellInstance::Create(document, 1, 0);
  instance->GetName() = "valve";
  // The definition's line spans x from 0 to 10000, and a new instance does not scale it, so the
  // placed range must run from 50000 to 60000.
  instance->GetTransform().origin = {50000, 0, 0};
  DgnRange range;
  instance->GetRange(range);  // ends although the definition nests itself
  ASSERT_TRUE(range.hasPoints);
  EXPECT_DOUBLE_EQ(range.low.x, 50000);
  EXPECT_DOUBLE_EQ(range.high.x, 60000);

  delete definition;  // the index forgets it with its components
  EXPECT_EQ(document.FindSharedCellDefinition("valve"), nullptr);
  // `range` still holds the points of the earlier call. GetRange has to clear it when the
  // definition cannot be found, or the old extent would pass for a real one.
  instance->GetRange(range);
  EXPECT_FALSE(range.hasPoints);
}

TEST_F(NewDrawing, ClonedHeadersWithHeaderComponentsKeepTheirRuns) {
  DgnDocument& document = MakeDocument(false);
  for (bool move : {false, true}) {
    auto* outer = DgnCellHeader2d::Create(document, 1, 0);
    auto* inner = DgnCellHeader2d::Create(document, 1, 0);
    auto* line = DgnLine2d::Create(document, 1, 0);
    line->GetSegment() = {{0, 0}, {10, 0}};
    inner->AppendComponent(line);  // the inner header has its run before it joins the outer one
    outer->AppendComponent(inner);
    outer->CountComponents();
    // Stands directly after the outer header's run. A header that counted one component too many
    // would take this line in, and the walk below would show it.
    auto* neighbour = DgnLine2d::Create(document, 1, 0);
    neighbour->GetSegment() = {{0, 5}, {10, 5}};

    auto* copy = outer->Clone(document.GetCompanion(), move);
    ASSERT_NE(copy, nullptr);
    // The original is checked next to the copy, since cloning could disturb its run as well. The
    // cast gives both list entries the same pointer type, which the braces need.
    for (auto* header : {static_cast<CompanionRoot*>(outer), copy}) {
      // Each header holds one cell, which holds one line; the neighbour is no component of either.
      DgnElement* element = header->GetImplementation();
      auto walk = element->CreateComponentIterator(nullptr);
      ASSERT_TRUE(walk);
      walk->Filter().descend = true;
      std::vector<std::pair<std::uint16_t, std::int32_t>> seen;
      while (DgnElement* e = walk->Next()) seen.emplace_back(e->GetType(), walk->GetDepth());
      // Type 2 is a cell and type 3 a line. The walk starts below the header it was asked of, so
      // the inner cell has depth 0 and its line depth 1.
      const std::vector<std::pair<std::uint16_t, std::int32_t>> expected = {{2, 0}, {3, 1}};
      EXPECT_EQ(seen, expected) << move;
    }
    delete copy;
    delete outer;
    // Deleting a header takes its components along, so only the neighbour may be left; its y of 5
    // tells it apart from the cell's line.
    const auto lines = All<DgnLine2d>(document);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->GetBody().start.y, 5);
    // Leaves the document without lines for the second round, which again expects to find exactly
    // one.
    delete neighbour;
  }
}

TEST_F(NewDrawing, LevelMasksFilterWalks) {
  DgnDocument& document = MakeDocument(false);
  const auto masks = All<DgnLevelMask>(document);
  ASSERT_EQ(masks.size(), 8u);  // one per seed view
  // All() hands out const pointers, while this test has to switch a level off in the mask it
  // found.
  auto* mask = const_cast<DgnLevelMask*>(masks.front());
  EXPECT_TRUE(mask->IsLevelOn(3));
  mask->SetLevelOn(3, false);
  EXPECT_FALSE(mask->IsLevelOn(3));
  EXPECT_TRUE(mask->IsLevelOn(0));    // level 0 is always on
  EXPECT_TRUE(mask->IsLevelOn(900));  // beyond the mask
  for (std::uint32_t level : {3u, 4u}) {
    auto* line = DgnLine2d::Create(document, 1, 0);
    line->SetLevel(level);
  }
  auto walk = document.CreateComponentCompanionIterator(nullptr);
  // Keeps control elements out of the walk, so that the result holds nothing but the two lines
  // made above.
  walk->SetGraphicOnly();
  walk->SetLevelFilter(mask->GetCompanion());
  std::vector<std::uint32_t> levels;
  while (CompanionRoot* c = walk->Next()) levels.push_back(static_cast<ElementInterfaceBase*>(c)->GetLevel());
  // Level 3 was switched off in the mask, so its line is passed over and only the one on level 4
  // comes through.
  EXPECT_EQ(levels, std::vector<std::uint32_t>{4});
}

TEST_F(NewDrawing, NewLevelsJoinTheLevelTableAndComeBack) {
  DgnDocument& document = MakeDocument(false);
  DgnLevelEntry* entry = DgnLevelEntry::Create(document, 0, 0);
  const std::uint32_t number = document.NewLevelNumber();
  // The seed's one level has number 64, yet the first new number is 1: numbering does not go on
  // from the highest in use.
  EXPECT_EQ(number, 1u);
  entry->GetLevelData().levelNumber = number;
  entry->SetLevelFlags(level_flag::kOn | level_flag::kPlotted);
  entry->SetName("Roads");
  // The recompute is also what attaches the entry to the level table; nothing here appends it by
  // hand, so number and name are set before.
  entry->CountComponents();
  entry->CountComponents();  // a second recompute does not attach it twice
  DgnElement* table = document.FindTableHeader(1);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Next(), entry);  // the entry attached last comes first
  EXPECT_EQ(document.GetLevelEntry(number), entry);

  DgnDocument& again = Reopen(document, "levels.dgn");
  const DgnLevelEntry* read = again.GetLevelEntry(number);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetName(), "Roads");
  EXPECT_EQ(read->GetLevelFlags(), level_flag::kOn | level_flag::kPlotted);
  EXPECT_EQ(again.GetLevelEntry(64)->GetName(), "Default");
  // The seed's "Default" and the new "Roads". Attaching the entry twice would have made this 3.
  EXPECT_EQ(again.FindTableHeader(1)->GetComponentCount(), 2u);
}

TEST_F(NewDrawing, AFailedSaveLeavesTheTargetAlone) {
  DgnDocument& document = MakeDocument(false);
  // A target that cannot be replaced (here a folder holding a file) fails the save, reported, and keeps its content.
  const auto target = ScratchPath("kept.dgn");
  std::filesystem::create_directories(target);
  std::ofstream(target / "inside") << "the user's file";
  // No error text is printed on purpose: failure is the expected result here, and the next line
  // requires that a reason was recorded.
  EXPECT_FALSE(document.Save(target));
  EXPECT_FALSE(document.LastError().empty());
  std::ifstream in(target / "inside");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "the user's file");
  // The target has to go first, because the scan below rejects every name that contains
  // "kept.dgn", the target's own included.
  std::filesystem::remove_all(target);
  // No half-written file is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
    // Looks for the name anywhere in the file name, so a temporary file that adds a prefix or
    // suffix to it is found too.
    EXPECT_EQ(entry.path().filename().string().find("kept.dgn"), std::string::npos) << entry.path();
  }
}

// Records spread over many streams: every one comes back, and saving the reopened drawing succeeds.
TEST_F(NewDrawing, TwoHundredThousandLineStringsSurviveSaveAndReopen) {
  DgnDocument& document = MakeDocument(false);
  for (int i = 0; i < 200000; ++i) {
    auto* string = DgnLineString2d::Create(document, 1, 0);
    // Each string starts at its own x, so no two of the records are alike.
    string->GetPoints() = {{double(i), 0}, {double(i), 1000}, {double(i) + 500, 1000}};
    string->CountComponents();
  }
  const auto path = ScratchPath("many.dgn");
  ASSERT_TRUE(document.Save(path)) << document.LastError();
  DgnDocument& again = DgnCreateDocument()->Document();
  ASSERT_TRUE(again.Open(path));
  EXPECT_EQ(All<DgnLineString2d>(again).size(), 200000u);
  // Writes the reopened drawing over the very file it was read from, so the save must not depend
  // on that file staying as it was.
  ASSERT_TRUE(again.Save(path));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
