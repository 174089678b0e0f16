// Attribute tags and tag set definitions: their records, values, references and drawing.

#include "dgn/core/element_iterator.h"
#include "dgn/core/range_collector.h"
#include "dgn/elements/linear_elements.h"
#include "dgn/elements/tag_element.h"
#include "dgn/elements/tag_set_definition.h"
#include "kind_records.h"
#include "library_fixture.h"
#include "support/shared_files.h"

namespace mbx::dgn::elements::testing {
namespace {

// Checks tag set definitions and attribute tags by writing their records to bytes, reading them
// into new elements and comparing both values and bytes. A tag names its set and its target by
// element id, and these are looked up in the document when asked for. Drawing goes to a recording
// sink whose calls are counted. Sizes and the stored value length are worked out on writing or by
// CountComponents, not when a value is set, so the tests do one of these before they rely on them.
class Tags : public LibraryTest {};

// Writing also brings the element's sizes up to date, so the tests call this before they compare
// GetEsize or the value length with the record.
template <class Kind>
std::vector<std::uint8_t> Written(Kind& element) {
  ByteWriter out;
  element.WriteHeader(out);
  return out.Release();
}

/// A new element of `Kind` in `document` read from `record`.
template <class Kind>
Kind& ReadBack(DgnDocument& document, const std::vector<std::uint8_t>& record) {
  auto& element = Kind::Create(document, 1, 0)->Element();
  ByteCursor cursor(record);
  element.ReadHeader(cursor);
  return element;
}

TEST_F(Tags, SetDefinitionsNumberThemselvesAndComeBackWithTheirChecksum) {
  DgnDocument& document = NewDocument();
  auto& set = DgnTagSetDefinition::Create(document, 1, 0)->Element();
  set.SetSetName("parcel");
  const std::string owner = "smith";
  const std::vector<std::uint8_t> area = {0, 0, 0, 0, 0, 0, 0x59, 0x40};  // 100.0
  // An id of 0xFFFF asks the set to number the definition itself: the three added here get 1, 2
  // and 3.
  set.AddTagDefinition(tag_value::kString, 0xFFFF, 7, "owner", "Owner?",
                       {reinterpret_cast<const std::uint8_t*>(owner.data()), owner.size()});
  set.AddTagDefinition(tag_value::kDouble, 0xFFFF, 0, "area", "", area);
  set.AddTagDefinition(tag_value::kBinary, 0xFFFF, 0, "blob", "", {});
  const auto& defs = set.Definitions();
  ASSERT_EQ(defs.size(), 3u);
  EXPECT_EQ(defs[0]->tagId, 1);
  EXPECT_EQ(defs[2]->tagId, 3);
  // The size counts the five letters of the default, while the stored bytes are one longer.
  EXPECT_EQ(defs[0]->defaultSize, 5);
  EXPECT_EQ(defs[0]->defaultValue.size(), 6u);
  EXPECT_EQ(defs[1]->defaultSize, 8);

  const auto record = Written(set);
  const std::uint32_t used = static_cast<std::uint32_t>(set.BuildBlock().size());
  // A fixed 60 bytes and the block, rounded up to whole 16-bit words: a block of 101 bytes would
  // give 162 / 2 = 81 words, one of 100 bytes 161 / 2 = 80.
  EXPECT_EQ(set.GetWordsToAttributes(), (used + 61) / 2);
  EXPECT_EQ(std::string(record.begin() + 44, record.begin() + 48), "teSt");
  auto& copy = ReadBack<DgnTagSetDefinition>(document, record);
  EXPECT_EQ(copy.GetSetName(), "parcel");
  ASSERT_EQ(copy.Definitions().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.Definitions()[i]->name, defs[i]->name);
    EXPECT_EQ(copy.Definitions()[i]->tagId, defs[i]->tagId);
    EXPECT_EQ(copy.Definitions()[i]->defaultValue, defs[i]->defaultValue);
  }
  // Definitions are looked up by tag id, which starts at 1, not by their index in the list.
  EXPECT_EQ(copy.FindTagDefinition(1)->flags, 7);
  EXPECT_EQ(copy.GetBody().data.checksum, TagBlockChecksum(set.BuildBlock()));
  // Guards the comparison above, which two zero checksums would also pass.
  EXPECT_NE(copy.GetBody().data.checksum, 0u);
  // Writing the copy again must give the same bytes, so nothing in the record is lost or changed
  // by reading it.
  EXPECT_EQ(Written(copy), record);

