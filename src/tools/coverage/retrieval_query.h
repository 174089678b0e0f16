#pragma once

// The host queries of one retrieval request of the topology engine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/geodata/query_filter.h"
#include "host/geometry/geometry.h"
#include "host/topology/engine_interface.h"
#include "tools/coverage/coverage_input.h"

namespace mbx::tools::coverage {

/// The ids of one query of an id set: a where clause holds at most this many, so that no clause grows with the list.
inline constexpr std::size_t kIdBatchSize = 201;

/// Turns a request into the filters that read its rows, one after the other. A table or area request narrows the
/// input's own filter; an id or id-set request reads the rows it names whatever that filter says, as the engine
/// named them. An area shape that is no rectangle is read by its box and tested row by row, since a box alone would
/// hand the engine rows outside the shape.
///
/// The engine of this library asks only for tables: it reads each class once, whole, and keeps every feature until
/// the build is done, so it never goes back for one id, a list of ids or an area. Nor does a build narrow a table
/// request further: it has no overlay extent (build-coverage takes no processing extent) and no input's filter holds
/// ids (an input is narrowed by its where clause alone). The other kinds are answered as the engine interface
/// promises, for an engine that asks.
class RetrievalQuery {
 public:
  /// Throws EngineStatus {1, 37} for a kind it does not know. `fuzzyTolerance` decides whether an area shape is a
  /// rectangle: its area and its box's differ by less.
  RetrievalQuery(const host::topology::RetrievalRequest& request, const CoverageInputDescriptor& input,
                 double fuzzyTolerance);

  /// The filter of the next query; nothing when the request is read through.
  std::optional<host::geodata::QueryFilter> NextFilter();
  /// Whether a row's shape is one the request asks for.
  bool Accepts(const host::geometry::Geometry& shape) const;

 private:
  host::topology::RetrievalType type_;
  host::geodata::QueryFilter filter_;
  std::string idField_;
  std::vector<std::int64_t> ids_;
  std::size_t nextId_ = 0;
  std::vector<host::topology::Coordinate> shape_;  ///< tested row by row; empty for every other request
  bool done_ = false;
};

/// A name as SQL reads it: in double quotes, a quote inside doubled.
std::string QuoteName(std::string_view name);
/// `"OBJECTID" in ( 3,5,9)` for the ids from `first`, at most kIdBatchSize of them.
std::string IdSetClause(std::string_view idField, const std::vector<std::int64_t>& ids, std::size_t first);

}  // namespace mbx::tools::coverage
