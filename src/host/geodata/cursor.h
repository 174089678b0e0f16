#pragma once

// Search, insert and update cursors. A search cursor is an input range of rows.

#include <cstdint>
#include <iterator>
#include <memory>

#include "host/geodata/row.h"

namespace mbx::host::geodata {

/// What a store implements behind a search or update cursor.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual const std::shared_ptr<const Fields>& GetFields() const = 0;
  /// Fills `row` with the next row; false at the end. Throws GeodataError when reading fails.
  virtual bool Next(Row& row) = 0;
};

/// Rows one at a time, in ascending object id: `for (const Row& row : table.Search(filter))`. The yielded row is the
/// cursor's own and is overwritten by the next step; copy it to keep it.
class SearchCursor {
 public:
  explicit SearchCursor(std::unique_ptr<RowSource> source);

  const Fields& GetFields() const { return *source_->GetFields(); }
  /// Throws GeodataError when the store fails: a failure is never the end of the rows.
  bool Next(Row& row) { return source_->Next(row); }

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    using pointer = const Row*;
    using reference = const Row&;
    Iterator() = default;
    explicit Iterator(SearchCursor* cursor) : cursor_(cursor) { ++*this; }
    const Row& operator*() const { return cursor_->row_; }
    const Row* operator->() const { return &cursor_->row_; }
    Iterator& operator++() {
      if (!cursor_->Next(cursor_->row_)) cursor_ = nullptr;
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.cursor_ == b.cursor_; }

   private:
    SearchCursor* cursor_ = nullptr;
  };
  Iterator begin() { return Iterator(this); }
  static Iterator end() { return Iterator(); }

 private:
  std::unique_ptr<RowSource> source_;
  Row row_;
};

/// A row converted for its store by InsertCursor::Prepare, to be stored by the same cursor.
class PreparedRow {
 public:
  virtual ~PreparedRow() = default;
};

/// What a store implements behind an insert cursor.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual const std::shared_ptr<const Fields>& GetFields() const = 0;
  virtual std::int64_t Insert(const Row& row) = 0;
  /// By default a copy of the row, which InsertPrepared stores; a store whose conversion costs more than its
  /// write converts here. Runs on at most one thread beside the one that inserts.
  virtual std::unique_ptr<PreparedRow> Prepare(const Row& row);
  virtual std::int64_t InsertPrepared(PreparedRow& row);
  virtual void Commit() = 0;
};

/// Inserts rows in one transaction. Nothing is kept unless Commit succeeds: a cursor destroyed without Commit, or
/// whose Commit throws, leaves the table as it was.
class InsertCursor {
 public:
  explicit InsertCursor(std::unique_ptr<RowSink> sink);
  ~InsertCursor();
  InsertCursor(InsertCursor&& other) noexcept;
  InsertCursor& operator=(InsertCursor&& other) noexcept;

  const Fields& GetFields() const { return *sink_->GetFields(); }
  /// A row shaped for this table, every value Null.
  Row NewRow() const;
  /// Converts the values for their fields (see ConvertForField) and stores the row; returns its new object id.
  /// Throws GeodataError naming the field when a value does not fit or the store refuses the row.
  std::int64_t Insert(const Row& row) { return sink_->Insert(row); }
  /// Storing a row in two steps, for a caller that makes rows on one thread and stores them on another: Prepare
  /// converts the values (and throws as Insert does for a value that does not fit) without touching the store, so it
  /// may run on one other thread while this cursor's thread inserts; Insert(PreparedRow) then stores the rows in the
  /// order they were prepared.
  std::unique_ptr<PreparedRow> Prepare(const Row& row) { return sink_->Prepare(row); }
  std::int64_t Insert(PreparedRow& row) { return sink_->InsertPrepared(row); }
  void Commit();

 private:
  std::unique_ptr<RowSink> sink_;
};

/// What a store implements behind an update cursor.
class RowEditor : public RowSource {
 public:
  virtual void UpdateCurrent(const Row& row) = 0;
  virtual void DeleteCurrent() = 0;
  virtual void Commit() = 0;
};

/// Walks the rows of a filter and changes or deletes them, in one transaction kept only by Commit.
class UpdateCursor {
 public:
  explicit UpdateCursor(std::unique_ptr<RowEditor> editor);
  ~UpdateCursor();
  UpdateCursor(UpdateCursor&& other) noexcept;
  UpdateCursor& operator=(UpdateCursor&& other) noexcept;

  const Fields& GetFields() const { return *editor_->GetFields(); }
  bool Next(Row& row) { return editor_->Next(row); }
  /// Writes `row` over the row last returned by Next.
  void UpdateRow(const Row& row) { editor_->UpdateCurrent(row); }
  void DeleteRow() { editor_->DeleteCurrent(); }
  void Commit();

 private:
  std::unique_ptr<RowEditor> editor_;
};

}  // namespace mbx::host::geodata
