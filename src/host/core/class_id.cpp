/*
 * Turns an identifier into the text that registry paths are built from.
 */
#include "host/core/class_id.h"

#include <fmt/format.h>

namespace mbx::host {

std::string FormatGuid(const ComponentId& guid) {
  // Doubled braces print literal ones; zero padding keeps the length at 38.
  return fmt::format("{{{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}}}", guid.data1,
                     guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4],
                     guid.data4[5], guid.data4[6], guid.data4[7]);
}

}  // namespace mbx::host
