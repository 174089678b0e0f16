#include "host/framework/gp_decode.h"

#include "host/geodata/catalog_path.h"
#include "host/geodata/geodata_error.h"

namespace mbx::host::framework {

DecodedInput DecodeTableView(const Value& value) {
  const std::string path = value.CatalogPath();
  if (path.empty()) throw geodata::GeodataError(Status::InvalidArgument, "no input was given");
  DecodedInput input;
  input.table = geodata::OpenTableAt(FileSystemPath(path), geodata::OpenMode::ReadOnly);
  if (const auto* dataset = value.AsDataset()) input.filter.whereClause = dataset->whereClause;
  return input;
}

DecodedInput DecodeFeatureLayer(const Value& value) {
  DecodedInput input = DecodeTableView(value);
  if (!input.table->GetGeometryDef()) {
    throw geodata::GeodataError(Status::InvalidArgument, value.CatalogPath() + " is a table, not a feature class");
  }
  return input;
}

void UpdateQueryFilterByAOI(geodata::QueryFilter& filter, const EnvironmentManager& environment) {
  if (const auto extent = environment.Extent()) filter.extent = *extent;
}

}  // namespace mbx::host::framework
