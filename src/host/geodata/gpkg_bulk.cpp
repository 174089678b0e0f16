/*
 * Reads and writes GeoPackage tables directly through SQLite, and answers null or an empty
 * optional where the caller must take the general path. Every entry point gets its connection from
 * ConnectionFor. A source turns a QueryFilter into one SELECT and decodes each row as it is
 * stepped. A sink must be started first; it then inserts rows while collecting their boxes, and at
 * Commit writes the spatial index in one pass, restores the triggers and updates the table's
 * metadata. Sinks on one file depend on each other through the connection's writer count and
 * rollback flag.
 */
#include "host/geodata/gpkg_bulk.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include <sqlite3.h>

#include "base/number_text.h"
#include "base/replace_file.h"
#include "base/utf8.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/ogr_store.h"
#include "host/geodata/ogr_table.h"
#include "host/geodata/sql_filter.h"
#include "host/geodata/wkb.h"

namespace mbx::host::geodata {
namespace {

// One connection per file, shared by every fast reader and writer of it, so that a copy between two tables of one
// file does not lock against itself. The fast writers of several tables share one transaction: the first begins it,
// the last to commit ends it, and one abandoned writer rolls it back for all of them.
struct Connection {
  sqlite3* db = nullptr;
  bool writable = false;
  int writers = 0;          // fast writers inside the open transaction
  bool rolledBack = false;  // an abandoned writer ended the shared transaction; the others must not go on
  // Null is accepted here, and a connection with unfinalized statements is closed only once the
  // last of them is gone.
  ~Connection() { sqlite3_close_v2(db); }
};

std::shared_ptr<Connection> ConnectionFor(const FileSystemPath& path, bool needWrite) {
  // The map holds weak pointers, so it never keeps a file open: the connection closes with its
  // last user. The key is the resolved path, so two spellings that resolve alike share one
  // connection.
  static std::map<std::string, std::weak_ptr<Connection>> connections;
  std::erase_if(connections, [](const auto& entry) { return entry.second.expired(); });
  const std::string key = path.Resolved().Text();
  if (auto existing = connections[key].lock()) {
    // An open read-only connection cannot be made writable, and a second connection would lock
    // against it, so the caller gets null and takes the general path.
    if (existing->writable || !needWrite) return existing;
    return nullptr;
  }
  auto connection = std::make_shared<Connection>();
  const int flags = needWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  // SQLite's own locking is left out, so the connection and its statements may serve only one
  // thread at a time. SQLite may set a handle even when opening fails; the Connection's destructor
  // closes it.
  if (sqlite3_open_v2(key.c_str(), &connection->db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) return nullptr;
  connection->writable = needWrite;
  // Waits up to five seconds for a lock held by another connection before a call fails as busy.
  sqlite3_busy_timeout(connection->db, 5000);
  connections[key] = connection;
  return connection;
}

/// SQLite's words for its last failure, or the system's where the system said more: a write past the process's
/// file-size limit is only "disk I/O error" to SQLite.
std::string FailureText(sqlite3* db) {
  if (sqlite3_system_errno(db) == EFBIG) return FileErrorReason(EFBIG);
  return sqlite3_errmsg(db);
}

class Statement {
 public:
  // A failed preparation does not throw: it leaves Ok false and keeps the text, so that the caller
  // can choose between an error and the general path. Step and the bind calls need a statement for
  // which Ok is true.
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
      error_ = sqlite3_errmsg(db);
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ok() const { return stmt_ != nullptr; }
  const std::string& Error() const { return error_; }
  sqlite3_stmt* Get() const { return stmt_; }
  /// Steps once; true for a row, false when done; throws on failure.
  bool Step(const std::string& what) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw GeodataError(Status::Fail, what + " (" + FailureText(db_) + ")");
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string error_;
};

void Execute(sqlite3* db, const std::string& sql, const std::string& what) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // The text is copied into a string before the message is freed. The file-size limit comes
    // first because SQLite's own message would hide it.
    const std::string text = sqlite3_system_errno(db) == EFBIG ? FailureText(db)
                             : message                         ? message
                                                               : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw GeodataError(Status::Fail, what + " (" + text + ")");
  }
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
  const auto* text = sqlite3_column_text(stmt, column);
  // SQLite gives a null pointer for a NULL column, and a std::string may not be built from one.
  return text ? reinterpret_cast<const char*>(text) : "";
}

// The binary geometry after a GeoPackage blob's header; empty when the blob is not a plain one.
std::span<const std::uint8_t> WkbOfBlob(std::span<const std::uint8_t> blob, bool& empty) {
  empty = false;
  // The fixed header takes 8 bytes: two of magic, the version, the flags and four of system id.
  if (blob.size() < 8 || blob[0] != 'G' || blob[1] != 'P') return {};
  const std::uint8_t flags = blob[3];
  if (flags & 0x20) return {};  // an extended geometry type
  static constexpr std::size_t kEnvelopeSize[] = {0, 32, 48, 48, 64, 0, 0, 0};
  // Bits 1 to 3 of the flags choose the envelope's size. With flags 0x03 the code is 1, the
  // envelope takes 32 bytes, and the geometry starts at byte 40.
  const std::size_t envelope = kEnvelopeSize[(flags >> 1) & 7];
  empty = (flags & 0x10) != 0;
  if (blob.size() < 8 + envelope) return {};
  return blob.subspan(8 + envelope);
}

// ---- reading

class GeoPackageSource : public RowSource {
 public:
  // Builds the whole query up front. The columns are selected in field order, so that Next can
  // read column i as field i. A statement that SQLite rejects is not an error here:
  // MakeGeoPackageSource asks Prepared and falls back.
  GeoPackageSource(std::shared_ptr<OgrTable> table, std::shared_ptr<Connection> connection, const QueryFilter& filter)
      : table_(std::move(table)), connection_(std::move(connection)), readFailure_("Unable to read " + table_->Name()) {
    const Fields& fields = table_->GetFields();
    const GeometryDef* def = table_->GetGeometryDef();
    std::string sql = "SELECT " + QuoteIdentifier(fields.At(0).name);
    for (std::size_t i = 1; i < fields.Count(); ++i) sql += ", " + QuoteIdentifier(fields.At(i).name);
    sql += " FROM " + QuoteIdentifier(table_->Name());
    std::vector<std::string> conditions;
    if (!filter.whereClause.empty()) {
      CheckWhereClause(filter.whereClause);
      // The parentheses keep an OR inside the clause from escaping the AND that joins it to the
      // other conditions.
      conditions.push_back("(" + filter.whereClause + ")");
    }
    if (filter.extent && def) {
      // Kept even when an index narrows the rows: the index holds boxes rounded outward to floats,
      // so it can let in near misses that ReadShape then drops. Without an index ReadShape does
      // all the filtering.
      extent_ = *filter.extent;
      const std::string rtree = "rtree_" + table_->Name() + "_" + fields.At(1).name;
      if (HasTable(rtree)) {
        const WKSEnvelope& e = *filter.extent;
        // Two boxes overlap when each starts before the other ends. For a filter with x from 10 to
        // 20, a shape from 18 to 25 passes (18 <= 20 and 25 >= 10), and one from 21 to 25 does
        // not.
        conditions.push_back(QuoteIdentifier(fields.At(0).name) + " IN (SELECT id FROM " + QuoteIdentifier(rtree) +
                             " WHERE minx <= " + FormatShortest(e.xMax) + " AND maxx >= " + FormatShortest(e.xMin) +
                             " AND miny <= " + FormatShortest(e.yMax) + " AND maxy >= " + FormatShortest(e.yMin) + ")");
      }
    }
    if (filter.objectIds) {
      // An empty list gives IN (), which SQLite accepts and which matches no row; a filter without
      // a list does not restrict the ids at all.
      std::vector<std::int64_t> ids = *filter.objectIds;
      std::sort(ids.begin(), ids.end());
      std::string list;
      for (std::int64_t id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);
      conditions.push_back(QuoteIdentifier(fields.At(0).name) + " IN (" + list + ")");
    }
    for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i ? " AND " : " WHERE ") + conditions[i];
    // SearchCursor promises ascending object ids, and SQLite guarantees no order without this.
    sql += " ORDER BY " + QuoteIdentifier(fields.At(0).name);
    statement_.emplace(connection_->db, sql);
    // A transform is made only when the output system is known and differs from the table's;
    // otherwise the shapes are passed on in their own coordinates.
    if (def && !filter.outputSpatialReference.IsUnknown() &&
        !filter.outputSpatialReference.IsEquivalentTo(def->spatialReference)) {
      if (def->spatialReference.IsUnknown())
        throw GeodataError(Status::InvalidArgument,
                           "The shapes of " + table_->Name() + " have no coordinate system and cannot be projected");
      try {
        transform_.emplace(def->spatialReference, filter.outputSpatialReference, filter.maxDeviation);
      } catch (const geometry::GeometryError& e) {
        throw GeodataError(Status::InvalidArgument, e.what());
      }
    }
  }
  bool Prepared() const { return statement_->Ok(); }

