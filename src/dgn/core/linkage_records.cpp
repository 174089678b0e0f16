// The linkages that carry records of their own: pattern fills, dependencies and text styles.

#include <array>
#include <string_view>

#include "dgn/core/helpers_text.h"
#include "dgn/core/linkage.h"

namespace mbx::dgn {

namespace {

// Field groups of a text-style record: the condition on the two flag words and the stored layout ('d' a double,
// 'u' a 32-bit integer), in file order.
struct TextStyleGroup {
  // Gets flagsA and flagsB of the record and tells whether the group is stored.
  bool (*present)(std::uint16_t a, std::uint32_t b);
  // One character per value, so its length is also the number of values the group's vector holds.
  const char* layout;
};

// The index here is the index in TextStyleRecord::groups, and the order is the file order, not the
// order of the bits: 0x0008 comes before 0x0004. Reading, sizing and writing all walk this table,
// so moving or inserting an entry shifts every field behind it.
constexpr std::array<TextStyleGroup, 14> kTextStyleGroups = {{
    {[](std::uint16_t a, std::uint32_t b) { return (a & 0x0003) != 0 || (b & 0x800000) != 0; }, "d"},
    {[](std::uint16_t a, std::uint32_t) { return (a & 0x0008) != 0; }, "d"},
    {[](std::uint16_t a, std::uint32_t) { return (a & 0x0004) != 0; }, "d"},
    {[](std::uint16_t a, std::uint32_t) { return (a & 0x0100) != 0; }, "dd"},
    {[](std::uint16_t a, std::uint32_t) { return (a & 0x0200) != 0; }, "u"},
    {[](std::uint16_t a, std::uint32_t) { return (a & 0x0400) != 0; }, "u"},
    {[](std::uint16_t a, std::uint32_t) { return (a & 0x0800) != 0; }, "uuuddu"},
    {[](std::uint16_t, std::uint32_t b) { return (b & 0x0001) != 0; }, "d"},
    {[](std::uint16_t a, std::uint32_t) { return (a & 0x8000) != 0; }, "u"},
    {[](std::uint16_t, std::uint32_t b) { return (b & 0x20000) != 0; }, "uuu"},
    {[](std::uint16_t, std::uint32_t b) { return (b & 0x40000) != 0; }, "uuu"},
    {[](std::uint16_t, std::uint32_t b) { return (b & 0x100000) != 0; }, "d"},
    {[](std::uint16_t, std::uint32_t b) { return (b & 0x80000) != 0; }, "uu"},
    {[](std::uint16_t, std::uint32_t b) { return (b & 0x400000) != 0; }, "d"},
}};

// For example "uuuddu" is four integers and two doubles, 4 * 4 + 2 * 8 = 32 bytes.
std::size_t LayoutSize(std::string_view layout) {
  std::size_t size = 0;
  for (char c : layout) size += c == 'd' ? 8 : 4;
  return size;
}

// Bytes of one tagged dependency root, by its tag byte.
std::size_t TaggedRootSize(std::uint8_t tag) {
  if ((tag >= 1 && tag <= 8) || tag == 10 || tag == 11) return 40;
  if (tag == 13) return 44;
  // With any other tag, such as 0, 9 or 12, only the tag byte itself is taken.
  return 1;
}

}  // namespace

// ---- pattern fill

DgnPatternFillLinkage::DgnPatternFillLinkage() : DgnLinkage(kKind, linkage_id::kPatternFill, kLinkageUserData) {}
DgnPatternFillLinkage::DgnPatternFillLinkage(PatternFillRecord record)
    : DgnLinkage(kKind, linkage_id::kPatternFill, kLinkageUserData), record_(std::move(record)) {}

// The flags decide what is written: a field set without its flag is not stored, and a flag set
// without its field stores the field's current value, zero by default.
PatternFillRecord& DgnPatternFillLinkage::MutableRecord() {
  Touch();
  return record_;
}

// Reads the fields in file order, which does not follow the bit values, and leaves those without a
// flag at their defaults. WriteBody repeats this order step by step, so the two must be changed
// together.
PatternFillRecord DgnPatternFillLinkage::ReadRecord(ByteCursor& body) {
  PatternFillRecord r;
  r.flags = body.U32();
  const auto has = [&](std::uint32_t flag) { return (r.flags & flag) != 0; };
  if (has(0x0002)) r.slotA = body.F64();
  if (has(0x0001)) r.slotB = body.F64();
  // When 0x0002 and 0x0008 are both set, both doubles are consumed and slotA keeps this second
  // one; slotB behaves the same with 0x0001 and 0x0004.
  if (has(0x0008)) r.slotA = body.F64();
  if (has(0x0004)) r.slotB = body.F64();
  if (has(0x0010)) r.value10 = body.F64();
  if (has(0x0040)) r.value40 = body.F64();
  if (has(0x0080)) r.value80 = body.U32();
  if (has(0x0100)) r.value100 = body.U32();
  if (has(0x0200)) r.value200 = body.U32();
  if (has(0x0800))
    for (auto& v : r.values800) v = body.F64();
  if (has(0x1000))
    for (auto& v : r.values1000) v = body.F64();
  if (has(0x8000))
    for (auto& v : r.values8000) v = body.U32();
  if (has(0x2000)) r.value2000 = body.U16();
  if (has(0x4000)) {
    const std::uint16_t count = body.U16();
    // 42 bytes is the smallest stored line: five doubles (40) and a 16-bit dash count of zero.
    body.RequireItems(count, 42);
    for (std::uint16_t i = 0; i < count; ++i) {
      PatternLine line;
      for (auto& v : line.values) v = body.F64();
      const std::uint16_t dashes = body.U16();
      // The dash count comes from the file, so it goes through RequireItems before the vector is
      // sized from it.
      body.RequireItems(dashes, 8);
      line.dashes.resize(dashes);
      for (auto& d : line.dashes) d = body.F64();
      r.lines.push_back(std::move(line));
    }
  }
  // These two fields lie behind the variable-length lines, so they can be reached only after every
  // line and its dashes have been read.
  if (has(0x20000)) r.value20000 = body.F64();
  if (has(0x40000)) r.value40000 = body.U16();
  return r;
}

// Adds up the sizes by flag, so the order of the tests does not matter here. Flags 0x4003 with one
// line of two dashes give 4 + 8 + 8 + 2 + 42 + 16 = 80 bytes. A new field has to be added here as
// well as in ReadRecord and WriteBody.
std::size_t DgnPatternFillLinkage::GetBodySize() const {
  const auto& r = record_;
  const auto has = [&](std::uint32_t flag) { return (r.flags & flag) != 0; };
  std::size_t size = 4;
  for (std::uint32_t flag : {0x0002u, 0x0001u, 0x0008u, 0x0004u, 0x0010u, 0x0040u, 0x20000u})
    if (has(flag)) size += 8;
  for (std::uint32_t flag : {0x0080u, 0x0100u, 0x0200u})
    if (has(flag)) size += 4;
  if (has(0x0800)) size += 32;
  if (has(0x1000)) size += 24;
  if (has(0x8000)) size += 8;
  if (has(0x2000)) size += 2;
  if (has(0x40000)) size += 2;
  if (has(0x4000)) {
    size += 2;
    for (const auto& line : r.lines) size += 42 + 8 * line.dashes.size();
  }
  return size;
}

void DgnPatternFillLinkage::WriteBody(ByteWriter& out) const {
  const auto& r = record_;
  const auto has = [&](std::uint32_t flag) { return (r.flags & flag) != 0; };
  out.U32(r.flags);
  if (has(0x0002)) out.F64(r.slotA);
  if (has(0x0001)) out.F64(r.slotB);
  // Both flags of a slot write the same member, so with 0x0002 and 0x0008 set slotA goes out
  // twice, at the two places where ReadRecord expects a double.
  if (has(0x0008)) out.F64(r.slotA);
  if (has(0x0004)) out.F64(r.slotB);
  if (has(0x0010)) out.F64(r.value10);
  if (has(0x0040)) out.F64(r.value40);
  if (has(0x0080)) out.U32(r.value80);
  if (has(0x0100)) out.U32(r.value100);
  if (has(0x0200)) out.U32(r.value200);
  if (has(0x0800))
    for (double v : r.values800) out.F64(v);
  if (has(0x1000))
    for (double v : r.values1000) out.F64(v);
  if (has(0x8000))
    for (std::uint32_t v : r.values8000) out.U32(v);
  if (has(0x2000)) out.U16(r.value2000);
  if (has(0x4000)) {
    const std::size_t count = std::min<std::size_t>(r.lines.size(), 0xFFFF);
    out.U16(static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
      const auto& line = r.lines[i];
      for (double v : line.values) out.F64(v);
      const std::size_t dashes = std::min<std::size_t>(line.dashes.size(), 0xFFFF);
      out.U16(static_cast<std::uint16_t>(dashes));
      for (std::size_t d = 0; d < dashes; ++d) out.F64(line.dashes[d]);
    }
  }
  if (has(0x20000)) out.F64(r.value20000);
  if (has(0x40000)) out.U16(r.value40000);
}

void DgnPatternFillLinkage::Dump(const DumpLineFn& print) const {
  Print(print, "Pattern fill attribute: " + HeaderText());
}

std::unique_ptr<DgnLinkage> DgnPatternFillLinkage::Clone() const {
  auto copy = std::make_unique<DgnPatternFillLinkage>(record_);
  copy->CopyHeaderFrom(*this);
  copy->SetFlags(static_cast<std::uint8_t>(GetFlags() | kLinkageUserData));
  return copy;
}

// ---- dependency

DgnDependencyLinkage::DgnDependencyLinkage(DependencyHead head, std::vector<std::uint8_t> roots)
    : DgnLinkage(kKind, linkage_id::kDependency, kLinkageUserData), head_(head), roots_(std::move(roots)) {}

// Head and roots are replaced together because the head describes the bytes: rootCount and the
// type in dlflags tell a reader how to split them. Whether they agree is not checked here.
void DgnDependencyLinkage::SetRoots(DependencyHead head, std::vector<std::uint8_t> roots) {
  head_ = head;
  roots_ = std::move(roots);
  Touch();
}

// Copies the roots without decoding them; the type only decides how many bytes each root takes.
// The result is one run of bytes, so finding a single root in it means walking the sizes again.
std::vector<std::uint8_t> DgnDependencyLinkage::ReadRoots(ByteCursor& body, int type, std::uint16_t count) {
  std::vector<std::uint8_t> roots;
  const auto take = [&](std::size_t bytes) {
    const auto span = body.Take(bytes);
    roots.insert(roots.end(), span.begin(), span.end());
  };
  // The tag is read only to learn the size. The cursor then goes back to the start, so that the
  // tag byte is copied as part of the root.
  const auto tagged = [&] {
    const std::size_t start = body.Position();
    const std::uint8_t tag = body.U8();
    body.Seek(start);
    take(TaggedRootSize(tag));
  };
  for (std::uint16_t i = 0; i < count; ++i) {
    switch (type) {
      case 0:
        take(8);
        break;
      case 1:
      case 4:
        take(16);
        break;
      case 2:
        tagged();
        break;
      case 3:
        // A type 3 root is a tagged root with 8 more bytes behind it: tag 13 gives 44 + 8 = 52
        // bytes.
        tagged();
        take(8);
        break;
      case 5:
        take(24);
        break;
      // The root's first 32 bits count the 8-byte values behind its 24-byte fixed part, which
      // includes the count itself. A count of 3 gives 24 + 8 * 3 = 48 bytes.
      case 6: {
        const std::size_t start = body.Position();
        const std::uint32_t values = body.U32();
        body.Seek(start);
        body.RequireItems(values, 8);
        // The count is widened to size_t before the multiplication, so that where size_t has 64
        // bits a large count does not wrap at 32.
        take(24 + 8 * std::size_t{values});
        break;
      }
      default:
        return roots;  // types 7-15 carry no root data
    }
  }
  return roots;
}

// The four head words are the 8 bytes that GetBodySize adds to the roots. rootCount is written as
// the head holds it, not derived from the roots.
void DgnDependencyLinkage::WriteBody(ByteWriter& out) const {
  out.U16(head_.appId);
  out.U16(head_.appValue);
  out.U16(head_.dlflags);
  out.U16(head_.rootCount);
  out.Append(roots_);
}

void DgnDependencyLinkage::Dump(const DumpLineFn& print) const {
  Print(print, "Dependency linkage attribute: " + HeaderText());
  Print(print, FormatText(" appId: 0x%04x, appValue: 0x%04x, dlflags: 0x%04x, numRoots = %i", head_.appId,
                          head_.appValue, head_.dlflags, head_.rootCount));
}

std::unique_ptr<DgnLinkage> DgnDependencyLinkage::Clone() const {
  auto copy = std::make_unique<DgnDependencyLinkage>(head_, roots_);
  // The constructor sets only the default user-data flag, so the header has to be taken over from
  // the source afterwards.
  copy->CopyHeaderFrom(*this);
  return copy;
}

// ---- text style

DgnTextStyleLinkage::DgnTextStyleLinkage(TextStyleRecord record)
    : DgnLinkage(kKind, linkage_id::kTextStyle, kLinkageUserData), record_(std::move(record)) {}

// No group in kTextStyleGroups depends on bit 0x0010, so switching it changes neither the set of
// stored fields nor the body size. The linkage counts as changed even when the bit already had
// this value.
void DgnTextStyleLinkage::SetVertical(bool vertical) {
  if (vertical)
    record_.flagsA |= kTextStyleVertical;
  else
    record_.flagsA &= static_cast<std::uint16_t>(~kTextStyleVertical);
  Touch();
}

TextStyleRecord& DgnTextStyleLinkage::MutableRecord() {
  Touch();
  return record_;
}

// flagsA and flagsB are kept as read even when the fields run out early, so a set flag does not
// prove that its group holds values; test the group's vector before indexing it.
TextStyleRecord DgnTextStyleLinkage::ReadRecord(ByteCursor& body) {
  TextStyleRecord r;
  r.flagsA = body.U16();
  r.word2 = body.U16();
  r.flagsB = body.U32();
  // An absent group is skipped, but the first group that does not fit ends the loop: the position
  // of each later group depends on it, so going on would read values from the wrong bytes.
  for (std::size_t g = 0; g < kTextStyleGroups.size(); ++g) {
    if (!kTextStyleGroups[g].present(r.flagsA, r.flagsB)) continue;
    // Real files set flags whose fields their linkage has no room for; the flags still tell the style.
    if (body.Remaining() < LayoutSize(kTextStyleGroups[g].layout)) break;
    for (const char* c = kTextStyleGroups[g].layout; *c; ++c) {
      // A double holds every 32-bit integer exactly, so an integer kept this way comes back
      // unchanged in WriteBody.
      r.groups[g].push_back(*c == 'd' ? body.F64() : static_cast<double>(body.U32()));
    }
  }
  return r;
}

// Sizes follow the flags, not the values held, because WriteBody fills missing values with zeros.
// flagsA 0x0108 alone gives 8 + 8 + 16 = 32 bytes.
std::size_t DgnTextStyleLinkage::GetBodySize() const {
  std::size_t size = 8;
  for (const auto& group : kTextStyleGroups)
    if (group.present(record_.flagsA, record_.flagsB)) size += LayoutSize(group.layout);
  return size;
}

void DgnTextStyleLinkage::WriteBody(ByteWriter& out) const {
  out.U16(record_.flagsA);
  out.U16(record_.word2);
  out.U32(record_.flagsB);
  for (std::size_t g = 0; g < kTextStyleGroups.size(); ++g) {
    if (!kTextStyleGroups[g].present(record_.flagsA, record_.flagsB)) continue;
    const auto& values = record_.groups[g];
    std::size_t i = 0;
    for (const char* c = kTextStyleGroups[g].layout; *c; ++c, ++i) {
      // A group whose flag is set but whose values were not read or supplied is written as zeros,
      // which keeps the groups behind it in their places. Values beyond the layout's length are
      // ignored.
      const double v = i < values.size() ? values[i] : 0.0;
      if (*c == 'd')
        out.F64(v);
      else
        out.U32(static_cast<std::uint32_t>(v));
    }
  }
}

void DgnTextStyleLinkage::Dump(const DumpLineFn& print) const { Print(print, "Text style attribute: " + HeaderText()); }

std::unique_ptr<DgnLinkage> DgnTextStyleLinkage::Clone() const {
  auto copy = std::make_unique<DgnTextStyleLinkage>(record_);
  copy->CopyHeaderFrom(*this);
  copy->SetFlags(static_cast<std::uint8_t>(GetFlags() | kLinkageUserData));
  return copy;
}

}  // namespace mbx::dgn
