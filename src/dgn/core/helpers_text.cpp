/*
 * Formats dump lines and converts DGN text between its stored bytes and UTF-8 or UTF-16. Stored
 * text is either 8-bit in a code page or UTF-16 behind a two-byte mark; EncodeDgnText picks the
 * form and DecodeDgnText recognises it from the first bytes. The font functions work on the same
 * prefixes but yield 8-bit character codes.
 */
#include "dgn/core/helpers_text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace mbx::dgn {

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
  // second pass.
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  // An empty result and a formatting error, which is negative, both leave the text empty.
  if (size > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<std::size_t>(size));
  }
  va_end(args);
  return text;
}

std::string DecodeDgnText(std::span<const std::uint8_t> bytes, CodePage page) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] == 0xFE || bytes[1] == 0xFD)) {
    if (bytes[1] == 0xFE && bytes.size() >= 4 && bytes[2] == 0x01 && bytes[3] == 0x00) {
      // Only the prefix goes; the characters after it are 8-bit and take the common path below.
      bytes = bytes.subspan(4);
    } else {
      auto wide = bytes.subspan(2);
      std::size_t end = 0;
      // The terminator is a whole zero pair, since 'A' is 41 00 and has a zero byte of its own. An
      // odd last byte is left out.
      while (end + 1 < wide.size() && (wide[end] != 0 || wide[end + 1] != 0)) {
        end += 2;
      }
      return DecodeUtf16Le(wide.first(end));
    }
  }
  std::size_t end = 0;
  while (end < bytes.size() && bytes[end] != 0) {
    ++end;
  }
  return DecodeToUtf8(bytes.first(end), page);
}

std::string EncodeDgnText(std::string_view utf8, CodePage page) {
  Encoded narrow = EncodeFromUtf8(utf8, page);
  if (narrow.exact) return std::move(narrow.bytes);
  std::string wide{'\xFF', '\xFE'};
  // Low byte first, so U+0416 is stored as 16 04.
  for (const char16_t unit : Utf8ToUtf16(utf8)) {
    wide.push_back(static_cast<char>(unit & 0xFF));
    wide.push_back(static_cast<char>(unit >> 8));
  }
  return wide;
}

std::u16string AnsiToWide(std::string_view text, CodePage page) { return Utf8ToUtf16(DecodeToUtf8(text, page)); }

std::string WideToAnsi(std::u16string_view text, CodePage page) {
  // Goes by way of UTF-8 and ignores whether the conversion was exact, so characters may be lost
  // here, unlike in EncodeDgnText.
  return EncodeFromUtf8(Utf16ToUtf8(text), page).bytes;
}

std::string_view SkipTextPrefix(std::string_view text) {
  if (!text.empty() && static_cast<std::uint8_t>(text[0]) == 0xFF) {
    // remove_prefix is undefined past the end, so a text shorter than the prefix is cut to empty.
    text.remove_prefix(std::min<std::size_t>(4, text.size()));
    if (!text.empty() && static_cast<std::uint8_t>(text[0]) == 0xFE) {
      text.remove_prefix(std::min<std::size_t>(2, text.size()));
    }
  }
  const auto end = text.find('\0');
  return end == std::string_view::npos ? text : text.substr(0, end);
}

bool IsUtf16Text(std::string_view text) {
  return text.size() >= 2 && static_cast<std::uint8_t>(text[0]) == 0xFF && static_cast<std::uint8_t>(text[1]) == 0xFE &&
         !(text.size() >= 4 && text[2] == 0x01 && text[3] == 0x00);
}

std::string FontCharacters(std::string_view text, CodePage page) {
  // UTF-16 has to be handled first: SkipTextPrefix would take 4 bytes, the mark and the first
  // character with it.
  if (IsUtf16Text(text)) return EncodeFromUtf8(DecodeDgnText(text, page), page).bytes;
  return std::string(SkipTextPrefix(text));
}

}  // namespace mbx::dgn