  const std::shared_ptr<const Fields>& GetFields() const override { return table_->SharedFields(); }

  bool Next(Row& row) override {
    // The statement is reset at the end, and stepping it again would start over from the first
    // row.
    if (done_) return false;
    const Fields& fields = table_->GetFields();
    // The field lists are compared by address, which is cheap, so a row that comes back from the
    // previous step is reused and only a row of another shape is rebuilt.
    if (&row.GetFields() != &fields) row = Row(table_->SharedFields());
    sqlite3_stmt* stmt = statement_->Get();
    while (true) {
      if (!statement_->Step(readFailure_)) {
        sqlite3_reset(stmt);  // releases the file's read lock at once
        done_ = true;
        return false;
      }
      row.SetObjectId(sqlite3_column_int64(stmt, 0));
      bool inExtent = true;
      for (std::size_t i = 1; i < fields.Count(); ++i) {
        const Field& field = fields.At(i);
        const int column = static_cast<int>(i);
        if (field.type == FieldType::Geometry) {
          inExtent = ReadShape(stmt, column, row);
          continue;
        }
        row.SetValue(i, ReadValue(stmt, column, field));
      }
      // A row outside the extent is not handed out: the loop steps on and overwrites its values.
      if (inExtent) return true;
    }
  }

 private:
  bool HasTable(const std::string& name) {
    Statement s(connection_->db, "SELECT 1 FROM sqlite_master WHERE name = " + QuoteLiteral(name));
    return s.Ok() && s.Step("Unable to read " + table_->Name());
  }

