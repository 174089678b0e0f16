/*
 * Builds a DWG file in memory from the model: ModelWriter produces the container's content, the
 * preview and file dependencies are added to it, and WriteContainer turns it into bytes.
 */
#include "kit/dwg/drawing_writer.h"

#include "base/replace_file.h"
#include "kit/dwg/container/preview.h"
#include "kit/dwg/container/write.h"
#include "kit/dwg/model/writer.h"

namespace mbx::kit::dwg {

std::vector<std::uint8_t> WriteDwg(const Database& database, Version version, const Container* source,
                                   std::vector<std::string>* warnings) {
  if (source == nullptr) {
    // The cast yields null when there is no codec state or one of another type, so `source` then
    // stays null.
    if (const auto* kept = dynamic_cast<const SourceContainer*>(database.codecState.get())) source = &kept->container;
  }
  ModelWriter writer(database, version, source);
  ContainerContent content = writer.Run();
  if (warnings != nullptr) warnings->insert(warnings->end(), writer.Warnings().begin(), writer.Warnings().end());
  content.previewBitmap = PreviewBitmap(database);
  content.dependencies = FileDependencies(database);
  return WriteContainer(content);
}

std::vector<std::uint8_t> WriteDwg(const DwgDrawing& drawing, Version version) {
  return WriteDwg(*drawing.database, version, &drawing.source);
}

void WriteDwgFile(const Database& database, Version version, const std::filesystem::path& path) {
  // Every byte exists before the disk is touched, so a refused drawing leaves the old file alone.
  const std::vector<std::uint8_t> bytes = WriteDwg(database, version);
  WriteFileReplacing(path, bytes);
}

}  // namespace mbx::kit::dwg
