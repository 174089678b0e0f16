#pragma once

// An ordered list of small records for the rasterizer's sparse cells.

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace mbx::tools::raster {

/// Keeps records ascending by `Compare` (a callable returning <0, 0 or >0). Nodes come from blocks allocated together
/// and go back to a free list with the level they were drawn with, so a block of the raster reuses the nodes of the
/// previous block without allocating: a std::map would allocate and free once per cell record.
///
/// A caller fills the pending node from AcquireNode(), calls Find() with it, and either links it with InsertFound()
/// or, when an equal record exists, works on that record and leaves the node pending for next time.
template <class Record, class Compare>
class SkipList {
  static constexpr int kLinks = 14;
  static constexpr int kHighestLevel = 11;

  struct Node {
    Record record{};
    int level = 0;
    std::array<Node*, kLinks> next{};
  };

 public:
  explicit SkipList(Compare compare = {}, int nodesPerBlock = 2000)
      : compare_(compare), nodesPerBlock_(nodesPerBlock), random_(1) {
    header_.level = kLinks - 1;
    header_.next.fill(&header_);
    update_.fill(&header_);
  }
  SkipList(const SkipList&) = delete;
  SkipList& operator=(const SkipList&) = delete;

  std::size_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }

  /// The pending node's record, for the caller to fill before Find().
  Record& AcquireNode() {
    if (pending_ == nullptr) {
      if (free_ == nullptr) MakeBlock();
      pending_ = free_;
      free_ = free_->next[0];
      pending_->next.fill(nullptr);
    }
    return pending_->record;
  }

  /// The first record not smaller than `sought`, or nullptr; `found` tells whether it compares equal.
  Record* Find(const Record& sought, bool* found = nullptr) {
    Node* node = &header_;
    for (int level = kLinks - 1; level >= 0; --level) {
      while (node->next[level] != &header_ && compare_(sought, node->next[level]->record) > 0) {
        node = node->next[level];
      }
      update_[level] = node;
    }
    Node* candidate = node->next[0];
    const bool equal = candidate != &header_ && compare_(sought, candidate->record) == 0;
    if (found != nullptr) *found = equal;
    return candidate == &header_ ? nullptr : &candidate->record;
  }

  /// Links the pending node where the last Find() stopped; returns its record.
  Record& InsertFound() {
    Node* node = TakePending();
    for (int level = 0; level <= node->level; ++level) {
      node->next[level] = update_[level]->next[level];
      update_[level]->next[level] = node;
    }
    ++count_;
    return node->record;
  }

  /// Links the pending node after the last record; records must arrive in ascending order.
  Record& Append() {
    Node* node = &header_;
    for (int level = kLinks - 1; level >= 0; --level) {
      while (node->next[level] != &header_) node = node->next[level];
      update_[level] = node;
    }
    return InsertFound();
  }

  /// Unlinks the record found by the last Find(); returns the record that followed it, or nullptr.
  Record* EraseFound() {
    Node* victim = update_[0]->next[0];
    if (victim == &header_) return nullptr;
    for (int level = 0; level <= victim->level; ++level) {
      if (update_[level]->next[level] == victim) update_[level]->next[level] = victim->next[level];
    }
    Node* following = victim->next[0];
    victim->next[0] = free_;
    free_ = victim;
    --count_;
    return following == &header_ ? nullptr : &following->record;
  }

  /// Puts every node back on the free list, keeping its level; node blocks stay for reuse.
  void Clear() {
    Node* node = header_.next[0];
    while (node != &header_) {
      Node* next = node->next[0];
      node->next[0] = free_;
      free_ = node;
      node = next;
    }
    header_.next.fill(&header_);
    update_.fill(&header_);
    count_ = 0;
  }

  /// Walks the records in order.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (const Node* node = header_.next[0]; node != &header_; node = node->next[0]) visit(node->record);
  }
  template <class Visit>
  void ForEach(Visit&& visit) {
    for (Node* node = header_.next[0]; node != &header_; node = node->next[0]) visit(node->record);
  }

 private:
  Node* TakePending() {
    AcquireNode();
    Node* node = pending_;
    pending_ = nullptr;
    return node;
  }

  // Level 0 seven times in eight; each further level a quarter as likely as the one before.
  int DrawLevel() {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double u = uniform(random_);
    double bound = 0;
    for (int k = 0; k < kHighestLevel; ++k) {
      bound = 1.0 - std::ldexp(1.0, -(2 * k + 3));
      if (u < bound) return k;
    }
    return kHighestLevel;
  }

  void MakeBlock() {
    auto block = std::make_unique<Node[]>(static_cast<std::size_t>(nodesPerBlock_));
    for (int i = nodesPerBlock_ - 1; i >= 0; --i) {
      block[static_cast<std::size_t>(i)].level = DrawLevel();
      block[static_cast<std::size_t>(i)].next[0] = free_;
      free_ = &block[static_cast<std::size_t>(i)];
    }
    blocks_.push_back(std::move(block));
  }

  Compare compare_;
  int nodesPerBlock_;
  std::mt19937 random_;
  Node header_;
  std::array<Node*, kLinks> update_{};
  Node* pending_ = nullptr;
  Node* free_ = nullptr;
  std::size_t count_ = 0;
  std::vector<std::unique_ptr<Node[]>> blocks_;
};

}  // namespace mbx::tools::raster
