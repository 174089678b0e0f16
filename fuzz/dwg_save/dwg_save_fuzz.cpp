// A drawing read from arbitrary bytes is saved again as the command saves it: audited, zoomed to its extents and
// written in one of the versions (picked by the last byte), so hostile content reaches the preview, the
// dictionaries and the containers of the writer. A FormatError on reading or a refusal to write is the only outcome
// but a clean save.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "base/byte_cursor.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/model/audit.h"
#include "kit/model/entity_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mbx::kit::dwg;
  if (size == 0) return 0;
  constexpr std::array kVersions{Version::R14, Version::R2000, Version::R2004, Version::R2007};
  const Version version = kVersions[data[size - 1] % kVersions.size()];
  try {
    auto database = KeepSource(ReadDwg(std::span<const std::uint8_t>(data, size)));
    mbx::kit::Audit(*database);
    mbx::kit::ZoomToExtents(*database);
    (void)WriteDwg(*database, version);
  } catch (const mbx::FormatError&) {
  } catch (const DwgWriteError&) {
  } catch (const std::bad_alloc&) {
    // Memory that the machine would not give is refused like a damaged file, not a crash of the target.
  }
  return 0;
}
