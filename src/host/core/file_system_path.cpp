/*
 * Holds a path as text in one normal spelling and answers questions about it. The constructor sets
 * that spelling, and the methods that cut or extend the text rely on it, searching for '/' alone
 * and building each new path through the constructor again. Exists, IsFile, IsDirectory, Resolved
 * and SameFile ask the file system, with error codes instead of exceptions for its failures.
 * PathsOverlap joins both sides: it compares resolved text first, then file identity.
 */
#include "host/core/file_system_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace mbx::host {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

FileSystemPath::FileSystemPath(std::string_view path) {
  // One spelling: '/' between components, no doubled or trailing separators, so that equal paths compare equal.
  text_.reserve(path.size());
  for (char c : path) {
    const char out = IsSeparator(c) ? '/' : c;
    // Compares with the text already written, so a run of mixed separators such as "a\//b" becomes
    // "a/b".
    if (out == '/' && !text_.empty() && text_.back() == '/') continue;
    text_ += out;
  }
  // The size test keeps a lone "/", which is the root.
  if (text_.size() > 1 && text_.back() == '/') text_.pop_back();
}

std::vector<std::string> FileSystemPath::Components() const {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text_.size()) {
    const std::size_t end = text_.find('/', start);
    const std::size_t stop = end == std::string::npos ? text_.size() : end;
    // A leading '/' yields an empty piece, which is skipped: "/a/b" gives "a" and "b", and "/"
    // gives nothing.
    if (stop > start) parts.emplace_back(text_.substr(start, stop - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string FileSystemPath::FileName() const {
  const std::size_t slash = text_.rfind('/');
  return slash == std::string::npos ? text_ : text_.substr(slash + 1);
}

std::string FileSystemPath::BaseName() const {
  const std::string name = FileName();
  const std::size_t dot = name.rfind('.');
  // A dot in first place belongs to the name: ".profile" stays whole and has no extension, while
  // "a.tar.gz" splits into "a.tar" and "gz".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string FileSystemPath::Extension() const {
  const std::string name = FileName();
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Climbs one level: "/a" gives "/", while "/" and a single name such as "a" give the empty path,
// so repeated calls come to an end.
FileSystemPath FileSystemPath::Parent() const {
  const std::size_t slash = text_.rfind('/');
  if (slash == std::string::npos) return FileSystemPath();
  if (slash == 0) return FileSystemPath(text_.size() > 1 ? "/" : "");
  return FileSystemPath(std::string_view(text_).substr(0, slash));
}

FileSystemPath FileSystemPath::Join(std::string_view component) const {
  if (text_.empty()) return FileSystemPath(component);
  // A doubled '/' made here, as when joining to the root, is collapsed by the constructor.
  return FileSystemPath(text_ + "/" + std::string(component));
}

// Looks for the dot in the last component only, so "v1.2/data" with "txt" becomes "v1.2/data.txt".
// The extension is given without its dot; an empty one removes the old extension.
FileSystemPath FileSystemPath::WithExtension(std::string_view extension) const {
  const std::string name = FileName();
  const std::size_t dot = name.rfind('.');
  std::string stem = text_.substr(0, text_.size() - name.size());
  stem += dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  if (!extension.empty()) {
    stem += '.';
    stem += extension;
  }
  return FileSystemPath(stem);
}

bool FileSystemPath::Exists() const {
  std::error_code error;
  // A failed check, such as one for lack of access, reads as false.
  return !text_.empty() && std::filesystem::exists(std::filesystem::path(text_), error);
}

bool FileSystemPath::IsFile() const {
  std::error_code error;
  return !text_.empty() && std::filesystem::is_regular_file(std::filesystem::path(text_), error);
}

bool FileSystemPath::IsDirectory() const {
  std::error_code error;
  return !text_.empty() && std::filesystem::is_directory(std::filesystem::path(text_), error);
}

FileSystemPath FileSystemPath::Resolved() const {
  std::error_code error;
  const std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::path(text_.empty() ? "." : text_), error);
  if (error) return *this;
  // Follows links in the part that exists and tidies the rest as text, so a path not yet created
  // can be resolved too. If this fails, the absolute path is only tidied as text.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  if (error) return FileSystemPath(absolute.lexically_normal().string());
  return FileSystemPath(canonical.lexically_normal().string());
}

bool FileSystemPath::IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::ranges::none_of(name, [](char c) { return IsSeparator(c) || c == '\0'; });
}

// Both paths must exist: two equal spellings of a missing file give false.
bool SameFile(const FileSystemPath& a, const FileSystemPath& b) {
  std::error_code error;
  return !a.IsEmpty() && !b.IsEmpty() &&
         std::filesystem::equivalent(std::filesystem::path(a.Text()), std::filesystem::path(b.Text()), error);
}

bool PathsOverlap(const FileSystemPath& a, const FileSystemPath& b) {
  const FileSystemPath ra = a.Resolved();
  const FileSystemPath rb = b.Resolved();
  auto inside = [](const std::string& inner, const std::string& outer) {
    if (inner.size() < outer.size() || inner.compare(0, outer.size(), outer) != 0) return false;
    // The next character must be a separator, so "/data/ab" is not inside "/data/a". The root
    // already ends in '/', hence its own test.
    return inner.size() == outer.size() || outer == "/" || inner[outer.size()] == '/';
  };
  if (inside(ra.Text(), rb.Text()) || inside(rb.Text(), ra.Text())) return true;
  // The same file or folder under names of its own: `inner` or one of its folders is `outer`.
  auto insideByIdentity = [](const FileSystemPath& inner, const FileSystemPath& outer) {
    // A missing path has no identity to compare.
    if (!outer.Exists()) return false;
    // Climbs from `inner` through its parents, which finds an `outer` reached under another name,
    // such as a second mount of the same folder.
    for (FileSystemPath p = inner; !p.IsEmpty(); p = p.Parent()) {
      if (SameFile(p, outer)) return true;
      if (p.Text() == "/") break;
    }
    return false;
  };
  return insideByIdentity(ra, rb) || insideByIdentity(rb, ra);
}

}  // namespace mbx::host
