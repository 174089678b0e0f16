#include "dgn/core/linkage.h"

#include <algorithm>

#include "dgn/core/helpers_text.h"

namespace mbx::dgn {

namespace {

void Print(const DumpLineFn& print, const std::string& line) {
  if (print) print(line.c_str());
}

// Field groups of a text-style record: the condition on the two flag words and the stored layout ('d' a double,
// 'u' a 32-bit integer), in file order.
struct TextStyleGroup {
  bool (*present)(std::uint16_t a, std::uint32_t b);
  const char* layout;
};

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

std::size_t LayoutSize(std::string_view layout) {
  std::size_t size = 0;
  for (char c : layout) size += c == 'd' ? 8 : 4;
  return size;
}

// Bytes of one tagged dependency root, by its tag byte.
std::size_t TaggedRootSize(std::uint8_t tag) {
  if ((tag >= 1 && tag <= 8) || tag == 10 || tag == 11) return 40;
  if (tag == 13) return 44;
  return 1;
}

bool IsDbLinkId(std::uint16_t id) {
  return std::find(linkage_id::kDbLinks.begin(), linkage_id::kDbLinks.end(), id) != linkage_id::kDbLinks.end();
}

}  // namespace

std::size_t LinkageSizeFromHeader(std::uint8_t lengthByte, std::uint8_t flags) {
  const unsigned exponent = flags & 0x0F;
  std::size_t words = (exponent != 0 && (flags & kLinkageExponentUsed) != 0) ? std::size_t{lengthByte} << exponent
                                                                             : std::size_t{lengthByte} + 1;
  return 2 * std::max<std::size_t>(words, 4);
}

LinkageHeader ComputeLinkageHeader(std::size_t bodySize, std::uint8_t flags) {
  std::size_t words = ((bodySize + 11) / 2) & ~std::size_t{3};
  LinkageHeader header;
  unsigned exponent = 0;
  if (words <= 255) {
    header.lengthByte = static_cast<std::uint8_t>(words - 1);
  } else {
    while (words > 255) {
      words = (words + 1) / 2;
      ++exponent;
    }
    header.lengthByte = static_cast<std::uint8_t>(words);
  }
  header.flags = static_cast<std::uint8_t>((flags & 0xF0) | exponent);
  if (exponent != 0) header.flags |= kLinkageExponentUsed;
  header.size =
      exponent == 0 ? 2 * (std::size_t{header.lengthByte} + 1) : 2 * (std::size_t{header.lengthByte} << exponent);
  return header;
}

// ---- DgnLinkage

DgnLinkage::DgnLinkage(LinkageKind kind, std::uint16_t userDataId, std::uint8_t flags)
    : kind_(kind), userDataId_(userDataId), flags_(flags) {}

std::uint8_t DgnLinkage::GetFlags() const {
  if (!changed_ && read_.size() >= 2) return read_[1];
  if (kind_ == LinkageKind::Dmrs) return static_cast<std::uint8_t>(flags_ & ~kLinkageUserData);
  return ComputeLinkageHeader(GetBodySize(), flags_).flags;
}

std::uint8_t DgnLinkage::GetLengthByte() const {
  if (!changed_ && !read_.empty()) return read_[0];
  if (kind_ == LinkageKind::Dmrs) return 0;
  return ComputeLinkageHeader(GetBodySize(), flags_).lengthByte;
}

void DgnLinkage::SetUserDataId(std::uint16_t id) {
  userDataId_ = id;
  Touch();
}

void DgnLinkage::SetFlags(std::uint8_t flags) {
  flags_ = flags;
  Touch();
}

std::size_t DgnLinkage::Size() const {
  if (!changed_ && !read_.empty()) return read_.size();
  if (kind_ == LinkageKind::Dmrs) return 8;
  return ComputeLinkageHeader(GetBodySize(), flags_).size;
}

void DgnLinkage::Write(ByteWriter& out) const {
  if (!changed_ && !read_.empty()) {
    out.Append(read_);
    return;
  }
  const std::size_t start = out.Size();
  if (kind_ == LinkageKind::Dmrs) {
    out.U8(0);
    out.U8(static_cast<std::uint8_t>(flags_ & ~kLinkageUserData));
    WriteBody(out);
    return;
  }
  const LinkageHeader header = ComputeLinkageHeader(GetBodySize(), flags_);
  out.U8(header.lengthByte);
  out.U8(header.flags);
  out.U16(userDataId_);
  WriteBody(out);
  // The header rule rounds up; what lies between the fields and the stated size is zero.
  const std::size_t written = out.Size() - start;
  if (written < header.size) out.Zeros(header.size - written);
}

std::string DgnLinkage::HeaderText() const {
  return FormatText("0x%04x, size: 0x%02x, flags: 0x%02x", userDataId_, GetLengthByte(), GetFlags());
}

void DgnLinkage::CopyHeaderFrom(const DgnLinkage& source) {
  userDataId_ = source.userDataId_;
  flags_ = source.flags_;
}

void DgnLinkage::KeepReadBytes(std::span<const std::uint8_t> bytes) {
  read_.assign(bytes.begin(), bytes.end());
  changed_ = false;
}

// ---- DMRS

DgnDmrsLinkage::DgnDmrsLinkage(std::uint16_t id, std::uint32_t mslink, std::uint8_t ltype)
    : DgnLinkage(kKind, 0, 0), id_(id), mslink_(mslink), ltype_(ltype) {}

void DgnDmrsLinkage::SetId(std::uint16_t id) {
  id_ = id;
  Touch();
}
void DgnDmrsLinkage::SetMslink(std::uint32_t mslink) {
  mslink_ = mslink;
  Touch();
}
void DgnDmrsLinkage::SetLtype(std::uint8_t ltype) {
  ltype_ = ltype;
  Touch();
}

void DgnDmrsLinkage::WriteBody(ByteWriter& out) const {
  out.U16(id_);
  out.U16(static_cast<std::uint16_t>(mslink_ & 0xFFFF));
  out.U8(ltype_);
  out.U8(static_cast<std::uint8_t>((mslink_ >> 16) & 0xFF));
}

void DgnDmrsLinkage::Dump(const DumpLineFn& print) const {
  Print(print, FormatText("DMRS attribute: id = %i, mslink = %i, ltype = %i", id_, static_cast<int>(mslink_), ltype_));
}

std::unique_ptr<DgnLinkage> DgnDmrsLinkage::Clone() const {
  auto copy = std::make_unique<DgnDmrsLinkage>(id_, mslink_, ltype_);
  copy->CopyHeaderFrom(*this);
  return copy;
}

// ---- string

DgnStringLinkage::DgnStringLinkage(std::uint32_t stringId, std::string bytes)
    : DgnLinkage(kKind, linkage_id::kString, kLinkageUserData), stringId_(stringId), text_(std::move(bytes)) {}

void DgnStringLinkage::SetStringId(std::uint32_t id) {
  stringId_ = id;
  Touch();
}
void DgnStringLinkage::SetString(std::string bytes) {
  text_ = std::move(bytes);
  Touch();
}

std::string DgnStringLinkage::Utf8(CodePage page) const { return DecodeDgnText(text_, page); }

void DgnStringLinkage::WriteBody(ByteWriter& out) const {
  out.U32(stringId_);
  out.U32(static_cast<std::uint32_t>(text_.size()));
  out.Append(std::string_view(text_));
}

void DgnStringLinkage::Dump(const DumpLineFn& print) const {
  Print(print, FormatText("String attribute type: %s, id: %i = %s", HeaderText().c_str(), static_cast<int>(stringId_),
                          Utf8().c_str()));
}

std::unique_ptr<DgnLinkage> DgnStringLinkage::Clone() const {
  auto copy = std::make_unique<DgnStringLinkage>(stringId_, text_);
  copy->CopyHeaderFrom(*this);
  return copy;
}

// ---- entity id

DgnEntityIdLinkage::DgnEntityIdLinkage(std::uint32_t value)
    : DgnLinkage(kKind, linkage_id::kEntityId, kLinkageUserData), value_(value) {}

void DgnEntityIdLinkage::SetValue(std::uint32_t value) {
  value_ = value;
  Touch();
}
void DgnEntityIdLinkage::WriteBody(ByteWriter& out) const { out.U32(value_); }

void DgnEntityIdLinkage::Dump(const DumpLineFn& print) const {
  Print(print, FormatText("V7 entity id attribute: id = %i, type: %s", static_cast<int>(value_), HeaderText().c_str()));
}

std::unique_ptr<DgnLinkage> DgnEntityIdLinkage::Clone() const {
  auto copy = std::make_unique<DgnEntityIdLinkage>(value_);
  copy->CopyHeaderFrom(*this);
  return copy;
}

// ---- DB link

DgnDbLinkLinkage::DgnDbLinkLinkage(std::uint16_t userDataId, std::uint16_t id, std::uint32_t mslink, std::uint8_t ltype)
    : DgnLinkage(kKind, userDataId, kLinkageUserData), id_(id), mslink_(mslink), ltype_(ltype) {}

void DgnDbLinkLinkage::SetId(std::uint16_t id) {
  id_ = id;
  Touch();
}
void DgnDbLinkLinkage::SetMslink(std::uint32_t mslink) {
  mslink_ = mslink;
  Touch();
}
void DgnDbLinkLinkage::SetLtype(std::uint8_t ltype) {
  ltype_ = ltype;
  Touch();
}
void DgnDbLinkLinkage::SetWord6(std::uint16_t word) {
  word6_ = word;
  Touch();
}
void DgnDbLinkLinkage::SetWord7(std::uint16_t word) {
  word7_ = word;
  Touch();
}

void DgnDbLinkLinkage::WriteBody(ByteWriter& out) const {
  out.U16(word2_);
  out.U16(id_);
  out.U16(static_cast<std::uint16_t>(mslink_ & 0xFFFF));
  out.U8(static_cast<std::uint8_t>((mslink_ >> 16) & 0xFF));
  out.U8(ltype_);
  out.U16(word6_);
  out.U16(word7_);
}

void DgnDbLinkLinkage::Dump(const DumpLineFn& print) const {
  Print(print, "DBLink attribute: " + HeaderText());
  Print(print, FormatText("    id = %i, mslink = %i, ltype = %i", id_, static_cast<int>(mslink_), ltype_));
}

std::unique_ptr<DgnLinkage> DgnDbLinkLinkage::Clone() const {
  // A copy is a new link to the same row: the words a new link starts with, not the source's.
  auto copy = std::make_unique<DgnDbLinkLinkage>(GetUserDataId(), id_, mslink_, ltype_);
  copy->CopyHeaderFrom(*this);
  return copy;
}

// ---- solid fill

DgnSolidFillLinkage::DgnSolidFillLinkage(std::uint32_t color)
    : DgnLinkage(kKind, linkage_id::kSolidFill, kLinkageUserData), color_(color) {}

void DgnSolidFillLinkage::SetColor(std::uint32_t color) {
  color_ = color;
  Touch();
}

void DgnSolidFillLinkage::WriteBody(ByteWriter& out) const {
  out.U32(first_);
  out.U32(color_);
  out.U32(third_);
}

void DgnSolidFillLinkage::Dump(const DumpLineFn& print) const {
  Print(print, "Solid fill attribute: " + HeaderText());
  Print(print, FormatText("    color: 0x%08x", color_));
}

std::unique_ptr<DgnLinkage> DgnSolidFillLinkage::Clone() const {
  auto copy = std::make_unique<DgnSolidFillLinkage>(color_);
  copy->CopyHeaderFrom(*this);
  return copy;
}

// ---- pattern fill

DgnPatternFillLinkage::DgnPatternFillLinkage() : DgnLinkage(kKind, linkage_id::kPatternFill, kLinkageUserData) {}
DgnPatternFillLinkage::DgnPatternFillLinkage(PatternFillRecord record)
    : DgnLinkage(kKind, linkage_id::kPatternFill, kLinkageUserData), record_(std::move(record)) {}

PatternFillRecord& DgnPatternFillLinkage::MutableRecord() {
  Touch();
  return record_;
}

PatternFillRecord DgnPatternFillLinkage::ReadRecord(ByteCursor& body) {
  PatternFillRecord r;
  r.flags = body.U32();
  const auto has = [&](std::uint32_t flag) { return (r.flags & flag) != 0; };
  if (has(0x0002)) r.slotA = body.F64();
  if (has(0x0001)) r.slotB = body.F64();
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
    body.RequireItems(count, 42);
    for (std::uint16_t i = 0; i < count; ++i) {
      PatternLine line;
      for (auto& v : line.values) v = body.F64();
      const std::uint16_t dashes = body.U16();
      body.RequireItems(dashes, 8);
      line.dashes.resize(dashes);
      for (auto& d : line.dashes) d = body.F64();
      r.lines.push_back(std::move(line));
    }
  }
  if (has(0x20000)) r.value20000 = body.F64();
  if (has(0x40000)) r.value40000 = body.U16();
  return r;
}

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

