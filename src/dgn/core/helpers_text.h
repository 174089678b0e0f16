#pragma once

// Text helpers of the DGN library: the dump lines' printf formats, and decoding the bytes of texts and string
// linkages for callers.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/code_page.h"

namespace mbx::dgn {

/// printf-style formatting into a string of any length (dump lines use the C formats).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Decodes text as DGN stores it: FF FE 01 00 then 8-bit characters in `page`; FF FE or FF FD alone then UTF-16
/// (little endian); anything else 8-bit characters in `page`. Stops at the first terminator.
std::string DecodeDgnText(std::span<const std::uint8_t> bytes, CodePage page = CodePage::Windows1252());
/// The inverse for string linkages: 8-bit characters in `page` when every character has one there, else FF FE and
/// UTF-16 (little endian), the form in which design files keep names of other scripts.
std::string EncodeDgnText(std::string_view utf8, CodePage page = CodePage::Windows1252());
inline std::string DecodeDgnText(std::string_view bytes, CodePage page = CodePage::Windows1252()) {
  return DecodeDgnText(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), page);
}

/// 8-bit text of a code page to UTF-16 and back (characters the page lacks become '?').
std::u16string AnsiToWide(std::string_view text, CodePage page = CodePage::Windows1252());
std::string WideToAnsi(std::u16string_view text, CodePage page = CodePage::Windows1252());

/// The characters after the prefix that fonts skip: a text starting with FF skips 4 bytes, then one starting with
/// FE skips 2 more; the result ends at the first terminator.
std::string_view SkipTextPrefix(std::string_view text);

/// True for FF FE not followed by 01 00: the rest is UTF-16.
bool IsUtf16Text(std::string_view text);

/// The 8-bit character codes a font draws: the characters after the prefix, or, for UTF-16 text, its characters in
/// `page` (those the page lacks become '?').
std::string FontCharacters(std::string_view text, CodePage page = CodePage::Windows1252());

}  // namespace mbx::dgn
