// A V7 or V8 design file read as the import reads it, through the drawing interface: it opens or it is refused,
// and every level, entity and component yields its properties, texts (V7 text nodes included), linkages and
// geometry. The interface never throws, so an exception is a fault as much as a crash.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "cad/dgn/cad_dgn_drawing.h"

namespace {

using namespace mbx::cad;
namespace geo = mbx::host::geometry;

void Walk(CadEntity& entity, int depth) {
  entity.LoadProperties();
  (void)entity.GetLayer();
  (void)entity.GetClass();
  CadTextProperties text;
  entity.GetTextProperties(text);
  CadLinkageInfo link;
  for (bool more = entity.GetFirstLinkage(link); more; more = entity.GetNextLinkage(link)) {
  }
  geo::Geometry g(geo::GeometryType::Polyline);
  entity.ToGeometry(g, nullptr);
  geo::Geometry point(geo::GeometryType::Point);
  entity.GetInsertionPoint(point, nullptr);
  if (!entity.IsComplex() || depth > 64) return;
  std::unique_ptr<CadEntity> child;
  for (bool more = entity.GetFirstChild(child, nullptr); more; more = entity.GetNextChild(child, nullptr)) {
    Walk(*child, depth + 1);
  }
}

// The drawing interface opens files by name: the input is written to a file of this process's own.
const std::filesystem::path& InputPath() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("mbx_fuzz_cad_dgn_" + std::to_string(getpid()) + ".dgn");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  {
    CadDgnDrawing drawing(InputPath());
    if (drawing.IsOpen()) {
      std::unique_ptr<CadLayerRecord> level;
      for (bool more = drawing.GetFirstLayer(level); more; more = drawing.GetNextLayer(level)) {
      }
      std::unique_ptr<CadEntity> entity;
      for (bool more = drawing.GetFirstEntity(entity); more; more = drawing.GetNextEntity(entity)) Walk(*entity, 0);
    }
  }
  std::error_code ignored;
  std::filesystem::remove(InputPath(), ignored);
  return 0;
}
