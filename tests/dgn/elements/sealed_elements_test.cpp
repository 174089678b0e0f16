// Sealed elements: a finished element kept as its records is saved byte for byte as the element would have been,
// and walks, look-ups by id and edits get it back as an element.

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "dgn/core/complex_end.h"
#include "dgn/core/element_iterator.h"
#include "dgn/elements/complex_chain.h"
#include "dgn/elements/conic_elements.h"
#include "dgn/elements/linear_elements.h"
#include "dgn/elements/view_elements.h"
#include "library_fixture.h"

namespace mbx::dgn::elements::testing {
namespace {

class SealedElements : public LibraryTest {};

std::vector<char> Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The elements of feature `i`: a complex string of a line string and an arc, a plain line, and a shape with a
// fill linkage; `made` receives them as an export does, headers before their components.
void MakeFeature(DgnDocument& document, int i, std::vector<DgnElement*>& made) {
  const double x = i * 100.0;
  auto* chain = DgnComplexString::Create(document, 1, 0)->GetImplementation();
  made.push_back(chain);
  auto* run = DgnLineString2d::Create(document, 1, 0);
  run->GetPoints() = {{x, 0}, {x + 10, 5}, {x + 20, 0}};
  run->GetImplementation()->CountComponents();
  chain->AppendComponent(run->GetImplementation());
  made.push_back(run->GetImplementation());
  auto* arc = DgnArc2d::Create(document, 1, 0);
  auto& p = *arc->GetParams();
  p.primary = p.secondary = 10;
  p.start = 0;
  p.sweep = 3.0;
  p.centre = {x + 30, 0};
  arc->GetImplementation()->CountComponents();
  chain->AppendComponent(arc->GetImplementation());
  made.push_back(arc->GetImplementation());
  chain->CountComponents();
  auto* line = DgnLine2d::Create(document, 1, 0);
  line->GetSegment() = {{x, 50}, {x + 5, 55.0 + i}};
  static_cast<DgnGraphicElement*>(line->GetImplementation())->SetColor(static_cast<std::uint32_t>(i % 7));
  line->GetImplementation()->CountComponents();
  made.push_back(line->GetImplementation());
  auto* shape = DgnShape2d::Create(document, 1, 0);
  shape->GetPoints() = {{x, 80}, {x, 90}, {x + 10, 90}, {x, 80}};
  shape->GetImplementation()->MutableLinkages().Append(std::make_unique<DgnSolidFillLinkage>(3));
  shape->GetImplementation()->CountComponents();
  made.push_back(shape->GetImplementation());
}

// A drawing of `count` features, each sealed as soon as it is made when `seal` is set, except every `keptEvery`th.
DgnDocument& MakeDrawing(int count, bool seal, int keptEvery = 0) {
  DgnDocument& document = NewDocument();
  EXPECT_TRUE(document.CreateWorkFile(nullptr, false));
  for (int i = 0; i < count; ++i) {
    std::vector<DgnElement*> made;
    MakeFeature(document, i, made);
    if (seal && (keptEvery == 0 || i % keptEvery != keptEvery - 1)) {
      EXPECT_EQ(document.Seal(made), 3u);  // the chain with its components, the line, the shape
    }
  }
  return document;
}

std::vector<char> Saved(DgnDocument& document, const std::string& name) {
  const auto path = ScratchPath(name);
  EXPECT_TRUE(document.Save(path)) << document.LastError();
  std::vector<char> bytes = Bytes(path);
  std::filesystem::remove(path);
  return bytes;
}

// What a walk of the document answers, in order: type, id and depth of every element.
std::vector<std::tuple<int, std::uint64_t, int>> Walked(DgnDocument& document) {
  std::vector<std::tuple<int, std::uint64_t, int>> walked;
  auto walk = document.CreateComponentIterator(nullptr);
  walk->Filter().descend = true;
  while (DgnElement* e = walk->Next()) walked.emplace_back(e->GetType(), e->GetElementId(), walk->GetDepth());
  return walked;
}

TEST_F(SealedElements, SaveTheSameBytesAsTheElements) {
  // Enough features for several record streams (over 600 bytes of records each, 2 MiB a stream), so that the
  // streams split where they split for elements.
  constexpr int kFeatures = 12000;
  const std::vector<char> plain = Saved(MakeDrawing(kFeatures, false), "plain.dgn");
  const std::vector<char> sealed = Saved(MakeDrawing(kFeatures, true), "sealed.dgn");
  EXPECT_TRUE(plain == sealed);
  // Features kept as objects between them split the records into blocks, whose streams the save makes anew.
  const std::vector<char> split = Saved(MakeDrawing(kFeatures, true, 5000), "split.dgn");
  EXPECT_TRUE(plain == split);
}

TEST_F(SealedElements, WalksLookUpsAndEditsGetThemBack) {
  DgnDocument& plain = MakeDrawing(3, false);
  DgnDocument& sealed = MakeDrawing(3, true);
  // A walk gives every sealed element back in its place and depth, and a save after it writes the same bytes.
  EXPECT_EQ(Walked(sealed), Walked(plain));
  EXPECT_TRUE(Saved(sealed, "walked.dgn") == Saved(plain, "plain.dgn"));

  // An id of a sealed element is found; what is found can be edited, and the save writes the edit.
  DgnDocument& edited = MakeDrawing(3, true);
  std::uint64_t lineId = 0;
  for (const auto& [type, id, depth] : Walked(plain)) {
    if (type == DgnLine2d::kType) lineId = id;  // the last feature's line
  }
  auto* line = ElementCast<DgnLine2d>(edited.FindElementById(lineId));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetBody().end.y, 57.0);
  line->MutableBody().end.y = 70;
  line->CountComponents();
  auto* original = ElementCast<DgnLine2d>(plain.FindElementById(lineId));
  ASSERT_NE(original, nullptr);
  original->MutableBody().end.y = 70;
  original->CountComponents();
  EXPECT_TRUE(Saved(edited, "edited.dgn") == Saved(plain, "plain-edited.dgn"));
}

TEST_F(SealedElements, OnlyFinishedTopLevelGraphicsAreSealed) {
  DgnDocument& document = MakeDrawing(0, false);
  std::vector<DgnElement*> made;
  MakeFeature(document, 0, made);
  DgnElement* chain = made[0];
  // A component is not sealed on its own, nor is a run that a walk stands inside.
  EXPECT_FALSE(document.Seal(*made[1]));
  auto inside = chain->CreateComponentIterator(nullptr);
  ASSERT_EQ(inside->Next(), made[1]);
  EXPECT_FALSE(document.Seal(*chain));
  inside.reset();
  // A deleted element, and a control element, stay objects.
  made[3]->MarkDeleted();
  EXPECT_FALSE(document.Seal(*made[3]));
  auto* level = DgnLevelMask::Create(document, 2, 0)->GetImplementation();
  EXPECT_FALSE(document.Seal(*level));
  // Another document's element is not this one's to seal.
  DgnDocument& other = MakeDrawing(0, false);
  EXPECT_FALSE(other.Seal(*chain));
  EXPECT_TRUE(document.Seal(*chain));
  EXPECT_TRUE(document.Seal(*made[4]));
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
