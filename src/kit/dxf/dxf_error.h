#pragma once
// A DXF file that breaks the format, with the place: the line of a text file, the byte offset of a binary one.
#include <cstdint>
#include <string>

#include "kit/model/kit_error.h"

namespace mbx::kit::dxf {

class DxfError : public KitError {
 public:
  /// `line` is 1-based for text files and 0 for binary ones, where `offset` names the place.
  DxfError(ResultCode code, std::uint64_t line, std::uint64_t offset, const std::string& what);
  std::uint64_t Line() const { return line_; }
  std::uint64_t Offset() const { return offset_; }

 private:
  std::uint64_t line_;
  std::uint64_t offset_;
};

}  // namespace mbx::kit::dxf
