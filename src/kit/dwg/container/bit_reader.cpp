/*
 * Decodes bit-packed drawing values, from raw bytes up to colours, handles and texts. Nearly
 * everything reduces to Bits, which advances one shared bit position and hands reads that are long
 * or close to the end of the bytes to BitsNearTheEnd. Many values start with a two-bit code that
 * either names a common value or tells how many bytes follow. Values carry no tags, so callers
 * must read them in the order they were stored, and the version decides which parts are present.
 * From R2007 on, T may read from a second reader, whose text area LocateStrings finds by working
 * backwards from the end of a window.
 */
#include "kit/dwg/container/bit_reader.h"

#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "base/code_page.h"

namespace mbx::kit::dwg {

std::string DecodeUnicodeEscapes(std::string_view text) {
  // Narrow texts carry characters outside their code page as \U+XXXX.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length test comes first, as it keeps the tests of the next characters and the four
    // digits inside the text.
    if (text[i] == '\\' && i + 7 <= text.size() && (text[i + 1] == 'U' || text[i + 1] == 'u') && text[i + 2] == '+') {
      std::uint32_t code = 0;
      bool hex = true;
      for (std::size_t k = i + 3; k < i + 7; ++k) {
        const char c = text[k];
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                   : -1;
        if (digit < 0) {
          hex = false;
          break;
        }
        code = code * 16 + static_cast<std::uint32_t>(digit);
      }
      // An escape for zero or for half a surrogate pair stays in the text as written, as does one
      // with a bad digit.
      if (hex && code != 0 && (code < 0xD800 || code > 0xDFFF)) {
        out += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
        // The loop's own step adds the seventh character of the escape.
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Codes 0x6 and 0x8 imply an offset of one and ignore the value. With own handle 0x20, code 0xC
// and value 5 give 0x1B; other codes are absolute.
std::uint64_t HandleRef::Resolve(std::uint64_t ownHandle) const {
  switch (code) {
    case 0x6:
      return ownHandle + 1;
    case 0x8:
      return ownHandle - 1;
    case 0xA:
      return ownHandle + value;
    case 0xC:
      return ownHandle - value;
    default:
      return value;
  }
}

BitReader::BitReader(std::span<const std::uint8_t> bytes, Version version, std::uint64_t baseOffset)
    : bytes_(bytes), version_(version), baseOffset_(baseOffset), limit_(std::uint64_t{bytes.size()} * 8) {}

void BitReader::Fail(const std::string& what) const { throw FormatError(FileOffset(), what); }

void BitReader::RequireBits(std::uint64_t count) const {
  // SeekBit and SetLimit keep bit_ at or below limit_, so the remainder cannot wrap, while adding
  // count to bit_ could.
  if (count > limit_ - bit_) {
    Fail(fmt::format("read of {} bits past the end of the data ({} left)", count, limit_ - bit_));
  }
}

void BitReader::RequireItems(std::uint64_t count, std::uint64_t minimumBits) const {
  // Dividing avoids the overflow that multiplying a huge count would bring. With 100 bits left and
  // at least 8 per item, 12 items pass and 13 fail. A minimum of zero turns the check off.
  if (minimumBits != 0 && count > (limit_ - bit_) / minimumBits) {
    Fail(fmt::format("count {} cannot fit in the {} bits left", count, limit_ - bit_));
  }
}

void BitReader::SeekBit(std::uint64_t bit) {
  if (bit > limit_) {
    Fail(fmt::format("bit position {} lies past the end of the data ({} bits)", bit, limit_));
  }
  bit_ = bit;
}

// The limit is checked against the bytes and not against the old limit, so a narrowed window can
// be widened again. A position beyond the new limit is pulled back to it.
void BitReader::SetLimit(std::uint64_t limit) {
  if (limit > std::uint64_t{bytes_.size()} * 8) {
    Fail(fmt::format("a size of {} bits exceeds the {} bytes that hold it", limit, bytes_.size()));
  }
  limit_ = limit;
  if (bit_ > limit_) {
    bit_ = limit_;
  }
}

std::uint64_t BitReader::BitsNearTheEnd(unsigned count) {
  RequireBits(count);
  // A zero count must leave here, as the shift by 64 - count below would be undefined.
  if (count == 0) return 0;
  // With an offset of up to 7 bits, 56 more still fit in one 64-bit word.
  if (count <= 56) {
    // Fewer than eight bytes remain: the missing ones count as zeros, which lie past every bit taken.
    const std::size_t at = static_cast<std::size_t>(bit_ / 8);
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      word = (word << 8) | (at + i < bytes_.size() ? bytes_[at + i] : 0u);
    }
    const unsigned offset = static_cast<unsigned>(bit_ % 8);
    bit_ += count;
    return (word << offset) >> (64 - count);
  }
  std::uint64_t value = 0;
  // Longer reads gather pieces that each end at a byte boundary or at the last bit wanted. They
  // come here even in the middle of the data, since Bits takes no more than 56 at once.
  for (unsigned i = 0; i < count;) {
    const std::uint64_t byte = bytes_[bit_ / 8];
    const unsigned shift = bit_ % 8;
    const unsigned take = std::min(8 - shift, count - i);
    const std::uint64_t piece = (byte >> (8 - shift - take)) & ((1u << take) - 1);
    value = (value << take) | piece;
    bit_ += take;
    i += take;
  }
  return value;
}

// The bits read are the value itself: 0 gives 0, 10 gives 2, 110 gives 6 and 111 gives 7.
std::uint8_t BitReader::ThreeB() {
  std::uint8_t value = 0;
  for (int i = 0; i < 3; ++i) {
    const bool bit = B();
    value = static_cast<std::uint8_t>((value << 1) | (bit ? 1 : 0));
    if (!bit) {
      break;
    }
  }
  return value;
}

std::uint8_t BitReader::RC() { return static_cast<std::uint8_t>(Bits(8)); }
// Raw values are little-endian byte sequences in the bit stream.
std::uint16_t BitReader::RS() {
  // Bits puts the first byte on top, so the stored bytes 34 12 arrive as 0x3412 and are swapped to
  // 0x1234.
  const auto v = static_cast<std::uint16_t>(Bits(16));
  return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}
std::uint32_t BitReader::RL() {
  const auto v = static_cast<std::uint32_t>(Bits(32));
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
double BitReader::RD() {
  // The low half needs a statement of its own: within one expression the order of the two reads
  // would be unspecified.
  const std::uint64_t low = RL();
  return std::bit_cast<double>(low | (std::uint64_t{RL()} << 32));
}

// Code 3 stands for 256 here, while BL and BD refuse it.
std::uint16_t BitReader::BS() {
  switch (BB()) {
    case 0:
      return RS();
    case 1:
      return RC();
    case 2:
      return 0;
    default:
      return 256;
  }
}

std::uint32_t BitReader::BL() {
  switch (BB()) {
    case 0:
      return RL();
    case 1:
      return RC();
    case 2:
      return 0;
    default:
      Fail("a bit long with the unused code 3");
  }
}

// Three bits give a length of 0 to 7 bytes, which follow with the lowest first.
std::uint64_t BitReader::BLL() {
  const auto length = static_cast<unsigned>(Bits(3));
  std::uint64_t value = 0;
  for (unsigned i = 0; i < length; ++i) {
    value |= std::uint64_t{RC()} << (8 * i);
  }
  return value;
}

double BitReader::BD() {
  switch (BB()) {
    case 0:
      return RD();
    case 1:
      return 1.0;
    case 2:
      return 0.0;
    default:
      Fail("a bit double with the unused code 3");
  }
}

// Groups come lowest first: the bytes 85 01 give 5 + (1 << 7) = 133. A tenth byte that still
// continues is an error.
std::uint64_t BitReader::UMC() {
  std::uint64_t value = 0;
  for (unsigned shift = 0; shift < 64; shift += 7) {
    const std::uint8_t byte = RC();
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) {
      return value;
    }
  }
  Fail("a modular char longer than 64 bits");
}

// The single byte 0x45 is -5. At most nine bytes are taken and the last gives six bits, so the
// magnitude stays below 2^62 and negating it cannot overflow.
std::int64_t BitReader::MC() {
  std::uint64_t value = 0;
  for (unsigned shift = 0; shift < 63; shift += 7) {
    const std::uint8_t byte = RC();
    if ((byte & 0x80) == 0) {
      value |= std::uint64_t{byte & 0x3Fu} << shift;
      const auto magnitude = static_cast<std::int64_t>(value);
      return (byte & 0x40) ? -magnitude : magnitude;
    }
    value |= std::uint64_t{byte & 0x7Fu} << shift;
  }
  Fail("a modular char longer than 64 bits");
}

// Each word gives 15 bits, lowest group first, and a third word that still continues is an error.
std::uint32_t BitReader::MS() {
  std::uint32_t value = 0;
  for (unsigned shift = 0; shift < 32; shift += 15) {
    const std::uint16_t word = RS();
    value |= std::uint32_t{word & 0x7FFFu} << shift;
    if ((word & 0x8000) == 0) {
      return value;
    }
  }
  Fail("a modular short longer than 32 bits");
}

// Unlike the raw values, the handle's bytes run from the highest down: 52 01 2F is code 5 with
// value 0x12F.
HandleRef BitReader::H() {
  const std::uint8_t head = RC();
  HandleRef ref;
  ref.code = head >> 4;
  const unsigned counter = head & 0x0F;
  if (counter > 8) {
    Fail(fmt::format("a handle of {} bytes", counter));
  }
  for (unsigned i = 0; i < counter; ++i) {
    ref.value = (ref.value << 8) | RC();
  }
  return ref;
}

double BitReader::DD(double previous) {
  const std::uint8_t code = BB();
  if (code == 0) {
    return previous;
  }
  if (code == 3) {
    return RD();
  }
  // The stored bytes replace the low four bytes of the previous value, and with code 2 also bytes 4 and 5.
  std::uint64_t raw = std::bit_cast<std::uint64_t>(previous);
  // Bytes 4 and 5 are stored ahead of the low four, so they must be read first.
  if (code == 2) {
    const std::uint64_t middle = RS();
    raw = (raw & ~0x0000FFFF00000000ull) | (middle << 32);
  }
  raw = (raw & ~0xFFFFFFFFull) | RL();
  return std::bit_cast<double>(raw);
}

double BitReader::BT() {
  // The version test must come first: before R2000 there is no flag bit, and reading one would
  // shift everything after it.
  if (AtLeast(version_, Version::R2000) && B()) {
    return 0.0;
  }
  return BD();
}

Point3 BitReader::BE() {
  if (AtLeast(version_, Version::R2000)) {
    if (B()) {
      return {0, 0, 1};
    }
  }
  return ThreeBD();
}

Point2 BitReader::TwoRD() {
  Point2 p;
  p.x = RD();
  p.y = RD();
  return p;
}
Point2 BitReader::TwoBD() {
  Point2 p;
  p.x = BD();
  p.y = BD();
  return p;
}
Point3 BitReader::ThreeBD() {
  Point3 p;
  p.x = BD();
  p.y = BD();
  p.z = BD();
  return p;
}
Point3 BitReader::ThreeRD() {
  Point3 p;
  p.x = RD();
  p.y = RD();
  p.z = RD();
  return p;
}

Colour BitReader::CMC() {
  Colour colour;
  colour.index = static_cast<std::int16_t>(BS());
  if (AtLeast(version_, Version::R2004)) {
    // Kept before the colour word below can replace the index, so that the writer can store the
    // same number again.
    colour.storedIndex = static_cast<std::uint16_t>(colour.index);
    colour.rgb = BL();
    switch (colour.rgb >> 24) {
      case 0xC0:
        colour.index = 256;
        break;
      case 0xC1:
        colour.index = 0;
        break;
      // A stored index of -5 with the word 0xC3000007 becomes -7.
      case 0xC3:
        // the index keeps its sign, by which a layer says it is off
        colour.index = static_cast<std::int16_t>((colour.index < 0 ? -1 : 1) * static_cast<int>(colour.rgb & 0xFF));
        break;
      default:
        break;  // a true colour, or none: the index stands
    }
    const std::uint8_t flags = RC();
    if (flags & 1) {
      colour.colourName = T();
    }
    if (flags & 2) {
      colour.bookName = T();
    }
  }
  return colour;
}

// The word holds the index in its low nine bits and the flags in its high byte: 0x8007 is index 7
// with a true colour following. The book handle itself is not read here; the caller learns of it
// through hasBookHandle.
Colour BitReader::ENC(bool& hasBookHandle) {
  Colour colour;
  hasBookHandle = false;
  const std::uint16_t word = BS();
  const std::uint16_t flags = word >> 8;
  colour.index = static_cast<std::int16_t>(word & 0x1FF);
  // A colour of a book is told by a colour object that the handles name; then no true colour follows here, though
  // the flag of one is set beside it.
  if (flags & 0x40) {
    hasBookHandle = true;
  } else if (flags & 0x80) {
    colour.rgb = BL();
  }
  if (flags & 0x20) {
    colour.transparency = BL();
  }
  return colour;
}

std::string BitReader::T() {
  bool terminated = false;
  return T(terminated);
}

std::string BitReader::T(bool& terminated) {
  if (AtLeast(version_, Version::R2007)) {
    BitReader& from = strings_ != nullptr ? *strings_ : *this;
    // Taken from the reader that supplies the text, so a collected span counts bits of the string
    // stream when there is one.
    const std::uint64_t begin = from.bit_;
    std::string text = from.TU(terminated);
    if (texts_ != nullptr) texts_->push_back({begin, from.bit_, text});
    return text;
  }
  const std::uint64_t begin = bit_;
  const std::uint16_t length = BS();
  // Checked before the buffer is made, so a false length fails without an allocation.
  RequireBits(std::uint64_t{length} * 8);
  std::string raw(length, '\0');
  for (std::uint16_t i = 0; i < length; ++i) {
    raw[i] = static_cast<char>(RC());
  }
  // Must be noted before the loop below strips every trailing zero.
  terminated = !raw.empty() && raw.back() == '\0';
  while (!raw.empty() && raw.back() == '\0') {
    raw.pop_back();
  }
  std::string text = DecodeUnicodeEscapes(DecodeToUtf8(raw, CodePage{codePage_}));
  if (texts_ != nullptr) texts_->push_back({begin, bit_, text});
  return text;
}

std::string BitReader::TU() {
  bool terminated = false;
  return TU(terminated);
}

// The length counts 16-bit units, trailing zeros included.
std::string BitReader::TU(bool& terminated) {
  const std::uint16_t length = BS();
  RequireBits(std::uint64_t{length} * 16);
  std::u16string units(length, u'\0');
  for (std::uint16_t i = 0; i < length; ++i) {
    units[i] = static_cast<char16_t>(RS());
  }
  terminated = !units.empty() && units.back() == u'\0';
  while (!units.empty() && units.back() == u'\0') {
    units.pop_back();
  }
  return Utf16ToUtf8(units);
}

std::uint32_t BitReader::TimeBL() {
  const std::uint32_t days = BL();
  // The milliseconds are read only to move past them; the next value starts after both.
  BL();
  return days;
}

void BitReader::RawBytes(std::uint8_t* out, std::size_t count) {
  // Checking the whole count first leaves `out` untouched when the data is too short.
  RequireBits(std::uint64_t{count} * 8);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = RC();
  }
}

// The layout is read from the end: a flag bit, a 16-bit size before it, and the texts before that.
// With end 1000 and a size of 100 bits, the size field starts at 983 and the texts at 883. The
// reader is not moved there, so the caller must seek to the result.
std::uint64_t LocateStrings(BitReader& strings, std::uint64_t end) {
  if (end < 1) strings.Fail("an object without room for its text flag");
  strings.SeekBit(end - 1);
  if (!strings.B()) {
    return end - 1;
  }
  if (end < 17) strings.Fail("an object without room for its text size");
  strings.SeekBit(end - 17);
  std::uint64_t size = strings.RS();
  std::uint64_t sizeAt = end - 17;
  // The top bit says that 15 higher bits lie in the word before: 0x8005 preceded by 0x0002 gives 5
  // + (2 << 15) = 65541 bits.
  if (size & 0x8000) {
    if (end < 33) strings.Fail("an object without room for its text size");
    strings.SeekBit(end - 33);
    size = (size & 0x7FFF) | (std::uint64_t{strings.RS()} << 15);
    sizeAt = end - 33;
  }
  if (size > sizeAt) {
    strings.Fail(fmt::format("a text stream of {} bits in an object of {}", size, sizeAt));
  }
  return sizeAt - size;
}

}  // namespace mbx::kit::dwg
