// Reads arbitrary bytes as a drawing, container and objects into the model. Any outcome but a FormatError, a
// refused allocation or a clean read is a fault.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "base/byte_cursor.h"
#include "kit/dwg/drawing_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto drawing = mbx::kit::dwg::ReadDwg(std::span<const std::uint8_t>(data, size));
    (void)drawing;
  } catch (const mbx::FormatError&) {
  } catch (const std::bad_alloc&) {
    // Memory that the machine would not give is refused like a damaged file, not a crash of the target.
  }
  return 0;
}
