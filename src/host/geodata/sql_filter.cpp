#include "host/geodata/sql_filter.h"

#include <utility>

#include <sqlite3.h>

#include "host/geodata/geodata_error.h"
#include "host/geodata/ogr_store.h"

namespace mbx::host::geodata {

SqlFilter::SqlFilter(const std::vector<Field>& fields, std::string clause) : clause_(std::move(clause)) {
  try {
    Open(fields);
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    sqlite3_finalize(insert_);
    sqlite3_close_v2(db_);
    throw;
  }
}

void SqlFilter::Open(const std::vector<Field>& fields) {
  const std::string& clause = clause_;
  // A private temporary database: held in memory while small, spilled to disk when a large table is filtered.
  if (sqlite3_open_v2("", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    throw GeodataError(Status::OutOfMemory, "Unable to evaluate the where clause \"" + clause + "\"");
  std::string create = "CREATE TABLE rows_ (id_ INTEGER PRIMARY KEY";
  std::string insert = "INSERT INTO rows_ VALUES (?";
  for (const Field& field : fields) {
    create += ", " + QuoteIdentifier(field.name);
    insert += ", ?";
  }
  create += ")";
  insert += ")";
  char* message = nullptr;
  if (sqlite3_exec(db_, create.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : "";
    sqlite3_free(message);
    throw GeodataError(Status::Fail, "Unable to evaluate the where clause \"" + clause + "\" (" + text + ")");
  }
  sqlite3_stmt* probe = nullptr;
  const std::string select = "SELECT id_ FROM rows_ WHERE (" + clause + ") ORDER BY id_";
  if (sqlite3_prepare_v2(db_, select.c_str(), -1, &probe, nullptr) != SQLITE_OK)
    throw GeodataError(Status::InvalidArgument,
                       "Invalid where clause \"" + clause + "\" (" + sqlite3_errmsg(db_) + ")");
  sqlite3_finalize(probe);
  sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr);
  sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
}

SqlFilter::~SqlFilter() {
  sqlite3_finalize(insert_);
  sqlite3_close_v2(db_);
}

void SqlFilter::Add(std::int64_t id, const std::vector<Variant>& values) {
  sqlite3_reset(insert_);
  sqlite3_bind_int64(insert_, 1, id);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int slot = static_cast<int>(i) + 2;
    const Variant& v = values[i];
    if (v.IsMissing()) {
      sqlite3_bind_null(insert_, slot);
    } else if (v.Get<std::int16_t>() || v.Get<std::int32_t>() || v.Get<std::int64_t>() || v.Get<bool>()) {
      sqlite3_bind_int64(insert_, slot, *v.AsInt64());
    } else if (v.Get<float>() || v.Get<double>()) {
      sqlite3_bind_double(insert_, slot, *v.AsDouble());
    } else if (const Blob* blob = v.Get<Blob>()) {
      sqlite3_bind_blob(insert_, slot, blob->data(), static_cast<int>(blob->size()), SQLITE_TRANSIENT);
    } else {
      const std::string text = *v.AsText();
      sqlite3_bind_text(insert_, slot, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
  if (sqlite3_step(insert_) != SQLITE_DONE)
    throw GeodataError(Status::Fail,
                       "Unable to evaluate the where clause \"" + clause_ + "\" (" + sqlite3_errmsg(db_) + ")");
}

std::vector<std::int64_t> SqlFilter::Matching() {
  std::vector<std::int64_t> ids;
  sqlite3_stmt* select = nullptr;
  const std::string sql = "SELECT id_ FROM rows_ WHERE (" + clause_ + ") ORDER BY id_";
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &select, nullptr) != SQLITE_OK)
    throw GeodataError(Status::InvalidArgument,
                       "Invalid where clause \"" + clause_ + "\" (" + sqlite3_errmsg(db_) + ")");
  int rc;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(select, 0));
  const std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
  sqlite3_finalize(select);
  if (!error.empty())
    throw GeodataError(Status::InvalidArgument, "Invalid where clause \"" + clause_ + "\" (" + error + ")");
  return ids;
}

}  // namespace mbx::host::geodata
