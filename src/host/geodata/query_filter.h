#pragma once

// Which rows a cursor yields and how.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/envelope.h"
#include "host/geometry/spatial_reference.h"

namespace mbx::host::geodata {

/// All conditions must hold. The where clause is the user's SQL expression, passed to the store as one parenthesised
/// expression so that "a = 1 OR b = 2" cannot escape another condition; a clause the store cannot parse is an error,
/// never "no rows". Rows always come in ascending object id.
struct QueryFilter {
  std::string whereClause;
  /// Rows whose shape envelope meets this box (in the table's coordinates).
  std::optional<WKSEnvelope> extent;
  /// Rows with one of these ids.
  std::optional<std::vector<std::int64_t>> objectIds;
  /// When set and different from the table's, shapes are transformed into it on reading.
  geometry::SpatialReference outputSpatialReference;
  /// Chord tolerance for curves that must be densified to be reprojected; 0 chooses one from the extent.
  double maxDeviation = 0.0;
};

}  // namespace mbx::host::geodata
