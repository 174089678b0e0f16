#pragma once

// The model index of a V8 file: one entry per model with its number, kind, 3D flag, name and description, which
// lets a reader list the models without opening their storages.
//
// A file that was read keeps the index it had; a drawing made here (from the seed or from a V7 file) gets one built
// from its models when it is saved, so that it never lists models it no longer has or misses ones added since.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mbx::dgn {

struct ModelIndexEntry {
  std::uint32_t number = 0;
  bool is3d = false;
  std::string name;         // UTF-8
  std::string description;  // UTF-8
};

/// The uncompressed bytes of the index.
std::vector<std::uint8_t> BuildModelIndex(std::span<const ModelIndexEntry> models);

}  // namespace mbx::dgn
