/*
 * Moves file bytes over POSIX descriptors for reading and writing. The base stream answers from a
 * mapped view when one is set and from the descriptor otherwise, where the kernel's offset is the
 * stream's position. The writing stream gathers bytes in a buffer and, when it replaces a target,
 * sends them to a working file that Close() syncs, names, closes and renames over the target, in
 * that order. The mapped stream opens through the base and then tries to set a view. Folder syncs
 * the writer puts off collect in FolderSyncs.
 */
#include "cad/kit_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>

#include "base/replace_file.h"

namespace mbx::cad {

using kit::FileException;
using kit::KitError;
using kit::ResultCode;
using kit::SeekFrom;
namespace fa = kit::file_access;

// ---- CadFileStream ----

CadFileStream::~CadFileStream() { CloseDescriptor(); }

void CadFileStream::Fail(ResultCode code, const std::string& detail) const { throw FileException(code, name_, detail); }

void CadFileStream::Open(const std::filesystem::path& name, std::uint32_t shareMode, std::uint32_t access,
                         Disposition disposition) {
  // Virtual, so a reopened mapped stream drops its old view here; otherwise reads would go on from
  // the previous file.
  Close();
  if (name.empty()) throw KitError(ResultCode::NoFileName);
  OpenDescriptor(name, access, disposition);
  // Stored only once the descriptor is open, so after a failed open the stream has neither name
  // nor descriptor.
  name_ = name;
  shareMode_ = shareMode;
}

void CadFileStream::OpenDescriptor(const std::filesystem::path& openPath, std::uint32_t access, Disposition disposition,
                                   const std::filesystem::path* shownPath) {
  const std::filesystem::path& shown = shownPath != nullptr ? *shownPath : openPath;
  const bool read = access & fa::kRead, write = access & fa::kWrite;
  int flags = O_CLOEXEC | (write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY);
  switch (disposition) {
    case Disposition::CreateNew:
      // O_EXCL makes the system itself refuse an existing file, leaving no gap between a check and
      // the creation.
      flags |= O_CREAT | O_EXCL;
      break;
    case Disposition::CreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case Disposition::OpenExisting:
      break;
    case Disposition::OpenAlways:
      flags |= O_CREAT;
      break;
    case Disposition::TruncateExisting:
      flags |= O_TRUNC;
      break;
    default:
      throw FileException(ResultCode::CantOpenFile, shown, "invalid creation disposition");
  }
  const int fd = ::open(openPath.c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    throw FileException(ResultCode::CantOpenFile, shown,
                        shownPath != nullptr ? std::string("cannot create a file beside it: ") + FileErrorReason(error)
                                             : std::string(FileErrorReason(error)));
  }
  // Linux opens a folder read-only without complaint and only fails on the first read, so folders
  // are turned away here.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw FileException(ResultCode::CantOpenFile, shown, "is a folder");
  }
  // Tells the kernel not to read ahead, as for a file read by jumping about in it.
  if (read) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  fd_ = fd;
}

void CadFileStream::CloseDescriptor() {
  if (fd_ >= 0) {
    // Only a stream that has written pays for a sync; one that was just read closes at once.
    if (written_) ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
  }
}

void CadFileStream::Close() {
  CloseDescriptor();
  name_.clear();
  shareMode_ = 0;
  written_ = false;
  writeFailed_ = false;
}

void CadFileStream::UseView(const std::uint8_t* view, std::uint64_t size) {
  view_ = view;
  size_ = size;
  position_ = 0;
}

// munmap needs the mapped length, so size_ may be reset only after the call.
void CadFileStream::DropView() {
  if (view_) ::munmap(const_cast<std::uint8_t*>(view_), static_cast<std::size_t>(size_));
  view_ = nullptr;
  size_ = 0;
  position_ = 0;
}

bool CadFileStream::IsEof() { return view_ ? position_ == size_ : Tell() == Length(); }

// Seeking by zero from the current place moves nothing and returns the offset; a closed stream has
// descriptor -1, so it throws.
std::uint64_t CadFileStream::Tell() {
  if (view_) return position_;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) Fail(ResultCode::FileInternalError);
  return static_cast<std::uint64_t>(at);
}

std::uint64_t CadFileStream::Length() {
  if (view_) return size_;
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) Fail(ResultCode::FileInternalError);
  return static_cast<std::uint64_t>(info.st_size);
}

