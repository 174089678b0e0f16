#pragma once
// The file streams the kit is handed: a mapped stream for reading, a buffered stream for writing.
//
// The write stream never truncates its target. It writes a hidden file beside it and renames that over the target
// only when Close() has written the last buffer, flushed and closed without error; a stream destroyed without a
// successful Close() leaves the target as it was. Writing into the target directly, with the last buffer written in
// a destructor, would report success before the data was safe and destroy the old drawing on any later failure.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "kit/model/host_services.h"
#include "kit/model/kit_error.h"

namespace mbx::cad {

using kit::file_access::Disposition;

/// A stream over a file descriptor, or over a read-only map of the whole file once one is set: the base of the two
/// streams below, which differ only in how they open, close and buffer.
class CadFileStream : public kit::StreamBuf {
 public:
  ~CadFileStream() override;
  CadFileStream(const CadFileStream&) = delete;
  CadFileStream& operator=(const CadFileStream&) = delete;

  std::string FileName() const override { return name_.string(); }
  bool IsEof() override;
  std::uint64_t Tell() override;
  std::uint64_t Length() override;
  void Truncate() override;
  std::uint64_t Seek(std::int64_t offset, kit::SeekFrom from) override;
  std::uint8_t GetByte() override;
  void GetBytes(std::span<std::uint8_t> out) override;
  void PutByte(std::uint8_t byte) override;
  void PutBytes(std::span<const std::uint8_t> bytes) override;
  void CopyDataTo(kit::StreamBuf& destination, std::uint64_t start, std::uint64_t end) override;
  std::uint32_t ShareMode() const override { return shareMode_; }
  std::optional<std::span<const std::uint8_t>> MappedBytes() const override {
    if (view_ == nullptr) return std::nullopt;
    return std::span<const std::uint8_t>(view_, static_cast<std::size_t>(size_));
  }
  void Close() override;

  virtual void Open(const std::filesystem::path& name, std::uint32_t shareMode, std::uint32_t access,
                    Disposition disposition);
  bool WriteFailed() const { return writeFailed_; }
  bool IsMapped() const { return view_ != nullptr; }

 protected:
  CadFileStream() = default;
  /// Opens `openPath`; a failure names `shownPath` when given (the target of a hidden working file).
  void OpenDescriptor(const std::filesystem::path& openPath, std::uint32_t access, Disposition disposition,
                      const std::filesystem::path* shownPath = nullptr);
  void CloseDescriptor();
  void RawWrite(std::span<const std::uint8_t> bytes);
  /// Throws the file's error; `detail` says why when the system told us ("No space left on device").
  [[noreturn]] void Fail(kit::ResultCode code, const std::string& detail = {}) const;
  /// Runs before the descriptor's position is moved or read through; a buffering stream writes out its buffer.
  virtual void Settle() {}
  /// Reads come from the mapped view from now on; writes fail.
  void UseView(const std::uint8_t* view, std::uint64_t size);
  void DropView();

  bool writeFailed_ = false;
  int fd_ = -1;
  std::filesystem::path name_;
  std::uint32_t shareMode_ = 0;
  bool written_ = false;

 private:
  const std::uint8_t* view_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

/// Writes through an 8192-byte buffer into a file beside the target, renamed over it by Close().
/// Folders holding renames that are not yet on disk. A file is synced before it takes its name, so no crash leaves
/// it half-written under that name; the folder entry only has to reach the disk before the run reports success, and
/// one sync of a folder serves every file written into it, where a sync per file costs as much as the file's own.
class FolderSyncs {
 public:
  FolderSyncs() = default;
  FolderSyncs(const FolderSyncs&) = delete;
  FolderSyncs& operator=(const FolderSyncs&) = delete;
  ~FolderSyncs() { SyncAll(); }
  void Add(const std::filesystem::path& folder) { folders_.insert(folder); }
  /// Syncs each folder once and forgets them.
  void SyncAll() noexcept;
  std::size_t Pending() const { return folders_.size(); }

 private:
  std::set<std::filesystem::path> folders_;
};

class CadWriteFileStream : public CadFileStream {
 public:
  static constexpr std::size_t kBufferSize = 8192;
  /// With `folderSyncs`, the folder of a replaced target is synced later through it, else at once.
  explicit CadWriteFileStream(FolderSyncs* folderSyncs = nullptr) : folderSyncs_(folderSyncs) {}
  ~CadWriteFileStream() override;

  bool IsEof() override;
  std::uint64_t Tell() override;
  std::uint64_t Length() override;
  void PutByte(std::uint8_t byte) override;
  void PutBytes(std::span<const std::uint8_t> bytes) override;
  void Close() override;
  void Open(const std::filesystem::path& name, std::uint32_t shareMode, std::uint32_t access,
            Disposition disposition) override;
  std::size_t Buffered() const { return count_; }

 private:
  void Settle() override { WriteOut(); }
  void WriteOut();
  void Abandon() noexcept;
  /// Links the unnamed file under the hidden name, ready for the rename.
  bool GiveName();
  std::uint8_t buffer_[kBufferSize];
  std::size_t count_ = 0;
  std::filesystem::path temporary_;  // empty when writing in place
  bool unnamed_ = false;             // the file has no name yet; temporary_ is the one it will take
  FolderSyncs* folderSyncs_;
};

/// Reads a whole file from a read-only memory map, without a system call per byte; a file that cannot be mapped is
/// read through its descriptor.
class CadMappedFileStream : public CadFileStream {
 public:
  CadMappedFileStream() = default;
  ~CadMappedFileStream() override;

  void Close() override;
  void Open(const std::filesystem::path& name, std::uint32_t shareMode, std::uint32_t access,
            Disposition disposition) override;
};

}  // namespace mbx::cad
