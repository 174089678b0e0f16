// The element frame: the global list, component runs and their end elements, iterators, companions and recounts.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dgn/core/companion.h"
#include "dgn/core/complex_end.h"
#include "dgn/core/document.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/level_entry.h"
#include "dgn/core/record_fields.h"
#include "dgn/core/session.h"

namespace mbx::dgn {
namespace {

// The ids of the components under `header` in walking order, with their depths when asked.
std::vector<std::uint64_t> Walk(DgnElement& header, bool descend, std::vector<int>* depths = nullptr) {
  auto walk = header.CreateComponentIterator(nullptr);
  std::vector<std::uint64_t> ids;
  if (!walk) return ids;
  walk->Filter().descend = descend;
  while (DgnElement* e = walk->Next()) {
    ids.push_back(e->GetElementId());
    if (depths != nullptr) depths->push_back(walk->GetDepth());
  }
  return ids;
}

// A field list with every shape a kind's body uses, nested.
struct InnerFields {
  std::uint8_t flag = 1;
  Point3d at{1, 2, 3};
  template <class Archive>
  void Fields(Archive& archive) {
    archive(flag, at);
  }
};
struct EveryShape {
  std::uint16_t a = 2;
  std::int32_t b = -3;
  double c = 4.5;
  std::array<std::int64_t, 3> words{7, 8, 9};
  Point2d p{1, 1};
  Quaternion q{1, 0, 0, 0};
  InnerFields inner;
  std::vector<Point3d> counted{{1, 2, 3}, {4, 5, 6}};
  std::vector<Point2d> sized{{1, 2}, {3, 4}, {5, 6}};
  std::vector<InnerFields> nested{{}, {}};
  template <class Archive>
  void Fields(Archive& archive) {
    archive(a, b, c, words, p, q, inner, CountedBy<std::uint16_t>(counted), Sized<Point2d>{sized, sized.size()},
            CountedBy<std::uint32_t>(nested));
  }
};

TEST(FieldLists, ARecordIsSizedAsItIsWritten) {
  EveryShape body;
  for (std::size_t points : {0, 1, 5}) {
    body.counted.resize(points);
    body.sized.resize(points);
    body.nested.resize(points);
    ByteWriter out;
    WriteFields(out, body);
    EXPECT_EQ(SizeOfFields(body), out.Size()) << points << " points";
  }
}

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(DgnSessionInit(kDgnLibraryVersion, 0));
    document_ = &DgnCreateDocument()->Document();
  }
  void TearDown() override { DgnSessionTerm(); }

  /// A top-level element of the document as a reader places it, with a component count as read.
  DgnElement* Add(std::uint64_t id, std::uint32_t count = 0) {
    auto* e = new DgnElement();
    e->SetDocument(document_);
    e->InsertBefore(document_->EndElement());
    e->SetElementId(id);
    e->SetComponentCount(count);
    return e;
  }

  DgnDocument* document_ = nullptr;
};

TEST_F(Frame, LibraryOpensCountedAndClosesEverything) {
  EXPECT_TRUE(DgnSessionInit(kDgnLibraryVersion, 0));
  EXPECT_FALSE(DgnSessionInit(992, 0));  // a wrong version still counts as a user
  DgnSessionTerm();
  DgnSessionTerm();
  ASSERT_NE(CurrentSession(), nullptr);  // the fixture's own opening keeps it alive
  EXPECT_EQ(DgnLibraryVersionString(), "0.993");
}

