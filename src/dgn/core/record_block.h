#pragma once

// Finished elements of a document kept as the records a save writes for them.
//
// A drawing built element by element would otherwise hold every element object until it is saved, though most are
// never looked at again once made. On its caller's word (DgnDocument::Seal) a document writes such an element and its
// components as the save would, destroys them, and keeps the records in the block that stands in their place in its
// run. Whatever reaches the block again gets the elements back, read from those records (DgnDocument::Unseal): a walk
// of the list, a look-up by id, a range of the model. So a sealed element is still found, drawn, edited and saved;
// only the objects that the caller gave up are gone. The records go into record streams as the save would make them,
// compressed as each fills: a save that reaches the block where the block expected takes its streams as they are,
// any other places the records anew, and either way the file is the one the elements would have made.

#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_cursor.h"
#include "dgn/core/element.h"
#include "dgn/core/record_streams.h"

namespace mbx::dgn {

class DgnRecordBlock final : public DgnElement {
 public:
  /// A block of `document` for records of `list` and `model`, placed just before `before`.
  DgnRecordBlock(DgnDocument& document, std::uint32_t list, std::uint32_t model, DgnElement& before);

  void ReadHeader(ByteCursor&) override {}
  void ReadV7Header(ByteCursor&) override {}
  void CountComponents() override {}
  void WriteHeader(ByteWriter&) override {}
  void Dump(const LineCallback&) const override {}

  /// Starts the block's streams where the save will stand when it reaches the block, after `count` records (back to
  /// back in `prefix`) of the elements before it, so that they are compressed as they fill, while the drawing is
  /// still being made. `startsFresh` false says the save's place cannot be known here; the streams then only keep
  /// the records, and the save places them anew.
  void Start(std::span<const std::uint8_t> prefix, std::uint32_t count, bool startsFresh);
  /// Adds whole records, back to back, whose element ids run from `lowId` to `highId` (in any order between).
  void Append(std::span<const std::uint8_t> records, std::uint32_t count, std::uint64_t lowId, std::uint64_t highId);
  /// Each record of the block in order: `visit(std::span<const std::uint8_t>)`; false when they cannot be unpacked.
  template <class Visit>
  bool ForEachRecord(Visit&& visit) {
    std::uint32_t before = prefixCount_;
    return streams_.ForEachRecord([&](std::span<const std::uint8_t> record) {
      if (before > 0) {
        --before;
      } else {
        visit(record);
      }
    });
  }
  /// The streams as the save makes them when it has written just Prefix() before the block; null when the block
  /// did not start where the save stands.
  RecordStreamSet* Streams() { return startsFresh_ ? &streams_ : nullptr; }
  std::span<const std::uint8_t> Prefix() const { return prefix_; }
  std::uint32_t PrefixCount() const { return prefixCount_; }
  std::uint32_t RecordCount() const { return count_; }
  /// False when no record of the block has the id.
  bool MayHold(std::uint64_t id) const { return count_ > 0 && id >= lowId_ && id <= highId_; }

 private:
  RecordStreamSet streams_;
  std::vector<std::uint8_t> prefix_;
  std::uint32_t prefixCount_ = 0;
  bool startsFresh_ = false;
  std::uint32_t count_ = 0;
  std::uint64_t lowId_ = 0;
  std::uint64_t highId_ = 0;
};

/// The record block behind `e`, or null; the class decides, by a flag it sets.
inline DgnRecordBlock* AsRecordBlock(DgnElement* e) {
  return e != nullptr && e->IsRecordBlock() ? static_cast<DgnRecordBlock*>(e) : nullptr;
}

}  // namespace mbx::dgn
