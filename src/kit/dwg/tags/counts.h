#pragma once

// The counts that an object's tags give of what follows them, held to the tags that remain: a count is what a hostile
// file sets to anything, and the list sized by it must never ask for more than the tags could fill.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mbx::kit::dwg {

/// The count `count` of the `items` that follow in the object `kind` `handle`, each of which takes at least
/// `tagsEach` of the `remaining` tags. Throws `std::runtime_error` naming the object, the count and the tags
/// ("CELLSTYLEMAP 4B6: its 40000000 borders exceed the 112 tags that follow") where they cannot hold that many, or
/// where the count is negative, before anything is sized by it.
std::size_t CountWithin(std::string_view kind, std::uint64_t handle, std::int64_t count, std::size_t remaining,
                        std::string_view items, std::size_t tagsEach = 1);

}  // namespace mbx::kit::dwg
