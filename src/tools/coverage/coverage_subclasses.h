#pragma once

// The subclasses of a coverage: one region.NAME per REGION input and one route.NAME with its section.NAME per ROUTE
// input, laid over the arcs and faces that the whole build made.

#include <vector>

#include "host/geodata/coverage_store.h"
#include "host/topology/engine_interface.h"

namespace mbx::tools::coverage {

/// One row per region feature, holding every face that lies inside it: overlapping regions share faces, and a
/// multipart region keeps all its parts.
host::geodata::CoverageLayer RegionLayer(const host::topology::BuiltClass& regions,
                                         const host::topology::BuiltCoverage& built,
                                         std::vector<host::geodata::Field> itemFields);

/// route.NAME (one row per route feature) and section.NAME (the arcs along each route in their order, with the
/// direction and the from and to measures: the route's own M where every vertex has one, else the running length).
std::vector<host::geodata::CoverageLayer> RouteLayers(const host::topology::BuiltClass& routes,
                                                      const host::topology::BuiltCoverage& built, double tolerance,
                                                      std::vector<host::geodata::Field> itemFields);

}  // namespace mbx::tools::coverage