void DgnDependencyLinkage::SetRoots(DependencyHead head, std::vector<std::uint8_t> roots) {
  head_ = head;
  roots_ = std::move(roots);
  Touch();
}

std::vector<std::uint8_t> DgnDependencyLinkage::ReadRoots(ByteCursor& body, int type, std::uint16_t count) {
  std::vector<std::uint8_t> roots;
  const auto take = [&](std::size_t bytes) {
    const auto span = body.Take(bytes);
    roots.insert(roots.end(), span.begin(), span.end());
  };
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
        tagged();
        take(8);
        break;
      case 5:
        take(24);
        break;
      case 6: {
        const std::size_t start = body.Position();
        const std::uint32_t values = body.U32();
        body.Seek(start);
        body.RequireItems(values, 8);
        take(24 + 8 * std::size_t{values});
        break;
      }
      default:
        return roots;  // types 7-15 carry no root data
    }
  }
  return roots;
}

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
  copy->CopyHeaderFrom(*this);
  return copy;
}

// ---- text style

DgnTextStyleLinkage::DgnTextStyleLinkage(TextStyleRecord record)
    : DgnLinkage(kKind, linkage_id::kTextStyle, kLinkageUserData), record_(std::move(record)) {}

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

TextStyleRecord DgnTextStyleLinkage::ReadRecord(ByteCursor& body) {
  TextStyleRecord r;
  r.flagsA = body.U16();
  r.word2 = body.U16();
  r.flagsB = body.U32();
  for (std::size_t g = 0; g < kTextStyleGroups.size(); ++g) {
    if (!kTextStyleGroups[g].present(r.flagsA, r.flagsB)) continue;
    // Real files set flags whose fields their linkage has no room for; the flags still tell the style.
    if (body.Remaining() < LayoutSize(kTextStyleGroups[g].layout)) break;
    for (const char* c = kTextStyleGroups[g].layout; *c; ++c) {
      r.groups[g].push_back(*c == 'd' ? body.F64() : static_cast<double>(body.U32()));
    }
  }
  return r;
}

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

