#pragma once

// Dimensions, leaders, hatches, multilines, shapes, images, embedded objects and proxies of a file as the model's
// entities: the same field lists that write them, read.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/dwg/objects/reader.h"
#include "kit/model/entity.h"

namespace mbx::kit::dwg {

/// The name of the record or object with a handle, or the fallback when there is none.
using HandleNames = std::function<std::string(std::uint64_t handle, const char* fallback)>;

/// The model's entity for an object of one of the kinds above, its own fields set; null for any other kind. Names
/// that `known` lacks are those of dimension and multiline styles, read from `container`.
std::unique_ptr<kit::Entity> ImportEntity(OpenObject& object, const Container& container, const HandleNames& known);

/// The name of the dimension or multiline style with a handle, or empty.
std::string StyleName(const Container& container, std::uint64_t handle);

}  // namespace mbx::kit::dwg
