// A DXF file as the seed of a DWG: its objects, kept as their tags, are read into the field lists of their kinds and
// the drawing is written in each DWG version, as the command writes it (audited and zoomed to its extents first).
// A refusal that names what is wrong is the only outcome but a clean save, and a clean save must read back: a DWG
// that this kit writes and then cannot read is a broken file reported as success. Memory is bounded by the input
// (run it with -malloc_limit_mb), so an allocation the machine would not give is a finding, not a refusal.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "base/byte_cursor.h"
#include "kit/dwg/container/version.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dxf/dxf_reader.h"
#include "kit/model/audit.h"
#include "kit/model/entity_geometry.h"
#include "kit/model/kit_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mbx::kit;
  const std::span<const std::uint8_t> bytes(data, size);
  constexpr std::array kVersions{Version::AC1014, Version::AC1015, Version::AC1018, Version::AC1021};
  for (const Version version : kVersions) {
    std::vector<std::uint8_t> written;
    try {
      auto db = dxf::ReadDxf(bytes);
      db->version = version;
      Audit(*db);
      ZoomToExtents(*db);
      std::vector<std::string> warnings;
      written = dwg::WriteDwg(*db, *dwg::VersionFromCode(VersionText(version)), nullptr, &warnings);
    } catch (const KitError&) {
      return 0;  // not read as a drawing: no version will read it
    } catch (const mbx::FormatError&) {
      return 0;
    } catch (const dwg::DwgWriteError&) {
      continue;  // refused by name, nothing written
    }
    // What was written as a whole DWG reads as one.
    try {
      (void)dwg::ReadDwg(written);
    } catch (const mbx::FormatError&) {
      std::abort();
    }
  }
  return 0;
}
