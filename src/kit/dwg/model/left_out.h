#pragma once

// What goes with an entity or object that a save leaves out: what it owns, its extension dictionary first, and what
// that owns, down every level. A save into DWG and a DWG's save into DXF leave things out for reasons of their own,
// and both take the owned along the same way and say so in the same words.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/model/objects.h"

namespace mbx::kit::dwg {

/// Adds to `gone` each object of `objects` whose owner is in `gone`, again until none is added, and calls `each` on
/// each one added. Returns how many were added.
std::size_t LeaveOutWhatTheyOwn(const std::vector<std::unique_ptr<kit::DbObject>>& objects,
                                std::set<std::uint64_t>& gone, const std::function<void(kit::DbObject&)>& each = {});

/// The sentence that says how many objects went with `owners` ("entities", "shapes", "objects") left out; empty
/// where none did.
std::string OwnedLeftOutSentence(std::size_t count, std::string_view owners);

}  // namespace mbx::kit::dwg