  // Removing a definition shrinks the block; what was kept past the old one goes with it.
  EXPECT_TRUE(copy.RemoveTagDefinition(copy.FindTagDefinition(2)));
  // This definition belongs to the first set. The copy still has one with the same id and name,
  // but removal goes by the object itself, so the call is refused.
  EXPECT_FALSE(copy.RemoveTagDefinition(defs[0].get()));
  const auto shorter = Written(copy);
  // The element size counts 16-bit words and leaves out the first four bytes of the record, hence
  // twice the size plus 4.
  EXPECT_EQ(shorter.size(), 2 * std::size_t{copy.GetEsize()} + 4);
  EXPECT_EQ(ReadBack<DgnTagSetDefinition>(document, shorter).Definitions().size(), 2u);
  delete document.GetCompanion();
}

TEST_F(Tags, ValuesSizeTheirRecordAndReadBack) {
  struct Case {
    const char* name;
    std::function<void(DgnAttributeTag2d&)> set;
    std::uint16_t valueLength;
    std::string text;
    std::vector<std::uint8_t> area;  // the first bytes of the value area
  };
  // The binary case's lambda captures this by reference, so it has to outlive the table of cases.
  const std::vector<std::uint8_t> bytes(10, 0xAB);
  const Case cases[] = {
      {"string", [](DgnAttributeTag2d& t) { t.SetStringValue("abc"); }, 4, "abc", {'a', 'b', 'c', 0}},
      // A 16-bit value fills its four bytes sign-extended.
      {"short", [](DgnAttributeTag2d& t) { t.SetShortValue(-1); }, 2, "-1", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"integer", [](DgnAttributeTag2d& t) { t.SetIntValue(-70000); }, 4, "-70000", {0x90, 0xEE, 0xFE, 0xFF}},
      {"double", [](DgnAttributeTag2d& t) { t.SetDoubleValue(2.5); }, 8, "2.5", {0, 0, 0, 0, 0, 0, 4, 0x40}},
      {"binary", [&](DgnAttributeTag2d& t) { t.SetBinaryValue(bytes); }, 10, "10 bytes of binary data", bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DgnDocument& document = NewDocument();
    auto& tag = DgnAttributeTag2d::Create(document, 1, 0)->Element();
    c.set(tag);
    // The setter alone leaves the stored length as it was; writing the record fills it in, so this
    // comes before the checks below.
    const auto record = Written(tag);
    EXPECT_EQ(tag.GetBody().data.valueLength, c.valueLength);
    // The value sits at byte 324, padded to a word (a 16-bit one has four bytes); the linkages follow it.
    EXPECT_EQ(tag.GetWordsToAttributes(), 160u + c.area.size() / 2);
    // For "abc" the value area ends at 324 + 4 = 328 bytes, which is 2 * 162 + 4: the word counts
    // again leave out the first four bytes.
    EXPECT_EQ(record.size(), 2 * std::size_t{tag.GetEsize()} + 4);
    // Looks at the raw bytes, since a mistake made alike in writing and reading would not show in
    // the round trip below.
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 324, record.begin() + 324 + c.area.size()), c.area);
    auto& back = ReadBack<DgnAttributeTag2d>(document, record);
    EXPECT_EQ(back.GetValueText(), c.text);
    EXPECT_EQ(back.TypedCompanion().GetValueTextUtf8(), c.text);
    EXPECT_EQ(Written(back), record);
    delete document.GetCompanion();
  }
}

