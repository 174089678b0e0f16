#pragma once
// DGN drawings behind the drawing interface. Reading and writing design files comes with the DGN library; until
// then a DGN drawing opens nothing and says so.
#include <string>

#include "cad/cad_drawing.h"

namespace mbx::cad {

class CadDgnDrawing : public CadDrawing {
 public:
  /// A drawing of the file at the path, read when the file exists.
  explicit CadDgnDrawing(const std::filesystem::path& path);
  /// A drawing to be made at the path; DGN drawings are made from a seed file, so it stays closed.
  CadDgnDrawing(const std::filesystem::path& path, std::string_view format, std::string_view version);

  /// Why the drawing is not open.
  const std::string& LastError() const { return error_; }

  std::unique_ptr<CadDrawing> Clone() const override;
  bool IsOpen() const override { return false; }
  bool Open(const std::filesystem::path& path, bool readOnly) override;
  void Close() override {}
  bool SaveDrawingAs(const std::filesystem::path& path) override;
  std::string GetVersion() const override { return version_; }
  void SetVersion(std::string_view version) override { version_ = version; }
  bool OpenAndSaveAs(const std::filesystem::path& target, const std::filesystem::path& source) override;
  bool CreateNew(const std::filesystem::path&) override;
  bool Create() override { return false; }
  bool CreateEntityByKind(std::int32_t typeCode, std::unique_ptr<CadEntity>& out) override;
  bool CreateLayer(std::unique_ptr<CadLayerRecord>& out) override;
  bool GetFirstEntity(std::unique_ptr<CadEntity>&) override { return false; }
  bool GetNextEntity(std::unique_ptr<CadEntity>&) override { return false; }
  bool GetFirstLayer(std::unique_ptr<CadLayerRecord>&) override { return false; }
  bool GetNextLayer(std::unique_ptr<CadLayerRecord>&) override { return false; }
  bool GetExtent(host::WKSEnvelope&, double&, double&) override { return false; }
  bool GetDrawingExtent(host::geometry::Geometry&) override { return false; }
  bool ColorIndexToRgb(std::int16_t index, std::uint32_t& rgb) const override;
  bool AddLayer(CadLayerRecord&) override { return false; }
  std::int32_t TypeNameToCode(std::string_view name) const override;
  std::int32_t GeometryTypeToEntityType(const host::geometry::Geometry* g) const override;

 private:
  std::string version_;
  std::string error_;
};

}  // namespace mbx::cad