// ---- generic

DgnGenericLinkage::DgnGenericLinkage(std::uint16_t userDataId, std::uint8_t flags, std::vector<std::uint8_t> body)
    : DgnLinkage(kKind, userDataId, flags), body_(std::move(body)) {}

void DgnGenericLinkage::SetRawData(std::vector<std::uint8_t> body) {
  body_ = std::move(body);
  Touch();
}

void DgnGenericLinkage::WriteBody(ByteWriter& out) const { out.Append(body_); }

void DgnGenericLinkage::Dump(const DumpLineFn& print) const { Print(print, "Attribute type: " + HeaderText()); }

std::unique_ptr<DgnLinkage> DgnGenericLinkage::Clone() const {
  auto copy = std::make_unique<DgnGenericLinkage>(GetUserDataId(), GetFlags(), body_);
  return copy;
}

// ---- reading one linkage

std::unique_ptr<DgnLinkage> DecodeUserData(std::uint16_t id, std::uint8_t flags, ByteCursor& body) {
  if (IsDbLinkId(id)) {
    const std::uint16_t word2 = body.U16();
    const std::uint16_t key = body.U16();
    const std::uint16_t low = body.U16();
    const std::uint8_t high = body.U8();
    const std::uint8_t ltype = body.U8();
    auto link = std::make_unique<DgnDbLinkLinkage>(id, key, low | (std::uint32_t{high} << 16), ltype);
    link->word2_ = word2;
    link->word6_ = body.U16();
    link->word7_ = body.U16();
    return link;
  }
  switch (id) {
    case linkage_id::kString: {
      const std::uint32_t stringId = body.U32();
      const std::uint32_t length = body.U32();
      const auto text = body.Take(length);
      return std::make_unique<DgnStringLinkage>(stringId, std::string(text.begin(), text.end()));
    }
    case linkage_id::kEntityId:
      return std::make_unique<DgnEntityIdLinkage>(body.U32());
    case linkage_id::kSolidFill: {
      const std::uint32_t first = body.U32();
      auto fill = std::make_unique<DgnSolidFillLinkage>(body.U32());
      fill->first_ = first;
      fill->third_ = body.U32();
      return fill;
    }
    case linkage_id::kPatternFill:
      return std::make_unique<DgnPatternFillLinkage>(DgnPatternFillLinkage::ReadRecord(body));
    case linkage_id::kDependency: {
      DependencyHead head{body.U16(), body.U16(), body.U16(), body.U16()};
      auto roots = DgnDependencyLinkage::ReadRoots(body, (head.dlflags >> 10) & 0x0F, head.rootCount);
      return std::make_unique<DgnDependencyLinkage>(head, std::move(roots));
    }
    case linkage_id::kTextStyle:
      return std::make_unique<DgnTextStyleLinkage>(DgnTextStyleLinkage::ReadRecord(body));
    default:
      break;
  }
  auto span = body.Take(body.Remaining());
  return std::make_unique<DgnGenericLinkage>(id, flags, std::vector<std::uint8_t>(span.begin(), span.end()));
}