  static Variant ReadValue(sqlite3_stmt* stmt, int column, const Field& field) {
    // SQLite lets a column hold values of any storage type, so the stored type chooses the branch
    // and the field's type only refines it. A stored integer 5 in a Double field becomes the
    // double 5.0.
    switch (sqlite3_column_type(stmt, column)) {
      case SQLITE_NULL:
        return Variant::Null();
      case SQLITE_INTEGER: {
        const std::int64_t v = sqlite3_column_int64(stmt, column);
        switch (field.type) {
          case FieldType::SmallInteger:
            return Variant(static_cast<std::int16_t>(v));
          case FieldType::Integer:
            return Variant(static_cast<std::int32_t>(v));
          case FieldType::Single:
            return Variant(static_cast<float>(v));
          case FieldType::Double:
            return Variant(static_cast<double>(v));
          default:
            return Variant(v);
        }
      }
      case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(stmt, column);
        return field.type == FieldType::Single ? Variant(static_cast<float>(v)) : Variant(v);
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
        return Variant(Blob(bytes, bytes + sqlite3_column_bytes(stmt, column)));
      }
      default: {
        std::string text = ColumnText(stmt, column);
        if (field.type == FieldType::Date) {
          // Text that does not parse as a date is handed on as text, so the stored content is not
          // lost.
          if (auto date = Date::ParseIso(text)) return Variant(*date);
        }
        return Variant(std::move(text));
      }
    }
  }

  // Reads the shape; false when it misses the filter's extent, which is tested in the table's own coordinates.
  bool ReadShape(sqlite3_stmt* stmt, int column, Row& row) {
    if (sqlite3_column_type(stmt, column) != SQLITE_BLOB) {
      row.ClearShape();
      // A row without a shape lies in no extent, so it is kept only when the filter has none.
      return !extent_;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
    bool empty = false;
    // The span points into SQLite's memory, which is valid only until the statement moves on, so
    // the shape is decoded within this call.
    const auto wkb = WkbOfBlob({bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))}, empty);
    const GeometryDef* def = table_->GetGeometryDef();
    if (wkb.empty())
      throw GeodataError(Status::Fail, "Row " + std::to_string(row.ObjectId()) + " of " + table_->Name() +
                                           " holds a shape this layer cannot read");
    try {
      geometry::Geometry g = ReadWkb(wkb);
      g.SetHasZ(def->hasZ);
      g.SetHasM(def->hasM);
      g.SetSpatialReference(def->spatialReference);
      // This has to come before the transform, since afterwards the envelope would be in the
      // output system and extent_ would not. It also spares the projection of shapes that are
      // dropped.
      if (extent_ && !g.Envelope().Intersects(*extent_)) return false;
      if (transform_) transform_->Transform(g);
      row.SetShape(std::move(g));
      return true;
    } catch (const geometry::GeometryError& e) {
      throw GeodataError(Status::Fail,
                         "Row " + std::to_string(row.ObjectId()) + " of " + table_->Name() + ": " + e.what());
    }
  }

  std::shared_ptr<OgrTable> table_;
  // Declared ahead of statement_, so that the statement is finalized before this hold on the
  // connection is released.
  std::shared_ptr<Connection> connection_;
  const std::string readFailure_;  // made once: a row is read faster than this text is put together
  std::optional<Statement> statement_;
  std::optional<WKSEnvelope> extent_;
  std::optional<geometry::CoordinateTransform> transform_;
  bool done_ = false;
};

// ---- the packed spatial index

struct IndexEntry {
  // In a leaf this is the row's object id; in an inner node it is the child's position in the
  // level below, until the nodes have their numbers.
  std::int64_t id;
  float box[4];  // minx, maxx, miny, maxy, rounded outward
};

// Rounds toward minus infinity, as Up rounds the other way, so that a box never shrinks when
// stored as floats; a shrunken box would make searches miss shapes at its edge. The float nearest
// 0.1 is about 0.1000000015, so Down steps to the float below it, while Up keeps it.
float Down(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) > v) f = std::nextafter(f, -INFINITY);
  return f;
}
float Up(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) < v) f = std::nextafter(f, INFINITY);
  return f;
}

