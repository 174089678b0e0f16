#include "cad/drawing_access.h"

#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <fstream>
#include <optional>

#include "base/utf8.h"
#include "cad/dgn/cad_dgn_drawing.h"
#include "cad/dwg/cad_dwg_drawing.h"
#include "cad/kit_host_services.h"
#include "cad/kit_operations.h"

namespace mbx::cad {
namespace {

constexpr std::string_view kNoDrawing = "it is neither a DXF, a DWG nor a DGN drawing";
constexpr std::string_view kNoDesignFile = "not a design file";  // the DGN reader's word for a file it cannot take

/// Whether the file begins as a DWG ("AC1"), a binary DXF or a text DXF (a group code, 0 or 999 for a comment).
bool BeginsLikeDxfOrDwg(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string head(32, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(file.gcount()));
  if (head.starts_with("AC1") || head.starts_with("AutoCAD Binary DXF")) return true;
  const std::size_t start = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  return start != std::string::npos && (head.compare(start, 1, "0") == 0 || head.compare(start, 3, "999") == 0);
}

}  // namespace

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
      if (!drawing->GetOpenFlag()) {
        // A file that begins as neither DXF nor DWG, and that the DGN reader does not take either, is none of
        // them; otherwise what the drawing kit found is the cause, and the DGN reader's own beside it when the file
        // is a design file after all.
        const std::string dgnCause = drawing->lastError_;
        if (dgnCause != kNoDesignFile) {
          drawing->lastError_ = std::string(failure.what()) + "; read as a DGN file: " + dgnCause;
        } else if (!BeginsLikeDxfOrDwg(path)) {
          drawing->lastError_ = kNoDrawing;
        } else {
          drawing->lastError_ = failure.what();
        }
      }
    }
  } else {
    std::feclearexcept(FE_ALL_EXCEPT);
    drawing = std::make_unique<CadDgnDrawing>(path);
    if (!drawing->GetOpenFlag() && drawing->lastError_ == kNoDesignFile) {
      // The extension chose the reader: a DXF or DWG kept under another name (a .bak) is told so.
      const std::string named = extension.empty() ? "a file without an extension" : "a " + extension + " file";
      drawing->lastError_ = BeginsLikeDxfOrDwg(path)
                                ? named + " is read as a DGN drawing, and this one begins as a DXF or DWG drawing, " +
                                      "which is read under the extension .dxf or .dwg"
                                : std::string(kNoDrawing) + " (" + named + " is read as a DGN drawing)";
    }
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