void CadFileStream::Truncate() {
  if (view_) Fail(ResultCode::FileWriteError);
  // Tell() is virtual and counts the writer's buffered bytes. With the descriptor at 100 and 20
  // bytes buffered, the file is cut or extended to 120, and the later write-out fills 100 to 119.
  if (::ftruncate(fd_, static_cast<off_t>(Tell())) != 0) Fail(ResultCode::FileInternalError);
}

std::uint64_t CadFileStream::Seek(std::int64_t offset, SeekFrom from) {
  if (view_) {
    const auto size = static_cast<std::int64_t>(size_);
    const std::int64_t target = from == SeekFrom::Start     ? offset
                                : from == SeekFrom::Current ? static_cast<std::int64_t>(position_) + offset
                                                            : size + offset;
    // The end itself is a valid position. In a view of 100 bytes, -10 from the end gives 90 and 0
    // gives 100, while +1 throws and leaves the position alone.
    if (target < 0 || target > size) Fail(ResultCode::FileInternalError);
    position_ = static_cast<std::uint64_t>(target);
    return position_;
  }
  // Buffered bytes belong at the old offset, so they must go out before it moves; a seek relative
  // to the current place then also counts from behind them.
  Settle();
  const int whence = from == SeekFrom::Current ? SEEK_CUR : from == SeekFrom::End ? SEEK_END : SEEK_SET;
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (at < 0) Fail(ResultCode::FileInternalError);
  return static_cast<std::uint64_t>(at);
}

std::uint8_t CadFileStream::GetByte() {
  if (view_) {
    if (position_ >= size_) Fail(ResultCode::UnexpectedEndOfFile);
    return view_[position_++];
  }
  Settle();
  std::uint8_t byte = 0;
  const ssize_t n = ::read(fd_, &byte, 1);
  if (n < 0) Fail(ResultCode::FileInternalError);
  if (n == 0) Fail(ResultCode::UnexpectedEndOfFile);
  return byte;
}

void CadFileStream::GetBytes(std::span<std::uint8_t> out) {
  if (view_) {
    // position_ never passes size_, so this subtraction cannot wrap, as adding a huge request to
    // the position could. At 95 of 100, five bytes are copied, while six throw with nothing
    // consumed.
    if (out.size() > size_ - position_) Fail(ResultCode::UnexpectedEndOfFile);
    std::memcpy(out.data(), view_ + position_, out.size());
    position_ += out.size();
    return;
  }
  Settle();
  std::size_t done = 0;
  // read() may deliver fewer bytes than asked, so the loop goes on from `done`. If the file ends
  // midway, the bytes read so far are already in `out` and the offset has moved.
  while (done < out.size()) {
    const ssize_t n = ::read(fd_, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(ResultCode::FileInternalError, FileErrorReason(errno));
    if (n == 0) Fail(ResultCode::UnexpectedEndOfFile);
    done += static_cast<std::size_t>(n);
  }
}

void CadFileStream::RawWrite(std::span<const std::uint8_t> bytes) {
  if (view_) Fail(ResultCode::FileWriteError);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, since retrying it could loop forever.
    if (n <= 0) {
      // Set before throwing: Close() looks at it and discards the working file instead of renaming
      // one with missing bytes over the target.
      writeFailed_ = true;
      Fail(ResultCode::FileWriteError, n < 0 ? FileErrorReason(errno) : std::string("nothing could be written"));
    }
    done += static_cast<std::size_t>(n);
  }
  written_ = true;
}

void CadFileStream::PutByte(std::uint8_t byte) { RawWrite({&byte, 1}); }
void CadFileStream::PutBytes(std::span<const std::uint8_t> bytes) { RawWrite(bytes); }

void CadFileStream::CopyDataTo(kit::StreamBuf& destination, std::uint64_t start, std::uint64_t end) {
  Settle();
  // Start and end both zero stand for everything from the current position to the end.
  if (start == 0 && end == 0) {
    start = Tell();
    end = Length();
  }
  if (end <= start) return;
  if (view_) {
    if (end > size_) Fail(ResultCode::UnexpectedEndOfFile);
    destination.PutBytes({view_ + start, static_cast<std::size_t>(end - start)});
    return;
  }
  const std::uint64_t remembered = Tell();
  if (remembered != start && Seek(static_cast<std::int64_t>(start), SeekFrom::Start) != start) {
    Fail(ResultCode::UnexpectedEndOfFile);
  }
  std::vector<std::uint8_t> block;
  try {
    // The whole range is held in memory at once; if there is no room, the old position is restored
    // before the error is thrown.
    block.resize(static_cast<std::size_t>(end - start));
  } catch (const std::bad_alloc&) {
    Seek(static_cast<std::int64_t>(remembered), SeekFrom::Start);
    Fail(ResultCode::OutOfMemory);
  }
  GetBytes(block);
  destination.PutBytes(block);
}

