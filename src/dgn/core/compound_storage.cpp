/*
 * Turns a compound file into a tree of StorageEntry values and back. ReadChildren and
 * WriteChildren recurse through the storages in step with the stack of CompoundFileStorage,
 * entering one before its children and leaving it after them. The first failure ends the
 * recursion, and its text reaches the caller through the optional error string. Writing goes to a
 * temporary sibling that replaces the target only after the root was left without error.
 */
#include "dgn/core/compound_storage.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/replace_file.h"
#include "dgn/core/dgn_stream.h"

namespace mbx::dgn {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

/// Reads the current storage of `file` into `into`, entering each sub-storage in turn.
bool ReadChildren(CompoundFileStorage& file, StorageEntry& into, std::string* error) {
  // All names are collected before any child is entered, because the storage keeps a single entry
  // list and leaving a child drops it.
  std::vector<std::pair<std::string, StorageEntryKind>> children;
  std::uint32_t index = 0;
  std::string name;
  for (StorageEntryKind kind; (kind = file.NextEntry(index, name)) != StorageEntryKind::kNone;) {
    children.emplace_back(name, kind);
  }
  for (auto& [childName, kind] : children) {
    StorageEntry entry;
    entry.name = childName;
    if (kind == StorageEntryKind::kStorage) {
      entry.isStorage = true;
      if (!file.OpenStorage(childName)) {
        // OpenStorage answers only false, so the depth tells the two causes apart: at kMaxDepth it
        // refuses any storage, whatever its state.
        SetError(error, file.Depth() >= CompoundFileStorage::kMaxDepth ? "storages nest too deeply"
                                                                       : "storage " + childName + " cannot be opened");
        return false;
      }
      const bool ok = ReadChildren(file, entry, error);
      // Left also after a failure, so that every successful OpenStorage is matched and the stack
      // is back at this level.
      file.LeaveStorage();
      if (!ok) return false;
    } else {
      DgnSubStream stream(file, childName, false);
      if (stream.Failed()) {
        SetError(error, "stream " + childName + " cannot be opened");
        return false;
      }
      entry.bytes.resize(file.GetRemaining());
      std::size_t done = 0;
      while (done < entry.bytes.size()) {
        const auto n = stream.Read(entry.bytes.data() + done, static_cast<std::uint32_t>(entry.bytes.size() - done));
        // A read of 0 bytes would repeat forever; the loop stops, and the size check below reports
        // the stream as cut short.
        if (n == 0) break;
        done += n;
      }
      if (done != entry.bytes.size()) {
        SetError(error, "stream " + childName + " is cut short");
        return false;
      }
    }
    into.children.push_back(std::move(entry));
  }
  return true;
}

bool WriteChildren(CompoundFileStorage& file, const StorageEntry& from, std::string* error) {
  for (const StorageEntry& entry : from.children) {
    if (entry.isStorage) {
      if (!file.CreateStorage(entry.name)) {
        SetError(error, "cannot create " + entry.name);
        return false;
      }
      const bool ok = WriteChildren(file, entry, error);
      // The storage is left whether or not its children were written, which brings the stack back
      // to the root for WriteCompoundFile. The test of ok comes second so that a failed close does
      // not replace the message of an earlier error.
      if (file.LeaveStorage() != 0 && ok) {
        SetError(error, "cannot close " + entry.name);
        return false;
      }
      if (!ok) return false;
      continue;
    }
    DgnSubStream stream(file, entry.name, true);
    std::size_t done = 0;
    while (!stream.Failed() && done < entry.bytes.size()) {
      // Write takes a 32-bit count, so large content goes out in pieces of at most 1 GiB: 2.5 GiB
      // takes three writes, the last of 0.5 GiB.
      const std::size_t n = std::min<std::size_t>(entry.bytes.size() - done, std::size_t{1} << 30);
      if (!stream.Write(entry.bytes.data() + done, static_cast<std::uint32_t>(n))) break;
      done += n;
    }
    if (stream.Failed()) {
      SetError(error, "cannot write " + entry.name);
      return false;
    }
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

// Adds a stream or replaces the entry of that name where it stands, which keeps the directory
// order and the names unique. A storage of that name becomes a stream and loses its children. The
// returned reference lasts only until children grows again.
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

// An existing storage keeps its children, so the call can be repeated to reach the same storage; a
// stream of that name loses its bytes and becomes a storage.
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
  // A file that is missing or shorter than the signature fails this read and counts as no compound
  // file.
  if (!in.read(head.data(), head.size())) return false;
  return std::memcmp(head.data(), kSignature.data(), head.size()) == 0;
}

std::optional<StorageEntry> ReadCompoundFile(const std::filesystem::path& path, std::string* error) {
  auto file = DgnOpenStorageFile(path, false);
  if (!file) {
    SetError(error, "not a readable compound file");
    return std::nullopt;
  }
  StorageEntry root;
  root.isStorage = true;
  if (!ReadChildren(*file, root, error)) return std::nullopt;
  return root;
}

bool WriteCompoundFile(const std::filesystem::path& path, const StorageEntry& root, std::string* error) {
  std::filesystem::path temporary;
  try {
    temporary = SiblingTemporaryPath(path);
  } catch (const std::exception& e) {
    SetError(error, e.what());
    return false;
  }
  bool ok = false;
  if (auto file = DgnCreateStorageFile(temporary)) {
    // Cleared so that a value left from earlier work is not taken for the reason of a failure in
    // this file.
    errno = 0;
    ok = WriteChildren(*file, root, error);
    // Leaving the root writes the directory and closes the file; only then is the file whole.
    if (file->LeaveStorage() != 0 && ok) {
      // The library that writes the file keeps no reason; one the system gave is kept when it is the size limit.
      SetError(error, "cannot finish the compound file" + (errno == EFBIG ? ": " + FileErrorReason(EFBIG) : ""));
      ok = false;
    }
  } else {
    SetError(error, "cannot create the file");
  }
  if (ok) {
    try {
      // The storage object went out of scope with the block above, so the temporary file is no
      // longer held open when it is renamed.
      RenameOver(temporary, path);
      return true;
    } catch (const std::exception& e) {
      SetError(error, e.what());
    }
  }
  std::error_code ignored;
  // Reached after a failed write and after a failed rename. An error of the removal is ignored, so
  // the caller keeps the message of the first failure.
  std::filesystem::remove(temporary, ignored);
  return false;
}

}  // namespace mbx::dgn
