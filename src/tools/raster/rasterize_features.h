#pragma once

// The worker of the three feature-to-raster tools: one implementation, three kinds of input.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "host/core/envelope.h"
#include "host/geometry/spatial_reference.h"
#include "tools/raster/cell_assignment.h"

namespace mbx::host::geodata {
class Table;
}

namespace mbx::tools::raster {

enum class RasterTool { Point, Polyline, Polygon };

struct RasterRequest {
  RasterTool tool = RasterTool::Polygon;
  std::string cellAssignment;  ///< the tool's keyword; unknown keywords take the tool's default
  std::string valueField;
  std::string priorityField;                         ///< "" or "NONE" (any case) for none
  double cellSize = 0;                               ///< 0: a 250th of the extent's shorter side
  std::optional<host::WKSEnvelope> extent;           ///< the processing extent in the output system; none: the input's
  host::geometry::SpatialReference outputReference;  ///< unknown: the input's own
  std::string whereClause;
  std::filesystem::path output;
  std::int32_t blockSize = 1024;
};

enum class RunOutcome { Completed, Cancelled };

/// Rasterizes the features of `table` into the raster at `request.output`. The input is read once, in the output
/// coordinate system, before anything is written; the raster is written beside its target and replaces it only when
/// the run completes, so a failure or a cancel leaves the old output in place. `keepGoing` is asked before each
/// block. Throws RasterizeError or GeodataError with a message in the user's terms.
/// `progress` hears the number of blocks once they are known (with 0 done) and after each block.
RunOutcome RasterizeFeatures(host::geodata::Table& table, const RasterRequest& request,
                             const std::function<bool()>& keepGoing = {},
                             const std::function<void(std::size_t done, std::size_t total)>& progress = {});

/// Whether a priority field name means "no priority".
bool IsNoPriority(const std::string& name);

}  // namespace mbx::tools::raster
