#include "kit/dwg/drawing_writer.h"

#include "base/replace_file.h"
#include "kit/dwg/container_write.h"
#include "kit/dwg/model_writer.h"

namespace mbx::kit::dwg {

std::vector<std::uint8_t> WriteDwg(const Database& database, Version version, const Container* source) {
  if (source == nullptr) {
    if (const auto* kept = dynamic_cast<const SourceContainer*>(database.codecState.get())) source = &kept->container;
  }
  return WriteContainer(ModelWriter(database, version, source).Run());
}

std::vector<std::uint8_t> WriteDwg(const DwgDrawing& drawing, Version version) {
  return WriteDwg(*drawing.database, version, &drawing.source);
}

void WriteDwgFile(const Database& database, Version version, const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = WriteDwg(database, version);
  WriteFileReplacing(path, bytes);
}

}  // namespace mbx::kit::dwg
