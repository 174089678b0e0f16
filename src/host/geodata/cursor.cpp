/*
 * Gives the cursors their construction, move and commit, each handing its work to the store object
 * it owns. Rows prepared ahead travel as plain copies unless the sink overrides both Prepare and
 * InsertPrepared.
 */
#include "host/geodata/cursor.h"

namespace mbx::host::geodata {

// The row takes its shape from the source's fields, so source_ must be declared ahead of row_.
SearchCursor::SearchCursor(std::unique_ptr<RowSource> source)
    : source_(std::move(source)), row_(source_->GetFields()) {}

namespace {

struct CopiedRow : PreparedRow {
  explicit CopiedRow(Row copied) : row(std::move(copied)) {}
  Row row;
};

}  // namespace

std::unique_ptr<PreparedRow> RowSink::Prepare(const Row& row) { return std::make_unique<CopiedRow>(row); }
// The cast is unchecked: a sink that overrides Prepare must override this too.
std::int64_t RowSink::InsertPrepared(PreparedRow& row) { return Insert(static_cast<CopiedRow&>(row).row); }

InsertCursor::InsertCursor(std::unique_ptr<RowSink> sink) : sink_(std::move(sink)) {}
InsertCursor::~InsertCursor() = default;
InsertCursor::InsertCursor(InsertCursor&&) noexcept = default;
InsertCursor& InsertCursor::operator=(InsertCursor&&) noexcept = default;

Row InsertCursor::NewRow() const { return Row(sink_->GetFields()); }
void InsertCursor::Commit() { sink_->Commit(); }

UpdateCursor::UpdateCursor(std::unique_ptr<RowEditor> editor) : editor_(std::move(editor)) {}
UpdateCursor::~UpdateCursor() = default;
UpdateCursor::UpdateCursor(UpdateCursor&&) noexcept = default;
UpdateCursor& UpdateCursor::operator=(UpdateCursor&&) noexcept = default;

void UpdateCursor::Commit() { editor_->Commit(); }

}  // namespace mbx::host::geodata
