#include "base/allocation_budget.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/byte_cursor.h"

namespace mbx {

AllocationBudget::AllocationBudget(std::uint64_t fileSize)
    : fileSize_(fileSize),
      total_(std::max(kFloor, fileSize > UINT64_MAX / kMultiple ? UINT64_MAX : fileSize * kMultiple)),
      left_(total_) {}

void AllocationBudget::Take(std::uint64_t bytes, std::string_view what, std::uint64_t offset) {
  if (bytes > left_) {
    throw FormatError(
        offset, fmt::format("{} asks for {} bytes, more than a file of {} bytes may unpack in all ({} bytes)", what,
                            bytes, fileSize_, total_));
  }
  left_ -= bytes;
}

void AllocationBudget::Refuse(std::string_view what, std::uint64_t offset) const {
  throw FormatError(offset, fmt::format("{} unpacks to more than a file of {} bytes may unpack in all ({} bytes)", what,
                                        fileSize_, total_));
}

}  // namespace mbx
