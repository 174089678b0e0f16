#include "host/core/registry.h"

#include <dlfcn.h>

namespace mbx::host {

struct RegistryTree::Key {
  std::map<std::string, std::string, NoCaseLess> values;
  std::map<std::string, std::unique_ptr<Key>, NoCaseLess> subkeys;
};

namespace {

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('\\', start), path.size());
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

RegistryTree::RegistryTree() : root_(std::make_unique<Key>()) {}
RegistryTree::~RegistryTree() = default;

RegistryTree::Key* RegistryTree::Find(std::string_view path) const {
  Key* key = root_.get();
  for (const auto name : SplitPath(path)) {
    const auto found = key->subkeys.find(std::string(name));
    if (found == key->subkeys.end()) return nullptr;
    key = found->second.get();
  }
  return key;
}

bool RegistryTree::CreateKey(std::string_view path) {
  Key* key = root_.get();
  for (const auto name : SplitPath(path)) {
    auto& slot = key->subkeys[std::string(name)];
    if (!slot) slot = std::make_unique<Key>();
    key = slot.get();
  }
  return true;
}

bool RegistryTree::KeyExists(std::string_view path) const { return Find(path) != nullptr; }

bool RegistryTree::SetValue(std::string_view keyPath, std::string_view name, std::string_view data) {
  Key* key = Find(keyPath);
  if (!key) return false;
  key->values[std::string(name)] = std::string(data);
  return true;
}

std::optional<std::string> RegistryTree::GetValue(std::string_view keyPath, std::string_view name) const {
  const Key* key = Find(keyPath);
  if (!key) return std::nullopt;
  const auto found = key->values.find(std::string(name));
  if (found == key->values.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> RegistryTree::SubkeyNames(std::string_view keyPath) const {
  std::vector<std::string> names;
  if (const Key* key = Find(keyPath)) {
    for (const auto& [name, subkey] : key->subkeys) names.push_back(name);
  }
  return names;
}

bool RegistryTree::DeleteKey(std::string_view path) {
  auto names = SplitPath(path);
  if (names.empty()) return false;
  const std::string last(names.back());
  names.pop_back();
  Key* parent = root_.get();
  for (const auto name : names) {
    const auto found = parent->subkeys.find(std::string(name));
    if (found == parent->subkeys.end()) return false;
    parent = found->second.get();
  }
  const auto found = parent->subkeys.find(last);
  if (found == parent->subkeys.end() || !found->second->subkeys.empty()) return false;
  parent->subkeys.erase(found);
  return true;
}

bool RegistryTree::DeleteTree(std::string_view path) {
  Key* key = Find(path);
  if (!key || key == root_.get()) return false;
  key->subkeys.clear();
  return DeleteKey(path);
}

void RegistryTree::Clear() { root_ = std::make_unique<Key>(); }

std::optional<std::string> RegistryTree::ProgIdFromClassId(const ClassId& id) const {
  return GetValue(RegistryPath({"CLSID", FormatGuid(id), "ProgID"}));
}

std::optional<ClassId> RegistryTree::ClassIdFromProgId(std::string_view progId) const {
  const auto text = GetValue(RegistryPath({progId, "CLSID"}));
  if (!text) return std::nullopt;
  return TryParseGuid(*text);
}

std::string RegistryPath(std::initializer_list<std::string_view> names) {
  std::string path;
  for (const auto name : names) {
    if (!path.empty()) path += '\\';
    path += name;
  }
  return path;
}

// The executable that hosts the library offers its tree under this name; an image that finds it uses it, so the
// library's registration lands where the command looks. Inside the tool library the symbol is local (its export
// list names only the four entry points), so the lookup there finds the executable's.
extern "C" __attribute__((visibility("default"))) void* MbxProcessRegistryTree() {
  static RegistryTree tree;
  return &tree;
}

RegistryTree& ProcessRegistry() {
  using Accessor = void* (*)();
  static RegistryTree* const tree = [] {
    void* symbol = dlsym(RTLD_DEFAULT, "MbxProcessRegistryTree");
    const auto accessor = symbol ? reinterpret_cast<Accessor>(symbol) : &MbxProcessRegistryTree;
    return static_cast<RegistryTree*>(accessor());
  }();
  return *tree;
}

}  // namespace mbx::host
