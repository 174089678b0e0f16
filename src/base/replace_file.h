#pragma once

// Writing a file so that its target is either the old content or the complete new content, never a mixture.
//
// The obvious shortcut, truncating the target and writing into it, destroys the user's file the moment anything
// fails later (a full disk, a bug, a cancel). Here the bytes go to a hidden file beside the target, every write and
// the close are checked, the data is flushed to the disk, and only then is the file renamed over the target, which
// POSIX makes atomic within one folder. Abandoning the object without Commit() removes the partial file.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mbx {

/// The system's reason for the error number `error`, in the words a user of this command needs: a write past the
/// process's file-size limit says so.
std::string FileErrorReason(int error);

/// An input or output failure, with the path and the system's reason.
class FileError : public std::runtime_error {
 public:
  FileError(const std::filesystem::path& path, const std::string& what);
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ReplaceOnSuccessFile {
 public:
  /// Creates the hidden file beside `target`; throws FileError if the folder cannot take it.
  explicit ReplaceOnSuccessFile(std::filesystem::path target);
  ~ReplaceOnSuccessFile();
  ReplaceOnSuccessFile(const ReplaceOnSuccessFile&) = delete;
  ReplaceOnSuccessFile& operator=(const ReplaceOnSuccessFile&) = delete;

  /// Appends bytes; throws FileError on a short or failed write.
  void Write(std::span<const std::uint8_t> bytes);
  void Write(std::string_view text);

  /// Flushes, closes and renames over the target. After a throw the target is untouched.
  void Commit();

  const std::filesystem::path& Target() const { return target_; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }

 private:
  void Abandon() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

/// Replaces `target` with `bytes` through a ReplaceOnSuccessFile.
void WriteFileReplacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

/// The file that writing `target` replaces: `target` itself, or where its symbolic links lead (the last of a chain,
/// which need not exist yet). Replacing a link would leave the file it names as it was and the link gone.
std::filesystem::path ReplacedFile(const std::filesystem::path& target);

/// A hidden path beside the file `target` names (`ReplacedFile`) that does not exist yet, for writers that need a
/// folder or a file name of their own (a coverage folder, a GeoTIFF written by a library); the caller renames it over
/// the target on success. The name holds the target's name and the process's number, so that what a run killed
/// while writing left there is removed by the next run to the same target, once the killed process is gone.
std::filesystem::path SiblingTemporaryPath(const std::filesystem::path& target);

/// While one lives, the folders that SiblingTemporaryPath looks into for what ended runs left are listed
/// once each, not once for every file made in them: a run that writes a thousand drawings into one folder would
/// otherwise list it a thousand times, each listing as long as the drawings already written. What a run killed
/// after the listing leaves there is removed by the next run. Scopes nest; the innermost serves.
class FolderListingScope {
 public:
  FolderListingScope();
  ~FolderListingScope();
  FolderListingScope(const FolderListingScope&) = delete;
  FolderListingScope& operator=(const FolderListingScope&) = delete;

  /// The names in `folder` that begin with a dot, as they stood when this scope first listed it; the innermost
  /// scope's, or null without one.
  static std::vector<std::string>* HiddenNamesIn(const std::filesystem::path& folder);

 private:
  std::map<std::filesystem::path, std::vector<std::string>> hidden_;
  FolderListingScope* outer_;
};

/// Renames `from` over the file `to` names (`ReplacedFile`), replacing a regular file or an empty folder; a replaced
/// file's permissions pass to the new one, so a drawing kept read-only stays so. The folder is synced unless
/// `syncFolder` is false (the caller syncs it later). Throws FileError.
void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, bool syncFolder = true);

}  // namespace mbx
