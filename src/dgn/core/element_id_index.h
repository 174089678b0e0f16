#pragma once

// A document's elements by id.
//
// New elements take rising ids, and files mostly hold their elements in rising id order too, so the index is a
// sorted run that grows at its end, with a hash map only for the ids that arrive out of order. A run of hundreds of
// thousands of new elements thus costs one array, not a node and a rehash share each.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mbx::dgn {

class DgnElement;

class ElementIdIndex {
 public:
  /// Indexes `element` under `id` unless some element already holds that id: the first one keeps it.
  void Add(std::uint64_t id, DgnElement* element);
  /// The element under `id`, or null.
  DgnElement* Find(std::uint64_t id) const;
  /// Forgets `id` when `element` is the one it leads to.
  void Remove(std::uint64_t id, const DgnElement* element);
  void Clear();

 private:
  using Entry = std::pair<std::uint64_t, DgnElement*>;
  /// The run's entry for `id`, or null; a forgotten entry stays in the run with a null element.
  const Entry* InRun(std::uint64_t id) const;
  Entry* InRun(std::uint64_t id) { return const_cast<Entry*>(std::as_const(*this).InRun(id)); }

  std::vector<Entry> run_;  // rising ids
  std::unordered_map<std::uint64_t, DgnElement*> others_;
};

}  // namespace mbx::dgn
