#pragma once

// The storage stack over compound files: the library's only access to the storages and streams of V8 drawings.
//
// The object keeps the storages entered from the root inward, one open stream and the entry list of the walk in
// progress. Names are UTF-8 here and UTF-8 for the compound-file library, which stores them as UTF-16. A file is
// either created and written or opened and read: a drawing is never rewritten in place, because a failed save
// must leave the drawing as it was (the writer writes a new file beside it and renames it over).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mbx::dgn {

enum class StorageEntryKind : std::uint8_t { kNone = 0, kStorage = 1, kStream = 2 };

class CompoundFileStorageInterface {
 public:
  virtual ~CompoundFileStorageInterface() = default;
  virtual bool IsOpen() const = 0;
  virtual bool CreateStorage(const std::string& name) = 0;
  virtual bool OpenStorage(const std::string& name) = 0;
  /// 0 on success, the library's non-zero code otherwise.
  virtual int LeaveStorage() = 0;
  /// Walks the current storage: answers the kind of entry `index` (and its name), then advances the index; kNone
  /// past the end, which also forgets the walk's entry list.
  virtual StorageEntryKind NextEntry(std::uint32_t& index, std::string& name) = 0;
  virtual bool CreateStream(const std::string& name) = 0;
  virtual bool OpenStream(const std::string& name) = 0;
  virtual void CloseStream() = 0;
  virtual std::uint32_t GetRemaining() const = 0;
  virtual bool Seek(std::int32_t position) = 0;
  virtual bool Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& countRead) = 0;
  virtual bool Write(const std::uint8_t* buffer, std::uint32_t count) = 0;
};

class CompoundFileStorage final : public CompoundFileStorageInterface {
 public:
  static constexpr std::size_t kMaxDepth = 10;

  /// A new compound file at `path`, replacing any file there; null when it cannot be made.
  static std::unique_ptr<CompoundFileStorage> Create(const std::filesystem::path& path);
  /// An existing compound file, for reading; null when it is none or cannot be read. Writing in place is refused
  /// (null): see the class comment.
  static std::unique_ptr<CompoundFileStorage> Open(const std::filesystem::path& path, bool writable = false);

  ~CompoundFileStorage() override;
  CompoundFileStorage(const CompoundFileStorage&) = delete;
  CompoundFileStorage& operator=(const CompoundFileStorage&) = delete;

  bool IsOpen() const override { return open_; }
  bool IsWritable() const { return writable_; }
  std::size_t Depth() const { return stack_.size(); }
  bool CreateStorage(const std::string& name) override;
  bool OpenStorage(const std::string& name) override;
  int LeaveStorage() override;
  StorageEntryKind NextEntry(std::uint32_t& index, std::string& name) override;
  bool CreateStream(const std::string& name) override;
  bool OpenStream(const std::string& name) override;
  void CloseStream() override;
  std::uint32_t GetRemaining() const override;
  bool Seek(std::int32_t position) override;
  bool Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& countRead) override;
  bool Write(const std::uint8_t* buffer, std::uint32_t count) override;

 private:
  struct Handles;
  struct Entry {
    std::string name;
    bool isStorage = false;
  };
  CompoundFileStorage();
  bool Push(void* storage);

  std::unique_ptr<Handles> handles_;  // the library's file, storage stack and open stream
  std::vector<void*> stack_;          // entered storages, root first
  void* stream_ = nullptr;
  bool open_ = false;
  bool writable_ = false;
  std::unique_ptr<std::vector<Entry>> entries_;  // the walk in progress
};

}  // namespace mbx::dgn
