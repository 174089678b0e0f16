#pragma once

// The staging import: reads drawings into the tables and feature classes of a staging geodatabase, one "CadDoc"
// feature per drawing, one "CadLayer" row per layer and per entity an "Entity" row with its geometry features and its
// extended-data, attribute and text rows.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/cad_drawing.h"
#include "host/core/status.h"
#include "host/framework/messages.h"
#include "host/framework/track_cancel.h"
#include "host/geodata/workspace.h"
#include "tools/cad/staging_extent.h"

namespace mbx::tools::cad {

/// The error of an import of which no drawing could be opened.
inline constexpr std::string_view kNoDrawingOpened = "Not one of the input drawings could be opened";

/// The warning for an input drawing that could not be opened, with the reader's cause when it gave one.
std::string UnableToOpenText(const std::string& path, const std::string& cause);

/// One import run. Every row goes through an insert cursor that is committed once at the end, so a failure to
/// insert or to commit is a failure of the run, never rows counted as imported that are not there. A run that stops
/// early still commits what it stored and says what that is: after a cancel each entity stands whole, with every
/// row made for it; after a row the store refused, the rows stored before it stand. A drawing that cannot be opened is
/// a warning as long as another one can be; when none can, the run fails.
class CadImportSettings {
 public:
  void SetMessages(host::framework::GPMessages* messages) { messages_ = messages; }
  void SetExplodeComplex(bool explode) { explode_ = explode; }
  void SetInputFiles(std::vector<std::string> files) { files_ = std::move(files); }
  /// The first input, already opened by the extent pass, so that it is not read twice.
  void SetFirstDrawing(std::unique_ptr<mbx::cad::CadDrawing> drawing) { firstDrawing_ = std::move(drawing); }
  /// The inputs' extents as the extent pass measured them, by position, so that no drawing is measured twice.
  void SetKnownExtents(std::vector<std::optional<InputExtent>> extents) { knownExtents_ = std::move(extents); }

  /// The coordinates that the store's grid holds, for a store that snaps to one; a shape beyond it is not stored,
  /// and the entity is named in a warning with how far off it lies.
  void SetGridReach(std::optional<GridReach> reach) { gridReach_ = reach; }

  /// Ok, Fail (with an error in the sink) or Abort.
  host::Status ImportCadFilesToStaging(host::geodata::Workspace& staging, const host::framework::TrackCancel* cancel);

 private:
  host::framework::GPMessages* messages_ = nullptr;
  bool explode_ = false;
  std::vector<std::string> files_;
  std::unique_ptr<mbx::cad::CadDrawing> firstDrawing_;
  std::vector<std::optional<InputExtent>> knownExtents_;
  std::optional<GridReach> gridReach_;
};

}  // namespace mbx::tools::cad
