#pragma once

// The library's small value containers: a byte string, an index of 32-bit values, a byte buffer, an array of
// fixed-size items and an array of doubles.
//
// Each grows in multiples of its grow step by its own formula, so capacities stay what stored callers expect; a
// growth that cannot get memory answers false and keeps the old contents. Texts are taken as views with their
// length: nothing reads past what a caller hands in looking for a terminator.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mbx::dgn {

/// A growable byte string that knows whether it ever held text: a string never assigned orders before every text,
/// the empty one included.
class DgnString {
 public:
  static constexpr std::uint32_t kAll = 0xFFFFFFFF;

  explicit DgnString(std::uint32_t step = 0) : step_(step) {}
  explicit DgnString(std::string_view text) { Set(text); }
  static DgnString Create() { return DgnString(); }
  static DgnString CreateFrom(std::string_view text) { return DgnString(text); }
  static DgnString CreateWithStep(std::uint32_t step) { return DgnString(step); }

  DgnString Clone() const { return *this; }
  /// Room for `n` bytes, terminator included.
  bool Reserve(std::uint32_t n);
  /// Replaces the text; an empty text leaves the string without a buffer. Answers the length.
  std::uint32_t Set(std::string_view text);
  std::uint32_t Assign(const DgnString& other) { return Set(other.View()); }
  /// Never null: a string without a buffer gets one holding the terminator.
  const char* CStr();
  std::string_view View() const { return text_; }
  std::uint32_t CopyTo(std::string& out) const;
  DgnString Concat(const DgnString& other) const;
  DgnString& AppendAssign(const DgnString& other) {
    AppendString(other);
    return *this;
  }

  /// Byte-wise order; a string without a buffer is 0 against no text and -1 against any text.
  int Compare(const std::optional<std::string_view>& text) const;
  /// The same with ASCII letters compared without regard to case.
  int CompareNoCase(const std::optional<std::string_view>& text) const;
  int CompareString(const DgnString& other) const { return Compare(other.View()); }
  int CompareStringNoCase(const DgnString& other) const { return CompareNoCase(other.View()); }
  bool Equals(const DgnString& other) const { return CompareStringNoCase(other) == 0; }
  bool NotEquals(const DgnString& other) const { return CompareStringNoCase(other) != 0; }
  bool Less(const DgnString& other) const { return CompareStringNoCase(other) < 0; }
  bool Greater(const DgnString& other) const { return CompareStringNoCase(other) > 0; }
  bool LessOrEqual(const DgnString& other) const { return CompareStringNoCase(other) <= 0; }
  bool GreaterOrEqual(const DgnString& other) const { return CompareStringNoCase(other) >= 0; }

  bool HasBuffer() const { return hasBuffer_; }
  bool IsEmpty() const { return text_.empty(); }
  void Clear();
  std::uint32_t GetLength() const { return static_cast<std::uint32_t>(text_.size()); }
  std::uint32_t GetCapacity() const { return capacity_; }
  /// The character at `pos`; 0 at the end or past it.
  char CharAt(std::uint32_t pos) const { return pos < text_.size() ? text_[pos] : '\0'; }
  /// The text from min(pos, length) on.
  const char* CharPtrAt(std::uint32_t pos) const { return text_.c_str() + std::min<std::size_t>(pos, text_.size()); }
  DgnString Substring(std::uint32_t pos, std::uint32_t count) const;

  /// Inserts the first `count` characters of `text` at min(pos, length); a count of 0 means the whole view, never
  /// more than it holds.
  void InsertChars(std::string_view text, std::uint32_t pos, std::uint32_t count = 0);
  void InsertString(const DgnString* other, std::uint32_t pos, std::uint32_t count = 0);
  void AppendChars(std::string_view text, std::uint32_t count = 0) { InsertChars(text, GetLength(), count); }
  void AppendString(const DgnString& other) { InsertString(&other, GetLength()); }
  /// Removes up to `count` characters from `pos`; nothing when pos is past the end. Answers the new length.
  std::uint32_t Delete(std::uint32_t pos, std::uint32_t count);
  /// The first position from `start` within `count` characters (kAll: to the end) where `text` stands, ASCII case
  /// aside; -1 when none.
  int Find(std::uint32_t start, std::uint32_t count, std::string_view text) const;

  /// The whole file becomes the text; an empty or unreadable file answers false and changes nothing.
  bool LoadFromFile(const std::filesystem::path& path);
  bool LoadFromFileString(const DgnString& path) { return LoadFromFile(std::string(path.View())); }
  /// Writes the text without terminator to a file created or emptied; true when all was written.
  bool SaveToFile(const std::filesystem::path& path) const;
  bool SaveToFileString(const DgnString& path) const { return SaveToFile(std::string(path.View())); }

 private:
  std::string text_;
  std::uint32_t capacity_ = 0;
  std::uint32_t step_ = 0;
  bool hasBuffer_ = false;
};

/// An index of 32-bit values that grows to take any index set; unset entries read 0.
class DgnUInt32Array {
 public:
  /// `step` 0 counts as 1.
  DgnUInt32Array(std::uint32_t capacity, std::uint32_t step);
  static DgnUInt32Array Create(std::uint32_t capacity, std::uint32_t step) { return {capacity, step}; }
  DgnUInt32Array Clone() const { return *this; }
  std::uint32_t Get(std::uint32_t i) const { return i < values_.size() ? values_[i] : 0; }
  bool Set(std::uint32_t i, std::uint32_t value);
  bool EnsureCapacity(std::uint32_t i);
  std::uint32_t GetCapacity() const { return static_cast<std::uint32_t>(values_.size()); }

