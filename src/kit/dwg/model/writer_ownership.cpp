// Ownership that returns to where it began: a dictionary that names itself among its entries, or objects each the
// owner of the other. A reader that follows what an object owns never ends on such a drawing, so it is refused,
// naming the objects of the cycle, before anything is written.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/model/writer.h"

namespace mbx::kit::dwg {

namespace {

std::string Named(const kit::DbObject& o) {
  return fmt::format("{} {:X}", o.dxfName.empty() ? "object" : o.dxfName, o.handle.value);
}

}  // namespace

void ModelWriter::RefuseOwnershipCycles() const {
  std::map<std::uint64_t, const kit::DbObject*> byHandle;
  for (const auto& o : db_.objects) byHandle.emplace(o->handle.value, o.get());
  // What each object owns: a dictionary its entries, and every object what names it as its owner.
  std::map<std::uint64_t, std::vector<std::pair<std::uint64_t, std::string>>> owns;
  for (const auto& o : db_.objects) {
    if (const auto* d = kit::As<kit::Dictionary>(o.get())) {
      for (const auto& entry : d->entries) {
        if (byHandle.contains(entry.object.value)) {
          owns[d->handle.value].emplace_back(entry.object.value, fmt::format(" by its entry \"{}\"", entry.name));
        }
      }
    }
    if (o->owner.value != 0 && byHandle.contains(o->owner.value)) {
      owns[o->owner.value].emplace_back(o->handle.value, ", which names it its owner");
    }
  }
  // A walk from each object down what it owns; one met again on the walk's own path closes a cycle.
  enum class State { Walking, Done };
  std::map<std::uint64_t, State> state;
  std::vector<std::pair<std::uint64_t, std::string>> path;
  const auto refuse = [&](std::uint64_t again, const std::string& closing) {
    std::string cycle;
    bool in = false;
    for (const auto& [handle, how] : path) {
      in = in || handle == again;
      if (!in) continue;
      cycle +=
          cycle.empty() ? Named(*byHandle.at(handle)) : fmt::format(" owns {}{}", Named(*byHandle.at(handle)), how);
    }
    const kit::DbObject& first = *byHandle.at(again);
    throw DwgWriteError(
        fmt::format("the {} owns itself ({} owns {}{}), which no reader of the drawing can follow to "
                    "an end; nothing was written",
                    Named(first), cycle, Named(first), closing));
  };
  std::vector<std::pair<std::uint64_t, std::size_t>> stack;  // an object, and the next of what it owns to walk
  for (const auto& [start, object] : byHandle) {
    if (state.contains(start)) continue;
    stack.push_back({start, 0}), path.push_back({start, ""}), state[start] = State::Walking;
    while (!stack.empty()) {
      auto& [handle, next] = stack.back();
      const auto found = owns.find(handle);
      if (found == owns.end() || next >= found->second.size()) {
        state[handle] = State::Done;
        stack.pop_back(), path.pop_back();
        continue;
      }
      const auto& [child, how] = found->second[next++];
      const auto seen = state.find(child);
      if (seen != state.end() && seen->second == State::Walking) refuse(child, how);
      if (seen != state.end()) continue;
      state[child] = State::Walking;
      stack.push_back({child, 0}), path.push_back({child, how});
    }
  }
}

}  // namespace mbx::kit::dwg
