#include "kit/dwg/container_r2007.h"

#include "base/byte_cursor.h"

namespace mbx::kit::dwg::detail {

Container ReadR2007(std::span<const std::uint8_t> file) {
  (void)file;
  throw FormatError(0x80, "reading AC1021 (2007) files is not available in this build");
}

}  // namespace mbx::kit::dwg::detail
