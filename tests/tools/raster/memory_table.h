/*
 * Serves rows from a vector through the table interface, for reading only. A test fills it with
 * `NewRow` and `Add`; `Search` then hands out a cursor whose `Source` walks the vector by index.
 * The source refers back to the table for its rows and its failure limit, so the table must
 * outlive its cursors. Opening an insert or update cursor throws, while calls that change the
 * schema do nothing.
 */
#pragma once

// A feature class held in memory, standing in for a store in tests of the raster workers.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/geodata/geodata_error.h"
#include "host/geodata/table.h"

namespace mbx::tools::raster::testing {

class MemoryTable : public host::geodata::Table {
 public:
  MemoryTable(std::string name, std::vector<host::geodata::Field> fields, host::geodata::GeometryDef def)
      : name_(std::move(name)), fields_(std::make_shared<host::geodata::Fields>(std::move(fields))), def_(def) {}

  // The row shares this table's fields but is not stored until it is passed to `Add`. Ids are not
  // checked for duplicates.
  host::geodata::Row NewRow(std::int64_t id) {
    host::geodata::Row row(fields_);
    row.SetObjectId(id);
    return row;
  }
  void Add(host::geodata::Row row) { rows_.push_back(std::move(row)); }

  const std::string& Name() const override { return name_; }
  std::string FeatureDataset() const override { return {}; }
  host::geodata::Workspace& GetWorkspace() const override { throw std::logic_error("no workspace"); }
  const host::geodata::Fields& GetFields() const override { return *fields_; }
  const host::geodata::GeometryDef* GetGeometryDef() const override { return &def_; }
  // Counts the call even if the cursor is never read. The filter has no effect: the source ignores
  // it and returns every row.
  host::geodata::SearchCursor Search(const host::geodata::QueryFilter& filter) override {
    ++searches_;
    return host::geodata::SearchCursor(std::make_unique<Source>(*this, filter));
  }
  host::geodata::InsertCursor Insert() override { throw std::logic_error("read only"); }
  host::geodata::UpdateCursor Update(const host::geodata::QueryFilter&) override {
    throw std::logic_error("read only");
  }
  std::int64_t RowCount(const host::geodata::QueryFilter&) override { return static_cast<std::int64_t>(rows_.size()); }
  // Computed afresh on each call from the rows that have a shape; with none, the envelope stays as
  // constructed.
  host::WKSEnvelope Extent() override {
    host::WKSEnvelope e;
    for (const auto& row : rows_) {
      if (row.HasShape()) e.Union(row.Shape().Envelope());
    }
    return e;
  }
  void AddField(const host::geodata::Field&) override {}
  void SetFieldAlias(std::string_view, std::string_view) override {}
  std::vector<host::geodata::IndexDef> Indexes() override { return {}; }
  void AddIndex(const host::geodata::IndexDef&) override {}
  void CreateSpatialIndex() override {}
  bool HasSpatialIndex() override { return false; }
  host::geodata::Subtypes GetSubtypes() override { return {}; }
  void SetSubtypes(const host::geodata::Subtypes&) override {}

  int Searches() const { return searches_; }
  /// The next search fails after this many rows.
  void FailAfter(std::size_t rows) { failAfter_ = rows; }

 private:
  class Source : public host::geodata::RowSource {
   public:
    Source(MemoryTable& table, const host::geodata::QueryFilter&) : table_(table) {}
    const std::shared_ptr<const host::geodata::Fields>& GetFields() const override { return fields_; }
    // The limit is tested before the end of the rows. After `FailAfter(2)` a table of five rows
    // yields two and then throws, and a limit equal to the row count throws instead of ending. The
    // limit is never reset, so later searches fail at the same place.
    bool Next(host::geodata::Row& row) override {
      if (next_ >= table_.failAfter_) throw host::geodata::GeodataError("the store failed");
      if (next_ >= table_.rows_.size()) return false;
      row = table_.rows_[next_++];
      return true;
    }

   private:
    MemoryTable& table_;
    // Shares ownership of the field list, while the rows are reached through the plain reference
    // above.
    std::shared_ptr<const host::geodata::Fields> fields_ = table_.fields_;
    std::size_t next_ = 0;
  };

  std::string name_;
  std::shared_ptr<host::geodata::Fields> fields_;
  host::geodata::GeometryDef def_;
  std::vector<host::geodata::Row> rows_;
  int searches_ = 0;
  std::size_t failAfter_ = static_cast<std::size_t>(-1);
};

}  // namespace mbx::tools::raster::testing