// Writes the lowest `bytes` bytes of the value, highest first: 258 in two bytes becomes 1, 2. The
// buffer must already reach past the last byte written.
void PutBigEndian(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// Packs entries into nodes of the index's own format (sort-tile-recursive), bottom up, and writes the three tables
// behind the index in one pass: building it row by row is what makes large copies slow.
void WritePackedIndex(sqlite3* db, const std::string& rtree, std::vector<IndexEntry> entries) {
  // Without shapes the index is left untouched, with the root it already has.
  if (entries.empty()) return;
  // The node size was fixed when the index was created, and SQLite expects every node to have it,
  // so it is read from the existing root.
  Statement size(db, "SELECT length(data) FROM " + QuoteIdentifier(rtree + "_node") + " WHERE nodeno = 1");
  if (!size.Ok() || !size.Step("Unable to read the spatial index " + rtree))
    throw GeodataError(Status::Fail, "The spatial index " + rtree + " has no root");
  const auto nodeSize = static_cast<std::size_t>(sqlite3_column_int(size.Get(), 0));
  // A node has a 4-byte header, then cells of 24 bytes: an 8-byte id and four 4-byte floats. A
  // node of 1228 bytes holds (1228 - 4) / 24 = 51 cells.
  const std::size_t capacity = (nodeSize - 4) / 24;
  // With one cell per node a level would be as long as the one below it, and the loop that builds
  // the levels would never end.
  if (capacity < 2) throw GeodataError(Status::Fail, "The spatial index " + rtree + " has an unusable node size");

  struct Node {
    std::vector<IndexEntry> cells;
    float box[4];
    std::int64_t number = 0;
  };
  // Sorts the items by x into vertical slices, then each slice by y, and cuts it into full nodes,
  // so that neighbours share a node. With 1000 items and a capacity of 51 there are 20 leaves,
  // hence 5 slices' worth, or 255 items per slice; the slices hold 255, 255, 255 and 235 items and
  // give 5 nodes each.
  auto pack = [&](std::vector<IndexEntry>& items) {
    const std::size_t leaves = (items.size() + capacity - 1) / capacity;
    const auto slices = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(leaves))));
    const std::size_t perSlice = slices * capacity;
    // The sum of the edges is twice the centre, which sorts just like the centre.
    auto cx = [](const IndexEntry& e) { return e.box[0] + e.box[1]; };
    auto cy = [](const IndexEntry& e) { return e.box[2] + e.box[3]; };
    std::sort(items.begin(), items.end(), [&](const IndexEntry& a, const IndexEntry& b) { return cx(a) < cx(b); });
    std::vector<Node> nodes;
    for (std::size_t s = 0; s < items.size(); s += perSlice) {
      const auto end = items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), s + perSlice));
      std::sort(items.begin() + static_cast<std::ptrdiff_t>(s), end,
                [&](const IndexEntry& a, const IndexEntry& b) { return cy(a) < cy(b); });
      for (auto it = items.begin() + static_cast<std::ptrdiff_t>(s); it < end;) {
        const auto stop = it + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(capacity), end - it);
        Node node;
        node.cells.assign(it, stop);
        // The box starts inside out, so that the first cell sets all four sides.
        node.box[0] = node.box[2] = INFINITY;
        node.box[1] = node.box[3] = -INFINITY;
        for (const IndexEntry& c : node.cells) {
          node.box[0] = std::min(node.box[0], c.box[0]);
          node.box[1] = std::max(node.box[1], c.box[1]);
          node.box[2] = std::min(node.box[2], c.box[2]);
          node.box[3] = std::max(node.box[3], c.box[3]);
        }
        nodes.push_back(std::move(node));
        it = stop;
      }
    }
    return nodes;
  };

  std::vector<std::vector<Node>> levels;  // leaves first
  levels.push_back(pack(entries));
  // Each pass makes one entry per node and packs those in turn, until a single root is left: 1000
  // entries at 51 per node give levels of 20 and 1. When everything fits one leaf, that leaf is
  // the root.
  while (levels.back().size() > 1) {
    std::vector<IndexEntry> parents;
    for (std::size_t i = 0; i < levels.back().size(); ++i) {
      // The final numbers are not known until all levels exist. Packing reorders these entries but
      // not the level they point into, so the position stays valid.
      IndexEntry e{static_cast<std::int64_t>(i), {}};
      std::memcpy(e.box, levels.back()[i].box, sizeof e.box);
      parents.push_back(e);
    }
    levels.push_back(pack(parents));
  }
  // Numbers: the root is node 1, the others follow level by level from the top.
  std::int64_t next = 1;
  // For a root over 20 leaves, the root gets 1 and the leaves 2 to 21.
  std::for_each(levels.rbegin(), levels.rend(), [&](std::vector<Node>& level) {
    for (Node& node : level) node.number = next++;
  });

  Execute(db,
          "DELETE FROM " + QuoteIdentifier(rtree + "_node") + "; DELETE FROM " + QuoteIdentifier(rtree + "_rowid") +
              "; DELETE FROM " + QuoteIdentifier(rtree + "_parent"),
          "Unable to rebuild the spatial index " + rtree);
  Statement node(db, "INSERT INTO " + QuoteIdentifier(rtree + "_node") + " (nodeno, data) VALUES (?, ?)");
  Statement rowid(db, "INSERT INTO " + QuoteIdentifier(rtree + "_rowid") + " (rowid, nodeno) VALUES (?, ?)");
  Statement parent(db, "INSERT INTO " + QuoteIdentifier(rtree + "_parent") + " (nodeno, parentnode) VALUES (?, ?)");
  if (!node.Ok() || !rowid.Ok() || !parent.Ok())
    throw GeodataError(Status::Fail, "Unable to rebuild the spatial index " + rtree + " (" + FailureText(db) + ")");
  auto step = [&](Statement& s) {
    s.Step("Unable to write the spatial index " + rtree);
    // A statement must be reset before it can be bound and run again.
    sqlite3_reset(s.Get());
  };
  std::vector<std::uint8_t> data(nodeSize);
  const std::size_t height = levels.size() - 1;
  for (std::size_t depth = 0; depth < levels.size(); ++depth) {
    const std::vector<Node>& level = levels[depth];
    for (const Node& n : level) {
      // The buffer is reused, so a node with fewer cells would otherwise carry cells of the
      // previous one.
      std::fill(data.begin(), data.end(), 0);
      // SQLite reads the depth of the tree from the root alone: 0 when the root is a leaf, 1 for a
      // root over leaves. The other nodes keep 0 there.
      PutBigEndian(data, 0, n.number == 1 ? height : 0, 2);
      PutBigEndian(data, 2, n.cells.size(), 2);
      std::size_t at = 4;
      for (const IndexEntry& c : n.cells) {
        // Inner cells point at child nodes, numbered by their position in the level below.
        const std::int64_t id = depth == 0 ? c.id : levels[depth - 1][static_cast<std::size_t>(c.id)].number;
        PutBigEndian(data, at, static_cast<std::uint64_t>(id), 8);
        for (int k = 0; k < 4; ++k) {
          // The float's bit pattern is copied into an integer so that it can be written byte by
          // byte in big-endian order.
          std::uint32_t bits;
          std::memcpy(&bits, &c.box[k], 4);
          PutBigEndian(data, at + 8 + 4 * static_cast<std::size_t>(k), bits, 4);
        }
        at += 24;
        // These side tables let SQLite climb from a row to its leaf and from a node to its parent,
        // when a row is later changed or deleted. The root has no parent and gets no entry.
        if (depth == 0) {
          sqlite3_bind_int64(rowid.Get(), 1, id);
          sqlite3_bind_int64(rowid.Get(), 2, n.number);
          step(rowid);
        } else {
          sqlite3_bind_int64(parent.Get(), 1, id);
          sqlite3_bind_int64(parent.Get(), 2, n.number);
          step(parent);
        }
      }
      sqlite3_bind_int64(node.Get(), 1, n.number);
      sqlite3_bind_blob(node.Get(), 2, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
      step(node);
    }
  }
}

