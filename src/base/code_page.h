#pragma once

// The narrow code pages of drawings, and UTF-8 and UTF-16 text.
//
// Every text in the library is UTF-8. Older DWG and DXF files and DGN files store text in a Windows code page, which
// the file may name ("ANSI_1251") and which is Windows-1252 when it does not. Decoding never fails: a byte that the
// page does not define becomes U+FFFD. Encoding reports whether it was exact, so a caller can choose between
// escaping and substitution; it never cuts the text short.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mbx {

/// A Windows code page by number: 1252, 1250, 932 and so on. 65001 is UTF-8.
struct CodePage {
  int number = 1252;

  static constexpr CodePage Windows1252() { return {1252}; }
  static constexpr CodePage Utf8() { return {65001}; }
  friend bool operator==(CodePage, CodePage) = default;
};

/// Reads a drawing's code page name: "ANSI_1252", "ANSI_932", "DOS850", "UTF8", "1251". Unknown names give
/// Windows-1252, as a drawing without a name has.
CodePage CodePageFromName(std::string_view name);
/// The DXF header name of a page: "ANSI_1252".
std::string CodePageName(CodePage page);
/// True when the page can be converted here.
bool IsSupported(CodePage page);

std::string DecodeToUtf8(std::string_view bytes, CodePage page);
inline std::string DecodeToUtf8(std::span<const std::uint8_t> bytes, CodePage page) {
  return DecodeToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), page);
}

struct Encoded {
  std::string bytes;
  bool exact = true;  ///< False when at least one character was replaced by the substitute.
};

/// Encodes UTF-8 text; each character outside the page becomes `substitute`.
Encoded EncodeFromUtf8(std::string_view utf8, CodePage page, char substitute = '?');

/// Little-endian UTF-16, as DGN and DWG 2007 store it. Unpaired surrogates become U+FFFD.
std::string DecodeUtf16Le(std::span<const std::uint8_t> bytes);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace mbx
