#pragma once

// Path and name helpers: the file-name part of a path (after its last '\', '/' or ':'), its extension, and
// wildcard matching of names.

#include <string>
#include <string_view>

namespace mbx::dgn {

std::string_view GetFileNamePart(std::string_view path);
/// The path up to and including its last separator.
std::string_view StripFileName(std::string_view path);
/// From the last '.' of the file-name part; empty when it has none.
std::string_view GetExtensionPart(std::string_view path);
/// The path with its file-name part replaced by `name`.
std::string ReplaceFileName(std::string_view path, std::string_view name);
/// '?' one character, '*' any run; letters compare without regard to ASCII case.
bool WildcardMatch(std::string_view pattern, std::string_view name);
/// The path of the running program.
std::string GetModulePath();
/// `name` taken as it stands when it is absolute ('/', '\' or '~' first, or a drive letter), else under the
/// current directory; empty for an empty name.
std::string MakeFullPath(std::string_view name);

}  // namespace mbx::dgn
