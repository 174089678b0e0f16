/*
 * Looks ids up by bisection in the sorted run first and in the hash map second. No id is in both,
 * since the run grows only past its last id, so a hit in the run, even a null one, settles the
 * answer.
 */
#include "dgn/core/element_id_index.h"

#include <algorithm>

namespace mbx::dgn {

const ElementIdIndex::Entry* ElementIdIndex::InRun(std::uint64_t id) const {
  auto found =
      std::lower_bound(run_.begin(), run_.end(), id, [](const Entry& e, std::uint64_t key) { return e.first < key; });
  return found != run_.end() && found->first == id ? &*found : nullptr;
}

void ElementIdIndex::Add(std::uint64_t id, DgnElement* element) {
  if (run_.empty() || id > run_.back().first) {
    run_.emplace_back(id, element);  // the map only holds ids below the run's last, so none is this one
    return;
  }
  if (Entry* entry = InRun(id)) {
    // Remove leaves the slot with a null: after Add 5, Add 9 and Remove 9, a new Add of 9 fills
    // that slot.
    if (entry->second == nullptr) entry->second = element;
    return;
  }
  others_.try_emplace(id, element);
}

DgnElement* ElementIdIndex::Find(std::uint64_t id) const {
  if (const Entry* entry = InRun(id)) return entry->second;
  auto found = others_.find(id);
  return found != others_.end() ? found->second : nullptr;
}

void ElementIdIndex::Remove(std::uint64_t id, const DgnElement* element) {
  if (Entry* entry = InRun(id)) {
    if (entry->second == element) entry->second = nullptr;
    return;
  }
  if (auto found = others_.find(id); found != others_.end() && found->second == element) others_.erase(found);
}

void ElementIdIndex::Clear() {
  run_ = {};
  others_.clear();
}

}  // namespace mbx::dgn
