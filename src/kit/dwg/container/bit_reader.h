#pragma once

// Reading of the bit-coded values that DWG objects, header variables and classes are made of.
//
// The values are packed most significant bit first and are not byte-aligned, so a plain byte cursor cannot read
// them. Every read is checked against a bit limit: an object's data, its string stream and its handles are three
// windows of one body, and a lying size must stop at the window's end rather than read the neighbour's bits.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_cursor.h"
#include "kit/dwg/container/version.h"

namespace mbx::kit::dwg {

struct Point2 {
  double x = 0, y = 0;
  friend bool operator==(const Point2&, const Point2&) = default;
};
struct Point3 {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const Point3&, const Point3&) = default;
};

/// A reference to another object as stored: its code says how it relates (owner, pointer) and how the value is
/// coded (absolute, or an offset from the referring object's own handle).
struct HandleRef {
  std::uint8_t code = 0;
  std::uint64_t value = 0;

  /// The absolute handle that the reference names, given the handle of the object that holds it.
  std::uint64_t Resolve(std::uint64_t ownHandle) const;
  friend bool operator==(const HandleRef&, const HandleRef&) = default;
};

/// An entity colour: an index, and from 2004 on a true colour and book names.
struct Colour {
  std::int16_t index = 256;  ///< 256 by layer, 0 by block.
  std::uint32_t rgb = 0;     ///< 0xC2RRGGBB when a true colour is set; 0 otherwise.
  std::string colourName;
  std::string bookName;
  /// From 2004 on, the index as the file stored it beside the colour word that says the colour, so that a colour
  /// read is written back as it was; none for a colour made here.
  std::optional<std::uint16_t> storedIndex;
  /// From 2004 on, an entity's transparency as its colour stores it; none when the entity has none of its own.
  std::optional<std::uint32_t> transparency;
  friend bool operator==(const Colour& a, const Colour& b) {
    return a.index == b.index && a.rgb == b.rgb && a.colourName == b.colourName && a.bookName == b.bookName;
  }
};

/// The colour word from 2004 on of an index colour: by layer (256), by block (0) or an index of the palette. A layer
/// that is off keeps its colour negative in the index; the word holds the colour itself.
constexpr std::uint32_t IndexColourWord(std::int16_t index) {
  const int colour = index < 0 ? -index : index;
  if (colour == 256) return 0xC0000000u;
  if (colour == 0) return 0xC1000000u;
  return 0xC3000000u | (static_cast<std::uint32_t>(colour) & 0xFF);
}

/// Replaces the \\U+XXXX escapes of narrow drawing texts by the characters they stand for.
std::string DecodeUnicodeEscapes(std::string_view text);
/// Writes characters that `codePage` cannot hold as \\U+XXXX, so that no text loses characters in a narrow file.
std::string EncodeNarrow(std::string_view utf8, int codePage);

class BitReader {
 public:
  /// `baseOffset` is where `bytes` starts in the file, so that errors name file offsets.
  BitReader(std::span<const std::uint8_t> bytes, Version version, std::uint64_t baseOffset = 0);

  Version FileVersion() const { return version_; }
  std::uint64_t BitPosition() const { return bit_; }
  std::uint64_t BitLimit() const { return limit_; }
  std::uint64_t BitsLeft() const { return limit_ - bit_; }
  std::uint64_t FileOffset() const { return baseOffset_ + bit_ / 8; }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  std::uint64_t BaseOffset() const { return baseOffset_; }

  /// Moves within the current window; the limit itself is allowed.
  void SeekBit(std::uint64_t bit);
  /// Narrows reading to bits before `limit`, which must lie within the bytes.
  void SetLimit(std::uint64_t limit);

  bool B() { return Bits(1) != 0; }
  std::uint8_t BB() { return static_cast<std::uint8_t>(Bits(2)); }
  std::uint8_t ThreeB();  ///< Up to three bits, stopping at the first 0.
  std::uint16_t BS();
  std::uint32_t BL();
  std::uint64_t BLL();
  double BD();
  std::uint8_t RC();
  std::uint16_t RS();
  std::uint32_t RL();
  double RD();
  /// Up to 64 bits, most significant first. Inline, as every value is made of such reads: most take the next eight
  /// bytes at once, and the value is their top bits after the bit offset.
  std::uint64_t Bits(unsigned count) {
    const std::size_t at = static_cast<std::size_t>(bit_ / 8);
    if (count <= 56 && count <= limit_ - bit_ && at + 8 <= bytes_.size()) [[likely]] {
      std::uint64_t word;
      std::memcpy(&word, bytes_.data() + at, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      const unsigned offset = static_cast<unsigned>(bit_ % 8);
      bit_ += count;
      return count == 0 ? 0 : (word << offset) >> (64 - count);
    }
    return BitsNearTheEnd(count);
  }
  /// Modular char: 7 bits a byte, high bit continues; the signed form keeps a sign in bit 6 of the last byte.
  std::uint64_t UMC();
  std::int64_t MC();
  std::uint32_t MS();
  HandleRef H();
  /// A default double: only the bytes that differ from `previous` are stored.
  double DD(double previous);
  double BT();  ///< Thickness.
  Point3 BE();  ///< Extrusion.
  Point2 TwoRD();
  Point2 TwoBD();
  Point3 ThreeBD();
  Point3 ThreeRD();
  Colour CMC();
  /// Entity colour from 2004 on, with its flags for book handles and transparency.
  Colour ENC(bool& hasBookHandle);
  /// A text in the version's form: narrow in the drawing's code page before 2007, UTF-16 from 2007 on.
  std::string T();
  std::string TU();
  /// The same, telling whether the stored text ended in a zero, as most programs store it.
  std::string T(bool& terminated);
  std::string TU(bool& terminated);
  std::uint32_t TimeBL();  ///< Days and milliseconds as two BL; only the days are kept by callers that need none.
  void RawBytes(std::uint8_t* out, std::size_t count);

  [[noreturn]] void Fail(const std::string& what) const;
  void RequireBits(std::uint64_t count) const;
  /// Rejects a count that cannot fit in what is left when each item takes at least `minimumBits`.
  void RequireItems(std::uint64_t count, std::uint64_t minimumBits) const;

  /// The drawing's narrow code page as a Windows number (1252 by default).
  void SetCodePage(int codePage) { codePage_ = codePage; }
  /// From 2007 on an object's texts lie in a stream of their own; T() reads from it when one is set.
  void SetStringStream(BitReader* strings) { strings_ = strings; }
  /// Where a text lay in the body, from its length to its last byte, and what it read as.
  struct TextSpan {
    std::uint64_t begin = 0, end = 0;
    std::string value;
  };
  /// Collects the texts that T() reads, so that a check may compare them by value: a writer may end a narrow text
  /// with a NUL that reading leaves out. Null stops collecting.
  void CollectTexts(std::vector<TextSpan>* texts) { texts_ = texts; }

 private:
  std::uint64_t BitsNearTheEnd(unsigned count);

  std::span<const std::uint8_t> bytes_;
  Version version_;
  std::uint64_t baseOffset_;
  std::uint64_t bit_ = 0;
  std::uint64_t limit_;
  int codePage_ = 1252;
  BitReader* strings_ = nullptr;            // not owned
  std::vector<TextSpan>* texts_ = nullptr;  // not owned
};

/// Reads the bounds of a 2007 text stream that ends a window at bit `end`; returns where the texts start, which is
/// also where the window's other data ends.
std::uint64_t LocateStrings(BitReader& strings, std::uint64_t end);

}  // namespace mbx::kit::dwg
