/*
 * These tests run the row copy from a source table to a target table and read back what arrived.
 * The fixture opens a new GeoPackage for each test and creates the target. A test then calls
 * MakeSource, which must come before Info and Copy because both use the source table, and compares
 * Outputs with what it expects. MoveTargetAside puts the target into a second database, where the
 * copy takes its two-thread path. Several tests check that a failed or cancelled run leaves the
 * target empty.
 */
#include "host/framework/copy_engine.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/geodata/geodata_error.h"
#include "host/geodata/workspace.h"

namespace mbx::host::framework {
namespace {

namespace fs = std::filesystem;
using geodata::Field;
using geodata::FieldType;

Field MakeField(std::string name, FieldType type) {
  Field field;
  field.name = std::move(name);
  field.type = type;
  // Every field accepts null except the object id.
  field.nullable = type != FieldType::ObjectId;
  return field;
}

/// Tables in a fresh GeoPackage: "source" with (A text, B integer) rows, "target" with (OID, OUT text).
/// A tracker that cancels the run at its first step past the start, as a user's Ctrl-C between batches would.
struct CancelAtFirstProgress {
  bool cancelled = false;
  // The callback keeps a pointer to this struct, so the struct must stay where it is while the
  // tracker is in use. Position 0 is let through, so the cancel arrives once the copy is under
  // way, and the flag keeps it to a single call.
  TrackCancel tracker{[this](const Progress& progress) {
    if (progress.position > 0 && !cancelled) {
      cancelled = true;
      tracker.Cancel();
    }
  }};
};

class CopyEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the files of parallel runs and of different tests
    // apart. A file left by an earlier run under the same name is removed before opening.
    path_ = fs::temp_directory_path() / ("mbx_engine_" + std::to_string(::getpid()) + "_" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name() + ".gpkg");
    fs::remove(path_);
    workspace_ = geodata::OpenWorkspace(FileSystemPath(path_.string()), geodata::OpenMode::CreateIfMissing);
    target_ = workspace_->CreateTable(
        "target", geodata::Fields({MakeField("OID", FieldType::ObjectId), MakeField("OUT", FieldType::String)}));
  }
  void TearDown() override {
    // The tables are released before their workspaces, and the workspaces before the files are
    // deleted. The target may belong to either workspace.
    source_.reset();
    target_.reset();
    workspace_.reset();
    other_.reset();
    fs::remove(path_);
    fs::remove_all(fs::path(path_).replace_extension(".gdb"));
  }

  /// The target in a folder geodatabase beside the source's file: rows are read and converted on a second thread.
  void MoveTargetAside() {
    const fs::path gdb = fs::path(path_).replace_extension(".gdb");
    // A test may call this repeatedly; dropping the old folder gives each copy a new target.
    fs::remove_all(gdb);
    other_ = geodata::OpenWorkspace(FileSystemPath(gdb.string()), geodata::OpenMode::CreateIfMissing);
    target_ = other_->CreateTable(
        "target", geodata::Fields({MakeField("OID", FieldType::ObjectId), MakeField("OUT", FieldType::String)}));
  }

  void MakeSource(const std::vector<std::pair<Variant, Variant>>& rows) {
    source_ = workspace_->CreateTable(
        "source", geodata::Fields({MakeField("OID", FieldType::ObjectId), MakeField("A", FieldType::String),
                                   MakeField("B", FieldType::Integer)}));
    geodata::InsertCursor insert = source_->Insert();
    // One row object serves all inserts. Both values are set on each pass, so nothing carries over
    // from the row before, and index 0, the object id, is left unset.
    geodata::Row row = insert.NewRow();
    for (const auto& [a, b] : rows) {
      row.SetValue(1, a);
      row.SetValue(2, b);
      insert.Insert(row);
    }
    insert.Commit();
  }

  CopyFieldInfo Info(MergeRule rule) const {
    CopyFieldInfo info;
    // One entry is added for each of the three source fields, in field order, so an entry's index
    // is also its field's index.
    for (int i = 0; i < 3; ++i) info.AddEntry(i, source_->GetFields().At(static_cast<std::size_t>(i)).name, "", false);
    // A and B both go to OUT, which is what makes the engine merge them. Entry 0, the object id,
    // stays as it was added.
    for (std::size_t i = 1; i < 3; ++i) {
      info.At(i).newName = "OUT";
      info.At(i).copied = true;
      info.At(i).rule = rule;
      info.At(i).joiner = "/";
    }
    return info;
  }

  std::vector<Variant> Outputs() const {
    std::vector<Variant> values;
    // Index 1 is OUT; index 0 is the target's object id.
    for (const geodata::Row& row : target_->Search()) values.push_back(row.Value(1));
    return values;
  }

  Status Copy(const CopyFieldInfo& info, const SelectionSet* selection = nullptr, TrackCancel* cancel = nullptr) {
    return GPCopyDeleteFeaturesEx(*source_, *target_, selection, info, CopyOptions{false, ""}, messages_, environment_,
                                  cancel);
  }

  fs::path path_;
  std::shared_ptr<geodata::Workspace> workspace_, other_;
  std::shared_ptr<geodata::Table> source_, target_;
  GPMessages messages_;
  EnvironmentManager environment_;
};

