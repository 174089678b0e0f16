// Line-style entries made in memory join their table once the drawing has one; entries read from a file stay put.

#include "dgn/core/element_iterator.h"
#include "dgn/elements/control_elements.h"
#include "library_fixture.h"
#include "support/shared_files.h"

namespace mbx::dgn::elements::testing {
namespace {

// Checks when a line-style entry joins its table's component list: on recompute, on save, or
// already on load. The tests walk a table's components in order, so they check an entry's position
// as well as its presence. CountComponents is called here for its side effect, as the trigger of
// the recompute, and its result is dropped.
class LineStyleEntries : public LibraryTest {};

// Lists components in walk order. A null iterator gives an empty list, and the pointers returned
// are not owned by the caller.
std::vector<const DgnElement*> Components(const DgnElement& header) {
  std::vector<const DgnElement*> found;
  auto walk = header.CreateComponentIterator(nullptr);
  while (DgnElement* e = walk != nullptr ? walk->Next() : nullptr) found.push_back(e);
  return found;
}

TEST_F(LineStyleEntries, AttachAtTheirFirstRecomputeAfterTheirTableExists) {
  DgnDocument& document = DgnCreateDocument()->Document();
  ASSERT_TRUE(document.CreateWorkFile(nullptr, false));
  DgnElement* names = document.FindTableHeader(7);  // the seed's line-style name table
  ASSERT_NE(names, nullptr);
  // The seed already holds styles, so later sizes are checked against this count and not against
  // fixed numbers.
  const std::size_t before = Components(*names).size();
  for (const DgnElement* e : Components(*names)) {  // the seed's own styles, each with its number and name
    const auto* entry = ElementCast<DgnLineStyleNameEntry>(e);
    ASSERT_NE(entry, nullptr);
    EXPECT_LT(entry->GetBody().styleNumber, 0);
    EXPECT_FALSE(entry->GetName().empty());
  }

  auto& name = DgnLineStyleNameEntry::Create(document, 0, 0)->Element();
  EXPECT_FALSE(name.IsAttached());
  name.CountComponents();
  EXPECT_TRUE(name.IsAttached());
  auto entries = Components(*names);
  ASSERT_EQ(entries.size(), before + 1);
  EXPECT_EQ(entries.front(), &name);  // a name becomes the first entry
  // The table header's next element is the entry too, so the element order agrees with the
  // component walk.
  EXPECT_EQ(names->Next(), &name);

  // No definition table yet: the entry waits, and joins at the next recompute once there is one.
  auto& definition = DgnLineStyleDefEntry::Create(document, 0, 0)->Element();
  definition.CountComponents();
  EXPECT_FALSE(definition.IsAttached());
  auto& table = DgnTableHeader::Create(document, 0, 0)->Element();
  // The level makes this header the table that definitions join, so it is set before either entry
  // is recomputed.
  table.SetLevel(8);
  auto& other = DgnLineStyleDefEntry::Create(document, 0, 0)->Element();
  // Recomputed before the older entry, so the list becomes other, definition: the order of
  // attaching decides, not the order of creation.
  other.CountComponents();
  definition.CountComponents();
  entries = Components(table);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.back(), &definition);  // a definition becomes the last entry
  definition.CountComponents();            // attached once only
  EXPECT_EQ(Components(table).size(), 2u);
  delete document.GetCompanion();
}

TEST_F(LineStyleEntries, ASaveAttachesEntriesNoOneRecomputed) {
  DgnDocument& document = DgnCreateDocument()->Document();
  ASSERT_TRUE(document.CreateWorkFile(nullptr, false));
  const std::size_t before = Components(*document.FindTableHeader(7)).size();
  auto& name = DgnLineStyleNameEntry::Create(document, 0, 0)->Element();
  name.SetName("Dash Dot");
  name.MutableBody().styleNumber = 7;
  const auto path = ScratchPath("line_styles.dgn");
  // Nothing has recomputed the entry up to here, so the save alone has to attach it.
  ASSERT_TRUE(document.Save(path)) << document.LastError();
  EXPECT_TRUE(name.IsAttached());

  DgnDocumentCompanion* again = DgnCreateDocument();
  ASSERT_TRUE(again->Open(path)) << again->Document().LastError();
  const DgnElement* table = again->Document().FindTableHeader(7);
  ASSERT_NE(table, nullptr);
  const auto entries = Components(*table);
  ASSERT_EQ(entries.size(), before + 1);
  // The header's own count is checked apart from the walk, as the two must agree after reading
  // back.
  EXPECT_EQ(table->GetComponentCount(), before + 1);
  const auto* first = ElementCast<DgnLineStyleNameEntry>(const_cast<DgnElement*>(entries.front()));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), "Dash Dot");
  EXPECT_EQ(first->GetBody().styleNumber, 7);
  delete again;
  delete document.GetCompanion();
  std::filesystem::remove(path);
}

TEST_F(LineStyleEntries, EntriesReadFromFilesStayWhereTheyStand) {
  const auto files = RealDrawings("dgn8");
  // The list is empty both when the folder is missing and when it holds no .dgn files.
  if (files.empty()) MBX_SHARED_MISSING("real V8 drawings");
  std::size_t seen = 0;
  for (const auto& file : files) {
    DgnDocumentCompanion* companion = DgnCreateDocument();
    ASSERT_TRUE(companion->Open(file)) << file;
    auto walk = companion->Document().CreateComponentIterator(nullptr);
    // Entries sit beneath their table header, so the walk must go down into components to meet
    // them.
    walk->Filter().descend = true;
    while (DgnElement* e = walk->Next()) {
      auto* entry = ElementCast<DgnLineStyleNameEntry>(e);
      if (entry == nullptr) continue;
      EXPECT_TRUE(entry->IsAttached()) << file;
      // In a table A, B, C, moving B to the front would change its predecessor from A to the
      // header.
      DgnElement* previous = entry->Previous();
      entry->CountComponents();
      EXPECT_EQ(entry->Previous(), previous) << file;
      ++seen;
    }
    delete companion;
  }
  // Without this the test would pass even if no drawing held a name entry; the count runs over all
  // files together.
  EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
