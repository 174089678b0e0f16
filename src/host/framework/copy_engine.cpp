#include "host/framework/copy_engine.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/hand_off.h"
#include "base/utf8.h"
#include "host/framework/field_merge.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/workspace.h"
#include "host/geometry/geometry.h"
#include "host/geometry/spatial_reference.h"

namespace mbx::host::framework {
namespace {

using geodata::GeodataError;
using geodata::Row;
using geodata::Table;

// Rows between two questions to the tracker: often enough to stop within a blink, rarely enough to cost nothing.
constexpr std::int64_t kBatch = 4096;

struct Source {
  std::size_t position;
  int start;
  int end;
  int mapOrder;
};

/// How one output field is filled.
struct OutputPlan {
  std::size_t outputIndex;
  const geodata::Field* output;
  std::vector<Source> sources;
  MergeRule rule;
  std::string joiner;
  /// The value changes type on the way, so converting it can fail; done here to name the row.
  bool convert = false;
  /// One whole input taken as it is: the value is copied without merging.
  bool Direct() const {
    return sources.size() == 1 && sources.front().start < 0 && sources.front().end < 0 &&
           (rule == MergeRule::First || rule == MergeRule::Last);
  }
};

std::string AndClauses(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return "(" + a + ") AND (" + b + ")";
}

void TryFilter(Table& table, const geodata::QueryFilter& filter) {
  geodata::SearchCursor cursor = table.Search(filter);
  Row row;
  cursor.Next(row);
}

std::vector<OutputPlan> PlanOutputs(const Table& input, const Table& output, const CopyFieldInfo& fields) {
  std::vector<OutputPlan> plans;
  const geodata::Fields& outputFields = output.GetFields();
  const int shapeIndex = output.ShapeFieldIndex();
  for (const CopyFieldEntry& entry : fields) {
    if (!entry.copied) continue;
    if (entry.inputPosition < 0 || static_cast<std::size_t>(entry.inputPosition) >= input.GetFields().Count()) {
      throw GeodataError("The input has no field " + entry.name);
    }
    const int index = outputFields.FindField(entry.newName);
    if (index < 0)
      throw GeodataError("The output has no field " + entry.newName + " for the input field " + entry.name);
    // The store assigns ids, and shapes travel beside the values.
    if (index == 0 || index == shapeIndex) continue;
    const geodata::FieldType inputType = input.GetFields().At(static_cast<std::size_t>(entry.inputPosition)).type;
    if (inputType == geodata::FieldType::Geometry || inputType == geodata::FieldType::Raster) continue;
    const auto outputIndex = static_cast<std::size_t>(index);
    OutputPlan* plan = nullptr;
    for (OutputPlan& existing : plans) {
      if (existing.outputIndex == outputIndex) plan = &existing;
    }
    if (plan == nullptr) {
      plans.push_back({outputIndex, &outputFields.At(outputIndex), {}, entry.rule, entry.joiner});
      plan = &plans.back();
    }
    plan->sources.push_back({static_cast<std::size_t>(entry.inputPosition), entry.start, entry.end, entry.mapOrder});
    const geodata::Field& target = *plan->output;
    plan->convert = plan->convert || !plan->Direct() || inputType != target.type ||
                    (target.type == geodata::FieldType::String && target.length > 0);
  }
  // First, last and join read the inputs as the map lists them.
  for (OutputPlan& plan : plans) {
    std::stable_sort(plan.sources.begin(), plan.sources.end(),
                     [](const Source& a, const Source& b) { return a.mapOrder < b.mapOrder; });
  }
  return plans;
}

/// The filter the copy reads with: the selection and the environment's extent, in the input's coordinates.
geodata::QueryFilter ReadFilter(const Table& input, const SelectionSet* selection,
                                const EnvironmentManager& environment) {
  geodata::QueryFilter filter = selection != nullptr ? selection->filter : geodata::QueryFilter{};
  if (input.IsFeatureClass() && !filter.extent) filter.extent = environment.Extent();
  return filter;
}

/// The transformation into the output's coordinates, when the two differ and both are known. The copy projects the
/// shapes itself rather than asking the cursor to, so that the extent keeps selecting in the input's coordinates.
std::optional<geometry::CoordinateTransform> Projection(const Table& input, const geodata::GeometryDef* to) {
  const geodata::GeometryDef* from = input.GetGeometryDef();
  if (from == nullptr || to == nullptr || from->spatialReference.IsUnknown() || to->spatialReference.IsUnknown() ||
      from->spatialReference.IsEquivalentTo(to->spatialReference)) {
    return std::nullopt;
  }
  try {
    return geometry::CoordinateTransform(from->spatialReference, to->spatialReference);
  } catch (const geometry::GeometryError& error) {
    throw GeodataError(Status::InvalidArgument, std::string("The shapes cannot be projected: ") + error.what());
  }
}

class RowCopier {
 public:
  RowCopier(std::vector<OutputPlan> plans, const geodata::GeometryDef* shapeDef,
            std::optional<geometry::CoordinateTransform> projection)
      : plans_(std::move(plans)), shapeDef_(shapeDef), projection_(std::move(projection)) {}

