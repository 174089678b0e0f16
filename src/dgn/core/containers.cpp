/*
 * A string, a byte buffer and arrays that grow in steps. Reserve and EnsureCapacity grow through
 * Grow, which turns a failed allocation into false, and the callers pass that on as false, null or
 * an unchanged value. In the byte buffer, GrowableArray and DoubleArray the size of the backing
 * store is the capacity, while a separate counter marks the part in use; what lies behind it is
 * spare room and not content. Inserting makes room first, then shifts the tail, and raises the
 * counter last.
 */
#include "dgn/core/containers.h"

#include <cstring>
#include <new>

#include "dgn/core/file_access.h"

namespace mbx::dgn {

namespace {

// Changes only A to Z, independent of the locale; the bytes of multi-byte UTF-8 characters pass
// through unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Orders by unsigned byte value, so bytes from 0x80 up sort after ASCII even where char is signed.
// When one text is the start of the other, the shorter comes first: "ab" before "abc".
int CompareBytes(std::string_view a, std::string_view b, bool noCase) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(noCase ? LowerAscii(a[i]) : a[i]);
    const auto y = static_cast<unsigned char>(noCase ? LowerAscii(b[i]) : b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

/// Runs a growth; a failed allocation leaves the container as it was and answers false.
template <class F>
bool Grow(F&& grow) {
  try {
    grow();
    return true;
  } catch (const std::bad_alloc&) {
    // The standard containers throw this instead of bad_alloc when the requested size exceeds
    // their maximum.
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

}  // namespace

// DgnString

bool DgnString::Reserve(std::uint32_t n) {
  // hasBuffer_ is tested too, because a string without a buffer must gain one even when the
  // capacity would do.
  if (capacity_ >= n && hasBuffer_) return true;
  std::uint32_t capacity = n;
  // Grows from the present capacity in whole steps: capacity 10, step 16 and n 20 give 10 + 25 /
  // 16 * 16 = 26. A step of 0 takes exactly n.
  if (step_ > 0 && capacity_ < n) capacity = capacity_ + (n - capacity_ + step_ - 1) / step_ * step_;
  if (capacity < capacity_) capacity = capacity_;
  if (!Grow([&] { text_.reserve(capacity); })) return false;
  capacity_ = capacity;
  hasBuffer_ = true;
  return true;
}

std::uint32_t DgnString::Set(std::string_view text) {
  if (hasBuffer_ && text.data() == text_.data() && text.size() == text_.size()) return GetLength();
  if (text.empty()) {
    Clear();
    return 0;
  }
  // The text may point into this string, whose characters Clear discards, so it is copied first.
  std::string copy(text);
  Clear();
  if (!Reserve(static_cast<std::uint32_t>(copy.size() + 1))) return 0;
  text_ = std::move(copy);
  return GetLength();
}

// Gives a string without a buffer an empty one. That is visible afterwards: Compare with no text
// then answers 1 instead of 0.
const char* DgnString::CStr() {
  if (!hasBuffer_) Reserve(1);
  return text_.c_str();
}

std::uint32_t DgnString::CopyTo(std::string& out) const {
  out = text_;
  return GetLength();
}

DgnString DgnString::Concat(const DgnString& other) const {
  DgnString result = *this;
  result.AppendString(other);
  return result;
}

// A string without a buffer equals an absent text and sorts before every present one, the empty
// text included.
int DgnString::Compare(const std::optional<std::string_view>& text) const {
  if (!hasBuffer_) return text ? -1 : 0;
  if (!text) return 1;
  return CompareBytes(text_, *text, false);
}

int DgnString::CompareNoCase(const std::optional<std::string_view>& text) const {
  if (!hasBuffer_) return text ? -1 : 0;
  if (!text) return 1;
  return CompareBytes(text_, *text, true);
}

// Returns to the state without a buffer, which Compare tells apart from an empty text.
void DgnString::Clear() {
  text_.clear();
  text_.shrink_to_fit();
  capacity_ = 0;
  hasBuffer_ = false;
}

DgnString DgnString::Substring(std::uint32_t pos, std::uint32_t count) const {
  DgnString result;
  const std::uint32_t length = GetLength();
  if (pos >= length) return result;
  // Cut to what is left, so length 5, pos 3 and count 10 give the last 2 characters.
  count = std::min(count, length - pos);
  if (count > 0) result.Set(std::string_view(text_).substr(pos, count));
  return result;
}

// A count of 0 means the whole text, and a position past the end appends. The reserved size
// includes one byte for the terminator.
void DgnString::InsertChars(std::string_view text, std::uint32_t pos, std::uint32_t count) {
  const auto n = static_cast<std::uint32_t>(count == 0 ? text.size() : std::min<std::size_t>(count, text.size()));
  pos = std::min(pos, GetLength());
  if (!Reserve(GetLength() + n + 1)) return;
  text_.insert(pos, text.substr(0, n));
}

void DgnString::InsertString(const DgnString* other, std::uint32_t pos, std::uint32_t count) {
  if (other == nullptr) return;
  const std::string copy = other->text_;  // the other string may be this one
  InsertChars(copy, pos, count);
}

std::uint32_t DgnString::Delete(std::uint32_t pos, std::uint32_t count) {
  const std::uint32_t length = GetLength();
  if (pos > length) return length;
  text_.erase(pos, std::min(count, length - pos));
  return GetLength();
}

// Searches without regard to ASCII case, and the whole match must lie within the count characters
// from start: start 2, count 4 and a text of 3 can match only at 2 or 3. The result counts from
// the beginning of the string, not from start. An empty text matches at start, unless the string
// itself is empty.
int DgnString::Find(std::uint32_t start, std::uint32_t count, std::string_view text) const {
  const std::size_t length = text_.size();
  if (!hasBuffer_ || text_.empty() || start > length) return -1;
  const std::size_t n = std::min<std::size_t>(count, length - start);
  const std::size_t k = text.size();
  if (n < k) return -1;
  for (std::size_t i = start; i + k <= start + n; ++i) {
    if (CompareBytes(std::string_view(text_).substr(i, k), text, true) == 0) return static_cast<int>(i);
  }
  return -1;
}

bool DgnString::LoadFromFile(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t length = 0;
  if (!DgnReadWholeFile(path.string(), bytes, length)) return false;
  // An empty file takes the path through Clear and leaves the string without a buffer.
  Set(std::string_view(reinterpret_cast<const char*>(bytes.data()), length));
  return true;
}

bool DgnString::SaveToFile(const std::filesystem::path& path) const {
  if (text_.size() > UINT32_MAX) return false;
  return DgnWriteWholeFile(path.string(), reinterpret_cast<const std::uint8_t*>(text_.data()),
                           static_cast<std::uint32_t>(text_.size()));
}

// DgnUInt32Array

DgnUInt32Array::DgnUInt32Array(std::uint32_t capacity, std::uint32_t step) : step_(step == 0 ? 1 : step) {
  Grow([&] { values_.assign(capacity, 0); });
}

bool DgnUInt32Array::EnsureCapacity(std::uint32_t i) {
  if (values_.size() > i) return true;
  // i is an index, so i + 1 values are needed, rounded to whole steps: step 10 and i 10 give 21 /
  // 10 * 10 = 20. The sum is formed in size_t so that it does not wrap at 32 bits.
  const std::size_t capacity = (std::size_t{step_} + i + 1) / step_ * step_;
  return Grow([&] { values_.resize(capacity, 0); });
}

// Writing past the end grows the array, and the values skipped over read as 0.
bool DgnUInt32Array::Set(std::uint32_t i, std::uint32_t value) {
  if (!EnsureCapacity(i)) return false;
  values_[i] = value;
  return true;
}

// The multiple of step strictly above n, so spare room always remains: with step 256, n 255 gives
// 256 and n 256 gives 512. The step must not be 0, which the constructors see to.
std::size_t detail::SteppedCapacity(std::size_t n, std::size_t step) { return (n + step) / step * step; }

// DgnByteBuffer

DgnByteBuffer::DgnByteBuffer(std::uint32_t step) : step_(step == 0 ? 1024 : step) {
  Grow([&] { bytes_.resize(step_); });
}

bool DgnByteBuffer::Reserve(std::size_t n) {
  if (bytes_.size() >= n) return true;
  return Grow([&] { bytes_.resize(detail::SteppedCapacity(n, step_)); });
}

void DgnByteBuffer::Compact() { bytes_.resize(length_ == 0 ? 16 : length_); }

// Lengthens the content without writing to it; the caller fills the new bytes.
bool DgnByteBuffer::Extend(std::size_t k) {
  if (!ReserveMore(k)) return false;
  length_ += k;
  return true;
}

// The source must not lie in this buffer, since growing and shifting move its bytes before they
// are copied. With length 5, pos 2 and 3 new bytes, bytes 2 to 4 move to 5 to 7.
bool DgnByteBuffer::Insert(std::span<const std::uint8_t> bytes, std::size_t pos) {
  if (!ReserveMore(bytes.size())) return false;
  pos = std::min(pos, length_);
  std::memmove(bytes_.data() + pos + bytes.size(), bytes_.data() + pos, length_ - pos);
  if (!bytes.empty()) std::memcpy(bytes_.data() + pos, bytes.data(), bytes.size());
  length_ += bytes.size();
  return true;
}

bool DgnByteBuffer::Remove(std::size_t n, std::size_t pos) {
  if (pos + n < length_) {
    // The ranges may overlap, hence memmove: length 10, pos 2 and n 3 move bytes 5 to 9 down to 2
    // to 6.
    std::memmove(bytes_.data() + pos, bytes_.data() + pos + n, length_ - pos - n);
    length_ -= n;
    return true;
  }
  length_ = n > length_ ? 0 : length_ - n;
  return false;
}

DgnByteBuffer DgnByteBuffer::AssignCopy(const DgnByteBuffer& other) {
  const std::vector<std::uint8_t> copy(other.Bytes().begin(), other.Bytes().end());  // other may be this buffer
  Clear();
  Append(copy);
  return *this;
}

// GrowableArray

GrowableArray::GrowableArray(std::size_t itemSize, std::size_t step, std::size_t alignment)
    : itemSize_(itemSize), step_(step == 0 ? 256 : step), alignment_(alignment == 0 ? 1 : alignment) {
  // Item size rounded up to the alignment: 10 bytes aligned to 8 take 16. Offsets and capacities
  // count in this stride.
  stride_ = (itemSize_ + alignment_ - 1) / alignment_ * alignment_;
  Grow([&] { bytes_.resize(step_ * stride_); });
}

GrowableArray GrowableArray::Clone() const {
  GrowableArray copy(itemSize_, step_, alignment_);
  if (count_ > 0 && copy.Append(bytes_.data(), count_) == nullptr) copy.count_ = 0;
  return copy;
}

bool GrowableArray::Reserve(std::size_t n) {
  if (GetCapacity() >= n) return true;
  return Grow([&] { bytes_.resize(detail::SteppedCapacity(n, step_) * stride_); });
}

bool GrowableArray::Extend(std::size_t n) {
  if (!ReserveMore(n)) return false;
  count_ += n;
  return true;
}

void GrowableArray::Compact() { bytes_.resize((count_ == 0 ? 1 : count_) * stride_); }

// Returns the address of the first new item, valid until the array grows again. With null items it
// only makes room: the count stays, and the caller gets the place to fill. A single item is read
// at its bare size, while several must lie one stride apart in the source.
std::uint8_t* GrowableArray::Append(const std::uint8_t* items, std::size_t n) {
  if (!ReserveMore(n)) return nullptr;
  std::uint8_t* first = bytes_.data() + count_ * stride_;
  if (items != nullptr && n > 0) {
    std::memcpy(first, items, n == 1 ? itemSize_ : n * stride_);
    count_ += n;
  }
  return first;
}

// Unlike Append, null items still raise the count, leaving a gap for the caller to fill. The
// source is read in whole strides, even for one item.
std::uint8_t* GrowableArray::Insert(const std::uint8_t* items, std::size_t n, std::size_t pos) {
  if (!ReserveMore(n)) return nullptr;
  pos = std::min(pos, count_);
  std::uint8_t* at = bytes_.data() + pos * stride_;
  std::memmove(at + n * stride_, at, (count_ - pos) * stride_);
  if (items != nullptr) std::memcpy(at, items, n * stride_);
  count_ += n;
  return at;
}

bool GrowableArray::Remove(std::size_t n, std::size_t pos) {
  if (pos + n > count_) return false;
  std::uint8_t* at = bytes_.data() + pos * stride_;
  std::memmove(at, at + n * stride_, (count_ - pos - n) * stride_);
  count_ -= n;
  return true;
}

// DoubleArray

DoubleArray::DoubleArray(std::size_t step) : step_(step == 0 ? 256 : step) {
  Grow([&] { values_.resize(step_); });
}

bool DoubleArray::Reserve(std::size_t n) {
  if (values_.size() >= n) return true;
  return Grow([&] { values_.resize(detail::SteppedCapacity(n, step_)); });
}

void DoubleArray::Compact() { values_.resize(count_ == 0 ? 16 : count_); }

bool DoubleArray::Extend(std::size_t k) {
  if (!ReserveMore(k)) return false;
  count_ += k;
  return true;
}

bool DoubleArray::Insert(std::span<const double> values, std::size_t pos) {
  if (!ReserveMore(values.size())) return false;
  pos = std::min(pos, count_);
  // Copied from the back because the target overlaps the tail from above; going forward would
  // overwrite values not yet moved.
  std::copy_backward(values_.begin() + static_cast<std::ptrdiff_t>(pos),
                     values_.begin() + static_cast<std::ptrdiff_t>(count_),
                     values_.begin() + static_cast<std::ptrdiff_t>(count_ + values.size()));
  std::copy(values.begin(), values.end(), values_.begin() + static_cast<std::ptrdiff_t>(pos));
  count_ += values.size();
  return true;
}

bool DoubleArray::Remove(std::size_t n, std::size_t pos) {
  if (pos + n >= count_) return false;
  // The target starts below the source, so a forward copy reads each value before overwriting it:
  // with 6 values, pos 1 and n 2, values 3 to 5 move to 1 to 3.
  std::copy(values_.begin() + static_cast<std::ptrdiff_t>(pos + n),
            values_.begin() + static_cast<std::ptrdiff_t>(count_), values_.begin() + static_cast<std::ptrdiff_t>(pos));
  count_ -= n;
  return true;
}

DoubleArray DoubleArray::AssignCopy(const DoubleArray& other) {
  // Takes only the values in use, and does so before Clear because other may be this array.
  const std::vector<double> copy(other.values_.begin(),
                                 other.values_.begin() + static_cast<std::ptrdiff_t>(other.count_));
  Clear();
  Append(copy);
  return *this;
}

}  // namespace mbx::dgn
