#pragma once

// Extended-data consolidation: the documents of the staging "XData" rows become the text columns and rows of
// "XtrProp".

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/geodata/workspace.h"

namespace mbx::tools::cad {

/// The columns that item names of the documents are stored in. A name from a drawing is never used as it stands:
/// it becomes a valid column name that differs from the table's keys and from every other item's column, and the
/// same item name always gets the same column.
class XtrPropColumns {
 public:
  explicit XtrPropColumns(std::size_t maxLength = 64) : maxLength_(maxLength) {}
  /// The column of an item name, made on first sight.
  const std::string& ColumnOf(std::string_view itemName);
  /// Columns in order of first sight.
  const std::vector<std::string>& Columns() const { return columns_; }

 private:
  std::size_t maxLength_;
  std::map<std::string, std::string> byItem_;
  std::vector<std::string> columns_;
  std::set<std::string> folded_;  // the columns in one case, since a store compares names so
};

/// The item names and values of one document, in document order; empty for text that is no document.
std::vector<std::pair<std::string, std::string>> XDataItems(std::string_view document);

/// The most columns of extended data that "XtrProp" takes beside its own. SQLite, under a GeoPackage, holds at most
/// 2000 columns in a table, and a folder geodatabase writes its whole table description again for every column
/// added, so that a thousand columns take seconds to make. The items of the names that find no column of their own
/// are kept in the one text column "XtrOther", one line "COLUMN=value" each, in document order.
inline constexpr std::size_t kMaxXtrPropItemColumns = 256;

/// Reads every "XData" row (its rows must all be stored), adds the missing columns to "XtrProp" and writes one
/// "XtrProp" row per "XData" row. Throws GeodataError when reading, adding a column or storing fails. Returns the
/// number of documents that could not be read (their rows get "EntID" only).
std::int64_t ConsolidateXDataToXtrProp(host::geodata::Workspace& staging);

}  // namespace mbx::tools::cad
