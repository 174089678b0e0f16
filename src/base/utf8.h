#pragma once

// UTF-8 text by characters: lengths and cuts count code points, never bytes, so a cut never splits a character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mbx {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

/// Decodes the code point at `position` and advances past it. Malformed bytes give U+FFFD and advance one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& position);
void AppendUtf8(std::string& out, char32_t codePoint);
bool IsValidUtf8(std::string_view text);
/// Replaces each malformed byte with U+FFFD.
std::string SanitiseUtf8(std::string_view text);

std::size_t CharacterCount(std::string_view text);
/// The first `count` characters of `text`.
std::string_view FirstCharacters(std::string_view text, std::size_t count);
/// The longest prefix of whole characters that fits in `byteLimit` bytes.
std::string_view FitBytes(std::string_view text, std::size_t byteLimit);

/// Simple case folding for the scripts that names are written in (Latin, Greek, Cyrillic); other characters fold to
/// themselves. Used wherever names are case-blind.
char32_t FoldCase(char32_t codePoint);
std::string FoldCase(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
/// Upper case for the same scripts.
std::string ToUpper(std::string_view text);

/// Orders names case-blind, for maps keyed by name.
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
struct NoCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const;
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
};

}  // namespace mbx
