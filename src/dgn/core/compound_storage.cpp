#include "dgn/core/compound_storage.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <gsf/gsf.h>

#include "base/replace_file.h"

namespace mbx::dgn {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr int kMaxDepth = 16;  // a drawing nests four levels; deeper trees are not drawings

struct GsfInit {
  GsfInit() { gsf_init(); }
};

void EnsureGsf() { static GsfInit init; }

template <class T>
struct GObjectPtr {
  T* object = nullptr;
  explicit GObjectPtr(T* o = nullptr) : object(o) {}
  ~GObjectPtr() {
    if (object != nullptr) g_object_unref(object);
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  T* get() const { return object; }
};

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

void TakeGError(GError* gerror, std::string* error, const char* what) {
  SetError(error, std::string(what) +
                      (gerror != nullptr && gerror->message != nullptr ? ": " + std::string(gerror->message) : ""));
  if (gerror != nullptr) g_error_free(gerror);
}

bool ReadChildren(GsfInfile* storage, StorageEntry& into, int depth, std::string* error) {
  if (depth > kMaxDepth) {
    SetError(error, "storages nest too deeply");
    return false;
  }
  const int count = gsf_infile_num_children(storage);
  for (int i = 0; i < count; ++i) {
    const char* name = gsf_infile_name_by_index(storage, i);
    GObjectPtr<GsfInput> child(gsf_infile_child_by_index(storage, i));
    if (child.get() == nullptr || name == nullptr) {
      SetError(error, "an entry of the compound file cannot be opened");
      return false;
    }
    StorageEntry entry;
    entry.name = name;
    if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
      entry.isStorage = true;
      if (!ReadChildren(GSF_INFILE(child.get()), entry, depth + 1, error)) return false;
    } else {
      const gsf_off_t size = gsf_input_size(child.get());
      if (size < 0) {
        SetError(error, "stream " + entry.name + " has no size");
        return false;
      }
      entry.bytes.resize(static_cast<std::size_t>(size));
      if (size > 0 && gsf_input_read(child.get(), static_cast<std::size_t>(size), entry.bytes.data()) == nullptr) {
        SetError(error, "stream " + entry.name + " is cut short");
        return false;
      }
    }
    into.children.push_back(std::move(entry));
  }
  return true;
}

bool WriteChildren(GsfOutfile* storage, const StorageEntry& from, std::string* error) {
  for (const StorageEntry& entry : from.children) {
    GObjectPtr<GsfOutput> child(gsf_outfile_new_child(storage, entry.name.c_str(), entry.isStorage ? TRUE : FALSE));
    if (child.get() == nullptr) {
      SetError(error, "cannot create " + entry.name);
      return false;
    }
    bool ok = true;
    if (entry.isStorage) {
      ok = WriteChildren(GSF_OUTFILE(child.get()), entry, error);
    } else if (!entry.bytes.empty()) {
      ok = gsf_output_write(child.get(), entry.bytes.size(), entry.bytes.data()) != FALSE;
      if (!ok) SetError(error, "cannot write " + entry.name);
    }
    if (gsf_output_close(child.get()) == FALSE && ok) {
      SetError(error, "cannot close " + entry.name);
      ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

StorageEntry* StorageEntry::Find(std::string_view childName) {
  for (auto& child : children) {
    if (child.name == childName) return &child;
  }
  return nullptr;
}

const StorageEntry* StorageEntry::Find(std::string_view childName) const {
  return const_cast<StorageEntry*>(this)->Find(childName);
}

StorageEntry& StorageEntry::AddStream(std::string childName, std::vector<std::uint8_t> content) {
  if (StorageEntry* existing = Find(childName)) {
    existing->isStorage = false;
    existing->children.clear();
    existing->bytes = std::move(content);
    return *existing;
  }
  children.push_back({std::move(childName), false, std::move(content), {}});
  return children.back();
}

StorageEntry& StorageEntry::AddStorage(std::string childName) {
  if (StorageEntry* existing = Find(childName)) {
    existing->isStorage = true;
    existing->bytes.clear();
    return *existing;
  }
  children.push_back({std::move(childName), true, {}, {}});
  return children.back();
}

bool IsCompoundFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 8> head{};
  if (!in.read(head.data(), head.size())) return false;
  return std::memcmp(head.data(), kSignature.data(), head.size()) == 0;
}

std::optional<StorageEntry> ReadCompoundFile(const std::filesystem::path& path, std::string* error) {
  EnsureGsf();
  GError* gerror = nullptr;
  GObjectPtr<GsfInput> input(gsf_input_stdio_new(path.c_str(), &gerror));
  if (input.get() == nullptr) {
    TakeGError(gerror, error, "cannot open the file");
    return std::nullopt;
  }
  GObjectPtr<GsfInfile> file(gsf_infile_msole_new(input.get(), &gerror));
  if (file.get() == nullptr) {
    TakeGError(gerror, error, "not a readable compound file");
    return std::nullopt;
  }
  StorageEntry root;
  root.isStorage = true;
  if (!ReadChildren(file.get(), root, 0, error)) return std::nullopt;
  return root;
}

bool WriteCompoundFile(const std::filesystem::path& path, const StorageEntry& root, std::string* error) {
  EnsureGsf();
  std::filesystem::path temporary;
  try {
    temporary = SiblingTemporaryPath(path);
  } catch (const std::exception& e) {
    SetError(error, e.what());
    return false;
  }
  bool ok = false;
  {
    GError* gerror = nullptr;
    GObjectPtr<GsfOutput> output(gsf_output_stdio_new(temporary.c_str(), &gerror));
    if (output.get() == nullptr) {
      TakeGError(gerror, error, "cannot create the file");
      return false;
    }
    GObjectPtr<GsfOutfile> file(gsf_outfile_msole_new(output.get()));
    ok = file.get() != nullptr && WriteChildren(file.get(), root, error);
    if (file.get() != nullptr && gsf_output_close(GSF_OUTPUT(file.get())) == FALSE && ok) {
      SetError(error, "cannot finish the compound file");
      ok = false;
    }
    if (!gsf_output_is_closed(output.get()) && gsf_output_close(output.get()) == FALSE && ok) {
      SetError(error, "cannot close the file");
      ok = false;
    }
  }
  if (ok) {
    try {
      RenameOver(temporary, path);
      return true;
    } catch (const std::exception& e) {
      SetError(error, e.what());
    }
  }
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return false;
}

}  // namespace mbx::dgn
