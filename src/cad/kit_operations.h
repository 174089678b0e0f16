#pragma once
// What the drawing code asks of the kit: starting and stopping it, reading, creating, auditing and writing
// databases, and version texts.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/model/database.h"
#include "kit/model/host_services.h"

namespace mbx::cad {

class CadHostServices;

/// Counted: the first start registers the services, later ones add a count.
void StartDwgKit(CadHostServices& services);
/// Drops a count; the last stop shuts the kit down. A stop without a start throws KitError NotInitializedYet.
void StopDwgKit();
bool DwgKitStarted();

/// How a drawing is written: 0 DWG, 1 DXF, 2 binary DXF.
enum class SaveType : int { Dwg = 0, Dxf = 1, Dxb = 2 };

/// The form that a drawing's format name ("DWG", "DXF", "DXB", exactly) is written in; nothing for another name.
std::optional<SaveType> SaveTypeOfFormat(std::string_view format);
/// Whether a drawing can be written in that form and version: a DXF in any, a DWG only in the versions that its
/// writer knows.
bool CanWriteDrawing(SaveType type, kit::Version version);

/// Reads a DWG or DXF file, told apart by content, through the services' read stream.
std::unique_ptr<kit::Database> ReadDrawing(kit::HostServices& services, const std::filesystem::path& path);
/// An empty database with the defaults of a new drawing.
std::unique_ptr<kit::Database> CreateDatabase(kit::Version version = kit::Version::AC1015);
/// Audits, zooms the active view to the extents and writes through a write stream of the services, which replaces
/// the target only once everything is written. Returns what the save left out, one sentence per kind.
std::vector<std::string> WriteDrawing(kit::HostServices& services, kit::Database& db, const std::filesystem::path& path,
                                      SaveType type, kit::Version version);

/// "AC1014", "AC1015", "AC1018", "AC1021" and the older texts, exactly; anything else is Unknown.
kit::Version VersionFromText(std::string_view text);
std::string VersionToText(kit::Version version);

}  // namespace mbx::cad