// ---- FolderSyncs ----

void FolderSyncs::SyncAll() noexcept {
  // The set holds a folder once however many files were renamed in it. A folder that can't be
  // opened is passed over, as this also runs from the destructor and must not throw.
  for (const auto& folder : folders_) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fsync(fd);  // best effort, as for every folder: some file systems refuse it
    ::close(fd);
  }
  folders_.clear();
}

// ---- CadWriteFileStream ----

CadWriteFileStream::~CadWriteFileStream() { Abandon(); }

void CadWriteFileStream::Abandon() noexcept {
  // Never commits: a stream not closed successfully leaves the target as it was.
  CloseDescriptor();
  if (!temporary_.empty()) {
    std::error_code ignored;
    if (!unnamed_) std::filesystem::remove(temporary_, ignored);  // an unnamed file went with its descriptor
    temporary_.clear();
  }
  unnamed_ = false;
  // Drops what is still buffered, also when writing in place.
  count_ = 0;
}

void CadWriteFileStream::Open(const std::filesystem::path& name, std::uint32_t shareMode, std::uint32_t access,
                              Disposition disposition) {
  if (access == fa::kRead) throw FileException(ResultCode::CantOpenFile, name_, "a write stream cannot only read");
  // A file still open from before is committed here, so its closing error can come out of this
  // call.
  Close();
  if (name.empty()) throw KitError(ResultCode::NoFileName);
  std::error_code ec;
  const bool exists = std::filesystem::exists(name, ec);
  // These three start from empty content and go through a working file; the other two write into
  // the target itself.
  const bool replaces = disposition == Disposition::CreateNew || disposition == Disposition::CreateAlways ||
                        disposition == Disposition::TruncateExisting;
  // Checked against the target here, because the open below creates a different file and would not
  // notice whether the target exists.
  if ((disposition == Disposition::CreateNew && exists) || (disposition == Disposition::TruncateExisting && !exists)) {
    throw FileException(ResultCode::CantOpenFile, name);
  }
  if (replaces) {
    std::filesystem::path temporary;
    try {
      temporary = SiblingTemporaryPath(name);
    } catch (const std::exception& e) {
      throw FileException(ResultCode::CantOpenFile, name, e.what());
    }
    // A file without a name in the target's folder, where the system offers one: a run killed while writing then
    // leaves nothing behind. Close() gives it the hidden name just before the rename.
    const std::filesystem::path folder =
        temporary.parent_path().empty() ? std::filesystem::path(".") : temporary.parent_path();
    if (std::error_code missing; !std::filesystem::is_directory(folder, missing)) {
      throw FileException(ResultCode::CantOpenFile, name,
                          "the folder " + folder.string() +
                              (std::filesystem::exists(folder, missing) ? " is not a folder" : " does not exist"));
    }
    // GiveName() links the file through /proc/self/fd, so without that folder an unnamed file
    // could never get a name. If the file system has no O_TMPFILE, open fails and the named
    // working file is used.
    const int fd =
        ::access("/proc/self/fd", X_OK) == 0 ? ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666) : -1;
    if (fd >= 0) {
      fd_ = fd;
      unnamed_ = true;
    } else {
      // CreateNew refuses a file already at the hidden path, and passing the target makes errors
      // show the name the caller knows.
      OpenDescriptor(temporary, fa::kRead | fa::kWrite, Disposition::CreateNew, &name);
    }
    // Set only after the open succeeded, so Abandon() never removes a file this stream did not
    // create.
    temporary_ = temporary;
  } else {
    OpenDescriptor(name, access, disposition);
  }
  name_ = name;
  shareMode_ = shareMode;
  count_ = 0;
}

bool CadWriteFileStream::GiveName() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  // The /proc entry, such as /proc/self/fd/7, is a symbolic link; following it links the open file
  // itself. linkat never replaces an existing name, it fails.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  // From here the file has a name that outlives the descriptor, so Abandon() has to remove it.
  unnamed_ = false;
  return true;
}

void CadWriteFileStream::WriteOut() {
  if (count_ == 0) return;
  const std::size_t n = count_;
  count_ = 0;  // a write-out empties the buffer, whether it succeeds or not
  RawWrite({buffer_, n});
}

