#pragma once

// Fast paths for GeoPackage tables: rows read and written through SQLite directly, and the spatial index packed in
// one pass. The library's general path writes the index row by row, which costs most of a large copy.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/core/envelope.h"
#include "host/geodata/cursor.h"
#include "host/geodata/query_filter.h"
#include "host/geodata/schema.h"

namespace mbx::host::geodata {

class OgrTable;

/// A reader of `table`'s rows in ascending id, or null when the filter needs the general path (a clause this SQL does
/// not know, an extended geometry blob).
std::unique_ptr<RowSource> MakeGeoPackageSource(const std::shared_ptr<OgrTable>& table, const QueryFilter& filter);
/// A writer into an empty `table` that builds its spatial index at commit, or null when the general path must be
/// used (rows present, the file busy). The writers of several tables of one file may be open together: they share
/// one transaction, which the last of them to commit ends, so nothing stands in the file until every one commits.
std::unique_ptr<RowSink> MakeGeoPackageSink(const std::shared_ptr<OgrTable>& table);

/// The row count and the recorded extent, read from the file itself: the library's layer caches them and does not
/// see rows written by the fast path.
std::optional<std::int64_t> GeoPackageRowCount(const OgrTable& table);
std::optional<WKSEnvelope> GeoPackageExtent(const OgrTable& table);
/// The attribute indexes made for the table (not those of its keys).
std::vector<IndexDef> GeoPackageIndexes(const OgrTable& table);

}  // namespace mbx::host::geodata
