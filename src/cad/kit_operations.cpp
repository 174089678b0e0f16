#include "cad/kit_operations.h"

#include <utility>
#include <vector>

#include "base/byte_cursor.h"
#include "cad/kit_host_services.h"
#include "kit/dxf/dxf_reader.h"
#include "kit/dxf/dxf_writer.h"
#include "kit/model/audit.h"
#include "kit/model/entity_geometry.h"
#include "kit/model/kit_error.h"
#ifdef MBX_HAVE_KIT_DWG
#include "kit/dwg/container/version.h"
#include "kit/dwg/drawing_as_dxf.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#endif

namespace mbx::cad {

namespace {
int startCount = 0;
CadHostServices* registered = nullptr;
}  // namespace

void StartDwgKit(CadHostServices& services) {
  if (startCount == 0) registered = &services;
  ++startCount;
}

void StopDwgKit() {
  if (startCount == 0) throw kit::KitError(kit::ResultCode::NotInitializedYet);
  if (--startCount > 0) return;
  registered->SyncFolders();  // the drawings written in the run are on disk under their names when it ends
  registered = nullptr;
}

bool DwgKitStarted() { return startCount > 0; }

namespace {

std::unique_ptr<kit::Database> ReadDrawingBytes(std::span<const std::uint8_t> bytes,
                                                const std::filesystem::path& path) {
  if (kit::dxf::LooksLikeDxf(bytes)) return kit::dxf::ReadDxf(bytes);
#ifdef MBX_HAVE_KIT_DWG
  try {
    // The container stays with the database, so that a save carries the objects the model does not hold.
    auto db = kit::dwg::KeepSource(kit::dwg::ReadDwg(bytes));
    db->fileType = 0;
    return db;
  } catch (const mbx::FormatError& e) {
    throw kit::FileException(kit::ResultCode::InvalidInput, path, e.what());
  }
#else
  throw kit::FileException(kit::ResultCode::InvalidInput, path, "not a DXF file");
#endif
}

}  // namespace

std::unique_ptr<kit::Database> ReadDrawing(kit::HostServices& services, const std::filesystem::path& path) {
  auto stream = services.CreateFile(path, kit::file_access::kRead, kit::file_access::kDenyNone,
                                    kit::file_access::Disposition::OpenExisting);
  // A drawing is read where its file is mapped, since a copy would double what a large one costs; the readers keep
  // nothing of the bytes. A stream that maps nothing is copied.
  std::vector<std::uint8_t> copied;
  std::span<const std::uint8_t> bytes;
  if (const auto mapped = stream->MappedBytes()) {
    bytes = *mapped;
  } else {
    copied.resize(static_cast<std::size_t>(stream->Length()));
    stream->GetBytes(copied);
    bytes = copied;
  }
  auto db = ReadDrawingBytes(bytes, path);
  stream->Close();
  db->fileName = path.string();
  return db;
}

std::unique_ptr<kit::Database> CreateDatabase(kit::Version version) { return kit::Database::NewDrawing(version); }

std::optional<SaveType> SaveTypeOfFormat(std::string_view format) {
  if (format == "DWG") return SaveType::Dwg;
  if (format == "DXF") return SaveType::Dxf;
  if (format == "DXB") return SaveType::Dxb;
  return std::nullopt;
}

bool CanWriteDrawing(SaveType type, kit::Version version) {
  if (type != SaveType::Dwg) return true;
#ifdef MBX_HAVE_KIT_DWG
  return kit::dwg::VersionFromCode(kit::VersionText(version)).has_value();
#else
  (void)version;
  return false;
#endif
}

std::vector<std::string> WriteDrawing(kit::HostServices& services, kit::Database& db, const std::filesystem::path& path,
                                      SaveType type, kit::Version version) {
  // The audit gives the drawing what a file of the version written holds, which a drawing read in another lacks.
  db.version = version;
  std::vector<std::string> prepared;
#ifdef MBX_HAVE_KIT_DWG
  // A drawing read from DWG holds some entities, and its dictionaries, layouts and other objects, as their bits
  // alone, which a DXF needs as tags: they are given them before the audit, which then finds the drawing's own
  // dictionaries and layouts rather than making a new drawing's.
  if (type != SaveType::Dwg) prepared = kit::dwg::PrepareForDxf(db, version);
#endif
  const kit::AuditReport audit = kit::Audit(db);
  kit::ZoomToExtents(db);
  const auto open = [&] {
    return services.CreateFile(path, kit::file_access::kWrite, kit::file_access::kDenyNone,
                               kit::file_access::Disposition::CreateAlways);
  };
  if (type == SaveType::Dwg) {
#ifdef MBX_HAVE_KIT_DWG
    const auto dwgVersion = kit::dwg::VersionFromCode(kit::VersionText(version));
    if (!dwgVersion) throw kit::KitError(kit::ResultCode::InvalidInput, "no DWG version " + VersionToText(version));
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings = audit.told;
    try {
      bytes = kit::dwg::WriteDwg(db, *dwgVersion, nullptr, &warnings);
    } catch (const kit::dwg::DwgWriteError& e) {
      // Nothing was written: the target is untouched.
      throw kit::KitError(kit::ResultCode::InvalidInput, e.what());
    }
    auto stream = open();
    stream->PutBytes(bytes);
    stream->Close();  // the target is replaced here, after the last byte is safely written
    return warnings;
#else
    throw kit::KitError(kit::ResultCode::InvalidInput, "DWG cannot be written here");
#endif
  }
  std::vector<std::string> warnings = audit.told;
  for (std::string& told : prepared) warnings.push_back(std::move(told));
#ifdef MBX_HAVE_KIT_DWG
  // A drawing read from DWG holds settings that an older DXF version has no place for.
  for (std::string& told : kit::dwg::LeaveOutSettingsBeyond(db, version)) warnings.push_back(std::move(told));
#endif
  const kit::dxf::WriteOptions options{version, type == SaveType::Dxb};
  // The text goes to the hidden file beside the target as it is made; a failure on the way leaves the target as it
  // was, since the stream is then dropped without Close().
  auto stream = open();
  kit::dxf::WriteDxf(db, options, [&](std::string_view part) {
    stream->PutBytes({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
  });
  stream->Close();  // the target is replaced here, after the last byte is safely written
  return warnings;
}

kit::Version VersionFromText(std::string_view text) { return kit::VersionFromText(text); }
std::string VersionToText(kit::Version version) { return std::string(kit::VersionText(version)); }

}  // namespace mbx::cad
