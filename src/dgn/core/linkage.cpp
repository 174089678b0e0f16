// Linkage headers and sizes, the linkages of fixed fields, and the reading of one linkage.

#include "dgn/core/linkage.h"

#include <algorithm>

#include "dgn/core/helpers_text.h"

namespace mbx::dgn {

namespace {

bool IsDbLinkId(std::uint16_t id) {
  return std::find(linkage_id::kDbLinks.begin(), linkage_id::kDbLinks.end(), id) != linkage_id::kDbLinks.end();
}

}  // namespace

// Turns the first two bytes of a linkage into its size in bytes. Without an exponent the length
// byte holds the word count less one, so 7 means 8 words or 16 bytes; with one it holds the count
// itself, to be shifted, so 128 with exponent 1 means 256 words or 512 bytes.
std::size_t LinkageSizeFromHeader(std::uint8_t lengthByte, std::uint8_t flags) {
  const unsigned exponent = flags & 0x0F;
  std::size_t words = (exponent != 0 && (flags & kLinkageExponentUsed) != 0) ? std::size_t{lengthByte} << exponent
                                                                             : std::size_t{lengthByte} + 1;
  // The least size is 4 words. A DMRS linkage relies on this: its length byte is 0, yet it takes 8
  // bytes.
  return 2 * std::max<std::size_t>(words, 4);
}

// Works out the header that holds a body of the given size, in the form LinkageSizeFromHeader
// reads back. The resulting size may exceed header plus body; Write fills the difference.
LinkageHeader ComputeLinkageHeader(std::size_t bodySize, std::uint8_t flags) {
  // Adds the 4 header bytes and rounds up to a multiple of 4 words: a 12-byte body gives 8 words,
  // a 13-byte body 12. Even an empty body gives 4, so the subtraction below cannot wrap.
  std::size_t words = ((bodySize + 11) / 2) & ~std::size_t{3};
  LinkageHeader header;
  unsigned exponent = 0;
  if (words <= 255) {
    header.lengthByte = static_cast<std::uint8_t>(words - 1);
  } else {
    // Halving rounds up so that the body still fits: 1028 words go to 514, 257 and 129 with
    // exponent 3, which states 1032 words.
    while (words > 255) {
      words = (words + 1) / 2;
      ++exponent;
    }
    header.lengthByte = static_cast<std::uint8_t>(words);
  }
  // The exponent is worked out anew, so whatever the low four bits of the given flags held is
  // dropped.
  header.flags = static_cast<std::uint8_t>((flags & 0xF0) | exponent);
  if (exponent != 0) header.flags |= kLinkageExponentUsed;
  // Taken from the stored byte and not from the words asked for, since rounding in the loop may
  // have raised the size.
  header.size =
      exponent == 0 ? 2 * (std::size_t{header.lengthByte} + 1) : 2 * (std::size_t{header.lengthByte} << exponent);
  return header;
}

// ---- DgnLinkage

DgnLinkage::DgnLinkage(LinkageKind kind, std::uint16_t userDataId, std::uint8_t flags)
    : kind_(kind), userDataId_(userDataId), flags_(flags) {}

std::uint8_t DgnLinkage::GetFlags() const {
  // A linkage that was read and not changed since reports its own bytes, which may differ from
  // what ComputeLinkageHeader would choose.
  if (!changed_ && read_.size() >= 2) return read_[1];
  // This bit is what ReadLinkage tells the two layouts apart by, so a DMRS linkage must never show
  // it.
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
  // Two header bytes and the 6 bytes that its WriteBody puts out.
  if (kind_ == LinkageKind::Dmrs) return 8;
  return ComputeLinkageHeader(GetBodySize(), flags_).size;
}

void DgnLinkage::Write(ByteWriter& out) const {
  // Unchanged linkages go back byte for byte, including padding and any bytes past the fields that
  // were decoded.
  if (!changed_ && !read_.empty()) {
    out.Append(read_);
    return;
  }
  const std::size_t start = out.Size();
  if (kind_ == LinkageKind::Dmrs) {
    // DMRS has neither a user data id nor padding: the body follows the two header bytes directly.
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
  // For example, a 15-byte body with its 4 header bytes makes 19, the header states 24, and 5
  // zeros follow.
  if (written < header.size) out.Zeros(header.size - written);
}

std::string DgnLinkage::HeaderText() const {
  // The figure after "size" is the raw length byte, not a count of bytes.
  return FormatText("0x%04x, size: 0x%02x, flags: 0x%02x", userDataId_, GetLengthByte(), GetFlags());
}

// Takes the id and flags only. The bytes kept from reading stay behind, so a clone is encoded from
// its fields.
void DgnLinkage::CopyHeaderFrom(const DgnLinkage& source) {
  userDataId_ = source.userDataId_;
  flags_ = source.flags_;
}

// Clears the changed mark as well, so it has to be the last step after a linkage is filled in.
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

// mslink is split: the low 16 bits, then ltype, then bits 16-23. 0x012345 is written as the word
// 0x2345, ltype and the byte 0x01. Bits above 23 have no place in the record.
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

// text_ holds the stored bytes with any prefix; they are decoded only on request, so the original
// form survives a rewrite.
std::string DgnStringLinkage::Utf8(CodePage page) const { return DecodeDgnText(text_, page); }

void DgnStringLinkage::WriteBody(ByteWriter& out) const {
  out.U32(stringId_);
  // The length counts bytes, not characters, and leaves out the padding that Write adds; the
  // reader relies on it to find the end of the text.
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

// Unlike in the DMRS layout, the high byte of mslink comes before ltype here. DecodeUserData reads
// the fields in this same order.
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

// The colour lies between two words that are kept as read, so changing the colour leaves them
// alone.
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
  // The constructor takes the id and flags, so CopyHeaderFrom is not needed. GetFlags may bring
  // along the exponent of the bytes read, which ComputeLinkageHeader replaces.
  auto copy = std::make_unique<DgnGenericLinkage>(GetUserDataId(), GetFlags(), body_);
  return copy;
}

// ---- reading one linkage

std::unique_ptr<DgnLinkage> DecodeUserData(std::uint16_t id, std::uint8_t flags, ByteCursor& body) {
  // Several ids share this layout, so they are looked up in a list ahead of the switch; the link
  // keeps the id it was found under.
  if (IsDbLinkId(id)) {
    const std::uint16_t word2 = body.U16();
    const std::uint16_t key = body.U16();
    const std::uint16_t low = body.U16();
    const std::uint8_t high = body.U8();
    const std::uint8_t ltype = body.U8();
    auto link = std::make_unique<DgnDbLinkLinkage>(id, key, low | (std::uint32_t{high} << 16), ltype);
    // The constructor does not take these words, so they are filled in here; a rewrite after a
    // change then keeps them.
    link->word2_ = word2;
    link->word6_ = body.U16();
    link->word7_ = body.U16();
    return link;
  }
  switch (id) {
    case linkage_id::kString: {
      const std::uint32_t stringId = body.U32();
      const std::uint32_t length = body.U32();
      // The stated length sets the end of the text, so zero padding after it does not become part
      // of the string.
      const auto text = body.Take(length);
      return std::make_unique<DgnStringLinkage>(stringId, std::string(text.begin(), text.end()));
    }
    case linkage_id::kEntityId:
      return std::make_unique<DgnEntityIdLinkage>(body.U32());
    case linkage_id::kSolidFill: {
      // Read into a variable first, because the object is built from the second word.
      const std::uint32_t first = body.U32();
      auto fill = std::make_unique<DgnSolidFillLinkage>(body.U32());
      fill->first_ = first;
      fill->third_ = body.U32();
      return fill;
    }
    case linkage_id::kPatternFill:
      return std::make_unique<DgnPatternFillLinkage>(DgnPatternFillLinkage::ReadRecord(body));
    case linkage_id::kDependency: {
      // The elements of a braced list are evaluated left to right, so the four reads follow the
      // order of the record. With parentheses the order would be unspecified.
      DependencyHead head{body.U16(), body.U16(), body.U16(), body.U16()};
      // Bits 10-13 of dlflags are handed on to say how the roots are to be read: 0x0400 gives 1.
      // Head and roots are consecutive in the body, so the head must be read before this.
      auto roots = DgnDependencyLinkage::ReadRoots(body, (head.dlflags >> 10) & 0x0F, head.rootCount);
      return std::make_unique<DgnDependencyLinkage>(head, std::move(roots));
    }
    case linkage_id::kTextStyle:
      return std::make_unique<DgnTextStyleLinkage>(DgnTextStyleLinkage::ReadRecord(body));
    default:
      break;
  }
  // Ids without a case above keep their whole body unread, so they can be copied and written like
  // the rest.
  auto span = body.Take(body.Remaining());
  return std::make_unique<DgnGenericLinkage>(id, flags, std::vector<std::uint8_t>(span.begin(), span.end()));
}

// Builds the linkage object for the bytes of exactly one linkage. The user data bit in the flags
// chooses between the fixed DMRS layout and a body whose layout depends on its id.
std::unique_ptr<DgnLinkage> ReadLinkage(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<DgnLinkage> linkage;
  // Covers all the fields of a DMRS linkage, which the branch below reads without further checks,
  // and agrees with the least size that LinkageSizeFromHeader gives.
  if (bytes.size() < 8) throw FormatError("linkage shorter than 8 bytes");
  const std::uint8_t flags = bytes[1];
  ByteCursor cursor(bytes);
  cursor.Skip(2);
  if ((flags & kLinkageUserData) == 0) {
    const std::uint16_t id = cursor.U16();
    const std::uint16_t low = cursor.U16();
    const std::uint8_t ltype = cursor.U8();
    const std::uint8_t high = cursor.U8();
    // Joins the two parts of the 24-bit number again: low 0x2345 and high 0x01 give 0x012345.
    linkage = std::make_unique<DgnDmrsLinkage>(id, low | (std::uint32_t{high} << 16), ltype);
  } else {
    const std::uint16_t id = cursor.U16();
    ByteCursor body = cursor.Sub(cursor.Remaining());
    // Only FormatError is caught; other exceptions, such as a failed allocation, pass on to the
    // caller.
    try {
      linkage = DecodeUserData(id, flags, body);
    } catch (const FormatError&) {
      // The declared size does not hold the kind's fields: keep the body as it stands.
      const auto raw = bytes.subspan(4);
      // Starts again from byte 4, after length, flags and id, because the failed attempt may have
      // moved the cursor.
      linkage = std::make_unique<DgnGenericLinkage>(id, flags, std::vector<std::uint8_t>(raw.begin(), raw.end()));
    }
  }
  // The constructors of the typed linkages set flags of their own; without this the other bits
  // read would be lost once the linkage is changed and encoded anew.
  linkage->flags_ = flags;
  // Keeps the whole linkage, header included, so that Size and Write reproduce it until a setter
  // is used.
  linkage->KeepReadBytes(bytes);
  return linkage;
}

}  // namespace mbx::dgn
