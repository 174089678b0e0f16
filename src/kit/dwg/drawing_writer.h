#pragma once

// Writing the drawing model as a DWG file.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "kit/dwg/version.h"
#include "kit/model/database.h"

namespace mbx::kit::dwg {

/// Writes the drawing in `version`. The database must have been audited, so that every object has a handle and an
/// owner and the standard tables, blocks, layouts and dictionaries exist.
std::vector<std::uint8_t> WriteDwg(const Database& database, Version version);

/// Writes beside `path` and renames over it on success; on failure the file is untouched.
void WriteDwgFile(const Database& database, Version version, const std::filesystem::path& path);

}  // namespace mbx::kit::dwg