TEST_F(Frame, InsertComplexEndsBuildsNestedRuns) {
  // H(3): G(1): X, then Y; D stays outside.
  DgnElement* h = Add(1, 3);
  DgnElement* g = Add(2, 1);
  Add(3);
  Add(4);
  Add(5);
  DgnInsertComplexEnds(*document_);
  ASSERT_TRUE(h->HasComponents());
  ASSERT_TRUE(g->HasComponents());
  std::vector<int> depths;
  EXPECT_EQ(Walk(*h, true, &depths), (std::vector<std::uint64_t>{2, 3, 4}));
  EXPECT_EQ(depths, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(Walk(*h, false), (std::vector<std::uint64_t>{2, 4}));
  EXPECT_EQ(Walk(*document_, false), (std::vector<std::uint64_t>{1, 5}));
}

TEST_F(Frame, CountsThatRunPastTheirParentOrTheEndKeepNoComponents) {
  // A nested header whose count passes its parent's end must not swallow its parent's neighbours.
  DgnElement* outer = Add(1, 2);
  DgnElement* inner = Add(2, 5);
  Add(3);
  Add(4);
  DgnElement* last = Add(5, 9);
  DgnInsertComplexEnds(*document_);
  EXPECT_TRUE(outer->HasComponents());
  EXPECT_FALSE(inner->HasComponents());
  EXPECT_EQ(inner->GetComponentCount(), 0u);
  EXPECT_FALSE(last->HasComponents());
  EXPECT_EQ(last->GetComponentCount(), 0u);
  EXPECT_EQ(Walk(*document_, false), (std::vector<std::uint64_t>{1, 4, 5}));
}

TEST_F(Frame, AppendAndRecountKeepFlagsAndCounts) {
  DgnElement* h = Add(1);
  DgnElement* a = Add(2);
  DgnElement* g = Add(3);
  DgnElement* x = Add(4);
  DgnElement* b = Add(5);
  h->AppendComponent(a);
  h->AppendComponent(g);
  g->AppendComponent(x);
  h->AppendComponent(b);
  h->AppendComponent(a);  // moves to the end again, counted twice until the recount
  EXPECT_EQ(h->GetComponentCount(), 4u);
  EXPECT_EQ(Walk(*h, false), (std::vector<std::uint64_t>{3, 5, 2}));
  document_->RecountComponents();
  EXPECT_EQ(h->GetComponentCount(), 4u);
  EXPECT_EQ(g->GetComponentCount(), 1u);
  EXPECT_EQ(h->GetFlags() & element_flag::kComplex, 0);
  EXPECT_NE(h->GetFlags() & element_flag::kComplexHeader, 0);
  EXPECT_NE(x->GetFlags() & element_flag::kComplex, 0);
}

TEST_F(Frame, IteratorSurvivesDeletingWhatItAnswers) {
  for (std::uint64_t id = 1; id <= 4; ++id) Add(id);
  auto walk = document_->CreateComponentIterator(nullptr);
  std::vector<std::uint64_t> seen;
  while (DgnElement* e = walk->Next()) {
    seen.push_back(e->GetElementId());
    delete e;
  }
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(Walk(*document_, false), std::vector<std::uint64_t>{});
}

TEST_F(Frame, DestroyingAHeaderDestroysItsRunOnly) {
  DgnElement* h = Add(1);
  DgnElement* g = Add(2);
  h->AppendComponent(g);
  g->AppendComponent(Add(3));
  Add(4);
  delete h;
  EXPECT_EQ(Walk(*document_, true), (std::vector<std::uint64_t>{4}));
  EXPECT_EQ(document_->FindElementById(2), nullptr);  // the index forgets dead elements
  EXPECT_NE(document_->FindElementById(4), nullptr);
}

// A walk of the session that drops a header drops its run with it, and must go on past the run rather than into it.
TEST_F(Frame, SessionWalksDropWholeRuns) {
  DgnSession& session = RequireSession();
  Add(1);
  session.NewGeneration();
  DgnElement* undone = Add(2);
  undone->AppendComponent(Add(3));
  undone->AppendComponent(Add(4));
  Add(5);
  session.Undo();
  session.NewGeneration();  // the undone generation's elements go
  EXPECT_EQ(Walk(*document_, true), (std::vector<std::uint64_t>{1}));

  DgnElement* deleted = Add(6);
  deleted->AppendComponent(Add(7));
  Add(8);
  deleted->SetDeletionGeneration(session.GetGeneration());
  session.Commit();  // elements dead in the committed generation go
  EXPECT_EQ(Walk(*document_, true), (std::vector<std::uint64_t>{1, 8}));
}

TEST_F(Frame, CompanionAndElementOwnEachOther) {
  DgnLevelEntry* e = DgnLevelEntry::Create(*document_, 0, 0);
  e->SetElementId(7);
  delete e->GetCompanion();  // releasing the companion releases the element
  EXPECT_EQ(document_->FindElementById(7), nullptr);
  DgnLevelEntry* f = DgnLevelEntry::Create(*document_, 0, 0);
  delete f;  // and the other way round, each once (the sanitizers watch)
  EXPECT_EQ(Walk(*document_, false), std::vector<std::uint64_t>{});
}

TEST_F(Frame, DocumentDefaultsAndIdCounter) {
  EXPECT_EQ(document_->GetType(), element_type::kDocument);
  EXPECT_TRUE(document_->IsV8());
  EXPECT_FALSE(document_->Is3d());
  EXPECT_FALSE(document_->IsWritable());
  EXPECT_EQ(document_->CountModels(), 0u);
  EXPECT_EQ(document_->GetUorPerMaster(0), 10000.0);
  EXPECT_EQ(document_->NextElementId(), 100u);
  EXPECT_EQ(document_->NextElementId(), 101u);
  document_->RaiseNextElementId(250);
  EXPECT_EQ(document_->PeekNextElementId(), 251u);
  document_->RaiseNextElementId(50);
  EXPECT_EQ(document_->PeekNextElementId(), 251u);
  EXPECT_FALSE(document_->Save("never-written.dgn"));  // read-only until a file was read or made
}

TEST_F(Frame, HeaderFieldsWriteAndFormat) {
  // A bare element writes its 36-byte header, and its sizes say so: a record never claims bytes it did not write.
  DgnElement* e = Add(0);
  EXPECT_EQ(e->GetSizeInBytes(), 44u);
  ByteWriter out;
  ASSERT_TRUE(e->WriteRecord(out));
  ASSERT_EQ(out.Size(), 36u);
  ByteCursor record(out.Bytes());
  record.Skip(4);
  EXPECT_EQ(record.U16(), 0);
  EXPECT_EQ(record.U16(), 0x0080);
  EXPECT_EQ(record.U32(), 16u);
  EXPECT_EQ(record.U32(), 16u);
  EXPECT_EQ(e->GetSizeInBytes(), 36u);
  EXPECT_EQ(e->FormatPoint2d({25000, 5000}, nullptr), "2.5,0.5");
  EXPECT_EQ(e->FormatDistance(15000, "d="), "d=1.5");
}

TEST_F(Frame, FindOpenDocumentIsExact) {
  EXPECT_EQ(DgnFindOpenDocument(""), document_);
  EXPECT_EQ(DgnFindOpenDocument("A.DGN"), nullptr);
}

}  // namespace
}  // namespace mbx::dgn