std::unique_ptr<DgnLinkage> ReadLinkage(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<DgnLinkage> linkage;
  if (bytes.size() < 8) throw FormatError(0, "linkage shorter than 8 bytes");
  const std::uint8_t flags = bytes[1];
  ByteCursor cursor(bytes);
  cursor.Skip(2);
  if ((flags & kLinkageUserData) == 0) {
    const std::uint16_t id = cursor.U16();
    const std::uint16_t low = cursor.U16();
    const std::uint8_t ltype = cursor.U8();
    const std::uint8_t high = cursor.U8();
    linkage = std::make_unique<DgnDmrsLinkage>(id, low | (std::uint32_t{high} << 16), ltype);
  } else {
    const std::uint16_t id = cursor.U16();
    ByteCursor body = cursor.Sub(cursor.Remaining());
    try {
      linkage = DecodeUserData(id, flags, body);
    } catch (const FormatError&) {
      // The declared size does not hold the kind's fields: keep the body as it stands.
      const auto raw = bytes.subspan(4);
      linkage = std::make_unique<DgnGenericLinkage>(id, flags, std::vector<std::uint8_t>(raw.begin(), raw.end()));
    }
  }
  linkage->flags_ = flags;
  linkage->KeepReadBytes(bytes);
  return linkage;
}

