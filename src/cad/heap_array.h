#pragma once
// A growable array of plain values that grows in fixed steps: 64 bytes at a time while small, 1024 bytes after.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace mbx::cad {

template <class T>
class HeapArray {
  static_assert(std::is_trivially_copyable_v<T>, "a heap array holds plain values");

 public:
  HeapArray() { buffer_.reserve(64 / sizeof(T)); }
  HeapArray(const HeapArray& other) : buffer_(other.buffer_) { buffer_.reserve(CapacityFor(other.Capacity())); }
  HeapArray& operator=(const HeapArray& other) {
    buffer_ = other.buffer_;
    buffer_.reserve(CapacityFor(other.Capacity()));
    return *this;
  }

  /// Elements for n: (n + 1) elements' bytes rounded up to 64, or to 1024 beyond 1024 bytes.
  static std::size_t CapacityFor(std::size_t n) {
    const std::size_t bytes = (n + 1) * sizeof(T);
    const std::size_t step = n * sizeof(T) <= 1024 ? 64 : 1024;
    return (bytes + step - 1) / step * step / sizeof(T);
  }

  std::size_t GetCount() const { return buffer_.size(); }
  std::size_t Capacity() const { return buffer_.capacity(); }
  T& ElementAt(std::size_t index) { return buffer_.at(index); }
  const T& ElementAt(std::size_t index) const { return buffer_.at(index); }
  /// Inserts at `position`; -1 appends. A position beyond the count is refused.
  void InsertAt(const T& element, std::ptrdiff_t position = -1) {
    const std::size_t at = position < 0 ? buffer_.size() : static_cast<std::size_t>(position);
    if (at > buffer_.size()) throw std::out_of_range("heap array position beyond its count");
    if (buffer_.size() == buffer_.capacity()) buffer_.reserve(CapacityFor(buffer_.capacity() + 1));
    buffer_.insert(buffer_.begin() + static_cast<std::ptrdiff_t>(at), element);
  }
  void RemoveAll() {
    buffer_.clear();
    buffer_.shrink_to_fit();
  }

 private:
  std::vector<T> buffer_;
};

}  // namespace mbx::cad
