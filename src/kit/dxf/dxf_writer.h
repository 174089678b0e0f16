#pragma once
// Writing a drawing database as DXF: AC1014, AC1015, AC1018 or AC1021, text or binary.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "kit/model/database.h"

namespace mbx::kit::dxf {

struct WriteOptions {
  Version version = Version::AC1015;
  bool binary = false;
};

/// The versions this writer produces.
bool CanWrite(Version version);

/// The file's bytes. The database should have been audited (Audit), so every reference resolves; the writer itself
/// changes nothing. An unsupported version throws KitError InvalidInput.
std::vector<std::uint8_t> WriteDxf(const Database& db, const WriteOptions& options);

/// The same bytes, handed to `sink` in parts of about a megabyte as they are made, so that a large drawing never
/// stands whole in memory. The version is checked before the first part.
void WriteDxf(const Database& db, const WriteOptions& options, const std::function<void(std::string_view)>& sink);

/// Writes beside the target and renames over it once every write and the close have succeeded; on failure the
/// target is untouched and FileException FileWriteError names it.
void WriteDxfFile(const Database& db, const std::filesystem::path& path, const WriteOptions& options);

}  // namespace mbx::kit::dxf