// ---- the list

DgnLinkageList::DgnLinkageList(const DgnLinkageList& source) { *this = source; }

DgnLinkageList& DgnLinkageList::operator=(const DgnLinkageList& source) {
  if (this == &source) return *this;
  linkages_.clear();
  for (const auto& linkage : source.linkages_) linkages_.push_back(linkage->Clone());
  tail_ = source.tail_;
  return *this;
}

bool DgnLinkageList::Parse(std::span<const std::uint8_t> area) {
  std::size_t position = 0;
  while (position < area.size()) {
    const std::size_t remaining = area.size() - position;
    const std::size_t size = remaining >= 2 ? LinkageSizeFromHeader(area[position], area[position + 1]) : 8;
    if (size > remaining) {
      tail_.assign(area.begin() + static_cast<std::ptrdiff_t>(position), area.end());
      return false;
    }
    linkages_.push_back(ReadLinkage(area.subspan(position, size)));
    position += size;
  }
  return true;
}

std::size_t DgnLinkageList::GetSize() const {
  std::size_t size = tail_.size();
  for (const auto& linkage : linkages_) size += linkage->Size();
  return size;
}

void DgnLinkageList::Write(ByteWriter& out, std::size_t recordStart) const {
  if (Empty()) return;
  if ((out.Size() - recordStart) % 2 != 0) out.U8(0);
  for (const auto& linkage : linkages_) linkage->Write(out);
  out.Append(tail_);
}

DgnLinkage& DgnLinkageList::Append(std::unique_ptr<DgnLinkage> linkage) {
  linkages_.push_back(std::move(linkage));
  return *linkages_.back();
}

