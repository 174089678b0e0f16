#pragma once
// Reading DXF files, text and binary, R12 to 2018, into a drawing database.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "kit/dxf/dxf_error.h"
#include "kit/model/database.h"

namespace mbx::kit::dxf {

/// Reads a whole DXF file from memory. Tolerates what real files do (no handles, duplicate handles, missing tables,
/// rubbish after EOF); a cut, empty or malformed file throws DxfError with its line or offset. The result is audited:
/// standard tables, blocks, layouts and dictionaries exist and every object has a unique handle.
std::unique_ptr<Database> ReadDxf(std::span<const std::uint8_t> bytes);

/// Reads a file; a file that cannot be read throws FileException CantOpenFile.
std::unique_ptr<Database> ReadDxfFile(const std::filesystem::path& path);

/// True when the bytes start like a DXF file (a binary sentinel, or a first pair "0" / "SECTION" or a comment).
bool LooksLikeDxf(std::span<const std::uint8_t> bytes);

}  // namespace mbx::kit::dxf
