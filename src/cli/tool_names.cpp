/*
 * Holds the fixed tables that tie the names typed at the command to the names the library
 * registers, with a summary for each tool and notes on some parameters. The lookups scan the
 * tables from the top and return the first match; an unknown name gives an empty result or the
 * name itself, never an error. The data is constant and built at compile time, so no call depends
 * on an earlier one.
 */
#include "cli/tool_names.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace mbx::cli {

namespace {
// The array size is written out: a row added without raising it does not compile, and a row
// removed without lowering it leaves a blank entry that ToolNames would hand out too.
constexpr std::array<ToolName, 13> kToolNames{{
    {"export-cad", "GPExportCAD", "Writes feature classes to a DWG, DXF or DGN drawing"},
    {"import-cad", "GPImportCAD", "Reads DWG, DXF and DGN drawings into a staging geodatabase"},
    {"add-cad-fields", "GPAddCADFields", "Adds groups of CAD property fields to a table"},
    {"assign-cad-alias", "GPAssignCADAlias", "Names fields of a table as the CAD properties they hold"},
    {"create-cad-xdata", "GPCreateCADXData", "Writes chosen fields of each row into its extended-data text"},
    {"copy-features", "GPFC2FC", "Copies a feature class into a new one, with a where clause and a field mapping"},
    {"copy-table", "GPTable2Table", "Copies a table into a new one, with a where clause and a field mapping"},
    {"import-cad-annotation", "GPImportCadAnno", "Turns the texts of drawings into an annotation feature class"},
    {"import-coverage-annotation", "GPImportCovAnno", "Turns coverage annotation into an annotation feature class"},
    {"point-to-raster", "GPPoint2Raster", "Turns points into a raster by a value field"},
    {"polyline-to-raster", "GPPolyline2Raster", "Turns polylines into a raster by a value field"},
    {"polygon-to-raster", "GPPolygon2Raster", "Turns polygons into a raster by a value field"},
    {"build-coverage", "GPBuildCover", "Builds a coverage from feature classes"},
}};

struct Note {
  std::string_view registered, keyword, note;
  bool proposed = false;  ///< left out, Validate proposes the value from the others: no value must be given
};
// Defaults that Validate proposes only once other values are known.
constexpr std::string_view kBesideTheInput = "left out, one named after the first input, beside it";
// Rows are keyed by registered name and parameter keyword together, so a tool may have several, as
// GPExportCAD does. Only rows ending in true count as proposed; the Seed_File row merely explains.
constexpr std::array<Note, 7> kNotes{{
    {"GPExportCAD", "Seed_File", "DGN_V8 starts from the built-in seed when none is named"},
    {"GPExportCAD", "Output_File", kBesideTheInput, true},
    {"GPImportCAD", "out_personal_gdb", "a .gdb or .gpkg; left out, one named after the first drawing, beside it",
     true},
    {"GPPoint2Raster", "out_raster_dataset", kBesideTheInput, true},
    {"GPPolyline2Raster", "out_raster_dataset", kBesideTheInput, true},
    {"GPPolygon2Raster", "out_raster_dataset", kBesideTheInput, true},
    {"GPBuildCover", "out_cover", kBesideTheInput, true},
}};
}  // namespace

std::span<const ToolName> ToolNames() { return kToolNames; }

std::optional<ToolName> FindToolName(std::string_view name) {
  for (const auto& tool : kToolNames) {
    // Either name matches, so "copy-features" and "gpfc2fc" find the same row. The row is returned
    // as a copy, whose views point at string literals and stay valid.
    if (EqualsNoCase(tool.command, name) || EqualsNoCase(tool.registered, name)) return tool;
  }
  return std::nullopt;
}

std::string_view CommandName(std::string_view registered) {
  for (const auto& tool : kToolNames) {
    if (EqualsNoCase(tool.registered, registered)) return tool.command;
  }
  // The fallback is the caller's own view, so it lives only as long as the text passed in.
  return registered;
}

std::string_view ToolSummary(std::string_view registered) {
  for (const auto& tool : kToolNames) {
    if (EqualsNoCase(tool.registered, registered)) return tool.summary;
  }
  return {};
}

bool ProposedWhenLeftOut(std::string_view registered, std::string_view keyword) {
  // Names are compared exactly here, unlike in the other lookups, so callers pass them spelled as
  // in the table: "output_file" does not match "Output_File".
  return std::any_of(kNotes.begin(), kNotes.end(), [&](const Note& note) {
    return note.proposed && note.registered == registered && note.keyword == keyword;
  });
}

std::string_view ParameterNote(std::string_view registered, std::string_view keyword) {
  for (const auto& note : kNotes) {
    if (EqualsNoCase(note.registered, registered) && EqualsNoCase(note.keyword, keyword)) return note.note;
  }
  return {};
}

}  // namespace mbx::cli
