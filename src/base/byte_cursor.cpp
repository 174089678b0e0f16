/*
 * Moves a position through a span of bytes and turns a move past its end into a FormatError.
 * Checks come before the position changes, so the error carries the file offset where the refused
 * read began.
 */
#include "base/byte_cursor.h"

#include <fmt/format.h>

namespace mbx {

FormatError::FormatError(std::uint64_t offset, const std::string& what)
    : std::runtime_error(fmt::format("{} (at byte offset {})", what, offset)), offset_(offset), hasOffset_(true) {}

FormatError::FormatError(const std::string& what) : std::runtime_error(what) {}

void ByteCursor::Seek(std::size_t position) {
  if (position > bytes_.size()) {
    Fail(fmt::format("seek to {} past the end of {} bytes", position, bytes_.size()));
  }
  position_ = position;
}

void ByteCursor::Skip(std::size_t count) {
  if (count > Remaining()) {
    Fail(fmt::format("skip of {} bytes past the end ({} left)", count, Remaining()));
  }
  position_ += count;
}

std::span<const std::uint8_t> ByteCursor::Take(std::size_t count) {
  if (count > Remaining()) {
    Fail(fmt::format("read of {} bytes past the end ({} left)", count, Remaining()));
  }
  auto taken = bytes_.subspan(position_, count);
  position_ += count;
  return taken;
}

ByteCursor ByteCursor::Sub(std::size_t count) {
  // Read before Take moves the position, so the sub-cursor reports offsets in the file, not in its
  // slice.
  const std::uint64_t start = FileOffset();
  return ByteCursor(Take(count), start);
}

void ByteCursor::RequireItems(std::uint64_t count, std::size_t itemSize) const {
  // Dividing avoids an overflow in count * itemSize: with 10 bytes left and 4-byte items, 10 / 4 =
  // 2, so a count of 3 is refused.
  if (itemSize != 0 && count > Remaining() / itemSize) {
    Fail(fmt::format("count {} of {}-byte items exceeds the {} bytes left", count, itemSize, Remaining()));
  }
}

void ByteCursor::Fail(const std::string& what) const { throw FormatError(FileOffset(), what); }

}  // namespace mbx
