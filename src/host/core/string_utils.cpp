#include "host/core/string_utils.h"

#include <algorithm>

#include "base/utf8.h"

namespace mbx::host {

std::string SubstringByCharacters(std::string_view text, int start, int end) {
  if (start < 0) start = 0;
  const auto count = static_cast<int>(CharacterCount(text));
  const int last = (end < 0 || end >= count) ? count - 1 : end;
  if (start > last) return {};
  const std::string_view head = FirstCharacters(text, static_cast<std::size_t>(start));
  const std::string_view rest = text.substr(head.size());
  return std::string(FirstCharacters(rest, static_cast<std::size_t>(last - start) + 1));
}

std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace mbx::host
