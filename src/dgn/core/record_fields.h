#pragma once

// One field list per record reads, writes and sizes it.
//
// A kind declares its record body once:
//
//   template <class Archive>
//   void Fields(Archive& archive) { archive(start, sweep, primary, secondary, rotation, centre); }
//
// and the three archives below walk that list. Writing the reader, the writer and the size rule by hand for every
// kind is where offsets drift apart; with one list they cannot.

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "base/byte_cursor.h"
#include "dgn/core/rotation.h"
#include "dgn/core/vector.h"

namespace mbx::dgn {

/// A vector stored as a count of type `Count` followed by its items.
template <class Count, class Item>
struct Counted {
  std::vector<Item>& items;
};
template <class Count, class Item>
Counted<Count, Item> CountedBy(std::vector<Item>& items) {
  return {items};
}

/// A vector whose length the record gives elsewhere (read with a length set before).
template <class Item>
struct Sized {
  std::vector<Item>& items;
  std::size_t count;
};

class FieldReader {
 public:
  explicit FieldReader(ByteCursor& cursor) : cursor_(cursor) {}
  template <class... T>
  void operator()(T&... fields) {
    (Read(fields), ...);
  }
  template <class... T>
  void operator()(T&&... fields) {
    (Read(fields), ...);
  }

 private:
  template <class T>
  void Read(T& value) {
    if constexpr (std::is_arithmetic_v<T>) {
      value = cursor_.Read<T>();
    } else {
      value.Fields(*this);
    }
  }
  template <class T, std::size_t N>
  void Read(std::array<T, N>& values) {
    for (auto& value : values) Read(value);
  }
  void Read(Point2d& p) { p = {cursor_.F64(), cursor_.F64()}; }
  void Read(Point3d& p) {
    p.x = cursor_.F64();
    p.y = cursor_.F64();
    p.z = cursor_.F64();
  }
  void Read(Quaternion& q) {
    q.w = cursor_.F64();
    q.x = cursor_.F64();
    q.y = cursor_.F64();
    q.z = cursor_.F64();
  }
  template <class Count, class Item>
  void Read(Counted<Count, Item>& counted) {
    const auto count = cursor_.Read<Count>();
    ReadItems(counted.items, count);
  }
  template <class Count, class Item>
  void Read(Counted<Count, Item>&& counted) {
    Read(counted);
  }
  template <class Item>
  void Read(Sized<Item>& sized) {
    ReadItems(sized.items, sized.count);
  }
  template <class Item>
  void ReadItems(std::vector<Item>& items, std::uint64_t count) {
    cursor_.RequireItems(count, SizeOfItem<Item>());
    items.resize(static_cast<std::size_t>(count));
    for (auto& item : items) Read(item);
  }
  /// The fewest bytes an item can take in the record, so that a count read from the file is refused before a
  /// vector of that many items is made. Items of other kinds take at least a byte.
  template <class Item>
  static constexpr std::size_t SizeOfItem() {
    if constexpr (std::is_same_v<Item, Point2d>) {
      return 16;
    } else if constexpr (std::is_same_v<Item, Point3d>) {
      return 24;
    } else {
      return 1;
    }
  }

  ByteCursor& cursor_;
};

class FieldWriter {
 public:
  explicit FieldWriter(ByteWriter& out) : out_(out) {}
  template <class... T>
  void operator()(const T&... fields) {
    (Write(fields), ...);
  }

 private:
  template <class T>
  void Write(const T& value) {
    if constexpr (std::is_arithmetic_v<T>) {
      out_.Write(value);
    } else {
      const_cast<T&>(value).Fields(*this);  // Fields only reads through a writer
    }
  }
  template <class T, std::size_t N>
  void Write(const std::array<T, N>& values) {
    for (const auto& value : values) Write(value);
  }
  void Write(const Point2d& p) { out_.F64(p.x), out_.F64(p.y); }
  void Write(const Point3d& p) { out_.F64(p.x), out_.F64(p.y), out_.F64(p.z); }
  void Write(const Quaternion& q) { out_.F64(q.w), out_.F64(q.x), out_.F64(q.y), out_.F64(q.z); }
  template <class Count, class Item>
  void Write(const Counted<Count, Item>& counted) {
    out_.Write(static_cast<Count>(counted.items.size()));
    for (const auto& item : counted.items) Write(item);
  }
  template <class Item>
  void Write(const Sized<Item>& sized) {
    for (const auto& item : sized.items) Write(item);
  }

  ByteWriter& out_;
};

/// Counts the bytes the writer would put out, field by field, without writing them: sizing a record is as common as
/// writing it (every recompute sizes it), so it must not build the bytes to count them. Each overload mirrors the
/// writer's.
class FieldSizer {
 public:
  template <class... T>
  void operator()(const T&... fields) {
    (Add(fields), ...);
  }
  std::size_t Size() const { return size_; }

 private:
  template <class T>
  void Add(const T& value) {
    if constexpr (std::is_arithmetic_v<T>) {
      size_ += sizeof(T);
    } else {
      const_cast<T&>(value).Fields(*this);  // Fields only reads through a sizer
    }
  }
  template <class T, std::size_t N>
  void Add(const std::array<T, N>& values) {
    for (const auto& value : values) Add(value);
  }
  void Add(const Point2d&) { size_ += 2 * sizeof(double); }
  void Add(const Point3d&) { size_ += 3 * sizeof(double); }
  void Add(const Quaternion&) { size_ += 4 * sizeof(double); }
  template <class Number, class Item>
  void Add(const Counted<Number, Item>& counted) {
    size_ += sizeof(Number);
    for (const auto& item : counted.items) Add(item);
  }
  template <class Item>
  void Add(const Sized<Item>& sized) {
    for (const auto& item : sized.items) Add(item);
  }

  std::size_t size_ = 0;
};

/// The byte size of a field list: what WriteFields would write.
template <class Body>
std::size_t SizeOfFields(const Body& body) {
  FieldSizer sizer;
  const_cast<Body&>(body).Fields(sizer);
  return sizer.Size();
}

template <class Body>
void ReadFields(ByteCursor& cursor, Body& body) {
  FieldReader reader(cursor);
  body.Fields(reader);
}

template <class Body>
void WriteFields(ByteWriter& out, const Body& body) {
  FieldWriter writer(out);
  const_cast<Body&>(body).Fields(writer);
}

}  // namespace mbx::dgn
