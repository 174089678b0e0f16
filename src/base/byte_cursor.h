#pragma once

// Bounds-checked reading and growable writing of little-endian binary data.
//
// Every reader of a file format goes through ByteCursor, so that no length, count or offset taken from a file is used
// before it has been checked against the bytes that are really there. A failed check throws FormatError with the
// absolute offset of the read that failed; parsers catch it at their boundary and report it, never as "end of data".

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace mbx {

/// A file's content broke its format, at a known byte offset where it has one.
class FormatError : public std::runtime_error {
 public:
  FormatError(std::uint64_t offset, const std::string& what);
  /// A fault with no place of its own in the file: the unpacked content of a compressed stream, or the file as a
  /// whole.
  explicit FormatError(const std::string& what);
  bool HasOffset() const { return hasOffset_; }
  /// The offset of the fault; 0 when it has none.
  std::uint64_t Offset() const { return offset_; }

 private:
  std::uint64_t offset_ = 0;
  bool hasOffset_ = false;
};

/// Reads little-endian values from a byte span. Never reads outside the span; every failure throws FormatError.
class ByteCursor {
 public:
  /// `baseOffset` is the position of `bytes` within the whole file, so that errors name file offsets.
  explicit ByteCursor(std::span<const std::uint8_t> bytes, std::uint64_t baseOffset = 0)
      : bytes_(bytes), baseOffset_(baseOffset) {}

  std::size_t Position() const { return position_; }
  std::uint64_t FileOffset() const { return baseOffset_ + position_; }
  std::size_t Size() const { return bytes_.size(); }
  std::size_t Remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return position_ == bytes_.size(); }

  /// Moves to an absolute position within the span; the end itself is allowed.
  void Seek(std::size_t position);
  void Skip(std::size_t count);

  template <class T>
  requires std::is_arithmetic_v<T> T Read() {
    T value;
    std::memcpy(&value, Take(sizeof(T)).data(), sizeof(T));
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
      value = ByteSwap(value);
    }
    return value;
  }

  std::uint8_t U8() { return Read<std::uint8_t>(); }
  std::uint16_t U16() { return Read<std::uint16_t>(); }
  std::uint32_t U32() { return Read<std::uint32_t>(); }
  std::uint64_t U64() { return Read<std::uint64_t>(); }
  std::int16_t I16() { return Read<std::int16_t>(); }
  std::int32_t I32() { return Read<std::int32_t>(); }
  std::int64_t I64() { return Read<std::int64_t>(); }
  double F64() { return Read<double>(); }
  float F32() { return Read<float>(); }

  /// The next `count` bytes, consumed.
  std::span<const std::uint8_t> Take(std::size_t count);
  /// The next `count` bytes as a cursor of their own, with file offsets preserved.
  ByteCursor Sub(std::size_t count);

  /// Checks that `count` items of `itemSize` bytes each can still be read, before anything is allocated for them.
  void RequireItems(std::uint64_t count, std::size_t itemSize) const;

  [[noreturn]] void Fail(const std::string& what) const;

 private:
  template <class T>
  static T ByteSwap(T value) {
    auto raw = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
    std::reverse(raw.begin(), raw.end());
    return std::bit_cast<T>(raw);
  }

  std::span<const std::uint8_t> bytes_;
  std::uint64_t baseOffset_ = 0;
  std::size_t position_ = 0;
};

/// Appends little-endian values to a growable buffer, and patches values already written.
class ByteWriter {
 public:
  std::size_t Size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t> Release() { return std::move(bytes_); }
  void Reserve(std::size_t size) { bytes_.reserve(size); }

  template <class T>
  requires std::is_arithmetic_v<T>
  void Write(T value) {
    static_assert(std::endian::native == std::endian::little, "ByteWriter assumes a little-endian machine");
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
    bytes_.insert(bytes_.end(), raw, raw + sizeof(T));
  }

  /// Overwrites a value at `position`, which must already have been written.
  template <class T>
  requires std::is_arithmetic_v<T>
  void Patch(std::size_t position, T value) {
    if (position + sizeof(T) > bytes_.size()) {
      throw std::out_of_range("ByteWriter::Patch past the end");
    }
    std::memcpy(bytes_.data() + position, &value, sizeof(T));
  }

  void U8(std::uint8_t value) { Write(value); }
  void U16(std::uint16_t value) { Write(value); }
  void U32(std::uint32_t value) { Write(value); }
  void U64(std::uint64_t value) { Write(value); }
  void I16(std::int16_t value) { Write(value); }
  void I32(std::int32_t value) { Write(value); }
  void F64(double value) { Write(value); }
  void Append(std::span<const std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  void Append(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  void Zeros(std::size_t count) { bytes_.resize(bytes_.size() + count, 0); }
  /// Drops what was written past `size`.
  void Truncate(std::size_t size) { bytes_.resize(std::min(size, bytes_.size())); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace mbx
