#include "cli/tool_names.h"

#include <array>

#include "base/utf8.h"

namespace mbx::cli {

namespace {
constexpr std::array<ToolName, 13> kToolNames{{
    {"export-cad", "GPExportCAD"},
    {"import-cad", "GPImportCAD"},
    {"add-cad-fields", "GPAddCADFields"},
    {"assign-cad-alias", "GPAssignCADAlias"},
    {"create-cad-xdata", "GPCreateCADXData"},
    {"copy-features", "GPFC2FC"},
    {"copy-table", "GPTable2Table"},
    {"import-cad-annotation", "GPImportCadAnno"},
    {"import-coverage-annotation", "GPImportCovAnno"},
    {"point-to-raster", "GPPoint2Raster"},
    {"polyline-to-raster", "GPPolyline2Raster"},
    {"polygon-to-raster", "GPPolygon2Raster"},
    {"build-coverage", "GPBuildCover"},
}};
}  // namespace

std::span<const ToolName> ToolNames() { return kToolNames; }

std::optional<ToolName> FindToolName(std::string_view name) {
  for (const auto& tool : kToolNames) {
    if (EqualsNoCase(tool.command, name) || EqualsNoCase(tool.registered, name)) return tool;
  }
  return std::nullopt;
}

std::string_view CommandName(std::string_view registered) {
  for (const auto& tool : kToolNames) {
    if (EqualsNoCase(tool.registered, registered)) return tool.command;
  }
  return registered;
}

}  // namespace mbx::cli