  /// Fills `out` from `in`; the shape is taken from `in`, which the cursor refills next.
  void Fill(Row& in, Row& out) {
    for (const OutputPlan& plan : plans_) {
      try {
        if (plan.Direct() && !plan.convert) {
          out.SetValue(plan.outputIndex, in.Value(plan.sources.front().position));
          continue;
        }
        Variant value;
        if (plan.Direct()) {
          value = in.Value(plan.sources.front().position);
        } else {
          scratch_.clear();
          for (const Source& source : plan.sources) {
            scratch_.push_back(Substring(in.Value(source.position), source.start, source.end));
          }
          value = Merge(plan.rule, scratch_, plan.joiner);
        }
        out.SetValue(plan.outputIndex, geodata::ConvertForField(*plan.output, value));
      } catch (const std::runtime_error& error) {
        throw GeodataError("Row " + std::to_string(in.ObjectId()) + ", field " + plan.output->name + ": " +
                           error.what());
      }
    }
    if (shapeDef_ == nullptr) return;
    if (!in.HasShape()) {
      out.ClearShape();
      return;
    }
    // Swapping hands the previous output shape's buffers back to the cursor, which refills them in place.
    if (!out.HasShape()) out.SetShape(geometry::Geometry{});
    std::swap(out.MutableShape(), in.MutableShape());
    geometry::Geometry& shape = out.MutableShape();
    if (projection_) {
      try {
        projection_->Transform(shape);
      } catch (const geometry::GeometryError& error) {
        throw GeodataError(Status::Fail, "Row " + std::to_string(in.ObjectId()) + ": " + error.what());
      }
    }
    shape.SetAwareness(shapeDef_->hasZ, shapeDef_->hasM);
  }

