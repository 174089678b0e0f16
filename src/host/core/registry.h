#pragma once

// The registry: a tree of keys in the process, each with a default value and named text values.
//
// The library registers its classes here and the command finds them here. Key and value names compare without
// regard to case, as registry names do; a path separates keys with "\". The tree belongs to the process, not to one
// loaded image: the command and the tool library each carry this layer, and ProcessRegistry hands both the same tree.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "host/core/class_id.h"

namespace mbx::host {

class RegistryTree {
 public:
  RegistryTree();
  ~RegistryTree();
  RegistryTree(const RegistryTree&) = delete;
  RegistryTree& operator=(const RegistryTree&) = delete;

  /// Creates the key and every missing key above it; true when it exists afterwards.
  bool CreateKey(std::string_view path);
  bool KeyExists(std::string_view path) const;
  /// Writes a text value of an existing key; an empty name is the key's default value.
  bool SetValue(std::string_view keyPath, std::string_view name, std::string_view data);
  std::optional<std::string> GetValue(std::string_view keyPath, std::string_view name = {}) const;
  /// The names of the key's subkeys, in the order of their names.
  std::vector<std::string> SubkeyNames(std::string_view keyPath) const;
  /// Deletes a key that has no subkeys; false when it is missing or still has some.
  bool DeleteKey(std::string_view path);
  /// Deletes a key with everything below it; false when it is missing.
  bool DeleteTree(std::string_view path);
  /// Removes every key (the tree of a new process).
  void Clear();

  /// The ProgID value of CLSID\{id}; nullopt when the class is not registered.
  std::optional<std::string> ProgIdFromClassId(const ClassId& id) const;
  /// The CLSID value of the program identifier's key.
  std::optional<ClassId> ClassIdFromProgId(std::string_view progId) const;

 private:
  struct Key;
  Key* Find(std::string_view path) const;
  std::unique_ptr<Key> root_;
};

/// The process's registry.
RegistryTree& ProcessRegistry();

/// Joins key names with the registry's separator.
std::string RegistryPath(std::initializer_list<std::string_view> names);

}  // namespace mbx::host
