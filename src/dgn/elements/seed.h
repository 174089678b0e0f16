#pragma once

// The seed of new drawings, built in code to the structure a new drawing has: one model "Default" of 10,000 units of
// resolution per master unit at origin 0, the tables, views and level "Default" that a drawing starts with.

#include <cstdint>
#include <vector>

#include "dgn/core/element_factory.h"

namespace mbx::dgn::elements {

SeedBlocks BuildSeedBlocks(bool is3d);
/// 4096 bytes, then the model header record of model 0.
std::vector<std::uint8_t> BuildModelData(bool is3d);
/// The records of list 0 (non-model) or list 2 (control records of model 0), back to back.
std::vector<std::uint8_t> BuildSeedRecords(bool is3d, std::uint32_t list);

}  // namespace mbx::dgn::elements
