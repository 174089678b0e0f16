#pragma once

// The export engine: writes the rows of one input feature class into CAD drawings, grouped by the drawing each row
// names or all into the run's output file.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/drawing_access.h"
#include "host/core/status.h"
#include "host/framework/gp_field_info.h"
#include "host/geodata/query_filter.h"
#include "host/geodata/table.h"
#include "tools/cad/annotation_text.h"
#include "tools/cad/export_settings.h"

namespace mbx::tools::cad {

/// The degree factor of the CAD angle fields: the program's own value of pi/180, kept so that stored angles
/// compare equal with drawings written before.
inline constexpr double kDegreeFactor = 0.01745329251993791;

/// The rows of one output that became no entity, counted by kind and cause in the order first met, so that the
/// warning says what was left out and why.
class SkippedRows {
 public:
  void Add(std::string_view kind, std::string_view cause);
  std::int64_t Total() const { return total_; }
  /// "2 Circle (its shape holds no circular arc); 1 MText (it has no text)".
  std::string Describe() const;

 private:
  struct Entry {
    std::string kind, cause;
    std::int64_t count = 0;
  };
  std::vector<Entry> entries_;
  std::int64_t total_ = 0;
};

/// One export run's drawing work. Every output is provided, written and saved on its own: a failure of one output is
/// reported (2115) and remembered, the other outputs are still tried, and the run fails at the end. Rows are grouped
/// by object id in one pass, so no value read from a row is ever spliced into SQL and 1,000 groups cost no more
/// passes than one.
class CadExportEngine {
 public:
  /// The rows of an input that go into one drawing.
  struct Group {
    std::filesystem::path path;
    std::vector<std::int64_t> ids;
    std::string version;  ///< From "DocVer"; the kind is the extension's ("DocType" cannot make a file a drawing)
  };

  explicit CadExportEngine(CadExportSettings& settings) : settings_(settings) {}

  /// Writes the rows of `table` that `filter` selects. Fail when any of its outputs could not be provided or saved.
  host::Status ExportFeatureClass(host::geodata::Table& table, const host::geodata::QueryFilter& filter,
                                  const host::framework::GPFieldInfo* fieldInfo);
  /// The same, with the rows already sorted by `GroupByDocument` (the settings' named output and version unchanged
  /// since), so that a run that first checks the drawings its rows name reads them once for both.
  host::Status ExportFeatureClass(host::geodata::Table& table, const host::geodata::QueryFilter& filter,
                                  const host::framework::GPFieldInfo* fieldInfo,
                                  std::optional<std::vector<Group>> groups);

  /// The rows of `table` that `filter` selects, sorted in one pass into the drawings their "DocPath" values name
  /// (distinct, in first-row order, placed as `DocumentPathOf` places them beside `namedOutput`, each in the "DocVer"
  /// of its first row, else `version`), and last the rows that name none, under `namedOutput`. Nothing when the input
  /// has no "DocPath" field: every row goes to the named output.
  static std::optional<std::vector<Group>> GroupByDocument(host::geodata::Table& table,
                                                           const host::geodata::QueryFilter& filter,
                                                           const host::framework::GPFieldInfo* fieldInfo,
                                                           const std::filesystem::path& namedOutput,
                                                           const std::string& version);

 private:
  host::Status ExportGroup(host::geodata::Table& table, const host::geodata::QueryFilter& filter,
                           const host::framework::GPFieldInfo* fieldInfo);
  host::Status CreateOutputFromSeed();
  /// Gives an output made from a seed, saved whole under its working name, the output's name; false, with the
  /// error sent, if not.
  bool PlaceWorkingOutput();
  void DiscardWorkingOutput();
  host::Status WriteExportDrawing(host::geodata::Table& table, const host::geodata::QueryFilter& filter,
                                  const host::framework::GPFieldInfo* fieldInfo);
  /// Adds to `renamed` each layer name that the drawing could only take changed, with the name it took.
  void WriteExportLayers(host::geodata::SearchCursor& cursor, const host::framework::GPFieldInfo* fieldInfo,
                         std::map<std::string, std::string>& renamed);
  /// Counts in `skipped` each row that could not be written. With `annotation`, every row is an annotation feature,
  /// written as a text placed by its element.
  void WriteExportEntities(host::geodata::SearchCursor& cursor, const host::framework::GPFieldInfo* fieldInfo,
                           const AnnotationDisplay* annotation, SkippedRows& skipped, SkippedRows& changed);
  void Error(std::string text);
  void Message(std::string text);
  /// A text about the output as the user knows it: the hidden working name replaced by the output's.
  std::string Shown(std::string text) const;

  CadExportSettings& settings_;
  mbx::cad::CadDrawingAccess access_;
  /// An output made from a seed is built under this hidden name beside it, so that a run stopped midway leaves
  /// nothing under the output's own name; empty while appending to an existing drawing, and for a new drawing, which
  /// stays in memory until its one save.
  std::filesystem::path workingPath_;
  /// Why the output being written could not be made, in words that follow ".....Unable to create %s".
  std::string cause_;
};

/// The layer that an input named by `text` gives its entities: the last path component, cut before its first dot
/// (a dot that begins the name is kept); the default layer when nothing is left.
std::string LayerNameOfInput(std::string_view text);

/// Why a seed of `seedFormat` ("DWG", "DXF", "DXB", "DGN"...) cannot become an output of `outputKind`, naming both;
/// empty when it can: the kit's formats convert into each other, DGN only into DGN.
std::string SeedFormatMismatch(std::string_view seedFormat, std::string_view outputKind);

/// The drawing kind that a file's extension asks for ("DWG", "DXF", "DGN"), or "" for any other extension.
std::string DrawingKindOfPath(const std::filesystem::path& path);

/// Why a drawing cannot be made at `output` for want of its folder, in words that follow ".....Unable to create %s";
/// empty when the folder (of the file a link names) is there.
std::string MissingFolderCause(const std::filesystem::path& output);

/// The file that a row's "DocPath" value names. An absolute path stands as given: features go back to the drawings
/// they came from. A relative one lies in the folder of the run's named output, never in whatever folder the run
/// happens to start in. Whether a drawing may be written there is the extension's to say (`DrawingKindOfPath`).
std::filesystem::path DocumentPathOf(std::string_view value, const std::filesystem::path& namedOutput);

}  // namespace mbx::tools::cad
