#include "base/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <sys/stat.h>

namespace mbx {
namespace {

std::string SystemReason(int error) { return FileErrorReason(error); }

std::filesystem::path ParentOrDot(const std::filesystem::path& target) {
  auto parent = target.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);  // Best effort: some file systems refuse fsync on folders.
    ::close(fd);
  }
}

/// The process that made a hidden name of SiblingTemporaryPath, from the part after ".NAME.": "PID-XXXXXXXX.part",
/// possibly followed by what a library adds to a name it writes (".aux.xml"); nothing for any other name.
std::optional<pid_t> MakerOf(std::string_view rest) {
  const auto dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9) return std::nullopt;
  pid_t pid = 0;
  for (const char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  const std::string_view tail = rest.substr(dash + 1);
  if (tail.size() < 13 || !tail.substr(8).starts_with(".part")) return std::nullopt;
  if (tail.substr(0, 8).find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
  return pid;
}

std::vector<std::string> ListHiddenNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with('.')) names.push_back(std::move(name));
  }
  return names;
}

/// Removes what runs of ours that have ended left beside `file` while they wrote it: the hidden names that
/// SiblingTemporaryPath made for the same file, and for a hidden file of those (a writer that itself replaces its
/// file on success), whose process is gone. A killed run had no chance to remove them; a run still at work (or any
/// process that has taken its number since) keeps its own.
void RemoveLeftByEndedRuns(const std::filesystem::path& file) {
  const std::string prefix = "." + file.filename().string() + ".";
  const std::filesystem::path folder = ParentOrDot(file);
  std::vector<std::string> listed;
  std::vector<std::string>* names = FolderListingScope::HiddenNamesIn(folder);
  if (names == nullptr) {
    listed = ListHiddenNames(folder);
    names = &listed;
  }
  std::erase_if(*names, [&](const std::string& whole) {
    std::string_view name = whole;
    if (name.starts_with("." + prefix)) name.remove_prefix(1);
    if (!name.starts_with(prefix)) return false;
    const auto maker = MakerOf(name.substr(prefix.size()));
    if (!maker || *maker == ::getpid() || ::kill(*maker, 0) == 0 || errno != ESRCH) return false;
    std::error_code error;
    std::filesystem::remove_all(folder / whole, error);
    return true;
  });
}

// Scopes are opened by the thread that runs a tool, the only one that makes the files of its outputs. Not a
// thread_local: the leak checker of the sanitizer builds cannot walk the thread storage of the loaded library.
FolderListingScope* innermostListingScope = nullptr;

}  // namespace

FolderListingScope::FolderListingScope() : outer_(innermostListingScope) { innermostListingScope = this; }

FolderListingScope::~FolderListingScope() { innermostListingScope = outer_; }

std::vector<std::string>* FolderListingScope::HiddenNamesIn(const std::filesystem::path& folder) {
  if (innermostListingScope == nullptr) return nullptr;
  auto [at, added] = innermostListingScope->hidden_.try_emplace(folder);
  if (added) at->second = ListHiddenNames(folder);
  return &at->second;
}

std::string FileErrorReason(int error) {
  if (error == EFBIG) return "the file is too large for this system's limit";
  return std::generic_category().message(error);
}

FileError::FileError(const std::filesystem::path& path, const std::string& what)
    : std::runtime_error(fmt::format("{}: {}", path.string(), what)), path_(path) {}

std::filesystem::path ReplacedFile(const std::filesystem::path& target) {
  std::filesystem::path file = target;
  for (int hop = 0; hop < 40; ++hop) {  // the system's own limit on a chain of links
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, error))) return file;
    const std::filesystem::path link = std::filesystem::read_symlink(file, error);
    if (error) return file;
    file = link.is_absolute() ? link : file.parent_path() / link;
  }
  throw FileError(target, "its symbolic links lead round in a circle");
}

std::filesystem::path SiblingTemporaryPath(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  std::random_device device;
  const std::filesystem::path file = ReplacedFile(target);
  const auto folder = ParentOrDot(file);
  RemoveLeftByEndedRuns(file);
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto name =
        fmt::format(".{}.{}-{:08x}.part", file.filename().string(), ::getpid(), device() ^ counter.fetch_add(1));
    auto candidate = folder / name;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) {
      return candidate;
    }
  }
  throw FileError(target, "cannot find a free temporary name beside it");
}

void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, bool syncFolder) {
  const std::filesystem::path file = ReplacedFile(to);
  struct stat replaced {};
  if (::stat(file.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
      ::chmod(from.c_str(), replaced.st_mode & 07777) != 0) {
    throw FileError(to, fmt::format("cannot give the new file the permissions of the old: {}", SystemReason(errno)));
  }
  if (std::rename(from.c_str(), file.c_str()) != 0) {
    throw FileError(to, fmt::format("cannot replace it: {}", SystemReason(errno)));
  }
  if (syncFolder) SyncFolder(ParentOrDot(file));
}

ReplaceOnSuccessFile::ReplaceOnSuccessFile(std::filesystem::path target) : target_(std::move(target)) {
  temporary_ = SiblingTemporaryPath(target_);
  const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw FileError(target_, fmt::format("cannot create a file beside it: {}", SystemReason(errno)));
  }
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    std::filesystem::remove(temporary_);
    throw FileError(target_, fmt::format("cannot open a file beside it: {}", SystemReason(error)));
  }
}

ReplaceOnSuccessFile::~ReplaceOnSuccessFile() {
  if (!committed_) {
    Abandon();
  }
}

void ReplaceOnSuccessFile::Write(std::span<const std::uint8_t> bytes) {
  if (file_ == nullptr) {
    throw FileError(target_, "write after the file was closed");
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    throw FileError(target_, fmt::format("write failed: {}", SystemReason(errno)));
  }
}

void ReplaceOnSuccessFile::Write(std::string_view text) {
  Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void ReplaceOnSuccessFile::Commit() {
  if (file_ == nullptr) {
    throw FileError(target_, "commit after the file was closed");
  }
  if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) {
    throw FileError(target_, fmt::format("write failed: {}", SystemReason(errno)));
  }
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) {
    throw FileError(target_, fmt::format("close failed: {}", SystemReason(errno)));
  }
  RenameOver(temporary_, target_);
  committed_ = true;
}

void ReplaceOnSuccessFile::Abandon() noexcept {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void WriteFileReplacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  ReplaceOnSuccessFile file(target);
  file.Write(bytes);
  file.Commit();
}

}  // namespace mbx
