#pragma once

// The compound files of V8 drawings, as a tree in memory, read and written through the storage stack.
//
// A drawing is small next to the memory of the machines it is read on, so the whole tree of storages and streams is
// read at once and kept: the reader takes the streams it knows, and the writer carries every other entry (property
// sets, application storages, a second copy of the drawing) byte for byte. Writing goes to a file beside the target
// that is renamed over it only when every stream was written and the file closed without error.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mbx::dgn {

struct StorageEntry {
  std::string name;  // UTF-8
  bool isStorage = false;
  std::vector<std::uint8_t> bytes;     // streams only
  std::vector<StorageEntry> children;  // storages only, in directory order

  StorageEntry* Find(std::string_view childName);
  const StorageEntry* Find(std::string_view childName) const;
  StorageEntry& AddStream(std::string childName, std::vector<std::uint8_t> content);
  StorageEntry& AddStorage(std::string childName);
};

/// True when the file starts with the compound-file signature.
bool IsCompoundFile(const std::filesystem::path& path);
/// Reads the whole tree; none when the file is no readable compound file (a cut or damaged one included).
std::optional<StorageEntry> ReadCompoundFile(const std::filesystem::path& path, std::string* error);
/// Writes the tree beside `path` and renames it over; false (the target untouched) on any failure.
bool WriteCompoundFile(const std::filesystem::path& path, const StorageEntry& root, std::string* error);

}  // namespace mbx::dgn
