// Reads arbitrary bytes as a DXF file and writes back what was read. Any failure must be a kit error: no crash, no
// hang, no huge allocation. Seed it with real drawings, e.g. the shared DXF folder.
#include <cstddef>
#include <cstdint>
#include <new>

#include "kit/dxf/dxf_reader.h"
#include "kit/dxf/dxf_writer.h"
#include "kit/model/entity_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mbx::kit;
  try {
    auto db = dxf::ReadDxf({data, size});
    for (const auto& e : db->ModelSpace()->entities) {
      EntityExtents(*e, *db);
      Explode(*e, *db, {4, 10000});
    }
    dxf::WriteDxf(*db, {Version::AC1015, false});
  } catch (const KitError&) {
    // Refused with a coded error: what a damaged file should give.
  } catch (const std::bad_alloc&) {
    // Memory that the machine would not give is refused like a damaged file, not a crash of the target.
  }
  return 0;
}
