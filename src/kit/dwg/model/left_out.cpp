#include "kit/dwg/model/left_out.h"

#include <fmt/format.h>

namespace mbx::kit::dwg {

std::size_t LeaveOutWhatTheyOwn(const std::vector<std::unique_ptr<kit::DbObject>>& objects,
                                std::set<std::uint64_t>& gone, const std::function<void(kit::DbObject&)>& each) {
  std::size_t added = 0;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& o : objects) {
      if (gone.contains(o->handle.value) || !gone.contains(o->owner.value)) continue;
      gone.insert(o->handle.value), ++added, grew = true;
      if (each) each(*o);
    }
  }
  return added;
}

std::string OwnedLeftOutSentence(std::size_t count, std::string_view owners) {
  if (count == 0) return {};
  return fmt::format("{} {} that the {} left out owned {} left out with them", count, count == 1 ? "object" : "objects",
                     owners, count == 1 ? "was" : "were");
}

}  // namespace mbx::kit::dwg
