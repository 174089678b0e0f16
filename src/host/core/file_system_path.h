#pragma once

// Paths on disk and catalog paths into databases ("city.gpkg/dataset/roads"), always UTF-8 and never narrowed.

#include <string>
#include <string_view>
#include <vector>

namespace mbx::host {

/// A UTF-8 path. Both '/' and '\\' split it into components, because catalog paths typed on either system must open
/// the same dataset; it is written back with '/'. Case is kept; comparisons follow the file system (case-sensitive
/// here), while names inside databases are compared case-blind by the geodata layer.
class FileSystemPath {
 public:
  FileSystemPath() = default;
  explicit FileSystemPath(std::string_view path);

  const std::string& Text() const { return text_; }
  bool IsEmpty() const { return text_.empty(); }
  bool IsAbsolute() const { return !text_.empty() && text_.front() == '/'; }

  /// Components without separators; "a//b/" gives {"a", "b"}. A leading "/" is not a component.
  std::vector<std::string> Components() const;
  /// The last component ("roads.shp"), "" for the root.
  std::string FileName() const;
  /// The last component without its extension ("roads").
  std::string BaseName() const;
  /// The extension without the dot, as written ("shp"); "" when there is none. A leading dot is not an extension.
  std::string Extension() const;
  /// The path without its last component ("out" for "out/roads.shp"); "" for a single relative component.
  FileSystemPath Parent() const;
  /// Appends a component with one separator.
  FileSystemPath Join(std::string_view component) const;
  /// Replaces (or adds) the extension; `extension` without a dot, "" removes it.
  FileSystemPath WithExtension(std::string_view extension) const;

  bool Exists() const;
  bool IsFile() const;
  bool IsDirectory() const;

  /// The absolute path with "." and ".." resolved and symbolic links followed as far as the path exists, so that two
  /// spellings of one file compare equal even when the tail does not exist yet.
  FileSystemPath Resolved() const;

  /// True when `name` is one plain component: not empty, no separator, not "." or "..".
  static bool IsPlainName(std::string_view name);

  friend bool operator==(const FileSystemPath& a, const FileSystemPath& b) { return a.text_ == b.text_; }

 private:
  std::string text_;
};

/// True when both name one existing file or folder: the same device and inode, however the names differ. A hard link
/// is another name of its file that no resolving of the path reveals.
bool SameFile(const FileSystemPath& a, const FileSystemPath& b);

/// True when `a` and `b` name the same place, or one lies inside the other: after resolving both, or by the identity
/// of the files and folders they name (a hard link, a folder mounted twice). Used to refuse an output that is or
/// contains an input (or lies inside it), which would otherwise be deleted before it is read.
bool PathsOverlap(const FileSystemPath& a, const FileSystemPath& b);

}  // namespace mbx::host
