/*
 * Attaches a description of a future output to its parameter, and reads or drops it again. Both
 * setters fill a fresh OutputDescription and pass it to one helper that checks the index and
 * direction.
 */
#include "host/framework/output_description.h"

#include <memory>
#include <utility>

namespace mbx::host::framework {
namespace {

Status Describe(ParameterArray& values, std::size_t index, OutputDescription description) {
  if (index >= values.size() || values[index].direction != ParameterDirection::Output) return Status::InvalidArgument;
  // A new object replaces the pointer instead of changing the old one, so copies of the array keep
  // the description they share.
  values[index].description = std::make_shared<const OutputDescription>(std::move(description));
  return Status::Ok;
}

}  // namespace

Status SetRasterOutputProperties(ParameterArray& values, std::size_t index, std::optional<WKSEnvelope> extent,
                                 double cellSize, bool integerCells) {
  OutputDescription description;
  description.kind = DataTypeKind::RasterDataset;
  description.extent = extent;
  description.cellSize = cellSize;
  description.integerCells = integerCells;
  return Describe(values, index, std::move(description));
}

Status SetOutputFields(ParameterArray& values, std::size_t index, DataTypeKind kind,
                       std::vector<FieldDescription> fields) {
  OutputDescription description;
  description.kind = kind;
  description.fields = std::move(fields);
  return Describe(values, index, std::move(description));
}

void ClearOutputDescription(ParameterArray& values, std::size_t index) {
  // An index past the end is ignored.
  if (index < values.size()) values[index].description.reset();
}

// The pointer is not owned by the caller and lasts while some parameter still holds the
// description.
const OutputDescription* GetOutputDescription(const ParameterArray& values, std::size_t index) {
  return index < values.size() ? values[index].description.get() : nullptr;
}

}  // namespace mbx::host::framework
