/*
 * Splits paths at their last separator, matches names against wildcards, and looks up the
 * program's path and full paths. The splitting functions rest on NamePosition, so the two parts
 * always join back into the path. Their results are views into the caller's characters, which must
 * outlive them.
 */
#include "dgn/core/helpers_path.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace mbx::dgn {

namespace {

// Index just past the last separator, or 0 without one: 5 for "C:\a\b.dgn", 2 for "C:b.dgn".
std::size_t NamePosition(std::string_view path) {
  const auto last = path.find_last_of("\\/:");
  return last == std::string_view::npos ? 0 : last + 1;
}

// toupper is undefined for negative values other than EOF, which a plain char above 0x7F can be;
// hence the cast.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

std::string_view GetFileNamePart(std::string_view path) { return path.substr(NamePosition(path)); }

std::string_view StripFileName(std::string_view path) { return path.substr(0, NamePosition(path)); }

std::string_view GetExtensionPart(std::string_view path) {
  const std::string_view name = GetFileNamePart(path);
  // Searching the name alone keeps a dot in a directory, as in "v1.2/plan", from counting as an
  // extension.
  const auto dot = name.find_last_of('.');
  return dot == std::string_view::npos ? name.substr(name.size()) : name.substr(dot);
}

std::string ReplaceFileName(std::string_view path, std::string_view name) {
  std::string out(StripFileName(path));
  out += name;
  return out;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Iterative form with one backtrack point: the last '*' seen. Equivalent to trying every suffix, without the
  // exponential cost of recursion on patterns with many stars.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    // Tested before the literal comparison, so that a '*' in the name cannot use up the pattern's
    // star as an ordinary character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and retries: "a*c" on "abcc" first fails at
      // 'b', later runs out of pattern at the second 'c', and then matches.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string GetModulePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::string MakeFullPath(std::string_view name) {
  if (name.empty()) return {};
  if (name[0] == '\\' || name[0] == '/' || name[0] == '~' || (name.size() > 1 && name[1] == ':'))
    return std::string(name);
  std::error_code error;
  const auto current = std::filesystem::current_path(error);
  if (error) return std::string(name);
  return (current / std::string(name)).string();
}

}  // namespace mbx::dgn