DgnLinkage& DgnLinkageList::Prepend(std::unique_ptr<DgnLinkage> linkage) {
  linkages_.insert(linkages_.begin(), std::move(linkage));
  return *linkages_.front();
}

std::unique_ptr<DgnLinkage> DgnLinkageList::RemoveFirst() {
  if (linkages_.empty()) return nullptr;
  auto first = std::move(linkages_.front());
  linkages_.erase(linkages_.begin());
  return first;
}

std::unique_ptr<DgnLinkage> DgnLinkageList::RemoveLast() {
  if (linkages_.empty()) return nullptr;
  auto last = std::move(linkages_.back());
  linkages_.pop_back();
  return last;
}

std::unique_ptr<DgnLinkage> DgnLinkageList::Remove(const DgnLinkage* linkage) {
  const auto it = std::find_if(linkages_.begin(), linkages_.end(), [&](const auto& l) { return l.get() == linkage; });
  if (it == linkages_.end()) return nullptr;
  auto removed = std::move(*it);
  linkages_.erase(it);
  return removed;
}

void DgnLinkageList::Clear() {
  linkages_.clear();
  tail_.clear();
}

DgnLinkage* DgnLinkageList::Next(const DgnLinkage* cursor) const {
  auto it = linkages_.begin();
  if (cursor != nullptr) {
    it = std::find_if(linkages_.begin(), linkages_.end(), [&](const auto& l) { return l.get() == cursor; });
    if (it == linkages_.end()) return nullptr;
    ++it;
  }
  return it == linkages_.end() ? nullptr : it->get();
}

DgnLinkage* DgnLinkageList::NextWithUserDataId(const DgnLinkage* cursor, std::uint16_t id) const {
  for (DgnLinkage* l = Next(cursor); l != nullptr; l = Next(l))
    if (l->Kind() != LinkageKind::Dmrs && l->GetUserDataId() == id) return l;
  return nullptr;
}

DgnLinkage* DgnLinkageList::FindByUserDataId(std::uint16_t id) const { return NextWithUserDataId(nullptr, id); }

void DgnLinkageList::DumpAll(const DumpLineFn& print) const {
  for (const auto& linkage : linkages_) linkage->Dump(print);
}

template <class T>
T* DgnLinkageList::FindFirst(const std::function<bool(const T&)>& match) const {
  for (const auto& linkage : linkages_)
    if (auto* typed = linkage->template As<T>(); typed != nullptr && match(*typed)) return typed;
  return nullptr;
}

DgnDmrsLinkage& DgnLinkageList::AddDmrs(std::uint16_t id, std::uint32_t mslink, std::uint8_t ltype) {
  return static_cast<DgnDmrsLinkage&>(Append(std::make_unique<DgnDmrsLinkage>(id, mslink, ltype)));
}

DgnDmrsLinkage* DgnLinkageList::FindDmrs(std::uint16_t id) const {
  return FindFirst<DgnDmrsLinkage>([&](const DgnDmrsLinkage& l) { return l.GetId() == id; });
}

DgnStringLinkage& DgnLinkageList::AddString(std::uint32_t stringId, std::string_view bytes) {
  return static_cast<DgnStringLinkage&>(Append(std::make_unique<DgnStringLinkage>(stringId, std::string(bytes))));
}

DgnStringLinkage* DgnLinkageList::FindString(std::uint32_t stringId) const {
  return FindFirst<DgnStringLinkage>([&](const DgnStringLinkage& l) { return l.GetStringId() == stringId; });
}

std::optional<std::string> DgnLinkageList::GetString(std::uint32_t stringId) const {
  if (const auto* linkage = FindString(stringId)) return linkage->GetString();
  return std::nullopt;
}

bool DgnLinkageList::GetStringBuffer(std::uint32_t stringId, std::span<char> buffer) const {
  if (buffer.empty()) return false;
  const auto* linkage = FindString(stringId);
  const std::string_view text = linkage != nullptr ? std::string_view(linkage->GetString()) : std::string_view();
  const std::size_t count = std::min(buffer.size() - 1, text.size());
  std::copy_n(text.begin(), count, buffer.begin());
  buffer[count] = '\0';
  return linkage != nullptr;
}