 private:
  std::vector<std::uint32_t> values_;
  std::uint32_t step_;
};

namespace detail {
/// The capacity every stepped container grows to for `n`: the next multiple of the step above n.
std::size_t SteppedCapacity(std::size_t n, std::size_t step);
}  // namespace detail

/// Raw bytes with a length in use and a stepped capacity.
class DgnByteBuffer {
 public:
  /// `step` 0 gives 1024; the capacity starts at one step.
  explicit DgnByteBuffer(std::uint32_t step = 1024);
  static DgnByteBuffer Create() { return DgnByteBuffer(); }
  static DgnByteBuffer CreateSized(std::uint32_t step) { return DgnByteBuffer(step); }
  DgnByteBuffer Clone() const { return *this; }

  std::uint8_t ByteAt(std::size_t i) const { return bytes_[i]; }
  bool Reserve(std::size_t n);
  bool ReserveMore(std::size_t k) { return Reserve(length_ + k); }
  std::size_t GetLength() const { return length_; }
  std::size_t GetCapacity() const { return bytes_.size(); }
  std::uint8_t* GetData() { return bytes_.data(); }
  const std::uint8_t* GetData() const { return bytes_.data(); }
  std::span<const std::uint8_t> Bytes() const { return {bytes_.data(), length_}; }
  void Clear() { length_ = 0; }
  void Compact();
  /// k more bytes in use, their content unset.
  bool Extend(std::size_t k);
  bool Append(std::span<const std::uint8_t> bytes) { return Insert(bytes, length_); }
  bool Insert(std::span<const std::uint8_t> bytes, std::size_t pos);
  /// Removes n bytes at pos when bytes remain after them; otherwise shortens the length by n and answers false.
  bool Remove(std::size_t n, std::size_t pos);
  DgnByteBuffer AssignCopy(const DgnByteBuffer& other);

 private:
  std::vector<std::uint8_t> bytes_;  // sized to the capacity
  std::size_t length_ = 0;
  std::size_t step_;
};

/// Items of one size laid out with a stride that keeps each aligned.
class GrowableArray {
 public:
  /// `step` 0 gives 256, `alignment` 0 gives 1.
  GrowableArray(std::size_t itemSize, std::size_t step, std::size_t alignment);
  static GrowableArray Create(std::size_t itemSize, std::size_t step, std::size_t alignment) {
    return {itemSize, step, alignment};
  }
  GrowableArray Clone() const;

  void Clear() { count_ = 0; }
  std::size_t GetCount() const { return count_; }
  std::size_t GetStride() const { return stride_; }
  std::size_t GetCapacity() const { return stride_ == 0 ? 0 : bytes_.size() / stride_; }
  bool Extend(std::size_t n);
  std::uint8_t* GetData() { return bytes_.data(); }
  /// Item i, or null past the count.
  std::uint8_t* At(std::size_t i) { return i < count_ ? bytes_.data() + i * stride_ : nullptr; }
  void Compact();
  /// Copies n items laid out with this stride (one item size for n of 1) and counts them; with no items only makes
  /// room. A count of 0 copies nothing. The first new item, or null when no room could be had.
  std::uint8_t* Append(const std::uint8_t* items, std::size_t n);
  /// Makes room for n items at pos, copies them when given and counts them either way; the item at pos, or null.
  std::uint8_t* Insert(const std::uint8_t* items, std::size_t n, std::size_t pos);
  /// False, changing nothing, when the range runs past the count.
  bool Remove(std::size_t n, std::size_t pos);
  bool Reserve(std::size_t n);
  bool ReserveMore(std::size_t k) { return Reserve(count_ + k); }

 private:
  std::vector<std::uint8_t> bytes_;  // capacity × stride
  std::size_t count_ = 0;
  std::size_t itemSize_;
  std::size_t step_;
  std::size_t alignment_;
  std::size_t stride_;
};

class DoubleArray {
 public:
  /// `step` 0 gives 256; the capacity starts at one step.
  explicit DoubleArray(std::size_t step = 256);
  static DoubleArray Create(std::size_t step) { return DoubleArray(step); }
  static DoubleArray CreateDefault() { return DoubleArray(); }
  DoubleArray Clone() const { return *this; }

  /// Get, Set and At take any i below the capacity.
  double Get(std::size_t i) const { return values_[i]; }
  void Set(std::size_t i, double value) { values_[i] = value; }
  double* At(std::size_t i) { return values_.data() + i; }
  std::size_t GetCount() const { return count_; }
  std::size_t GetCapacity() const { return values_.size(); }
  bool Reserve(std::size_t n);
  bool ReserveMore(std::size_t k) { return Reserve(count_ + k); }
  void Clear() { count_ = 0; }
  void Compact();
  bool Extend(std::size_t k);
  bool Append(std::span<const double> values) { return Insert(values, count_); }
  bool Insert(std::span<const double> values, std::size_t pos);
  /// Only when values remain after the range; otherwise false and no change.
  bool Remove(std::size_t n, std::size_t pos);
  DoubleArray AssignCopy(const DoubleArray& other);

 private:
  std::vector<double> values_;  // sized to the capacity
  std::size_t count_ = 0;
  std::size_t step_;
};

}  // namespace mbx::dgn
