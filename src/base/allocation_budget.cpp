/*
 * Sets a file's unpacking limit once and counts it down with each Take; both ways of refusing end
 * in a FormatError, with an offset only if the caller gave one.
 */
#include "base/allocation_budget.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/byte_cursor.h"

namespace mbx {

// The division keeps the product from overflowing. A 1 MiB file gets the 256 MiB floor, a 10 MiB
// file 640 MiB.
AllocationBudget::AllocationBudget(std::uint64_t fileSize)
    : fileSize_(fileSize),
      total_(std::max(kFloor, fileSize > UINT64_MAX / kMultiple ? UINT64_MAX : fileSize * kMultiple)),
      left_(total_) {}

namespace {

[[noreturn]] void Throw(std::string text, std::optional<std::uint64_t> offset) {
  if (offset) throw FormatError(*offset, text);
  throw FormatError(text);
}

}  // namespace

void AllocationBudget::Take(std::uint64_t bytes, std::string_view what, std::optional<std::uint64_t> offset) {
  // Checked before subtracting, since the unsigned left_ would wrap; a refused Take leaves it
  // unchanged.
  if (bytes > left_) {
    Throw(fmt::format("{} asks for {} bytes, more than a file of {} bytes may unpack in all ({} bytes)", what, bytes,
                      fileSize_, total_),
          offset);
  }
  left_ -= bytes;
}

void AllocationBudget::Refuse(std::string_view what, std::optional<std::uint64_t> offset) const {
  Throw(fmt::format("{} unpacks to more than a file of {} bytes may unpack in all ({} bytes)", what, fileSize_, total_),
        offset);
}

}  // namespace mbx