DgnStringLinkage& DgnLinkageList::SetStringText(std::uint32_t stringId, std::string_view bytes) {
  // Setting the text a string already holds leaves it as read, so that saving it changes no byte.
  if (DgnStringLinkage* same = FindString(stringId); same != nullptr && same->GetString() == bytes) return *same;
  RemoveString(stringId);
  return AddString(stringId, bytes);
}

bool DgnLinkageList::RemoveString(std::uint32_t stringId) { return Remove(FindString(stringId)) != nullptr; }

DgnEntityIdLinkage& DgnLinkageList::AddEntityId(std::uint32_t value) {
  return static_cast<DgnEntityIdLinkage&>(Append(std::make_unique<DgnEntityIdLinkage>(value)));
}

DgnEntityIdLinkage* DgnLinkageList::FindEntityId() const {
  return FindFirst<DgnEntityIdLinkage>([](const DgnEntityIdLinkage&) { return true; });
}

std::uint32_t DgnLinkageList::GetEntityId() const {
  const auto* linkage = FindEntityId();
  return linkage != nullptr ? linkage->GetValue() : 0;
}

DgnDbLinkLinkage& DgnLinkageList::AddDbLink(std::uint16_t userDataId, std::uint16_t id, std::uint32_t mslink,
                                            std::uint8_t ltype) {
  return static_cast<DgnDbLinkLinkage&>(Append(std::make_unique<DgnDbLinkLinkage>(userDataId, id, mslink, ltype)));
}

DgnDependencyLinkage& DgnLinkageList::AddDependency(std::uint16_t appId, std::uint16_t appValue, int rootType,
                                                    std::vector<std::uint8_t> roots) {
  RemoveDependency(appId, appValue);
  DependencyHead head;
  head.appId = appId;
  head.appValue = appValue;
  head.dlflags = static_cast<std::uint16_t>((rootType << 10) | (2 << 8));
  head.rootCount = 1;
  return static_cast<DgnDependencyLinkage&>(Append(std::make_unique<DgnDependencyLinkage>(head, std::move(roots))));
}

DgnDependencyLinkage& DgnLinkageList::AddElementIdDependency(std::uint16_t appId, std::uint16_t appValue,
                                                             std::uint32_t low, std::uint32_t high) {
  ByteWriter root;
  root.U32(low);
  root.U32(high);
  return AddDependency(appId, appValue, 0, root.Release());
}

DgnDependencyLinkage& DgnLinkageList::AddTaggedDependency(std::uint16_t appId, std::uint16_t appValue, std::uint32_t a,
                                                          std::uint32_t b) {
  std::array<std::uint8_t, 40> root{};
  root[0] = 7;
  ByteWriter values;
  values.U32(a);
  values.U32(b);
  std::copy(values.Bytes().begin(), values.Bytes().end(), root.begin() + 8);
  return AddTaggedDependencyRaw(appId, appValue, root);
}

DgnDependencyLinkage& DgnLinkageList::AddTaggedDependencyRaw(std::uint16_t appId, std::uint16_t appValue,
                                                             std::span<const std::uint8_t, 40> root) {
  return AddDependency(appId, appValue, 2, std::vector<std::uint8_t>(root.begin(), root.end()));
}

DgnDependencyLinkage* DgnLinkageList::FindDependency(std::uint16_t appId, std::uint16_t appValue) const {
  return FindFirst<DgnDependencyLinkage>(
      [&](const DgnDependencyLinkage& l) { return l.GetHead().appId == appId && l.GetHead().appValue == appValue; });
}

bool DgnLinkageList::RemoveDependency(std::uint16_t appId, std::uint16_t appValue) {
  return Remove(FindDependency(appId, appValue)) != nullptr;
}

DgnSolidFillLinkage& DgnLinkageList::AddSolidFill(std::uint32_t color) {
  return static_cast<DgnSolidFillLinkage&>(Append(std::make_unique<DgnSolidFillLinkage>(color)));
}

DgnPatternFillLinkage& DgnLinkageList::AddPatternFill() {
  return static_cast<DgnPatternFillLinkage&>(Append(std::make_unique<DgnPatternFillLinkage>()));
}

}  // namespace mbx::dgn
