#pragma once

// Reading a DWG file into the drawing model.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "kit/dwg/container/container.h"
#include "kit/model/database.h"

namespace mbx::kit::dwg {

/// A drawing as read: the model, and the container it came from, which holds every object as its bits, so that what
/// the model does not understand can be written back unchanged.
struct DwgDrawing {
  std::unique_ptr<Database> database;
  Container source;
};

/// The container a database was read from, kept on the database for a save by whoever holds only the database.
struct SourceContainer final : CodecState {
  explicit SourceContainer(Container c) : container(std::move(c)) {}
  Container container;
};

/// The drawing's database with its container moved into it as its codec state.
std::unique_ptr<Database> KeepSource(DwgDrawing drawing);

/// Reads an R14, 2000, 2004 or 2007 file. Throws FormatError with the file offset of the first damage, or naming the
/// version of a file of another version.
DwgDrawing ReadDwg(std::span<const std::uint8_t> file);
/// Reads a file from disk; a file that cannot be read is a FormatError at offset 0 naming the path.
DwgDrawing ReadDwgFile(const std::filesystem::path& path);

/// The settings of a drawing read from a DWG that a DXF of `version` has no place for, left out of its header
/// variables; the warning that names them, or none.
std::vector<std::string> LeaveOutSettingsBeyond(Database& db, kit::Version version);

}  // namespace mbx::kit::dwg
