/*
 * Wraps the POSIX file calls with retries and 32-bit sizes. The open functions all pass through
 * OpenWith, which yields a handle to a regular file or kInvalidDgnFile. The whole-file functions
 * open, transfer and close in one call.
 */
#include "dgn/core/file_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace mbx::dgn {

namespace {

bool OpenWith(const std::string& path, int flags, DgnFileHandle& handle) {
  do {
    // O_CLOEXEC keeps the descriptor out of programs started by exec; the mode 0666, less the
    // umask, matters only when O_CREAT makes a file.
    handle = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    handle = kInvalidDgnFile;
    return false;
  }
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {  // a folder or device is no file of ours
    ::close(handle);
    handle = kInvalidDgnFile;
    return false;
  }
  return true;
}

}  // namespace

bool DgnFileOpenReadWrite(const std::string& path, DgnFileHandle& handle) { return OpenWith(path, O_RDWR, handle); }

bool DgnFileOpenRead(const std::string& path, DgnFileHandle& handle) { return OpenWith(path, O_RDONLY, handle); }

bool DgnFileCreate(const std::string& path, DgnFileHandle& handle) {
  return OpenWith(path, O_RDWR | O_CREAT | O_TRUNC, handle);
}

bool DgnFileDelete(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool DgnFileClose(DgnFileHandle& handle) {
  // Closing an invalid handle does nothing, and the reset below makes a second call do nothing
  // too.
  if (handle != kInvalidDgnFile) ::close(handle);
  handle = kInvalidDgnFile;
  return true;
}

std::uint32_t DgnFileGetSize(DgnFileHandle handle) {
  struct stat info {};
  if (handle == kInvalidDgnFile || ::fstat(handle, &info) != 0) return 0;
  return static_cast<std::uint32_t>(info.st_size);
}

// A short count means the end of the file: 100 bytes asked of a file of 60 give 60. A read error
// gives 0 even after some bytes arrived.
std::uint32_t DgnFileRead(DgnFileHandle handle, std::uint32_t count, std::uint8_t* buffer) {
  std::uint32_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(handle, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  return done;
}

bool DgnFileWrite(DgnFileHandle handle, std::uint32_t count, const std::uint8_t* buffer) {
  std::uint32_t done = 0;
  while (done < count) {
    // One write may take only part of the bytes, so the loop goes on from done; a zero result
    // counts as failure, which keeps the loop from running forever.
    const ssize_t n = ::write(handle, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::uint32_t>(n);
  }
  return true;
}

bool DgnFileSeek(DgnFileHandle handle, std::uint32_t offset) {
  return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

std::string DgnGetCurrentDirectory() {
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string() : here.string();
}

bool DgnFileExists(const std::string& path) {
  DgnFileHandle handle = kInvalidDgnFile;
  if (!DgnFileOpenRead(path, handle)) return false;
  DgnFileClose(handle);
  return true;
}

bool DgnReadWholeFile(const std::string& path, std::vector<std::uint8_t>& buffer, std::uint32_t& length) {
  buffer.clear();
  length = 0;
  DgnFileHandle handle = kInvalidDgnFile;
  if (!DgnFileOpenRead(path, handle)) return false;
  const std::uint32_t size = DgnFileGetSize(handle);
  // For this value size + 1 would wrap to 0.
  if (size == UINT32_MAX) {
    DgnFileClose(handle);
    return false;
  }
  // The extra byte shows growth and leaves room for the zero. If 10 bytes grow to 12, 11 are read,
  // length is cut to 10 and buffer[10] is overwritten with 0.
  buffer.resize(static_cast<std::size_t>(size) + 1);
  length = DgnFileRead(handle, size + 1, buffer.data());
  DgnFileClose(handle);
  if (length == 0) {
    buffer.clear();
    return false;
  }
  if (length > size) length = size;  // the file grew while it was read: take what its size said
  buffer.resize(static_cast<std::size_t>(length) + 1);
  buffer[length] = 0;
  return true;
}

bool DgnWriteWholeFile(const std::string& path, const std::uint8_t* bytes, std::uint32_t length) {
  DgnFileHandle handle = kInvalidDgnFile;
  if (!DgnFileCreate(path, handle)) return false;
  const bool written = DgnFileWrite(handle, length, bytes);
  // Called directly, because DgnFileClose hides the result and a late write error may surface at
  // close; standing first, it runs even when the write failed.
  return ::close(handle) == 0 && written;
}

}  // namespace mbx::dgn
