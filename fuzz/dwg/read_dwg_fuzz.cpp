// Reads arbitrary bytes as a drawing. Any outcome but a FormatError or a clean read is a fault.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/byte_cursor.h"
#include "kit/dwg/container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto container = mbx::kit::dwg::ReadContainer(std::span<const std::uint8_t>(data, size));
    (void)container;
  } catch (const mbx::FormatError&) {
  }
  return 0;
}
