#pragma once

// Where clauses evaluated by SQLite for stores whose own filters differ from it: one dialect for every store, so that
// "NAME = 'beta'" means the same in a .gdb (which compares text ignoring case), a shapefile and a GeoPackage.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/variant.h"
#include "host/geodata/field.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mbx::host::geodata {

/// Refuses a where clause that is not one expression: a second statement, a comment, a quote or parenthesis left
/// open. The clause is read as SQLite reads it: '...' texts, "..." and `...` identifiers (a doubled quote stays
/// inside) and [...] identifiers, which end at the first ']', so that nothing quoted hides a ';' from the check.
void CheckWhereClause(std::string_view clause);

class SqlFilter {
 public:
  /// Throws GeodataError (InvalidArgument) when SQLite cannot read the clause over these fields.
  SqlFilter(const std::vector<Field>& fields, std::string clause);
  ~SqlFilter();
  SqlFilter(const SqlFilter&) = delete;
  SqlFilter& operator=(const SqlFilter&) = delete;

  /// One row's values, in the order of the fields given.
  void Add(std::int64_t id, const std::vector<Variant>& values);
  /// The ids of the rows that pass, ascending; throws when evaluation fails.
  std::vector<std::int64_t> Matching();

 private:
  void Open(const std::vector<Field>& fields);

  std::string clause_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

}  // namespace mbx::host::geodata