TEST_F(Tags, DrawOnlyAShownValueAtItsOriginOrOffset) {
  DgnDocument& document = NewDocument();
  auto& tag = DgnAttributeTag3d::Create(document, 1, 0)->Element();
  RecordingSink fresh;
  tag.Draw(nullptr, fresh);  // no value: symbology only
  // These three calls are the baseline: a tag that draws no text still makes them.
  EXPECT_EQ(fresh.calls.size(), 3u);

  tag.SetStringValue("42");
  tag.MutableBody().data.origin = {10, 20, 30};
  tag.MutableBody().data.offset = {1, 2, 3};
  RecordingSink beforeSizing;
  tag.Draw(nullptr, beforeSizing);  // the length is still 0: not drawn
  EXPECT_EQ(beforeSizing.Count("text 42"), 0u);
  // Gives the stored value its length, after which the same tag draws its text.
  tag.CountComponents();
  RecordingSink drawn;
  tag.Draw(nullptr, drawn);
  EXPECT_EQ(drawn.Count("text 42"), 1u);
  // A tag shown flat to the screen switches a drawing sink to the screen around its text, and only a drawing sink.
  tag.SetProperties(static_cast<std::uint16_t>(tag.GetProperties() | property_bit::kScreen));
  RecordingSink screen;
  tag.Draw(nullptr, screen);
  EXPECT_EQ(screen.Count("screen on"), 1u);
  EXPECT_EQ(screen.Count("screen off"), 1u);
  RecordingSink measuring;
  // The same sink now reports itself as measuring, so the tag must leave out the switch to the
  // screen and back.
  measuring.kind = SinkKind::Range;
  tag.Draw(nullptr, measuring);
  EXPECT_EQ(measuring.Count("screen on") + measuring.Count("screen off"), 0u);
  // Takes the screen bit off again so that it has no part in the ranges measured next.
  tag.SetProperties(static_cast<std::uint16_t>(tag.GetProperties() & ~property_bit::kScreen));

  // Drawn at the origin, then at origin + offset: the ranges differ by the offset.
  tag.MutableBody().data.tagFlags = 0;
  DgnRange atOrigin;
  tag.GetRange(atOrigin);
  // With this flag the text stands at origin + offset, without it at the origin; the offset of (1,
  // 2, 3) is stored in both cases.
  tag.MutableBody().data.tagFlags = tag_flag::kOffsetApplies;
  DgnRange atOffset;
  tag.GetRange(atOffset);
  // The low corners mean something only when both ranges have taken in points.
  ASSERT_TRUE(atOrigin.hasPoints && atOffset.hasPoints);
  EXPECT_NEAR(atOffset.low.x - atOrigin.low.x, 1, 1e-9);
  EXPECT_NEAR(atOffset.low.y - atOrigin.low.y, 2, 1e-9);

  // Invisible goes further than having nothing to show: even the three symbology calls are left
  // out.
  tag.SetProperties(static_cast<std::uint16_t>(tag.GetProperties() | property_bit::kInvisible));
  RecordingSink hidden;
  tag.Draw(nullptr, hidden);
  EXPECT_TRUE(hidden.calls.empty());

  // A binary value is never drawn.
  auto& binary = DgnAttributeTag2d::Create(document, 1, 0)->Element();
  binary.SetBinaryValue(std::vector<std::uint8_t>(4, 1));
  // With the length filled in, it is the kind of value and not a length of 0 that keeps the text
  // from being drawn.
  binary.CountComponents();
  RecordingSink none;
  binary.Draw(nullptr, none);
  EXPECT_EQ(none.calls.size(), 3u);
  delete document.GetCompanion();
}

TEST_F(Tags, TransformScalesTheTextAndKeepsTheOffset) {
  DgnDocument& document = NewDocument();
  auto& tag = DgnAttributeTag2d::Create(document, 1, 0)->Element();
  tag.MutableBody().data.origin = {10, 0, 0};
  tag.MutableBody().data.offset = {5, 5, 0};
  Matrix4 scale = MatrixSetIdentity();
  MatrixScale(scale, 2, 2, 2);
  ASSERT_TRUE(tag.Transform(scale));
  const auto& d = tag.GetBody().data;
  // Both multipliers double to 20000, so a new tag starts with 10000.
  EXPECT_NEAR(d.heightMultiplier, 20000, 1e-6);
  EXPECT_NEAR(d.lengthMultiplier, 20000, 1e-6);
  // The offset is kept and the origin takes up the whole move. The text stood at (15, 5) and goes
  // to (30, 10), so the origin becomes (25, 5). Scaling the origin alone would give (20, 0) and
  // put the text at (25, 5).
  EXPECT_EQ(d.offset, (Point3d{5, 5, 0}));
  EXPECT_NEAR(d.origin.x + d.offset.x, 30, 1e-9);  // origin + offset moved by the matrix
  EXPECT_NEAR(d.origin.y + d.offset.y, 10, 1e-9);
  delete document.GetCompanion();
}

