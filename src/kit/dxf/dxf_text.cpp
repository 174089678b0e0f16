/*
 * Converts single text values between the bytes of a DXF file and UTF-8. Reading undoes the code
 * page or checks the UTF-8 first and resolves \U+XXXX escapes afterwards; writing goes one code
 * point at a time and escapes what the code page cannot hold. The codec's two fields choose the
 * path in both directions, so they must be set before it is used.
 */
#include "kit/dxf/dxf_text.h"

#include <algorithm>
#include <cstdio>

#include "base/utf8.h"

namespace mbx::kit::dxf {

namespace {

bool IsPlainAscii(std::string_view s) {
  return std::ranges::all_of(s, [](unsigned char c) { return c < 0x80; });
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces each escape of seven characters by its character: \U+00E9 gives the code point E9,
// written as the two UTF-8 bytes C3 A9. The index moves on by 6 and the loop adds the seventh. An
// escape with a bad digit is copied as it stands.
std::string ResolveUnicodeEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 6 < s.size() + 0 && (s[i + 1] == 'U' || s[i + 1] == 'u') && s[i + 2] == '+') {
      char32_t cp = 0;
      bool ok = i + 7 <= s.size();
      for (std::size_t k = 3; ok && k < 7; ++k) {
        const int d = HexDigit(s[i + k]);
        if (d < 0) ok = false;
        cp = (cp << 4) | static_cast<char32_t>(d);
      }
      if (ok) {
        AppendUtf8(out, cp);
        i += 6;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

std::string TextCodec::Decode(std::string_view raw) const {
  if (IsPlainAscii(raw)) {
    if (raw.find("\\U+") == std::string_view::npos && raw.find("\\u+") == std::string_view::npos) {
      return std::string(raw);
    }
    return ResolveUnicodeEscapes(raw);
  }
  // Decoding comes before the escapes, because they are resolved into UTF-8, which a later pass
  // through the code page would garble.
  std::string text = utf8 ? SanitiseUtf8(raw) : DecodeToUtf8(raw, page);
  if (text.find("\\U+") != std::string::npos || text.find("\\u+") != std::string::npos) {
    return ResolveUnicodeEscapes(text);
  }
  return text;
}

std::string TextCodec::Encode(std::string_view text, bool multiline) const {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      if (multiline && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
        continue;  // the \n that follows gives the paragraph
      }
      if (multiline && (c == '\n' || c == '\r')) {
        out += "\\P";
      } else if (c == '\t' && multiline) {
        out += "^I";
      } else {
        out += ' ';  // no control character may reach the file
      }
      ++i;
      continue;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t cp = NextCodePoint(text, i);
    if (utf8) {
      // A replacement character that used up only one byte stands for a malformed byte, and is
      // written out in full. A genuine one takes three bytes in the input and is copied like other
      // text.
      if (cp == kReplacementCharacter && i == start + 1) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(text.substr(start, i - start));
      }
      continue;
    }
    std::string one;
    AppendUtf8(one, cp);
    const Encoded encoded = EncodeFromUtf8(one, page);
    // Under Windows-1252, U+00E9 is written as the byte E9, while U+4E2D has no place there and
    // becomes \U+4E2D.
    if (encoded.exact) {
      out += encoded.bytes;
    } else {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\U+%04X", static_cast<unsigned>(cp));
      out += buffer;
    }
  }
  return out;
}

// Works on bytes and leaves those from 0x80 up alone, so UTF-8 sequences stay whole and the length
// does not change.
std::string SafeName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '<' || c == '>' || c == '/' || c == '\\' || c == '"' || c == ':' || c == ';' || c == '?' ||
        c == ',' || c == '=' || c == '`' || c == 0x7F) {
      c = '_';
    }
  }
  return out;
}

}  // namespace mbx::kit::dxf
