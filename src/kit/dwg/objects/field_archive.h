#pragma once

// The two archives that walk an object's field list: one reads the fields from an object's windows, the other
// writes them. A field list is written once, as a template over the archive, and serves both and all versions.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/dwg/container/bit_writer.h"
#include "kit/dwg/objects/head.h"

namespace mbx::kit::dwg {

/// A text that keeps how it was stored, where an object must be written back as it was read. Programs end each text
/// but an empty one with a zero in the files before 2007, and none in 2007; `otherEnd` says that this one was
/// stored the other way. A text moved to another version takes that version's way unless it was stored otherwise.
struct StoredText {
  std::string value;
  bool otherEnd = false;

  static bool Terminated(Version v, bool empty) { return !empty && !AtLeast(v, Version::R2007); }
  friend bool operator==(const StoredText&, const StoredText&) = default;
};

/// Handle codes as references are stored.
enum class RefCode : std::uint8_t { SoftOwner = 2, HardOwner = 3, SoftPointer = 4, HardPointer = 5 };

class FieldReader {
 public:
  FieldReader(ObjectStreams& streams, std::uint64_t ownHandle) : s_(streams), own_(ownHandle) {}
  static constexpr bool Reading() { return true; }
  Version V() const { return s_.data.FileVersion(); }
  BitReader& Data() { return s_.data; }

  void B(bool& v) { v = s_.data.B(); }
  void BB(std::uint8_t& v) { v = s_.data.BB(); }
  void RC(std::uint8_t& v) { v = s_.data.RC(); }
  void BS(std::uint16_t& v) { v = s_.data.BS(); }
  void BS(std::int16_t& v) { v = static_cast<std::int16_t>(s_.data.BS()); }
  void BL(std::uint32_t& v) { v = s_.data.BL(); }
  void BL(std::int32_t& v) { v = static_cast<std::int32_t>(s_.data.BL()); }
  void BD(double& v) { v = s_.data.BD(); }
  void RD(double& v) { v = s_.data.RD(); }
  void DD(double& v, double previous) { v = s_.data.DD(previous); }
  void BT(double& v) { v = s_.data.BT(); }
  void BE(Point3& v) { v = s_.data.BE(); }
  void ThreeBD(Point3& v) { v = s_.data.ThreeBD(); }
  void TwoRD(Point2& v) { v = s_.data.TwoRD(); }
  void TwoBD(Point2& v) { v = s_.data.TwoBD(); }
  void T(std::string& v) { v = s_.data.T(); }
  void T(StoredText& v) {
    bool terminated = false;
    v.value = s_.data.T(terminated);
    v.otherEnd = terminated != StoredText::Terminated(V(), v.value.empty());
  }
  void CMC(Colour& v) { v = s_.data.CMC(); }
  void H(std::uint64_t& v, RefCode) { v = s_.handles.H().Resolve(own_); }
  /// An absolute handle stored among the data rather than the handles.
  void DataH(std::uint64_t& v) { v = s_.data.H().value; }
  /// A count that bounds what follows: checked against the bits left, `minimumBits` per item.
  void Count(std::uint32_t& n, std::uint64_t minimumBits) {
    n = s_.data.BL();
    s_.data.RequireItems(n, minimumBits);
  }
  /// The same for a count stored as a bit short.
  void ShortCount(std::uint16_t& n, std::uint64_t minimumBits) {
    n = s_.data.BS();
    s_.data.RequireItems(n, minimumBits);
  }
  void HandleCount(std::uint32_t n) const { s_.handles.RequireItems(n, 8); }
  /// A count of texts, checked against the window that holds them: their own from 2007 on.
  void TextCount(std::uint32_t& n) {
    n = s_.data.BL();
    (AtLeast(V(), Version::R2007) ? s_.strings : s_.data).RequireItems(n, 2);
  }
  /// `n` raw bytes of the data window.
  void Bytes(std::vector<std::uint8_t>& v, std::uint32_t n) {
    s_.data.RequireBits(std::uint64_t{n} * 8);
    v.resize(n);
    s_.data.RawBytes(v.data(), n);
  }
  /// The rest of the data window, as bits packed from the most significant bit of the first byte.
  void TailBits(std::vector<std::uint8_t>& v, std::uint64_t& count) {
    count = s_.data.BitsLeft();
    Bits(v, count);
  }
  /// `count` bits of the data window, packed the same way.
  void Bits(std::vector<std::uint8_t>& v, std::uint64_t count) {
    s_.data.RequireBits(count);
    v.assign((count + 7) / 8, 0);
    for (std::uint64_t i = 0; i < count; i += 8) {
      const unsigned take = static_cast<unsigned>(std::min<std::uint64_t>(8, count - i));
      v[i / 8] = static_cast<std::uint8_t>(s_.data.Bits(take) << (8 - take));
    }
  }
  /// Whether another handle follows in the handle window.
  bool MoreHandles() const { return s_.handles.BitsLeft() >= 8; }
  /// A reference whose code the list does not fix, resolved to an absolute handle.
  void AnyH(std::uint8_t& code, std::uint64_t& v) {
    const HandleRef ref = s_.handles.H();
    code = ref.code <= 5 ? ref.code : static_cast<std::uint8_t>(RefCode::SoftPointer);
    v = ref.Resolve(own_);
  }

