#include "cad/drawing_access.h"

#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <optional>

#include "base/utf8.h"
#include "cad/dgn/cad_dgn_drawing.h"
#include "cad/dwg/cad_dwg_drawing.h"
#include "cad/kit_host_services.h"
#include "cad/kit_operations.h"

namespace mbx::cad {

void CadDrawingAccess::EnsureKit() {
  if (kitStarted_) return;
  StartDwgKit(GlobalHostServices());
  kitStarted_ = true;
}

void CadDrawingAccess::Close() {
  if (kitStarted_) StopDwgKit();
  kitStarted_ = false;
}

host::Status CadDrawingAccess::OpenCadDrawing(std::unique_ptr<CadDrawing>& drawing, const std::filesystem::path& path,
                                              bool readOnly) {
  const std::string extension = path.extension().string();
  drawing.reset();
  if (EqualsNoCase(extension, ".dwg") || EqualsNoCase(extension, ".dxf")) {
    EnsureKit();
    try {
      auto database = ReadDrawing(GlobalHostServices(), path);
      if (database) drawing = std::make_unique<CadDwgDrawing>(std::shared_ptr<kit::Database>(std::move(database)));
    } catch (const std::exception& failure) {
      std::feclearexcept(FE_ALL_EXCEPT);
      drawing = std::make_unique<CadDgnDrawing>(path);
      // Not a design file either: what the drawing kit found is the cause to report.
      if (!drawing->GetOpenFlag()) drawing->lastError_ = failure.what();
    }
  } else {
    std::feclearexcept(FE_ALL_EXCEPT);
    drawing = std::make_unique<CadDgnDrawing>(path);
  }
  if (!drawing) return host::Status::Fail;
  if (::access(path.c_str(), readOnly ? R_OK : (R_OK | W_OK)) != 0) {
    drawing.reset();
    return host::Status::Fail;
  }
  return drawing->GetOpenFlag() ? host::Status::Ok : host::Status::Fail;
}

host::Status CadDrawingAccess::CreateCadDrawing(std::unique_ptr<CadDrawing>& drawing, const std::filesystem::path& path,
                                                std::string_view format, std::string_view version) {
  drawing.reset();
  if (format == "DGN-V8") {
    drawing = std::make_unique<CadDgnDrawing>(path, format, version);
    std::error_code error;
    if (!std::filesystem::exists(path, error) || !drawing->GetOpenFlag()) {
      drawing.reset();
      return host::Status::Fail;
    }
    return host::Status::Ok;
  }
  // A drawing of the kit stays in memory until it is saved: writing it empty first would cost a whole write and
  // its syncs for every output. What that write would have refused is refused here.
  const std::optional<SaveType> type = SaveTypeOfFormat(format);
  const kit::Version code = VersionFromText(version);
  if (!type || !CanWriteDrawing(*type, code)) return host::Status::Fail;
  EnsureKit();
  try {
    std::shared_ptr<kit::Database> database =
        CreateDatabase(code != kit::Version::Unknown ? code : kit::Version::AC1015);
    database->fileName = path.string();
    database->fileType = static_cast<int>(*type);
    drawing = std::make_unique<CadDwgDrawing>(std::move(database));
  } catch (const std::exception&) {
    std::feclearexcept(FE_ALL_EXCEPT);
    drawing.reset();
    return host::Status::Fail;
  }
  if (!drawing->GetOpenFlag()) {
    drawing.reset();
    return host::Status::Fail;
  }
  return host::Status::Ok;
}

void FindFieldIndexes(HeapArray<int>& indexes, const host::geodata::Fields& fields, std::span<const CadFieldDef> table,
                      std::size_t count) {
  for (const CadFieldDef& field : table.first(std::min(count, table.size()))) {
    indexes.InsertAt(fields.FindField(field.name));
  }
}

}  // namespace mbx::cad
