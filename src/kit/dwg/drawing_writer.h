#pragma once

// Writing the drawing model as a DWG file.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "kit/dwg/container/container.h"
#include "kit/dwg/container/version.h"
#include "kit/dwg/container/write.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/model/database.h"

namespace mbx::kit::dwg {

/// Writes the drawing in `version`. The database must have been audited, so that every object has a handle and an
/// owner and the standard tables, blocks, layouts and dictionaries exist. Throws DwgWriteError, before anything is
/// written, when the drawing holds objects that would be lost (a kind without a field list here) or the version is
/// not written here.
///
/// With `source`, the container the drawing was read from (by default the database's own, when KeepSource put it
/// there), a save in the same version carries every object of the
/// file that the model does not rewrite as its own bits, with its classes and header variables; a save in another
/// version translates the file's own objects, leaves out those of kinds the version lacks (one sentence per kind
/// in `warnings`), and is refused when the file holds objects that only their own version can carry.
std::vector<std::uint8_t> WriteDwg(const Database& database, Version version, const Container* source = nullptr,
                                   std::vector<std::string>* warnings = nullptr);
/// A drawing as read, saved with what the model does not understand carried along.
std::vector<std::uint8_t> WriteDwg(const DwgDrawing& drawing, Version version);

/// Writes beside `path` and renames over it on success; on failure the file is untouched.
void WriteDwgFile(const Database& database, Version version, const std::filesystem::path& path);

}  // namespace mbx::kit::dwg
