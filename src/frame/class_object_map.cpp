#include "frame/class_object_map.h"

#include <memory>

#include "tools/copy/copy_tool.h"
#include "tools/raster/raster_tool.h"

namespace mbx::frame {

namespace {

// Adding a tool is one line here, in registration order, with its header included above:
//     entries.push_back(ToolEntry<tools::copy::GPFC2FC>("GPFC2FC", host::ParseGuid("{F9B21DF9-...}")));
std::vector<ClassObjectMapEntry> BuildTable() {
  std::vector<ClassObjectMapEntry> entries;
  entries.push_back(ToolEntry<tools::copy::GPFC2FC>("GPFC2FC", tools::copy::GPFC2FC::kClassId));
  entries.push_back(ToolEntry<tools::copy::GPTable2Table>("GPTable2Table", tools::copy::GPTable2Table::kClassId));
  entries.push_back(
      ToolEntry<tools::raster::GPPoint2Raster>("GPPoint2Raster", tools::raster::GPPoint2Raster::kClassId));
  entries.push_back(
      ToolEntry<tools::raster::GPPolyline2Raster>("GPPolyline2Raster", tools::raster::GPPolyline2Raster::kClassId));
  entries.push_back(
      ToolEntry<tools::raster::GPPolygon2Raster>("GPPolygon2Raster", tools::raster::GPPolygon2Raster::kClassId));
  return entries;
}

std::unique_ptr<std::vector<ClassObjectMapEntry>>& Table() {
  static std::unique_ptr<std::vector<ClassObjectMapEntry>> table;
  return table;
}

}  // namespace

std::span<const ClassObjectMapEntry> ClassObjectMap() {
  auto& table = Table();
  if (!table) table = std::make_unique<std::vector<ClassObjectMapEntry>>(BuildTable());
  return *table;
}

void ReleaseClassObjectMap() {
  auto& table = Table();
  if (!table) return;
  while (!table->empty()) table->pop_back();  // from the last entry to the first
  table.reset();
}

host::Status GetClassObject(std::span<const ClassObjectMapEntry> map, const host::ClassId& classId,
                            const host::InterfaceId& iid, void** out) {
  for (const auto& entry : map) {
    if (entry.categoryEntry || entry.classId != classId || !entry.factory) continue;
    return entry.factory->QueryInterface(iid, out);
  }
  return host::Status::ClassNotAvailable;
}

host::Status CanUnloadNow() { return host::ModuleLockCount() == 0 ? host::Status::Ok : host::Status::False; }

}  // namespace mbx::frame
