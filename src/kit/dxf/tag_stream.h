#pragma once
// The group-code pairs of a DXF file, text or binary, one at a time over the file's bytes.
//
// Values stay views into the file until a field takes them, so reading a large drawing allocates per field rather
// than per line. Every value is checked against the bytes that are there; a cut or malformed pair throws DxfError
// with its line or offset, never a quiet end of data.
#include <cstdint>
#include <span>
#include <string_view>

#include "kit/dxf/dxf_error.h"
#include "kit/model/tag.h"

namespace mbx::kit::dxf {

struct RawTag {
  std::int16_t code = 0;
  std::string_view text;  // text files: the value line; binary: strings and binary chunks
  double real = 0;
  std::int64_t integer = 0;
  TagType type = TagType::Text;
};

class TagStream {
 public:
  explicit TagStream(std::span<const std::uint8_t> bytes);

  bool IsBinary() const { return binary_; }
  /// The next pair, or false at the end of the bytes (only between pairs: a cut pair throws).
  bool Next(RawTag& tag);
  /// Makes the last pair read come again from the next call of Next.
  void PushBack() { pushedBack_ = true; }
  std::uint64_t Line() const { return line_; }
  std::uint64_t Offset() const { return position_; }
  /// Bytes not yet read: no count from the file may promise more items than these could hold.
  std::uint64_t Remaining() const { return bytes_.size() - position_; }
  [[noreturn]] void Fail(ResultCode code, const std::string& what) const;

 private:
  bool NextText(RawTag& tag);
  bool NextBinary(RawTag& tag);
  std::string_view ReadLine();
  void ParseValue(RawTag& tag) const;

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  std::uint64_t line_ = 0;
  bool binary_ = false;
  bool shortCodes_ = false;  // binary files before R13 use one byte per group code
  bool pushedBack_ = false;
  RawTag last_;
};

}  // namespace mbx::kit::dxf
