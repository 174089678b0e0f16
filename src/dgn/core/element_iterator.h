#pragma once

// Walks of the global list or of one component run, with filters.
//
// The iterator keeps its place with a marker element inside the list, just before the next element to visit, so the
// caller may delete or move the element it was just given without disturbing the walk.

#include <cstdint>
#include <memory>

namespace mbx::dgn {

class CompanionRoot;
class DgnComplexEnd;
class DgnElement;

/// What a level filter element answers (the level mask kind implements it).
class LevelTest {
 public:
  virtual ~LevelTest() = default;
  virtual bool IsLevelOn(std::uint32_t level) const = 0;
};

struct IteratorFilter {
  bool descend = false;
  bool graphicOnly = false;
  bool skipList0 = false;
  bool skipList1 = false;
  bool skipList2 = false;
  bool displayedOnly = false;
  bool primaryClassOnly = false;
  std::int32_t model = 0x7FFFFFFF;          // any model
  std::uint32_t spare = 0xFFFFFFFF;         // stored and copied; no filter consults it
  const DgnElement* levelFilter = nullptr;  // a level mask element
};

class DgnElementIterator {
 public:
  /// Over the whole global list.
  explicit DgnElementIterator(const DgnElementIterator* settings);
  /// Over first..end inclusive; null first is the list's head, null end its tail.
  DgnElementIterator(const DgnElementIterator* settings, DgnElement* first, DgnElement* end);
  ~DgnElementIterator();
  DgnElementIterator(const DgnElementIterator&) = delete;
  DgnElementIterator& operator=(const DgnElementIterator&) = delete;

  DgnElement* Next();
  void Reset();
  /// The nesting depth of the element answered last: 0 for direct members of the range.
  std::int32_t GetDepth() const;

  IteratorFilter& Filter() { return filter_; }
  const IteratorFilter& Filter() const { return filter_; }

 private:
  bool Passes(const DgnElement& element) const;

  DgnElement* end_;
  std::unique_ptr<DgnComplexEnd> marker_;
  DgnElement* current_ = nullptr;
  DgnElement* first_;
  std::int32_t depth_ = 0;
  bool done_ = false;
  IteratorFilter filter_;
};

/// The same walk, answering companions: what code outside the library holds.
class DgnCompanionIterator {
 public:
  explicit DgnCompanionIterator(const DgnCompanionIterator* settings);
  DgnCompanionIterator(const DgnCompanionIterator* settings, DgnElement* first, DgnElement* end);

  void SetDescend() { inner_.Filter().descend = true; }
  void SetGraphicOnly() { inner_.Filter().graphicOnly = true; }
  void SetDisplayedOnly() { inner_.Filter().graphicOnly = inner_.Filter().displayedOnly = true; }
  void SetModel(std::int32_t model) { inner_.Filter().model = model; }
  void SetValue(std::uint32_t value) { inner_.Filter().spare = value; }
  void SkipList0() { inner_.Filter().skipList0 = true; }
  void SkipList1() { inner_.Filter().skipList1 = true; }
  void SkipList2() { inner_.Filter().skipList2 = true; }
  void SetPrimaryClassOnly() { inner_.Filter().primaryClassOnly = true; }
  void SetLevelFilter(const CompanionRoot* levelMask);
  CompanionRoot* Next();
  void Reset() { inner_.Reset(); }
  std::int32_t GetDepth() const { return inner_.GetDepth(); }
  DgnElementIterator& GetElementIterator() { return inner_; }
  const DgnElementIterator& GetElementIterator() const { return inner_; }

 private:
  DgnElementIterator inner_;
};

}  // namespace mbx::dgn