 private:
  std::vector<OutputPlan> plans_;
  const geodata::GeometryDef* shapeDef_;
  std::optional<geometry::CoordinateTransform> projection_;
  std::vector<Variant> scratch_;
};

/// A failure to store or convert a row, naming it.
GeodataError RowError(const GeodataError& error, std::int64_t objectId) {
  return GeodataError(error.GetStatus(), "Row " + std::to_string(objectId) + ": " + error.what());
}

/// Copies every row of the cursor into the insert cursor; false when `stored` says the user cancelled.
bool CopyOnOneThread(geodata::SearchCursor& cursor, geodata::InsertCursor& insert, RowCopier& copier,
                     const std::function<bool()>& stored) {
  Row in;
  Row out = insert.NewRow();
  while (cursor.Next(in)) {
    copier.Fill(in, out);
    try {
      insert.Insert(out);
    } catch (const GeodataError& error) {
      throw RowError(error, in.ObjectId());
    }
    if (!stored()) return false;
  }
  return true;
}

/// The same on three threads: reading the input, mapping and converting its rows for the output, and storing them
/// each take about as long for a store that converts rows of its own (a .gdb), so one thread reads, a second maps
/// and converts, and this one stores what it is handed, in the order read. The output's store is touched only by
/// this thread and the input only by the reader, which is why an input and output in one workspace, which share its
/// connection, are copied on one thread. Batches of read rows go back to the reader to be filled again, so that the
/// rows' buffers (the shapes' too, which mapping swaps between the rows read and the one mapped) are made once.
bool CopyOnThreeThreads(geodata::SearchCursor& cursor, geodata::InsertCursor& insert, RowCopier& copier,
                        const std::function<bool()>& stored) {
  // Enough rows per batch that handing over costs nothing beside storing them, and few enough batches waiting that
  // the rows in flight stay a few megabytes.
  constexpr std::size_t kRowsPerBatch = 512, kBatchesInFlight = 8;
  struct ReadRows {
    std::size_t count = 0;
    std::vector<Row> rows;  // as many as count, or more: those beyond are spare
  };
  struct ConvertedRow {
    std::int64_t objectId;
    std::unique_ptr<geodata::PreparedRow> row;
  };
  using ConvertedRows = std::vector<ConvertedRow>;
  HandOff<ReadRows> read(kBatchesInFlight);
  HandOff<ConvertedRows> converted(kBatchesInFlight);
  std::mutex spareMutex;
  std::vector<ReadRows> spare;  // converted batches, for the reader to fill again
  // Stored batches go back to the converter, which made their rows: freed there, they stay in its own heap instead
  // of the storing thread's taking the converter's heap from it for every row.
  std::mutex storedMutex;
  std::vector<ConvertedRows> storedBatches;

  std::jthread reader([&] {
    try {
      while (true) {
        ReadRows batch;
        {
          std::scoped_lock lock(spareMutex);
          if (!spare.empty()) {
            batch = std::move(spare.back());
            spare.pop_back();
          }
        }
        batch.count = 0;
        while (batch.count < kRowsPerBatch) {
          if (batch.rows.size() == batch.count) batch.rows.emplace_back();
          if (!cursor.Next(batch.rows[batch.count])) break;
          ++batch.count;
        }
        if (batch.count == 0) break;
        const bool full = batch.count == kRowsPerBatch;
        if (!read.Push(std::move(batch))) return;
        if (!full) break;
      }
      read.Finish();
    } catch (...) {
      read.Finish(std::current_exception());
    }
  });
  std::jthread converter([&] {
    try {
      Row out = insert.NewRow();
      std::vector<ConvertedRows> done;
      while (std::optional<ReadRows> batch = read.Pop()) {
        {
          std::scoped_lock lock(storedMutex);
          done.swap(storedBatches);
        }
        ConvertedRows rows;
        if (!done.empty()) {
          rows = std::move(done.back());
          rows.clear();
        }
        done.clear();
        rows.reserve(batch->count);
        for (std::size_t i = 0; i < batch->count; ++i) {
          Row& in = batch->rows[i];
          copier.Fill(in, out);
          try {
            rows.push_back({in.ObjectId(), insert.Prepare(out)});
          } catch (const GeodataError& error) {
            throw RowError(error, in.ObjectId());
          }
        }
        {
          std::scoped_lock lock(spareMutex);
          spare.push_back(std::move(*batch));
        }
        if (!converted.Push(std::move(rows))) {
          read.Abandon();
          return;
        }
      }
      converted.Finish();
    } catch (...) {
      read.Abandon();  // the reader stops at its next batch
      converted.Finish(std::current_exception());
    }
  });
  try {
    while (std::optional<ConvertedRows> batch = converted.Pop()) {
      for (ConvertedRow& row : *batch) {
        try {
          insert.Insert(*row.row);
        } catch (const GeodataError& error) {
          throw RowError(error, row.objectId);
        }
        if (!stored()) {
          converted.Abandon();
          return false;
        }
      }
      std::scoped_lock lock(storedMutex);
      storedBatches.push_back(std::move(*batch));
    }
  } catch (...) {
    converted.Abandon();  // the converter stops at its next batch, and the reader after it; both are joined on the way
    throw;
  }
  return true;
}

Status Fail(GPMessages& messages, Status status, const std::string& text) {
  messages.AddError(static_cast<std::int32_t>(status), text);
  return status;
}

}  // namespace

SelectionSet MakeSelectionSet(Table& table, const geodata::QueryFilter* filter) {
  SelectionSet selection;
  if (filter != nullptr) selection.filter = *filter;
  TryFilter(table, selection.filter);
  return selection;
}

SelectionSet Select(Table& table, const SelectionSet& selection, const geodata::QueryFilter& filter) {
  SelectionSet narrowed = selection;
  narrowed.filter.whereClause = AndClauses(selection.filter.whereClause, filter.whereClause);
  if (filter.extent) narrowed.filter.extent = filter.extent;
  if (filter.objectIds) narrowed.filter.objectIds = filter.objectIds;
  TryFilter(table, narrowed.filter);
  return narrowed;
}

Status GPCopyDeleteFeaturesEx(Table& input, Table& output, const SelectionSet* selection, const CopyFieldInfo& fields,
                              const CopyOptions& options, GPMessages& messages, const EnvironmentManager& environment,
                              TrackCancel* trackCancel, std::int64_t* rowsCopied) {
  try {
    const geodata::QueryFilter filter = ReadFilter(input, selection, environment);
    const geodata::GeometryDef* shapeDef =
        options.copyShapes && input.IsFeatureClass() ? output.GetGeometryDef() : nullptr;
    RowCopier copier(PlanOutputs(input, output, fields), shapeDef, Projection(input, shapeDef));

    // Counting costs a pass of its own; it is worth it only when it is a plain count of the table that is shown.
    const bool countable = filter.whereClause.empty() && !filter.extent && !filter.objectIds &&
                           trackCancel != nullptr && trackCancel->ShowsProgress();
    if (trackCancel != nullptr) trackCancel->StartProgress("Copying rows", countable ? input.RowCount(filter) : 0);

    // The reader goes before the commit: when input and output share a database file, an open read would keep the
    // writer from committing.
    std::optional<geodata::SearchCursor> cursor(input.Search(filter));
    geodata::InsertCursor insert = output.Insert();
    // On a cache line of its own: the reading thread changes the cursor beside it on this stack with every row.
    alignas(128) std::int64_t copied = 0;
    // Called after each row stored; false once the user has cancelled.
    const auto stored = [&] {
      if (++copied % kBatch != 0 || trackCancel == nullptr) return true;
      if (!trackCancel->ContinueRun()) return false;
      trackCancel->SetPosition(copied);
      return true;
    };
    const bool completed = input.GetWorkspace().Path().Resolved() == output.GetWorkspace().Path().Resolved()
                               ? CopyOnOneThread(*cursor, insert, copier, stored)
                               : CopyOnThreeThreads(*cursor, insert, copier, stored);
    if (!completed || !GoesOn(trackCancel)) {
      messages.AddAbort("Cancelled: no rows were written");
      return Status::Abort;
    }
    cursor.reset();
    insert.Commit();
    if (rowsCopied != nullptr) *rowsCopied = copied;
    if (trackCancel != nullptr) trackCancel->SetPosition(copied);
    messages.AddMessage("Copied " + std::to_string(copied) + (copied == 1 ? " row" : " rows") + " into " +
                        output.Name());
    return Status::Ok;
  } catch (const GeodataError& error) {
    return Fail(messages, Failed(error.GetStatus()) ? error.GetStatus() : Status::Fail, error.what());
  } catch (const std::bad_alloc&) {
    return Fail(messages, Status::OutOfMemory, "Out of memory while copying into " + output.Name());
  }
}

}  // namespace mbx::host::framework
