/*
 * Splits back-to-back records into the block's streams and tracks the count and id range of those
 * that belong to it.
 */
#include "dgn/core/record_block.h"

#include <algorithm>

#include "dgn/core/document.h"

namespace mbx::dgn {

DgnRecordBlock::DgnRecordBlock(DgnDocument& document, std::uint32_t list, std::uint32_t model, DgnElement& before) {
  isRecordBlock_ = true;
  SetDocument(&document);
  SetList(list);
  SetModel(model);
  InsertBefore(&before);
}

void DgnRecordBlock::Start(std::span<const std::uint8_t> prefix, std::uint32_t count, bool startsFresh) {
  startsFresh_ = startsFresh;
  prefix_.assign(prefix.begin(), prefix.end());
  prefixCount_ = count;
  // A count of 0 stores the prefix without counting it or touching the id range. ForEachRecord
  // skips the first `prefixCount_` records, so this must precede any other Append.
  Append(prefix, 0, 0, 0);
}

void DgnRecordBlock::Append(std::span<const std::uint8_t> records, std::uint32_t count, std::uint64_t lowId,
                            std::uint64_t highId) {
  for (std::size_t at = 0; at + kElementHeaderSize <= records.size();) {
    ByteCursor size(records);
    size.Seek(at + 8);
    // The length field counts 2-byte words after the first 4 bytes, so 18 means 40 bytes.
    const std::size_t length = 4 + 2 * static_cast<std::size_t>(size.U32());
    if (length > records.size() - at) break;
    streams_.Add(records.subspan(at, length), 0);
    at += length;
  }
  if (count == 0) return;
  // The first counted batch replaces the initial zeros, which would otherwise hold the low bound
  // at 0.
  lowId_ = count_ == 0 ? lowId : std::min(lowId_, lowId);
  highId_ = count_ == 0 ? highId : std::max(highId_, highId);
  count_ += count;
}

}  // namespace mbx::dgn