TEST_F(Tags, ReferencesResolveWhenTheSetAndTargetComeLater) {
  DgnDocument& document = NewDocument();
  auto& tag = DgnAttributeTag2d::Create(document, 1, 0)->Element();
  tag.MutableBody().data.tagId = 2;
  // The set's id comes first, then the target's. Neither element exists yet, so both look-ups give
  // null, but the target's id can still be read.
  tag.SetReferences(500, 600);
  EXPECT_EQ(tag.TypedCompanion().GetTagSetDefinition(), nullptr);
  EXPECT_EQ(tag.TypedCompanion().GetTargetElement(), nullptr);
  EXPECT_EQ(tag.TypedCompanion().GetTargetId(), 600u);

  auto& set = DgnTagSetDefinition::Create(document, 1, 0)->Element();
  set.SetSetName("pipes");
  set.AddTagDefinition(tag_value::kString, 1, 0, "size", "", {});
  set.AddTagDefinition(tag_value::kShort, 2, 0, "depth", "", {});
  // Elements get an id when they are created; replacing it with 500 is what makes the tag's
  // reference lead here.
  set.SetElementId(500);
  auto& line = DgnLine2d::Create(document, 1, 0)->Element();
  line.MutableBody().start = {3, 4};
  line.MutableBody().end = {9, 4};
  line.SetElementId(600);

  // Read back from its record, as a V8 drawing would hold it.
  auto& back = ReadBack<DgnAttributeTag2d>(document, Written(tag));
  DgnTagSetDefinitionCompanion* found = back.TypedCompanion().GetTagSetDefinition();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetSetName(), "pipes");
  // The tag id of 2 came through the record and picks the second definition, not the first.
  EXPECT_EQ(found->FindTagDefinition(back.GetBody().data.tagId)->name, "depth");
  GraphicElementInterfaceBase* target = back.TypedCompanion().GetTargetElement();
  ASSERT_NE(target, nullptr);
  std::uint64_t id = 0;
  target->GetElementId(id);
  EXPECT_EQ(id, 600u);
  // Setting an offset also ties the origin to the target. The z of 1 is dropped because this is a
  // 2D tag.
  EXPECT_TRUE(back.SetOffset({1, 1, 1}));
  EXPECT_EQ(back.GetBody().data.origin, (Point3d{3, 4, 0}));  // the target's first key point
  EXPECT_EQ(back.GetBody().data.offset, (Point3d{1, 1, 0}));

  // An element of another class under the set's id is not a set.
  set.SetElementId(501);
  // The line takes over the id that the tag refers to. The tag found its set under 500 before, so
  // a null answer now shows that it does not hold on to the earlier result.
  line.SetElementId(500);
  EXPECT_EQ(back.TypedCompanion().GetTagSetDefinition(), nullptr);

  std::vector<std::string> dump;
  back.Dump([&](const char* text) {
    // Dump can pass a null pointer, as it does to mark its end, and a string must not be built
    // from one.
    if (text != nullptr) dump.emplace_back(text);
  });
  // The set's name is empty because the reference no longer leads to a set, while the tag id is
  // the tag's own and still prints.
  EXPECT_NE(std::find(dump.begin(), dump.end(), "set: , id: 2, "), dump.end());
  delete document.GetCompanion();
}

TEST_F(Tags, RealV7TagsFindTheirSetsAndShowEveryValue) {
  const auto file = std::filesystem::path(MBX_SHARED_DIR) / "drawings" / "dgn7" / "dgnlib_tag.dgn";
  MBX_REQUIRE_SHARED(file);
  DgnDocumentCompanion* companion = DgnCreateDocument();
  ASSERT_TRUE(companion->Document().Open(file));
  auto walk = companion->Document().CreateComponentIterator(nullptr);
  std::size_t tags = 0, named = 0, shown = 0, targets = 0;
  while (DgnElement* e = walk->Next()) {
    // The cast gives null for elements of other kinds, which the walk also returns.
    auto* tag = ElementCast<DgnAttributeTag2d>(e);
    if (tag == nullptr) continue;
    ++tags;
    auto& c = tag->TypedCompanion();
    if (DgnTagSetDefinitionCompanion* set = c.GetTagSetDefinition()) {
      const DgnTagDefinition* d = set->FindTagDefinition(tag->GetBody().data.tagId);
      // Counts a tag only if its set has a name and holds a named definition for the tag's id.
      named += d != nullptr && !d->name.empty() && !set->GetSetName().empty() ? 1 : 0;
    }
    // An empty text is accepted for a string tag, whose value may be blank; any other kind must
    // give some text.
    shown += !c.GetValueText().empty() || c.GetValueType() == tag_value::kString ? 1 : 0;
    targets += c.GetTargetElement() != nullptr ? 1 : 0;
  }
  delete companion;
  EXPECT_EQ(tags, 138u);   // those not deleted
  EXPECT_EQ(named, tags);  // the set stands after the tags in this file
  EXPECT_EQ(shown, tags);
  // Unlike sets and values, targets are not required for every tag; one that resolves is enough.
  EXPECT_GT(targets, 0u);
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
