#pragma once

// The record streams of one list of one model, made as a save makes them, record by record.
//
// Records keep their stream; a stream number never decreases along the element order, so reading the streams in
// number order gives the elements back in the same order. A stream is handed to a compressor as soon as the records
// move on to the next: compressing is most of writing, and a few streams compress at once while the next ones are
// filled, each with a zlib stream of its own. Only those few streams are ever held uncompressed. Each stream is made
// whole where it is compressed: its 16-byte header (the last-stream word is set once all are known), then the
// compressed records, so that no stream is ever copied after compressing.

#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "base/byte_cursor.h"

namespace mbx::dgn {

class RecordStreamSet {
 public:
  RecordStreamSet();
  RecordStreamSet(const RecordStreamSet&) = delete;
  RecordStreamSet& operator=(const RecordStreamSet&) = delete;

  /// Where the next record is written: at the end of the open stream.
  ByteWriter& Open() { return open_; }
  /// The record written into Open() from `start` on, of an element kept for `sourceStream` (0 for none), takes its
  /// place: in the open stream, or at the start of the next one when the open one is full or the element's own
  /// stream is a later one.
  void Place(std::size_t start, std::uint32_t sourceStream);
  /// Appends a whole record and places it.
  void Add(std::span<const std::uint8_t> record, std::uint32_t sourceStream);
  /// Every stream, compressed, by number; the set is empty afterwards.
  std::map<std::uint32_t, std::vector<std::uint8_t>> Finish();

  /// True when the set holds, in its open first stream, just these `count` records.
  bool HoldsOnly(std::span<const std::uint8_t> records, std::uint32_t count) const;
  /// Continues from a copy of what `other` holds, its compressions finished first; `other` is left as it was.
  void ContinueFrom(RecordStreamSet& other);
  /// Each record held, in order, its stream unpacked; `visit(std::span<const std::uint8_t>)`. False when a
  /// stream cannot be unpacked again.
  template <class Visit>
  bool ForEachRecord(Visit&& visit) {
    CollectAll();
    for (const auto& [number, stream] : streams_) {
      std::vector<std::uint8_t> records;
      if (!Unpack(stream, records)) return false;
      VisitRecords(records, visit);
    }
    VisitRecords(open_.Bytes(), visit);
    return true;
  }

 private:
  void Close();
  void CollectOne();
  void CollectAll();
  static bool Unpack(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& records);
  template <class Visit>
  static void VisitRecords(std::span<const std::uint8_t> records, Visit& visit) {
    for (std::size_t at = 0; at + 12 <= records.size();) {
      ByteCursor size(records);
      size.Seek(at + 8);
      const std::size_t length = 4 + 2 * static_cast<std::size_t>(size.U32());
      if (length > records.size() - at) return;
      visit(records.subspan(at, length));
      at += length;
    }
  }

  std::map<std::uint32_t, std::vector<std::uint8_t>> streams_;
  std::deque<std::pair<std::uint32_t, std::future<std::vector<std::uint8_t>>>> compressing_;
  std::uint32_t current_ = 1;
  ByteWriter open_;
  std::uint32_t openCount_ = 0;
};

}  // namespace mbx::dgn
