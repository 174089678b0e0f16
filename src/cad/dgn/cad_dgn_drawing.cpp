#include "cad/dgn/cad_dgn_drawing.h"

#include "cad/type_names.h"

namespace mbx::cad {

namespace {
constexpr const char* kNotAvailable = "DGN drawings cannot be read or written yet";
}

CadDgnDrawing::CadDgnDrawing(const std::filesystem::path& path) {
  format_ = "DGN";
  version_ = "V8";
  path_ = path;
  std::error_code error;
  if (std::filesystem::exists(path, error)) Open(path, false);
}

CadDgnDrawing::CadDgnDrawing(const std::filesystem::path& path, std::string_view format, std::string_view version) {
  path_ = path;
  format_ = format;
  version_ = version;
  error_ = kNotAvailable;
}

std::unique_ptr<CadDrawing> CadDgnDrawing::Clone() const {
  auto copy = std::make_unique<CadDgnDrawing>(path_, format_, version_);
  copy->error_ = error_;
  return copy;
}

bool CadDgnDrawing::Open(const std::filesystem::path& path, bool) {
  path_ = path;
  open_ = false;
  error_ = kNotAvailable;
  return false;
}

bool CadDgnDrawing::SaveDrawingAs(const std::filesystem::path&) {
  error_ = kNotAvailable;
  open_ = false;
  return false;
}

bool CadDgnDrawing::OpenAndSaveAs(const std::filesystem::path&, const std::filesystem::path& source) {
  CadDgnDrawing temporary(source);
  return temporary.GetOpenFlag();
}

bool CadDgnDrawing::CreateNew(const std::filesystem::path&) {
  open_ = false;
  return false;
}

bool CadDgnDrawing::CreateEntityByKind(std::int32_t, std::unique_ptr<CadEntity>&) {
  error_ = kNotAvailable;
  return false;
}

bool CadDgnDrawing::CreateLayer(std::unique_ptr<CadLayerRecord>&) {
  error_ = kNotAvailable;
  return false;
}

bool CadDgnDrawing::ColorIndexToRgb(std::int16_t index, std::uint32_t& rgb) const {
  return ColorIndexToRgbIn(CadDgnColorTable(), index, rgb);
}

std::int32_t CadDgnDrawing::TypeNameToCode(std::string_view name) const { return DgnTypeNameToCode(name); }

std::int32_t CadDgnDrawing::GeometryTypeToEntityType(const host::geometry::Geometry* g) const {
  return DgnEntityTypeOfGeometry(g);
}

}  // namespace mbx::cad
