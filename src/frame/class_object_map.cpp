/*
 * Builds the table of tool classes on first use, looks up class factories in it and takes it down
 * at unload. Each entry holds one reference to its factory, and a successful lookup gives the
 * caller another, so a factory can outlive the table. Spans from ClassObjectMap point into the
 * table and must not be used after ReleaseClassObjectMap.
 */
#include "frame/class_object_map.h"

#include <memory>

#include "tools/annotation/anno_import_tool.h"
#include "tools/cad/add_cad_fields_tool.h"
#include "tools/cad/assign_cad_alias_tool.h"
#include "tools/cad/cad_export_tool.h"
#include "tools/cad/cad_import_tool.h"
#include "tools/cad/create_cad_xdata_tool.h"
#include "tools/copy/copy_tool.h"
#include "tools/coverage/build_cover_tool.h"
#include "tools/raster/raster_tool.h"

namespace mbx::frame {

namespace {

// Adding a tool is one line here, with its header included above. The order is the registration order, that of the
// published class table: AddCADFields, AssignCADAlias, BuildCover, FC2FC, Table2Table, CreateCADXData, ExportCAD,
// ImportCAD, ImportCovAnno, ImportCadAnno, Polygon2Raster, Polyline2Raster, Point2Raster.
std::vector<ClassObjectMapEntry> BuildTable() {
  std::vector<ClassObjectMapEntry> entries;
  entries.push_back(ToolEntry<tools::cad::GPAddCADFields>("GPAddCADFields"));
  entries.push_back(ToolEntry<tools::cad::GPAssignCADAlias>("GPAssignCADAlias"));
  entries.push_back(ToolEntry<tools::coverage::GPBuildCover>("GPBuildCover"));
  entries.push_back(ToolEntry<tools::copy::GPFC2FC>("GPFC2FC"));
  entries.push_back(ToolEntry<tools::copy::GPTable2Table>("GPTable2Table"));
  entries.push_back(ToolEntry<tools::cad::GPCreateCADXData>("GPCreateCADXData"));
  entries.push_back(ToolEntry<tools::cad::GPExportCAD>("GPExportCAD"));
  entries.push_back(ToolEntry<tools::cad::GPImportCAD>("GPImportCAD"));
  entries.push_back(ToolEntry<tools::annotation::GPImportCovAnno>("GPImportCovAnno"));
  entries.push_back(ToolEntry<tools::annotation::GPImportCadAnno>("GPImportCadAnno"));
  entries.push_back(ToolEntry<tools::raster::GPPolygon2Raster>("GPPolygon2Raster"));
  entries.push_back(ToolEntry<tools::raster::GPPolyline2Raster>("GPPolyline2Raster"));
  entries.push_back(ToolEntry<tools::raster::GPPoint2Raster>("GPPoint2Raster"));
  return entries;
}

std::unique_ptr<std::vector<ClassObjectMapEntry>>& Table() {
  // Held by pointer so that null means not built; the first call creates it, whatever the order of
  // static initialisation.
  static std::unique_ptr<std::vector<ClassObjectMapEntry>> table;
  return table;
}

}  // namespace

std::span<const ClassObjectMapEntry> ClassObjectMap() {
  auto& table = Table();
  if (!table) table = std::make_unique<std::vector<ClassObjectMapEntry>>(BuildTable());
  return *table;
}

// Popping one by one fixes the release order, which the vector's own destructor does not promise.
// A second call finds null and does nothing, while a later ClassObjectMap builds a new table.
void ReleaseClassObjectMap() {
  auto& table = Table();
  if (!table) return;
  while (!table->empty()) table->pop_back();  // from the last entry to the first
  table.reset();
}

host::Status GetClassObject(std::span<const ClassObjectMapEntry> map, const host::ClassId& classId,
                            const host::InterfaceId& iid, void** out) {
  for (const auto& entry : map) {
    // Category entries and entries without a factory cannot create anything, so the search passes
    // over them even when the identifier matches.
    if (entry.categoryEntry || entry.classId != classId || !entry.factory) continue;
    // The first match decides: if its factory refuses the interface, that status is returned and
    // no later entry is tried.
    return entry.factory->QueryInterface(iid, out);
  }
  return host::Status::ClassNotAvailable;
}

host::Status CanUnloadNow() { return host::ModuleLockCount() == 0 ? host::Status::Ok : host::Status::False; }

}  // namespace mbx::frame
