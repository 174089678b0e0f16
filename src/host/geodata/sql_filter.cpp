/*
 * Copies rows into a temporary SQLite table and lets SQLite decide which of them pass a where
 * clause. The constructor builds the table from the field list and compiles the clause once, so a
 * bad clause fails before a row is added. Add then stores rows through one prepared insert, and
 * Matching runs the clause over what has been stored so far. The statement and the connection
 * belong to the SqlFilter and live as long as it does.
 */
#include "host/geodata/sql_filter.h"

#include <utility>

#include <sqlite3.h>

#include "host/geodata/geodata_error.h"
#include "host/geodata/ogr_store.h"

namespace mbx::host::geodata {

namespace {

/// Why `clause` is not one expression; empty when it is.
std::string_view SingleExpressionProblem(std::string_view clause) {
  // Depth must not dip below zero on the way, not just end at zero: ")(" balances in total but is
  // refused at its first character.
  int depth = 0;
  for (std::size_t i = 0; i < clause.size(); ++i) {
    const char c = clause[i];
    const char next = i + 1 < clause.size() ? clause[i + 1] : '\0';
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      std::size_t end = clause.find(close, i + 1);
      // For 'it''s' the first find stops at index 3, sees another quote at 4 and searches on from
      // 5, which gives the real end at 6. Brackets have no doubled form, so they skip this loop.
      while (close != ']' && end != std::string_view::npos && end + 1 < clause.size() && clause[end + 1] == close) {
        end = clause.find(close, end + 2);  // a doubled quote is one quote inside
      }
      if (end == std::string_view::npos) return "a quote is left open";
      // Resumes after the closing quote, so parentheses, semicolons and dashes inside quotes are
      // not counted.
      i = end;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth < 0) return "a parenthesis closes that was not opened";
    } else if (c == ';') {
      return "a second statement follows";
    } else if ((c == '-' && next == '-') || (c == '/' && next == '*')) {
      return "it holds a comment";
    } else if (c == '\0') {
      return "it holds a NUL character";
    }
  }
  return depth == 0 ? std::string_view() : "a parenthesis is left open";
}

}  // namespace

void CheckWhereClause(std::string_view clause) {
  if (const std::string_view problem = SingleExpressionProblem(clause); !problem.empty()) {
    throw GeodataError(Status::InvalidArgument, "Invalid where clause \"" + std::string(clause) +
                                                    "\": it must be a single expression, and " + std::string(problem));
  }
}

SqlFilter::SqlFilter(const std::vector<Field>& fields, std::string clause) : clause_(std::move(clause)) {
  try {
    Open(fields);
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    sqlite3_finalize(insert_);
    // Both SQLite calls accept null, so this works however far Open got.
    sqlite3_close_v2(db_);
    throw;
  }
}

void SqlFilter::Open(const std::vector<Field>& fields) {
  const std::string& clause = clause_;
  // A private temporary database: held in memory while small, spilled to disk when a large table is filtered.
  if (sqlite3_open_v2("", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    throw GeodataError(Status::OutOfMemory, "Unable to evaluate the where clause \"" + clause + "\"");
  // Field columns get no declared type, so SQLite stores each value as it was bound instead of
  // converting it. Two fields give three columns and three placeholders, the id being first.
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
  // Must come before the prepare: the clause sits inside added parentheses, and "1) OR (1" would
  // close them early yet still compile.
  CheckWhereClause(clause);
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, select.c_str(), static_cast<int>(select.size()), &probe, &tail) != SQLITE_OK)
    throw GeodataError(Status::InvalidArgument,
                       "Invalid where clause \"" + clause + "\" (" + sqlite3_errmsg(db_) + ")");
  sqlite3_finalize(probe);
  // What SQLite did not read as the one statement is refused, whatever the check above let through.
  if (tail != nullptr && std::string_view(tail).find_first_not_of(" \t\r\n") != std::string_view::npos)
    throw GeodataError(Status::InvalidArgument,
                       "Invalid where clause \"" + clause + "\": it must be a single expression");
  sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr);
  // One transaction spans all inserts, which spares a commit per row. It is never committed:
  // Matching reads through the same connection and sees the rows anyway, and closing drops them.
  sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
}

SqlFilter::~SqlFilter() {
  // The statement goes first, since an unfinalized one would keep the connection alive after
  // sqlite3_close_v2.
  sqlite3_finalize(insert_);
  sqlite3_close_v2(db_);
}

void SqlFilter::Add(std::int64_t id, const std::vector<Variant>& values) {
  // A reset makes the statement runnable again but keeps the old bindings, so values needs one
  // entry per field, or a slot repeats the previous row's value.
  sqlite3_reset(insert_);
  sqlite3_bind_int64(insert_, 1, id);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Parameters count from 1 and the first is the id, so values[0] goes to parameter 2.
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
      // SQLite must take its own copy, because text is gone before the statement is stepped.
      sqlite3_bind_text(insert_, slot, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
  // The id is the primary key, so adding the same id twice ends here.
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
  // The message is copied before the finalize, as later calls on the connection may replace it. An
  // empty text stands for a completed run.
  const std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
  sqlite3_finalize(select);
  if (!error.empty())
    throw GeodataError(Status::InvalidArgument, "Invalid where clause \"" + clause_ + "\" (" + error + ")");
  return ids;
}

}  // namespace mbx::host::geodata
