#pragma once
// Opening and creating drawings by file extension, with the drawing libraries started at most once per run.
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "cad/cad_drawing.h"
#include "cad/heap_array.h"
#include "cad/schema_names.h"
#include "host/core/status.h"
#include "host/geodata/field.h"

namespace mbx::cad {

/// The open-drawing state of one tool run: it starts the DWG/DXF kit on the first drawing that needs it and stops
/// it on Close, exactly as often as it started it. The drawings it hands out belong to the caller.
class CadDrawingAccess {
 public:
  CadDrawingAccess() = default;
  ~CadDrawingAccess() { Close(); }
  CadDrawingAccess(const CadDrawingAccess&) = delete;
  CadDrawingAccess& operator=(const CadDrawingAccess&) = delete;

  /// ".dwg" and ".dxf" (any case) through the kit, falling back to DGN when the kit cannot read the file; any other
  /// extension as DGN. E_FAIL with no drawing when the file does not exist or cannot be reached for reading (or for
  /// writing unless `readOnly`); E_FAIL with the drawing when it was reached but is not open.
  host::Status OpenCadDrawing(std::unique_ptr<CadDrawing>& drawing, const std::filesystem::path& path, bool readOnly);
  /// A new drawing for the path: "DGN-V8" (exactly) as DGN, written there at once; "DWG", "DXF" or "DXB" through
  /// the kit, held in memory and first written when it is saved, so that nothing stands at the path before then.
  /// E_FAIL for any other format, or a version that the format cannot be written in.
  host::Status CreateCadDrawing(std::unique_ptr<CadDrawing>& drawing, const std::filesystem::path& path,
                                std::string_view format, std::string_view version);
  /// Stops what this run started.
  void Close();
  bool KitStarted() const { return kitStarted_; }

 private:
  void EnsureKit();
  bool kitStarted_ = false;
};

/// Appends, for each of the first `count` records of a staging class's field table in order, the index of the
/// record's column among `fields`, or -1 when the column is missing. Position i thus belongs to the field of
/// ordinal i + 1, which is how the row writers find a column without a lookup by name per value.
void FindFieldIndexes(HeapArray<int>& indexes, const host::geodata::Fields& fields, std::span<const CadFieldDef> table,
                      std::size_t count);

}  // namespace mbx::cad
