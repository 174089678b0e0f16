#pragma once

// The ordered container of the rasterizer's sparse cell records.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mbx::tools::raster {

/// The rule a list uses to fold a record into an equal one that is already there; this one keeps the first and drops
/// the later. `kAssociative` says that folding the last record with a new one at once gives the same as folding both
/// into whatever equal records come before them, so that `Append` may fold into the last record on the spot;
/// `kOrderFree` that equal records may be folded in any order, so that ordering need not keep their arrival order.
template <class Record>
struct KeepFirst {
  static constexpr bool kAssociative = false;
  static constexpr bool kOrderFree = false;
  void operator()(Record& /*into*/, const Record& /*from*/) const {}
};

/// Keeps records ascending by `Compare` (a callable returning <0, 0 or >0), with no two records that compare equal:
/// a record equal to one already held is folded into it by `Merge`, in the order the records came.
///
/// A caller fills the pending record from AcquireNode() and links it with Append(). Records may come in any order:
/// those out of order wait unsorted after the ordered records, and the next walk sorts them once and folds the equal
/// ones.
///
/// The records live in one array, reused from block to block of the raster: Clear() keeps its storage, so a block
/// fills the memory of the previous one without allocating. A linked skip list with its nodes in pooled blocks does
/// the same work with a cache miss per level and per link and ran several times slower, and a record-by-record
/// insertion into a sorted array moves the whole tail each time; one stable sort of the appended records is as
/// fast as plain arrays and keeps the order of arrival among equal records, which the folds rely on.
///
/// References to records are valid until the next call that links or orders records.
template <class Record, class Compare, class Merge = KeepFirst<Record>>
class SkipList {
 public:
  explicit SkipList(Compare compare = {}, Merge merge = {}, std::size_t recordsPerBlock = 2000)
      : compare_(compare), merge_(merge), recordsPerBlock_(std::max<std::size_t>(recordsPerBlock, 1)) {}
  SkipList(const SkipList&) = delete;
  SkipList& operator=(const SkipList&) = delete;

  bool Empty() const { return records_.empty(); }
  /// The pending record, for the caller to fill before Append().
  Record& AcquireNode() { return pending_; }

  /// Links the pending record after the last one. An equal last record takes it in at once when the fold allows
  /// it; a record smaller than the last waits to be ordered.
  Record& Append() {
    if (!records_.empty()) {
      Record& last = records_.back();
      const int order = compare_(last, pending_);
      if (order == 0 && Merge::kAssociative) {
        merge_(last, pending_);
        return last;
      }
      if (order >= 0 || ordered_ != records_.size()) {
        Reserve();
        records_.push_back(pending_);
        return records_.back();
      }
    }
    Reserve();
    records_.push_back(pending_);
    ordered_ = records_.size();
    return records_.back();
  }

  /// Empties the list; its storage stays for the next block.
  void Clear() {
    records_.clear();
    ordered_ = 0;
  }

  /// The records in order, for walking front to back.
  std::span<const Record> Records() {
    Order();
    return records_;
  }

 private:
  // Room for a block of records at first, then twice as much each time, so that appending stays linear.
  void Reserve() {
    if (records_.size() == records_.capacity()) {
      records_.reserve(std::max(records_.capacity() * 2, records_.capacity() + recordsPerBlock_));
    }
  }

  // Sorts what was appended out of order into the ordered records and folds equal neighbours, earlier into later
  // arrival order.
  void Order() {
    if (ordered_ == records_.size()) return;
    const auto less = [this](const Record& a, const Record& b) { return compare_(a, b) < 0; };
    const auto middle = records_.begin() + static_cast<std::ptrdiff_t>(ordered_);
    if constexpr (Merge::kOrderFree) {
      std::sort(middle, records_.end(), less);
    } else {
      std::stable_sort(middle, records_.end(), less);
    }
    std::inplace_merge(records_.begin(), middle, records_.end(), less);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (kept > 0 && compare_(records_[kept - 1], records_[i]) == 0) {
        merge_(records_[kept - 1], records_[i]);
      } else {
        if (kept != i) records_[kept] = records_[i];
        ++kept;
      }
    }
    records_.resize(kept);
    ordered_ = kept;
  }

  Compare compare_;
  Merge merge_;
  std::size_t recordsPerBlock_;
  std::vector<Record> records_;
  std::size_t ordered_ = 0;  // the leading records that are ordered and folded
  Record pending_{};
};

}  // namespace mbx::tools::raster
