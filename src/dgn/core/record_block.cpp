#include "dgn/core/record_block.h"

#include <algorithm>

#include "dgn/core/document.h"

namespace mbx::dgn {

namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

}  // namespace

DgnRecordBlock::DgnRecordBlock(DgnDocument& document, std::uint32_t list, std::uint32_t model, DgnElement& before) {
  isRecordBlock_ = true;
  SetDocument(&document);
  SetList(list);
  SetModel(model);
  InsertBefore(&before);
}

void DgnRecordBlock::Append(std::span<const std::uint8_t> records, std::uint32_t count, std::uint64_t lowId,
                            std::uint64_t highId) {
  if (chunks_.empty() || chunks_.back().size() + records.size() > chunks_.back().capacity()) {
    chunks_.emplace_back().reserve(std::max(kChunkBytes, records.size()));
  }
  chunks_.back().insert(chunks_.back().end(), records.begin(), records.end());
  lowId_ = count_ == 0 ? lowId : std::min(lowId_, lowId);
  highId_ = count_ == 0 ? highId : std::max(highId_, highId);
  count_ += count;
}

std::size_t DgnRecordBlock::RecordSize(std::span<const std::uint8_t> chunk, std::size_t at) {
  ByteCursor cursor(chunk);
  cursor.Seek(at + 8);
  return 4 + 2 * static_cast<std::size_t>(cursor.U32());
}

}  // namespace mbx::dgn
