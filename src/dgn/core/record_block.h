#pragma once

// Finished elements of a document kept as the records a save writes for them.
//
// A drawing built element by element would otherwise hold every element object until it is saved, though most are
// never looked at again once made. On its caller's word (DgnDocument::Seal) a document writes such an element and its
// components as the save would, destroys them, and keeps the records in the block that stands in their place in its
// run. Whatever reaches the block again gets the elements back, read from those records (DgnDocument::Unseal): a walk
// of the list, a look-up by id, a range of the model. So a sealed element is still found, drawn, edited and saved;
// only the objects that the caller gave up are gone, and the save writes the records of a block that nobody reached
// just as it would have written the elements.

#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_cursor.h"
#include "dgn/core/element.h"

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

  /// Adds whole records, back to back, whose element ids run from `lowId` to `highId` (in any order between).
  void Append(std::span<const std::uint8_t> records, std::uint32_t count, std::uint64_t lowId, std::uint64_t highId);
  /// Each record in order: `visit(std::span<const std::uint8_t>)`.
  template <class Visit>
  void ForEachRecord(Visit&& visit) const {
    for (const std::vector<std::uint8_t>& chunk : chunks_) {
      for (std::size_t at = 0; at + kElementHeaderSize <= chunk.size();) {
        const std::size_t size = RecordSize(chunk, at);
        visit(std::span<const std::uint8_t>(chunk).subspan(at, size));
        at += size;
      }
    }
  }
  std::uint32_t RecordCount() const { return count_; }
  /// False when no record of the block has the id.
  bool MayHold(std::uint64_t id) const { return count_ > 0 && id >= lowId_ && id <= highId_; }

 private:
  static std::size_t RecordSize(std::span<const std::uint8_t> chunk, std::size_t at);

  // Chunks of about a mebibyte, so that the records never move and never wait in a buffer twice their size.
  std::vector<std::vector<std::uint8_t>> chunks_;
  std::uint32_t count_ = 0;
  std::uint64_t lowId_ = 0;
  std::uint64_t highId_ = 0;
};

/// The record block behind `e`, or null; the class decides, by a flag it sets.
inline DgnRecordBlock* AsRecordBlock(DgnElement* e) {
  return e != nullptr && e->IsRecordBlock() ? static_cast<DgnRecordBlock*>(e) : nullptr;
}

}  // namespace mbx::dgn
