#include "dgn/core/record_streams.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "dgn/core/document.h"
#include "dgn/core/zlib_stream.h"

namespace mbx::dgn {

namespace {

constexpr std::size_t kStreamHeaderSize = 16;
// Streams compressed at once while a drawing is written, besides the thread that writes their records.
constexpr std::size_t kConcurrentCompressions = 3;
// What a stream's buffer holds from the start: its limit and room for the record that passes it (which moves on to
// the next stream), so that the buffer does not double for that last record.
constexpr std::size_t kOpenStreamCapacity = kRecordStreamLimit + 65536;

std::vector<std::uint8_t> CompressedStream(std::vector<std::uint8_t> records, std::uint32_t count,
                                           std::uint32_t number) {
  ByteWriter header;
  header.U32(count);
  header.U32(2);
  header.U32(number);
  header.U32(count);
  std::vector<std::uint8_t> stream = header.Release();
  DeflateWholeBlock(records, stream);
  stream.shrink_to_fit();  // kept until the file is written: no slack from the buffer's growth
  return stream;
}

}  // namespace

RecordStreamSet::RecordStreamSet() { open_.Reserve(kOpenStreamCapacity); }

void RecordStreamSet::Close() {
  if (openCount_ == 0) return;
  // A stream compresses on a thread of its own, or here when the system has no thread to give: sealing runs where
  // nothing may throw. The records are shared, so that a thread that could not start leaves them whole.
  auto records = std::make_shared<std::vector<std::uint8_t>>(open_.Release());
  auto compress = [records, count = openCount_, number = current_] {
    return CompressedStream(std::move(*records), count, number);
  };
  try {
    compressing_.emplace_back(current_, std::async(std::launch::async, compress));
  } catch (const std::system_error&) {
    streams_[current_] = compress();
  }
  open_ = ByteWriter();
  open_.Reserve(kOpenStreamCapacity);
  openCount_ = 0;
  if (compressing_.size() > kConcurrentCompressions) CollectOne();
}

void RecordStreamSet::CollectOne() {
  streams_[compressing_.front().first] = compressing_.front().second.get();
  compressing_.pop_front();
}

void RecordStreamSet::CollectAll() {
  while (!compressing_.empty()) CollectOne();
}

void RecordStreamSet::Place(std::size_t start, std::uint32_t sourceStream) {
  std::uint32_t target = std::max(current_, sourceStream);
  if (target == current_ && openCount_ > 0 && open_.Size() > kRecordStreamLimit) {
    ++target;  // a full stream moves the rest on; a record too large for any stream gets one of its own
  }
  if (target != current_) {
    const std::vector<std::uint8_t> record(open_.Bytes().begin() + static_cast<std::ptrdiff_t>(start),
                                           open_.Bytes().end());
    open_.Truncate(start);
    Close();
    current_ = target;
    open_.Append(record);
  }
  ++openCount_;
}

void RecordStreamSet::Add(std::span<const std::uint8_t> record, std::uint32_t sourceStream) {
  const std::size_t start = open_.Size();
  open_.Append(record);
  Place(start, sourceStream);
}

std::map<std::uint32_t, std::vector<std::uint8_t>> RecordStreamSet::Finish() {
  Close();
  CollectAll();
  current_ = 1;
  return std::move(streams_);
}

bool RecordStreamSet::HoldsOnly(std::span<const std::uint8_t> records, std::uint32_t count) const {
  return streams_.empty() && compressing_.empty() && current_ == 1 && openCount_ == count &&
         std::equal(records.begin(), records.end(), open_.Bytes().begin(), open_.Bytes().end());
}

void RecordStreamSet::ContinueFrom(RecordStreamSet& other) {
  other.CollectAll();
  CollectAll();
  streams_ = other.streams_;
  current_ = other.current_;
  open_ = ByteWriter();
  open_.Reserve(std::max(kOpenStreamCapacity, other.open_.Size()));
  open_.Append(other.open_.Bytes());
  openCount_ = other.openCount_;
}

bool RecordStreamSet::Unpack(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& records) {
  if (stream.size() < kStreamHeaderSize) return false;
  auto content = InflateAll(stream.subspan(kStreamHeaderSize));
  if (!content) return false;
  records = std::move(*content);
  return true;
}

}  // namespace mbx::dgn