TEST_F(CopyEngineTest, EntriesOfOneOutputAreMergedInOrder) {
  MakeSource({{Variant("a"), Variant(std::int32_t{1})}, {Variant::Null(), Variant(std::int32_t{2})}});
  geodata::QueryFilter filter;
  filter.whereClause = "B >= 1";
  const SelectionSet selection = MakeSelectionSet(*source_, &filter);
  ASSERT_EQ(Copy(Info(MergeRule::Join), &selection), Status::Ok);
  // The null in the second row is skipped together with its joiner, so the result is "2" and not
  // "/2".
  EXPECT_EQ(Outputs(), (std::vector<Variant>{Variant("a/1"), Variant("2")}));
}

TEST_F(CopyEngineTest, SelectionsNarrowAndBadClausesFailAtOnce) {
  MakeSource({{Variant("a"), Variant(std::int32_t{1})}, {Variant("b"), Variant(std::int32_t{2})}});
  geodata::QueryFilter layer, clause, bad;
  layer.whereClause = "B >= 1";
  clause.whereClause = "A = 'b' OR A = 'a'";
  const SelectionSet narrowed = Select(*source_, MakeSelectionSet(*source_, &layer), clause);
  // The brackets matter because AND binds tighter than OR. Without them the clause would read as
  // (B >= 1 AND A = 'b') OR A = 'a' and let in rows outside the first selection.
  EXPECT_EQ(narrowed.filter.whereClause, "(B >= 1) AND (A = 'b' OR A = 'a')");
  bad.whereClause = "B >>> 1";
  // A bad clause must fail when the selection is made, before a copy has started.
  EXPECT_THROW(MakeSelectionSet(*source_, &bad), geodata::GeodataError);
}

TEST_F(CopyEngineTest, AFailedRowLeavesNothingBehind) {
  // Row 5000 holds text where the sum needs numbers: the rows before it must not be committed either.
  std::vector<std::pair<Variant, Variant>> rows(6000, {Variant("7"), Variant(std::int32_t{1})});
  // Text that holds a number can be summed, 7 + 1, so the rows before this one pass. Messages
  // count rows from 1, so index 4999 is reported as row 5000.
  rows[4999].first = Variant("seven");
  MakeSource(rows);
  EXPECT_EQ(Copy(Info(MergeRule::Sum)), Status::Fail);
  ASSERT_TRUE(messages_.HasError());
  EXPECT_NE(messages_.Messages().back().text.find("Row 5000, field OUT"), std::string::npos)
      << messages_.Messages().back().text;
  EXPECT_TRUE(Outputs().empty());
}

TEST_F(CopyEngineTest, CancelBetweenBatchesCommitsNothing) {
  MakeSource(std::vector<std::pair<Variant, Variant>>(10000, {Variant("x"), Variant(std::int32_t{1})}));
  CancelAtFirstProgress cancel;
  EXPECT_EQ(Copy(Info(MergeRule::First), nullptr, &cancel.tracker), Status::Abort);
  // This shows that the abort came from the callback, and so after progress had moved past the
  // start.
  EXPECT_TRUE(cancel.cancelled);
  EXPECT_TRUE(Outputs().empty());
}

TEST_F(CopyEngineTest, IntoAnotherDatabaseRowsKeepTheirOrderAndAFailureOrCancelLeavesNothing) {
  std::vector<std::pair<Variant, Variant>> rows;
  // Each row carries its own number, so a lost, repeated or swapped row shows up in the final
  // comparison.
  for (std::int32_t i = 0; i < 9000; ++i) rows.emplace_back(Variant(std::to_string(i)), Variant(i));
  rows[6500].first = Variant("seven");  // long after the other thread has handed over its first batches
  MakeSource(rows);
  MoveTargetAside();
  EXPECT_EQ(Copy(Info(MergeRule::Sum)), Status::Fail);
  EXPECT_NE(messages_.Messages().back().text.find("Row 6501, field OUT"), std::string::npos)
      << messages_.Messages().back().text;
  EXPECT_TRUE(Outputs().empty());

  MoveTargetAside();
  CancelAtFirstProgress cancel;
  EXPECT_EQ(Copy(Info(MergeRule::First), nullptr, &cancel.tracker), Status::Abort);
  EXPECT_TRUE(Outputs().empty());

  MoveTargetAside();
  // First takes the value of A without adding, so the row with "seven" that failed the sum now
  // copies like the others.
  ASSERT_EQ(Copy(Info(MergeRule::First)), Status::Ok);
  std::vector<Variant> expected;
  for (const auto& row : rows) expected.push_back(row.first);
  EXPECT_EQ(Outputs(), expected);
}

TEST_F(CopyEngineTest, AnEntryForAMissingOutputFieldFails) {
  MakeSource({{Variant("a"), Variant(std::int32_t{1})}});
  CopyFieldInfo info = Info(MergeRule::First);
  // Only A's entry is renamed; B's still points to OUT. One entry without a target field is enough
  // to fail the whole copy.
  info.At(1).newName = "RENAMED";
  EXPECT_EQ(Copy(info), Status::Fail);
  EXPECT_NE(messages_.Messages().back().text.find("RENAMED"), std::string::npos);
  EXPECT_TRUE(Outputs().empty());
}

}  // namespace
}  // namespace mbx::host::framework