void CadWriteFileStream::Close() {
  if (fd_ < 0) {
    CadFileStream::Close();
    return;
  }
  try {
    // After a failed write the content has a gap, so the rest of the buffer is not worth writing.
    if (!writeFailed_) WriteOut();
  } catch (...) {
    Abandon();
    CadFileStream::Close();
    throw;
  }
  const bool failed = writeFailed_;
  // Copied because the base Close() clears name_, which the errors and the rename below still
  // need.
  const std::filesystem::path target = name_;
  bool closedWell = true;
  // The content must be on disk before the rename; otherwise a crash could leave the target's name
  // on an incomplete file. Naming comes before close, since it works through the descriptor.
  if (!failed && ::fsync(fd_) != 0) closedWell = false;
  if (!failed && closedWell && unnamed_) closedWell = GiveName();
  if (::close(fd_) != 0) closedWell = false;
  // Cleared even if close failed, so the cleanup below can't close the same number again after
  // another file has received it.
  fd_ = -1;
  const std::filesystem::path temporary = temporary_;
  if (failed || !closedWell) {
    Abandon();
    CadFileStream::Close();
    // A write that failed earlier has already thrown to its caller; only a failure found while
    // closing is reported here.
    if (!failed) throw FileException(ResultCode::FileWriteError, target, "closing failed");
    return;
  }
  if (!temporary.empty()) {
    try {
      if (folderSyncs_ != nullptr) {
        // This rename leaves the folder unsynced and hands it to folderSyncs_. A bare file name
        // has an empty parent, so "." stands for it.
        RenameOver(temporary, target, false);
        folderSyncs_->Add(temporary.parent_path().empty() ? std::filesystem::path(".") : temporary.parent_path());
      } else {
        RenameOver(temporary, target);
      }
    } catch (const std::exception& e) {
      Abandon();
      CadFileStream::Close();
      throw FileException(ResultCode::FileWriteError, target, e.what());
    }
    // The hidden name is gone after the rename; clearing it keeps the destructor from removing
    // whatever may stand there later.
    temporary_.clear();
  }
  CadFileStream::Close();
}

bool CadWriteFileStream::IsEof() { return CadFileStream::Tell() == CadFileStream::Length(); }
std::uint64_t CadWriteFileStream::Tell() { return CadFileStream::Tell() + count_; }
// Buffered bytes lengthen the file only where they reach past its end: with 100 bytes on disk and
// 20 buffered, the length is 120 at offset 100 but still 100 at offset 10.
std::uint64_t CadWriteFileStream::Length() { return std::max(CadFileStream::Length(), CadFileStream::Tell() + count_); }

void CadWriteFileStream::PutByte(std::uint8_t byte) {
  if (count_ == kBufferSize) WriteOut();
  buffer_[count_++] = byte;
}

void CadWriteFileStream::PutBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kBufferSize) {
    // Larger blocks skip the buffer, but the bytes already waiting must go first to keep the
    // order.
    WriteOut();
    RawWrite(bytes);
    return;
  }
  // With 8000 bytes waiting, 300 more would make 8300, over 8192, so the 8000 are written and the
  // 300 start a fresh buffer.
  if (count_ > 0 && count_ + bytes.size() > kBufferSize) WriteOut();
  std::memcpy(buffer_ + count_, bytes.data(), bytes.size());
  count_ += bytes.size();
}

// ---- CadMappedFileStream ----

CadMappedFileStream::~CadMappedFileStream() { DropView(); }

void CadMappedFileStream::Open(const std::filesystem::path& name, std::uint32_t shareMode, std::uint32_t access,
                               Disposition disposition) {
  if (access & fa::kWrite) throw FileException(ResultCode::CantOpenFile, name_, "a mapped stream only reads");
  CadFileStream::Open(name, shareMode, access, disposition);
  if (disposition != Disposition::OpenExisting && disposition != Disposition::OpenAlways) return;
  struct stat info {};
  // mmap refuses a length of zero, so an empty file stays with its descriptor, as do pipes and
  // devices.
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return;  // stays in file mode
  void* view = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (view == MAP_FAILED) return;
  // The size is fixed at this moment; bytes appended to the file later are not seen through the
  // view.
  UseView(static_cast<const std::uint8_t*>(view), static_cast<std::uint64_t>(info.st_size));
}

void CadMappedFileStream::Close() {
  // The base Close() leaves the view alone, so without this the stream would still answer from the
  // old map.
  DropView();
  CadFileStream::Close();
}

}  // namespace mbx::cad
