/*
 * Packs values into a growing bit stream in the forms that BitReader decodes, so a change to
 * either side's layout needs its match in the other. Bits appends at the current position, and the
 * value writers choose among the stored forms, often a short code in place of common values. The
 * version decides which flags and fields are written. From R2007 on, T sends texts to a separate
 * string writer when one is set, and AppendStrings later joins that stream to the object's own
 * bits.
 */
#include "kit/dwg/container/bit_writer.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/code_page.h"

namespace mbx::kit::dwg {

std::string EncodeNarrow(std::string_view utf8, int codePage) {
  const Encoded whole = EncodeFromUtf8(utf8, CodePage{codePage});
  // When the code page holds the whole text, the character-by-character pass is skipped.
  if (whole.exact) {
    return whole.bytes;
  }
  std::string out;
  const std::u16string units = Utf8ToUtf16(utf8);
  for (char16_t unit : units) {
    const std::string one = Utf16ToUtf8(std::u16string(1, unit));
    const Encoded piece = EncodeFromUtf8(one, CodePage{codePage});
    if (piece.exact) {
      out += piece.bytes;
    } else {
      // Seven characters and the closing NUL; a 16-bit unit never needs more than four digits.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\U+%04X", static_cast<unsigned>(unit));
      out += escape;
    }
  }
  return out;
}

// A new byte is added only when the position stands on a byte boundary, so the last byte is the
// one being filled. Writing 10110 with two bits of room puts 10 there and 110 at the top of the
// next byte. Bits of the value above `count` are masked off.
void BitWriter::Bits(std::uint64_t value, unsigned count) {
  // A byte at a time: the part of the value that fills the current byte, then whole bytes, then the rest.
  while (count > 0) {
    const unsigned used = static_cast<unsigned>(bit_ % 8);
    if (used == 0) bytes_.push_back(0);
    const unsigned room = 8 - used;
    const unsigned take = std::min(room, count);
    const auto piece = static_cast<unsigned>((value >> (count - take)) & ((1u << take) - 1));
    bytes_.back() |= static_cast<std::uint8_t>(piece << (room - take));
    bit_ += take;
    count -= take;
  }
}

void BitWriter::ThreeB(std::uint8_t value) {
  // Bits are written until the first 0 or three 1s: 0, 10, 110, 111.
  static constexpr std::uint8_t kPattern[8] = {0, 2, 6, 7, 7, 7, 7, 7};
  static constexpr unsigned kLength[8] = {1, 2, 3, 3, 3, 3, 3, 3};
  // Values other than 0, 2 and 6 are written as 111.
  const unsigned ones = value == 0 ? 0 : (value == 2 ? 1 : (value == 6 ? 2 : 3));
  Bits(kPattern[ones], kLength[ones]);
}

// Raw values are little-endian byte sequences in the bit stream.
void BitWriter::RS(std::uint16_t value) { Bits(static_cast<std::uint16_t>((value << 8) | (value >> 8)), 16); }

void BitWriter::RL(std::uint32_t value) {
  Bits((value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24), 32);
}

// The low half goes first, as BitReader::RD expects.
void BitWriter::RD(double value) {
  const auto raw = std::bit_cast<std::uint64_t>(value);
  RL(static_cast<std::uint32_t>(raw));
  RL(static_cast<std::uint32_t>(raw >> 32));
}

// 255 takes 10 bits and 300 takes 18, while 0 and 256 take only the two bits of their code.
void BitWriter::BS(std::uint16_t value) {
  if (value == 0) {
    BB(2);
  } else if (value == 256) {
    BB(3);
  } else if (value < 256) {
    BB(1);
    RC(static_cast<std::uint8_t>(value));
  } else {
    BB(0);
    RS(value);
  }
}

// 256 has no short code here and takes the full form, as the reader refuses code 3 for a BL.
void BitWriter::BL(std::uint32_t value) {
  if (value == 0) {
    BB(2);
  } else if (value < 256) {
    BB(1);
    RC(static_cast<std::uint8_t>(value));
  } else {
    BB(0);
    RL(value);
  }
}

// 0x1234 is written as length 2 and the bytes 34 12.
void BitWriter::BLL(std::uint64_t value) {
  std::uint8_t length = 0;
  while (length < 7 && (value >> (8 * length)) != 0) {
    ++length;
  }
  Bits(length, 3);
  for (std::uint8_t i = 0; i < length; ++i) {
    RC(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

void BitWriter::BD(double value) {
  // Comparing bits and not values keeps -0.0 out of the short form for zero, which would lose its
  // sign.
  const auto raw = std::bit_cast<std::uint64_t>(value);
  if (raw == std::bit_cast<std::uint64_t>(0.0)) {
    BB(2);
  } else if (raw == std::bit_cast<std::uint64_t>(1.0)) {
    BB(1);
  } else {
    BB(0);
    RD(value);
  }
}

// The test stands at the end so that zero still writes one byte.
void BitWriter::UMC(std::uint64_t value) {
  do {
    std::uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) {
      byte |= 0x80;
    }
    RC(byte);
  } while (value != 0);
}

void BitWriter::MC(std::int64_t value) {
  const bool negative = value < 0;
  // Negating as unsigned also works for the lowest 64-bit value, whose magnitude has no signed
  // form.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // Seven bits a byte; the last carries six and the sign.
  while (magnitude > 0x3F) {
    RC(static_cast<std::uint8_t>((magnitude & 0x7F) | 0x80));
    magnitude >>= 7;
  }
  RC(static_cast<std::uint8_t>(magnitude | (negative ? 0x40 : 0)));
}

// 0x8001 needs two words, 0x8001 with its continue bit and then 0x0001.
void BitWriter::MS(std::uint32_t value) {
  do {
    std::uint16_t word = value & 0x7FFF;
    value >>= 15;
    if (value != 0) {
      word |= 0x8000;
    }
    RS(word);
  } while (value != 0);
}

// Leading zero bytes are dropped, so a value of zero writes the head byte alone. The bound of 8
// also keeps the shift below 64 bits.
void BitWriter::H(const HandleRef& ref) {
  std::uint8_t length = 0;
  while (length < 8 && (ref.value >> (8 * length)) != 0) {
    ++length;
  }
  RC(static_cast<std::uint8_t>((ref.code << 4) | length));
  for (int i = length - 1; i >= 0; --i) {
    RC(static_cast<std::uint8_t>(ref.value >> (8 * i)));
  }
}

// The shortest form that rebuilds the value exactly is chosen by comparing bytes from the high
// end. The indexes count on a little-endian machine, where bytes 6 and 7 hold the sign and
// exponent. `previous` must equal the value the reader will pass, or the result differs.
void BitWriter::DD(double value, double previous) {
  std::uint8_t now[8], before[8];
  std::memcpy(now, &value, 8);
  std::memcpy(before, &previous, 8);
  if (std::memcmp(now, before, 8) == 0) {
    BB(0);
  } else if (std::memcmp(now + 4, before + 4, 4) == 0) {
    BB(1);
    for (int i = 0; i < 4; ++i) RC(now[i]);
  } else if (std::memcmp(now + 6, before + 6, 2) == 0) {
    BB(2);
    RC(now[4]);
    RC(now[5]);
    for (int i = 0; i < 4; ++i) RC(now[i]);
  } else {
    BB(3);
    RD(value);
  }
}

void BitWriter::BT(double value) {
  if (AtLeast(version_, Version::R2000)) {
    // A test of the bits, so that -0.0 goes through BD and keeps its sign.
    const bool zero = std::bit_cast<std::uint64_t>(value) == 0;
    B(zero);
    if (zero) {
      return;
    }
  }
  BD(value);
}

void BitWriter::BE(const Point3& value) {
  if (AtLeast(version_, Version::R2000)) {
    const bool standard = value == Point3{0, 0, 1};
    B(standard);
    if (standard) {
      return;
    }
  }
  ThreeBD(value);
}

void BitWriter::TwoRD(const Point2& value) {
  RD(value.x);
  RD(value.y);
}
void BitWriter::TwoBD(const Point2& value) {
  BD(value.x);
  BD(value.y);
}
void BitWriter::ThreeBD(const Point3& value) {
  BD(value.x);
  BD(value.y);
  BD(value.z);
}
void BitWriter::ThreeRD(const Point3& value) {
  RD(value.x);
  RD(value.y);
  RD(value.z);
}

void BitWriter::CMC(const Colour& value) {
  // A stored index takes precedence over `index`, and a colour word in `rgb` over one derived from
  // it. Code that changes the index of a colour that was read must reset both for the change to be
  // written.
  const bool asStored = value.storedIndex && AtLeast(version_, Version::R2004);
  BS(asStored ? *value.storedIndex : static_cast<std::uint16_t>(value.index));
  if (AtLeast(version_, Version::R2004)) {
    // From 2004 on the high byte says how the colour is given; readers take an index colour from the low byte.
    BL((value.rgb >> 24) != 0 ? value.rgb : IndexColourWord(value.index));
    // An empty name is left out altogether, and its flag tells the reader not to expect it.
    const std::uint8_t flags = (value.colourName.empty() ? 0 : 1) | (value.bookName.empty() ? 0 : 2);
    RC(flags);
    if (flags & 1) T(value.colourName);
    if (flags & 2) T(value.bookName);
  }
}

// A book colour sets both 0x8000 and 0x4000 but writes no true colour, matching the order in which
// the reader tests them. The handle must be written by the caller. A plain by-layer colour is the
// word 0x0100, which BS stores in two bits.
void BitWriter::ENC(const Colour& value, bool bookHandle) {
  std::uint16_t word = static_cast<std::uint16_t>(value.index) & 0x1FF;
  if (value.rgb != 0 || bookHandle) {
    word |= 0x8000;
  }
  if (bookHandle) {
    word |= 0x4000;
  }
  if (value.transparency) {
    word |= 0x2000;
  }
  BS(word);
  if (value.rgb != 0 && !bookHandle) {
    BL(value.rgb);
  }
  if (value.transparency) {
    BL(*value.transparency);
  }
}

void BitWriter::T(std::string_view utf8, bool terminated) {
  if (AtLeast(version_, Version::R2007)) {
    if (strings_ != nullptr) {
      strings_->TU(utf8, terminated);
    } else {
      TU(utf8, terminated);
    }
    return;
  }
  std::string narrow = EncodeNarrow(utf8, codePage_);
  if (terminated) narrow.push_back('\0');
  // Measured after encoding, since one escaped character takes seven bytes, and before the cast
  // below could cut the length short.
  if (narrow.size() > 0xFFFF) {
    throw std::length_error("a text longer than 65535 bytes cannot be stored in a drawing");
  }
  BS(static_cast<std::uint16_t>(narrow.size()));
  for (char c : narrow) {
    RC(static_cast<std::uint8_t>(c));
  }
}

void BitWriter::TU(std::string_view utf8, bool terminated) {
  std::u16string units = Utf8ToUtf16(utf8);
  // One less than the 16-bit count allows, which leaves room for the terminator.
  if (units.size() > 0xFFFE) {
    throw std::length_error("a text longer than 65534 characters cannot be stored in a drawing");
  }
  if (terminated) units.push_back(u'\0');
  BS(static_cast<std::uint16_t>(units.size()));
  for (char16_t unit : units) {
    RS(static_cast<std::uint16_t>(unit));
  }
}

void BitWriter::RawBytes(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    RC(byte);
  }
}

void BitWriter::CopyBits(std::span<const std::uint8_t> from, std::uint64_t fromBit, std::uint64_t count) {
  if (fromBit + count > std::uint64_t{from.size()} * 8) {
    throw std::out_of_range("BitWriter::CopyBits past the end of its source");
  }
  // Source and target may stand at different offsets within a byte, so bits are moved singly.
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t bit = fromBit + i;
    B((from[bit / 8] >> (7 - bit % 8)) & 1u);
  }
}

// Overwrites 32 bits already written, at any bit offset, and leaves the write position alone. Bits
// are cleared as well as set, so the old content does not matter.
void BitWriter::PatchRL(std::uint64_t bit, std::uint32_t value) {
  if (bit + 32 > bit_) {
    throw std::out_of_range("BitWriter::PatchRL past what was written");
  }
  const std::uint32_t raw = value;
  for (int i = 0; i < 32; ++i) {
    // RL is four RC little-endian, each most significant bit first.
    const int byteIndex = i / 8;
    const int bitInByte = 7 - i % 8;
    const bool set = (raw >> (byteIndex * 8 + bitInByte)) & 1u;
    const std::uint64_t at = bit + static_cast<std::uint64_t>(i);
    const auto mask = static_cast<std::uint8_t>(0x80u >> (at % 8));
    if (set) {
      bytes_[at / 8] |= mask;
    } else {
      bytes_[at / 8] &= static_cast<std::uint8_t>(~mask);
    }
  }
}

// Must come last in its window, as LocateStrings works back from the end. A stream of 0x8005 bits
// is followed by the words 0x0001 and 0x8005, high part first, and then the flag.
void BitWriter::AppendStrings(const BitWriter& strings) {
  const std::uint64_t size = strings.BitPosition();
  if (size == 0) return B(false);
  // The two size words carry 15 bits each.
  if (size >= (std::uint64_t{1} << 30)) throw std::length_error("the texts of one object exceed the file's limit");
  CopyBits(strings.Bytes(), 0, size);
  if (size >= 0x8000) {
    RS(static_cast<std::uint16_t>(size >> 15));
    RS(static_cast<std::uint16_t>((size & 0x7FFF) | 0x8000));
  } else {
    RS(static_cast<std::uint16_t>(size));
  }
  B(true);
}

}  // namespace mbx::kit::dwg
