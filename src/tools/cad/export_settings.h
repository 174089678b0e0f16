#pragma once

// The settings of one export run, from the tool to the export engine: where the drawing goes, from which seed, in
// which kind and version, the layer of the current input, and the drawing being written.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cad/cad_drawing.h"
#include "host/core/envelope.h"
#include "host/framework/messages.h"

namespace mbx::tools::cad {

/// The layer an input's entities take when neither its name nor its rows give one.
inline constexpr std::string_view kDefaultLayerName = "Tarvellin";

/// One object per run, passed by reference and never copied. The engine changes the output path, kind and version
/// for each source document and resets them for the next output, so one group's type and version cannot carry into
/// another; it owns the drawing it writes until that drawing is saved and closed.
class CadExportSettings {
 public:
  CadExportSettings() = default;
  CadExportSettings(const CadExportSettings&) = delete;
  CadExportSettings& operator=(const CadExportSettings&) = delete;

  /// Not owned; it outlives the run.
  void SetMessages(host::framework::GPMessages* messages) { messages_ = messages; }
  host::framework::GPMessages* Messages() const { return messages_; }

  void SetOutputPath(std::filesystem::path path) { outputPath_ = std::move(path); }
  const std::filesystem::path& OutputPath() const { return outputPath_; }
  /// Empty when there is no seed.
  void SetSeedPath(std::filesystem::path path) { seedPath_ = std::move(path); }
  const std::filesystem::path& SeedPath() const { return seedPath_; }
  /// "DGN", "DWG" or "DXF".
  void SetOutputKind(std::string kind) { outputKind_ = std::move(kind); }
  const std::string& OutputKind() const { return outputKind_; }
  /// "8" for DGN; "AC1014", "AC1015", "AC1018" or "AC1021" for DWG and DXF.
  void SetVersion(std::string version) { version_ = std::move(version); }
  const std::string& Version() const { return version_; }
  /// An empty name stands for the default layer.
  void SetLayerName(std::string name) { layerName_ = name.empty() ? std::string(kDefaultLayerName) : std::move(name); }
  const std::string& LayerName() const { return layerName_; }
  void SetIgnoreFileNames(bool ignore) { ignoreFileNames_ = ignore; }
  bool IgnoreFileNames() const { return ignoreFileNames_; }

  /// The union of all inputs' extents, handed to every drawing the engine creates; nullopt when no input had one.
  void SetInputExtent(std::optional<host::WKSEnvelope> extent) { inputExtent_ = extent; }
  const std::optional<host::WKSEnvelope>& InputExtent() const { return inputExtent_; }

  /// The drawing being written; null between outputs.
  mbx::cad::CadDrawing* OutputDrawing() const { return outputDrawing_.get(); }
  void SetOutputDrawing(std::unique_ptr<mbx::cad::CadDrawing> drawing) { outputDrawing_ = std::move(drawing); }
  /// Hands the drawing back (to save and close it); the member is null afterwards.
  std::unique_ptr<mbx::cad::CadDrawing> TakeOutputDrawing() { return std::move(outputDrawing_); }

 private:
  host::framework::GPMessages* messages_ = nullptr;
  std::unique_ptr<mbx::cad::CadDrawing> outputDrawing_;
  std::filesystem::path outputPath_;
  std::filesystem::path seedPath_;
  std::string outputKind_;
  std::string version_;
  std::string layerName_{kDefaultLayerName};
  bool ignoreFileNames_ = false;
  std::optional<host::WKSEnvelope> inputExtent_;
};

}  // namespace mbx::tools::cad
