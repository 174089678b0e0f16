#pragma once
// Group-coded values: what a drawing holds that the model has no field for is kept as tags and written back as read,
// so that loading and saving never drops a user's data.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/model/handle.h"

namespace mbx::kit {

/// The value kind that a DXF group code fixes.
enum class TagType : std::uint8_t { Text, Real, Int16, Int32, Int64, Int8, Bool, Handle, Binary };
TagType TagTypeOf(int code);

using Bytes = std::vector<std::uint8_t>;

/// One group code and its value. Text is UTF-8; handles are kept as their hexadecimal text and binary chunks as raw
/// bytes in `text`.
struct Tag {
  enum class Kind : std::uint8_t { Text, Real, Integer, Binary };
  std::int16_t code = 0;
  Kind kind = Kind::Text;
  double real = 0;
  std::int64_t integer = 0;
  std::string text;

  Tag() = default;
  Tag(int c, std::string t, Kind k = Kind::Text) : code(static_cast<std::int16_t>(c)), kind(k), text(std::move(t)) {}
  Tag(int c, const char* t) : Tag(c, std::string(t)) {}
  Tag(int c, double r) : code(static_cast<std::int16_t>(c)), kind(Kind::Real), real(r) {}
  Tag(int c, std::int64_t i) : code(static_cast<std::int16_t>(c)), kind(Kind::Integer), integer(i) {}
  Tag(int c, int i) : Tag(c, std::int64_t{i}) {}

  double Real() const { return kind == Kind::Integer ? static_cast<double>(integer) : real; }
  std::int64_t Integer() const { return kind == Kind::Real ? static_cast<std::int64_t>(real) : integer; }
  friend bool operator==(const Tag&, const Tag&) = default;
};

using TagList = std::vector<Tag>;

}  // namespace mbx::kit