 private:
  ObjectStreams& s_;
  std::uint64_t own_;
};

/// A number that a DWG cannot hold: NaN or infinite, which no reader of the file takes as a coordinate, a size or an
/// angle. The builder of an object adds the object's handle and type.
class NonFiniteValue : public std::runtime_error {
 public:
  explicit NonFiniteValue(double given, std::uint64_t of = 0, std::uint16_t ofType = 0)
      : std::runtime_error(Describe(given, of, ofType)), value(given), handle(of), type(ofType) {}
  double value;
  std::uint64_t handle;
  std::uint16_t type;

 private:
  static std::string Describe(double value, std::uint64_t handle, std::uint16_t type);
};

class FieldWriter {
 public:
  FieldWriter(BitWriter& data, BitWriter& handles) : data_(data), handles_(handles) {}
  static constexpr bool Reading() { return false; }
  Version V() const { return data_.FileVersion(); }

  void B(bool& v) { data_.B(v); }
  void BB(std::uint8_t& v) { data_.BB(v); }
  void RC(std::uint8_t& v) { data_.RC(v); }
  void BS(std::uint16_t& v) { data_.BS(v); }
  void BS(std::int16_t& v) { data_.BS(static_cast<std::uint16_t>(v)); }
  void BL(std::uint32_t& v) { data_.BL(v); }
  void BL(std::int32_t& v) { data_.BL(static_cast<std::uint32_t>(v)); }
  void BD(double& v) { data_.BD(Finite(v)); }
  void RD(double& v) { data_.RD(Finite(v)); }
  void DD(double& v, double previous) { data_.DD(Finite(v), previous); }
  void BT(double& v) { data_.BT(Finite(v)); }
  void BE(Point3& v) { data_.BE(Finite(v)); }
  void ThreeBD(Point3& v) { data_.ThreeBD(Finite(v)); }
  void TwoRD(Point2& v) { data_.TwoRD(Finite(v)); }
  void TwoBD(Point2& v) { data_.TwoBD(Finite(v)); }
  void T(std::string& v) { data_.T(v); }
  void T(StoredText& v) { data_.T(v.value, StoredText::Terminated(V(), v.value.empty()) != v.otherEnd); }
  void CMC(Colour& v) { data_.CMC(v); }
  void H(std::uint64_t& v, RefCode code) { handles_.H({static_cast<std::uint8_t>(code), v}); }
  void DataH(std::uint64_t& v) { data_.H({0, v}); }
  void Count(std::uint32_t& n, std::uint64_t) { data_.BL(n); }
  void ShortCount(std::uint16_t& n, std::uint64_t) { data_.BS(n); }
  void HandleCount(std::uint32_t) {}
  void TextCount(std::uint32_t& n) { data_.BL(n); }
  void Bytes(std::vector<std::uint8_t>& v, std::uint32_t) { data_.RawBytes(v); }
  void TailBits(std::vector<std::uint8_t>& v, std::uint64_t& count) { Bits(v, count); }
  void Bits(std::vector<std::uint8_t>& v, std::uint64_t count) {
    data_.CopyBits(v, 0, std::min<std::uint64_t>(count, std::uint64_t{v.size()} * 8));
  }
  static constexpr bool MoreHandles() { return false; }
  void AnyH(std::uint8_t& code, std::uint64_t& v) { handles_.H({code, v}); }

 private:
  static double& Finite(double& v) {
    if (!std::isfinite(v)) throw NonFiniteValue(v);
    return v;
  }
  static Point3& Finite(Point3& p) {
    for (double* c : {&p.x, &p.y, &p.z}) Finite(*c);
    return p;
  }
  static Point2& Finite(Point2& p) {
    for (double* c : {&p.x, &p.y}) Finite(*c);
    return p;
  }

  BitWriter& data_;
  BitWriter& handles_;
};

}  // namespace mbx::kit::dwg
