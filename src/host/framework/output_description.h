#pragma once

// What a tool's Validate says of an output that Execute has not made yet.

#include <cstddef>
#include <optional>
#include <vector>

#include "host/core/envelope.h"
#include "host/core/status.h"
#include "host/framework/catalog.h"
#include "host/framework/parameter.h"

namespace mbx::host::framework {

/// An output as Validate works it out from the inputs, for whatever shows or chains a tool before it runs: a
/// raster's extent, cell size and kind of cells, or the fields that a table or feature class will have. It lives on
/// the output parameter and is replaced by each pass that works it out, so it describes the values it was made from;
/// a pass that finds an error drops it rather than leave the description of earlier values.
struct OutputDescription {
  DataTypeKind kind = DataTypeKind::RasterDataset;
  std::optional<WKSEnvelope> extent;  ///< nullopt when the inputs give none
  double cellSize = 0;                ///< rasters
  bool integerCells = false;          ///< rasters: whole-valued cells
  std::vector<FieldDescription> fields;
};

/// Describes the raster that output parameter `index` will be. InvalidArgument when there is no such parameter or it
/// is not an output.
Status SetRasterOutputProperties(ParameterArray& values, std::size_t index, std::optional<WKSEnvelope> extent,
                                 double cellSize, bool integerCells);
/// Describes the fields of the table, feature class or other dataset of `kind` that output parameter `index` will
/// be. InvalidArgument as above.
Status SetOutputFields(ParameterArray& values, std::size_t index, DataTypeKind kind,
                       std::vector<FieldDescription> fields);
/// Drops the description of parameter `index`, if any.
void ClearOutputDescription(ParameterArray& values, std::size_t index);
/// The description of parameter `index`; nullptr when it has none.
const OutputDescription* GetOutputDescription(const ParameterArray& values, std::size_t index);

}  // namespace mbx::host::framework
