#pragma once

// The host's text types. Text is UTF-8 from the command line to the file; lengths and cuts count characters (see
// base/utf8.h), so the host's text types are plain UTF-8 strings rather than wide strings.

#include <string>
#include <string_view>

namespace mbx::host {

using String = std::string;
using BString = std::string;

/// Zero-based, inclusive substring by characters, as field mappings give it: `end` of -1 means "to the end". Out of
/// range positions are clamped; a start after the end gives empty text.
std::string SubstringByCharacters(std::string_view text, int start, int end);

/// Removes leading and trailing blanks (space, tab, CR, LF).
std::string_view TrimBlanks(std::string_view text);

}  // namespace mbx::host
