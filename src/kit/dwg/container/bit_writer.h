#pragma once

// Writing of DWG's bit-coded values, each in its shortest form, so that what BitReader reads back is exactly what
// was given.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/container/version.h"

namespace mbx::kit::dwg {

class BitWriter {
 public:
  explicit BitWriter(Version version) : version_(version) {}

  Version FileVersion() const { return version_; }
  std::uint64_t BitPosition() const { return bit_; }
  /// The bytes so far; a partly written last byte is padded with zero bits.
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t> Release() { return std::move(bytes_); }

  void Bits(std::uint64_t value, unsigned count);
  void B(bool value) { Bits(value ? 1 : 0, 1); }
  void BB(std::uint8_t value) { Bits(value & 3u, 2); }
  void ThreeB(std::uint8_t value);
  void BS(std::uint16_t value);
  void BL(std::uint32_t value);
  void BLL(std::uint64_t value);
  void BD(double value);
  void RC(std::uint8_t value) { Bits(value, 8); }
  void RS(std::uint16_t value);
  void RL(std::uint32_t value);
  void RD(double value);
  void UMC(std::uint64_t value);
  void MC(std::int64_t value);
  void MS(std::uint32_t value);
  void H(const HandleRef& ref);
  void DD(double value, double previous);
  void BT(double value);
  void BE(const Point3& value);
  void TwoRD(const Point2& value);
  void TwoBD(const Point2& value);
  void ThreeBD(const Point3& value);
  void ThreeRD(const Point3& value);
  void CMC(const Colour& value);
  /// An entity's colour from 2004 on; with `bookHandle` the colour is a colour object's, whose handle the entity's
  /// handles carry.
  void ENC(const Colour& value, bool bookHandle = false);
  /// A text in the version's form; `terminated` stores a zero after it, as most programs do.
  void T(std::string_view utf8, bool terminated = false);
  void TU(std::string_view utf8, bool terminated = false);
  void RawBytes(std::span<const std::uint8_t> bytes);
  /// Copies `count` bits of another body, starting at `fromBit`.
  void CopyBits(std::span<const std::uint8_t> from, std::uint64_t fromBit, std::uint64_t count);
  /// Ends the data of a 2007 body or section: the texts written to `strings`, their size in bits and the flag
  /// that says whether there are any, so that a reader finds them backwards from the end.
  void AppendStrings(const BitWriter& strings);
  /// Overwrites 32 bits at a bit position already written, for a size known only later.
  void PatchRL(std::uint64_t bit, std::uint32_t value);

  void SetCodePage(int codePage) { codePage_ = codePage; }
  /// From 2007 on texts go to a stream of their own; T() writes to it when one is set.
  void SetStringStream(BitWriter* strings) { strings_ = strings; }

 private:
  std::vector<std::uint8_t> bytes_;
  Version version_;
  std::uint64_t bit_ = 0;
  int codePage_ = 1252;
  BitWriter* strings_ = nullptr;  // not owned
};

}  // namespace mbx::kit::dwg