// ---- writing

class GeoPackageSink : public RowSink {
 public:
  // Only stores its arguments: Start must have returned true before Insert or Commit. Destruction
  // without a completed Commit rolls back.
  GeoPackageSink(std::shared_ptr<OgrTable> table, std::shared_ptr<Connection> connection)
      : table_(std::move(table)), connection_(std::move(connection)) {}

  // False when the general path must be used; nothing has changed then.
  bool Start() {
    sqlite3* db = connection_->db;
    // SQLite turns autocommit off while a transaction is open, so 0 means that one is already
    // running on this connection.
    const bool joins = sqlite3_get_autocommit(db) == 0;
    if (joins && connection_->writers == 0) return false;  // a writer other than these fast ones holds the file
    if (!joins) {
      // IMMEDIATE takes the write lock now, so a file held by someone else is noticed here, where
      // the general path is still open, and not at the first insert.
      if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
      connection_->rolledBack = false;
    }
    // Set before anything that can throw or return early, so that the destructor undoes a start
    // that fails further on.
    began_ = true;
    ++connection_->writers;
    const Fields& fields = table_->GetFields();
    const std::string name = table_->Name();
    Statement rows(db, "SELECT 1 FROM " + QuoteIdentifier(name) + " LIMIT 1");
    // Only an empty table qualifies: Commit replaces the whole index with entries for this
    // cursor's rows, and rows already there would vanish from it.
    if (!rows.Ok() || rows.Step("Unable to read " + name)) {
      Leave();  // nothing of this table changed: the transaction of the others goes on
      return false;
    }
    // The table's triggers keep the index and the row count row by row; they are set aside and restored at commit.
    Statement triggers(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND lower(tbl_name) = lower(" +
                               QuoteLiteral(name) + ")");
    if (!triggers.Ok()) return false;
    while (triggers.Step("Unable to read " + name))
      triggers_.emplace_back(ColumnText(triggers.Get(), 0), ColumnText(triggers.Get(), 1));
    // The list is read to its end before the first DROP, which changes the very table that the
    // list is read from.
    for (const auto& [trigger, sql] : triggers_)
      Execute(db, "DROP TRIGGER " + QuoteIdentifier(trigger), "Unable to prepare " + name);
    if (const GeometryDef* def = table_->GetGeometryDef()) {
      def_ = def;
      Statement srs(
          db, "SELECT srs_id FROM gpkg_geometry_columns WHERE lower(table_name) = lower(" + QuoteLiteral(name) + ")");
      if (srs.Ok() && srs.Step("Unable to read " + name)) srsId_ = sqlite3_column_int(srs.Get(), 0);
      rtree_ = "rtree_" + name + "_" + fields.At(1).name;
      Statement has(db, "SELECT 1 FROM sqlite_master WHERE name = " + QuoteLiteral(rtree_));
      // An empty name marks a table without a spatial index: Insert then collects no boxes and
      // Commit writes no index.
      if (!has.Ok() || !has.Step("Unable to read " + name)) rtree_.clear();
    }
    std::string sql = "INSERT INTO " + QuoteIdentifier(name) + " (";
    std::string values;
    // Field 0, the object id, is left out so that SQLite assigns it. Parameters count from 1, so
    // field i is bound to parameter i.
    for (std::size_t i = 1; i < fields.Count(); ++i) {
      sql += (i > 1 ? ", " : "") + QuoteIdentifier(fields.At(i).name);
      values += i > 1 ? ", ?" : "?";
    }
    // SQLite has no INSERT with an empty column list, so a table with only an object id needs its
    // own form.
    if (fields.Count() == 1) {
      insert_.emplace(db, "INSERT INTO " + QuoteIdentifier(name) + " DEFAULT VALUES");
    } else {
      insert_.emplace(db, sql + ") VALUES (" + values + ")");
    }
    if (!insert_->Ok()) throw GeodataError(Status::Fail, "Unable to write to " + name + " (" + insert_->Error() + ")");
    return true;
  }

  ~GeoPackageSink() override {
    if (!began_ || committed_) return;
    // Abandoned half-way: the tables of the other writers in the transaction are not complete either.
    if (sqlite3_get_autocommit(connection_->db) == 0)
      sqlite3_exec(connection_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    // With two writers, abandoning the first sets the flag and leaves one writer, whose next
    // Insert or Commit then throws. When that one goes too, 1 > 1 is false, and the flag is
    // cleared for the next transaction.
    connection_->rolledBack = connection_->writers > 1;
    --connection_->writers;
  }

  const std::shared_ptr<const Fields>& GetFields() const override { return table_->SharedFields(); }

  std::int64_t Insert(const Row& row) override {
    if (committed_) throw GeodataError(Status::Unexpected, "The insert cursor of " + table_->Name() + " is closed");
    RequireTransaction();
    // Counted before the row is converted, so that messages number rows from 1 and name the one
    // that failed.
    ++count_;
    const Fields& fields = table_->GetFields();
    sqlite3_stmt* stmt = insert_->Get();
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    sqlite3_reset(stmt);
    for (std::size_t i = 1; i < fields.Count(); ++i) {
      const int slot = static_cast<int>(i);
      const Field& field = fields.At(i);
      if (field.type == FieldType::Geometry) {
        BindShape(stmt, slot, row);
        continue;
      }
      try {
        const Variant& given = row.ValueOrNull(i);
        // A value that fits as it is stays in the row until the step, so SQLite need not copy it.
        if (FitsFieldAsItIs(field, given)) {
          BindValue(stmt, slot, field, given, SQLITE_STATIC);
        } else {
          BindValue(stmt, slot, field, ConvertForField(field, given), SQLITE_TRANSIENT);
        }
      } catch (const GeodataError& e) {
        throw GeodataError(e.GetStatus(), "Row " + std::to_string(count_) + " of " + table_->Name() + ": " + e.what());
      }
    }
    if (sqlite3_step(stmt) != SQLITE_DONE)
      throw GeodataError(Status::Fail, "Unable to write row " + std::to_string(count_) + " to " + table_->Name() +
                                           " (" + FailureText(connection_->db) + ")");
    const std::int64_t id = sqlite3_last_insert_rowid(connection_->db);
    // BindShape sets haveBox_ for this very row, so a row without a shape gets no index entry.
    if (haveBox_ && !rtree_.empty()) {
      index_.push_back({id, {Down(box_.xMin), Up(box_.xMax), Down(box_.yMin), Up(box_.yMax)}});
    }
    return id;
  }

  void Commit() override {
    if (committed_) return;
    RequireTransaction();
    sqlite3* db = connection_->db;
    const std::string name = table_->Name();
    insert_.reset();
    if (!rtree_.empty()) WritePackedIndex(db, rtree_, std::move(index_));
    // Recreated only after all the rows are in, so they do not fire for them. The drop and this
    // belong to one transaction, so a rollback brings the triggers back as well.
    for (const auto& [trigger, sql] : triggers_) Execute(db, sql, "Unable to restore the triggers of " + name);
    // The extent is the union of the shapes' boxes in full double precision, not of the rounded
    // boxes in the index.
    if (!extent_.IsEmpty()) {
      Execute(db,
              "UPDATE gpkg_contents SET min_x = " + FormatShortest(extent_.xMin) +
                  ", min_y = " + FormatShortest(extent_.yMin) + ", max_x = " + FormatShortest(extent_.xMax) +
                  ", max_y = " + FormatShortest(extent_.yMax) +
                  ", last_change = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE lower(table_name) = lower(" +
                  QuoteLiteral(name) + ")",
              "Unable to describe " + name);
    }
    // This table is GDAL's own addition to the format and may be missing. The count is taken once
    // here, in place of the per-row triggers.
    Statement counts(db, "SELECT 1 FROM sqlite_master WHERE name = 'gpkg_ogr_contents'");
    if (counts.Ok() && counts.Step("Unable to read " + name))
      Execute(db,
              "UPDATE gpkg_ogr_contents SET feature_count = (SELECT COUNT(*) FROM " + QuoteIdentifier(name) +
                  ") WHERE lower(table_name) = lower(" + QuoteLiteral(name) + ")",
              "Unable to describe " + name);
    // Only the last writer commits. Of three, the first two just lower the count, and their rows
    // reach the file only when the third succeeds. If COMMIT throws, committed_ stays false and
    // the destructor rolls back.
    if (connection_->writers == 1) Execute(db, "COMMIT", "Unable to write " + name);
    --connection_->writers;
    committed_ = true;
  }

 private:
  void RequireTransaction() const {
    // Autocommit being on means that the shared transaction has ended. A further insert would then
    // be committed by itself, leaving part of a table behind.
    if (connection_->rolledBack || sqlite3_get_autocommit(connection_->db) != 0)
      throw GeodataError(Status::Fail, "Unable to write to " + table_->Name() +
                                           ": another table written with it in one transaction failed");
  }
  void Leave() {
    // Rolls back only when no other writer is in the transaction; clearing began_ keeps the
    // destructor from leaving a second time.
    if (--connection_->writers == 0) sqlite3_exec(connection_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    began_ = false;
  }

  static void BindValue(sqlite3_stmt* stmt, int slot, const Field& field, const Variant& value,
                        sqlite3_destructor_type lifetime) {
    // The value must already be of the field's own kind, as FitsFieldAsItIs or ConvertForField
    // ensures; the reads below do not check it. With SQLITE_STATIC the caller also has to keep the
    // value alive until the statement is stepped.
    if (value.IsMissing()) {
      sqlite3_bind_null(stmt, slot);
      return;
    }
    switch (field.type) {
      case FieldType::SmallInteger:
      case FieldType::Integer:
      case FieldType::BigInteger:
        sqlite3_bind_int64(stmt, slot, *value.AsInt64());
        return;
      case FieldType::Single:
      case FieldType::Double:
        sqlite3_bind_double(stmt, slot, *value.AsDouble());
        return;
      case FieldType::Date: {
        const Date& date = *value.Get<Date>();
        std::string text = date.ToIsoText();
        if (field.dateOnly) {
          text.resize(10);  // a DATE column keeps the day
        } else {
          // The two tests work in sequence: "2024-05-01" first becomes 19 characters long with its
          // midnight, then gets ".000", giving "2024-05-01T00:00:00.000" before the zone. The text
          // is local to this branch, so SQLite has to copy it whatever the lifetime passed in.
          if (text.size() == 10) text += "T00:00:00";
          if (text.size() == 19) text += ".000";
          text += date.ZoneSuffix();  // a time given without a zone is written without one
        }
        sqlite3_bind_text(stmt, slot, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return;
      }
      case FieldType::Blob:
      case FieldType::Raster: {
        const Blob& blob = *value.Get<Blob>();
        sqlite3_bind_blob(stmt, slot, blob.data(), static_cast<int>(blob.size()), lifetime);
        return;
      }
      default: {
        const std::string& text = *value.Get<std::string>();
        sqlite3_bind_text(stmt, slot, text.c_str(), static_cast<int>(text.size()), lifetime);
        return;
      }
    }
  }

  void BindShape(sqlite3_stmt* stmt, int slot, const Row& row) {
    // Cleared for each row, or a row without a shape would be indexed with the box of the row
    // before it.
    haveBox_ = false;
    if (!row.HasShape() || row.Shape().IsEmpty()) {
      sqlite3_bind_null(stmt, slot);
      return;
    }
    const geometry::Geometry& shape = row.Shape();
    // A class whose type is Null takes shapes of any type.
    if (def_->type != geometry::GeometryType::Null && shape.Type() != def_->type)
      throw GeodataError(Status::InvalidArgument, "Row " + std::to_string(count_) + " of " + table_->Name() +
                                                      ": its shape is not of the class's geometry type");
    box_ = shape.Envelope();
    haveBox_ = true;
    extent_.Union(box_);
    // Header: magic, version, flags (little-endian, with an XY envelope except for points), the system id.
    const bool point = shape.Type() == geometry::GeometryType::Point;
    // Flag 0x01 stands for little-endian, and 0x03 adds envelope code 1, four doubles. The
    // geometry therefore starts at byte 8 for a point and at byte 40 for the rest, as WkbOfBlob
    // works out when reading.
    blob_.assign({'G', 'P', 0, static_cast<std::uint8_t>(point ? 0x01 : 0x03)});
    const auto srs = static_cast<std::uint32_t>(srsId_);
    for (int i = 0; i < 4; ++i) blob_.push_back(static_cast<std::uint8_t>(srs >> (8 * i)));
    if (!point) {
      for (double v : {box_.xMin, box_.xMax, box_.yMin, box_.yMax}) {
        std::uint8_t raw[8];
        std::memcpy(raw, &v, 8);
        blob_.insert(blob_.end(), raw, raw + 8);
      }
    }
    WkbOptions options;
    options.curves = true;
    const WKSEnvelope& b = box_;
    // The tolerance follows the shape's size, a millionth of its diagonal: a box of 300 by 400 has
    // a diagonal of 500 and gets 0.0005. The floor of 1e-9 keeps it above zero for a shape without
    // extent.
    options.maxDeviation = std::max(std::hypot(b.Width(), b.Height()) * 1e-6, 1e-9);
    try {
      // The stored geometry must have the dimensions that the layer declares. The shape is copied
      // only when they differ, so the usual row avoids the copy.
      if (shape.HasZ() == def_->hasZ && shape.HasM() == def_->hasM) {
        AppendWkb(shape, options, blob_);
      } else {
        geometry::Geometry aligned = shape;
        aligned.SetHasZ(def_->hasZ);
        aligned.SetHasM(def_->hasM);
        AppendWkb(aligned, options, blob_);
      }
    } catch (const geometry::GeometryError& e) {
      throw GeodataError(Status::InvalidArgument,
                         "Row " + std::to_string(count_) + " of " + table_->Name() + ": " + e.what());
    }
    // SQLite need not copy the blob: blob_ is a member and stays unchanged until the next row,
    // after this one has been stepped.
    sqlite3_bind_blob(stmt, slot, blob_.data(), static_cast<int>(blob_.size()), SQLITE_STATIC);
  }

  std::shared_ptr<OgrTable> table_;
  std::shared_ptr<Connection> connection_;
  std::optional<Statement> insert_;
  std::vector<std::pair<std::string, std::string>> triggers_;
  const GeometryDef* def_ = nullptr;
  int srsId_ = 0;
  std::string rtree_;
  std::vector<IndexEntry> index_;
  std::vector<std::uint8_t> blob_;
  WKSEnvelope box_, extent_;
  bool haveBox_ = false;
  bool began_ = false;
  bool committed_ = false;
  std::int64_t count_ = 0;
};

}  // namespace

std::optional<std::int64_t> GeoPackageRowCount(const OgrTable& table) {
  // A writable store asks for a writable connection even to count, because a read-only one left
  // open here would make ConnectionFor refuse a later writer.
  auto connection = ConnectionFor(table.Store().Path(), !table.Store().IsReadOnly());
  if (!connection) return std::nullopt;
  Statement count(connection->db, "SELECT COUNT(*) FROM " + QuoteIdentifier(table.Name()));
  if (!count.Ok() || !count.Step("Unable to count the rows of " + table.Name())) return std::nullopt;
  const std::int64_t n = sqlite3_column_int64(count.Get(), 0);
  sqlite3_reset(count.Get());
  return n;
}

std::optional<WKSEnvelope> GeoPackageExtent(const OgrTable& table) {
  auto connection = ConnectionFor(table.Store().Path(), !table.Store().IsReadOnly());
  if (!connection) return std::nullopt;
  // Reads the extent recorded for the table rather than scanning its shapes. A table with no
  // recorded extent yields no row, hence an empty optional.
  Statement extent(connection->db,
                   "SELECT min_x, min_y, max_x, max_y FROM gpkg_contents WHERE lower(table_name) = lower(" +
                       QuoteLiteral(table.Name()) + ") AND min_x IS NOT NULL");
  if (!extent.Ok() || !extent.Step("Unable to read " + table.Name())) return std::nullopt;
  sqlite3_stmt* s = extent.Get();
  const WKSEnvelope box = WKSEnvelope::Of(sqlite3_column_double(s, 0), sqlite3_column_double(s, 1),
                                          sqlite3_column_double(s, 2), sqlite3_column_double(s, 3));
  sqlite3_reset(s);
  return box;
}

std::vector<IndexDef> GeoPackageIndexes(const OgrTable& table) {
  std::vector<IndexDef> indexes;
  auto connection = ConnectionFor(table.Store().Path(), !table.Store().IsReadOnly());
  if (!connection) return indexes;
  // Origin 'c' means made by CREATE INDEX, so the indexes that SQLite creates itself for UNIQUE
  // and PRIMARY KEY constraints are left out.
  Statement list(connection->db, "SELECT name, \"unique\" FROM pragma_index_list(" + QuoteLiteral(table.Name()) +
                                     ") WHERE origin = 'c' ORDER BY name");
  if (!list.Ok())
    throw GeodataError(Status::Fail, "Unable to read the indexes of " + table.Name() + " (" + list.Error() + ")");
  while (list.Step("Unable to read the indexes of " + table.Name())) {
    IndexDef index{ColumnText(list.Get(), 0), {}, sqlite3_column_int(list.Get(), 1) != 0};
    Statement info(connection->db,
                   "SELECT name FROM pragma_index_info(" + QuoteLiteral(index.name) + ") ORDER BY seqno");
    while (info.Ok() && info.Step("Unable to read the index " + index.name))
      index.fieldNames.push_back(ColumnText(info.Get(), 0));
    indexes.push_back(std::move(index));
  }
  sqlite3_reset(list.Get());
  return indexes;
}

// Null means only that the fast path cannot serve. A filter that the constructor itself refuses,
// such as a projection from an unknown system, throws instead.
std::unique_ptr<RowSource> MakeGeoPackageSource(const std::shared_ptr<OgrTable>& table, const QueryFilter& filter) {
  auto connection = ConnectionFor(table->Store().Path(), !table->Store().IsReadOnly());
  if (!connection) return nullptr;
  table->KeepConnection(connection);
  auto source = std::make_unique<GeoPackageSource>(table, connection, filter);
  if (!source->Prepared()) return nullptr;  // the general path reports the clause's fault, or understands it
  return source;
}

std::unique_ptr<RowSink> MakeGeoPackageSink(const std::shared_ptr<OgrTable>& table) {
  auto connection = ConnectionFor(table->Store().Path(), true);
  if (!connection) return nullptr;
  auto sink = std::make_unique<GeoPackageSink>(table, connection);
  // When Start gives up, the sink is destroyed here, and its destructor undoes whatever Start had
  // begun and not already left.
  if (!sink->Start()) return nullptr;
  return sink;
}

}  // namespace mbx::host::geodata
