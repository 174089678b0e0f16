/*
 * Converts text between UTF-8, narrow code pages and UTF-16. UTF-8 input and output for page 65001
 * pass through the sanitiser, Windows-1252 uses the table below, and other pages go through an
 * iconv converter opened for the one call and closed by its handle. Where no converter can be
 * opened, both directions fall back to Windows-1252, so a page number unknown to iconv still gives
 * text. No state is kept between calls.
 */
#include "base/code_page.h"

#include <iconv.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "base/number_text.h"
#include "base/utf8.h"

namespace mbx {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; zero marks the five bytes it leaves undefined.
constexpr std::array<char16_t, 32> kWindows1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Byte 0x80 reads entry 0 and gives U+20AC; byte 0x81 finds a zero and gives U+FFFD. Outside
// 0x80-0x9F the byte's value is already the code point.
char32_t Windows1252ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) {
    const char16_t mapped = kWindows1252High[byte - 0x80];
    return mapped == 0 ? kReplacementCharacter : mapped;
  }
  return byte;
}

// Gives the byte, or -1 when the page has none. U+20AC is found at index 0 and gives 0x80. Code
// points U+0080 to U+009F are not passed through: their byte values belong to the table's
// characters, so they give -1.
int UnicodeToWindows1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    return static_cast<int>(c);
  }
  for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
    if (kWindows1252High[i] != 0 && kWindows1252High[i] == c) {
      return static_cast<int>(0x80 + i);
    }
  }
  return -1;
}

// Page 932 becomes "CP932"; the three numbers listed are asked for by their encoding names
// instead.
std::string IconvName(CodePage page) {
  switch (page.number) {
    case 65001:
      return "UTF-8";
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    default:
      return fmt::format("CP{}", page.number);
  }
}

struct IconvCloser {
  void operator()(iconv_t handle) const { iconv_close(handle); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// Iconv reports failure as -1, which a unique_ptr would take for a real handle and later close.
// Turning it into null lets callers test the handle as usual.
IconvHandle OpenIconv(const std::string& to, const std::string& from) {
  iconv_t handle = iconv_open(to.c_str(), from.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr): iconv's failure value
    return nullptr;
  }
  return IconvHandle(handle);
}

// Converts one character's bytes; false when the converter refuses them.
bool Convert(iconv_t handle, std::string_view in, std::string& out) {
  // The handle is reused for one character after another, so state left by a refused one must be
  // cleared first.
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  std::array<char, 64> buffer{};
  char* source = const_cast<char*>(in.data());
  std::size_t sourceLeft = in.size();
  char* target = buffer.data();
  std::size_t targetLeft = buffer.size();
  if (iconv(handle, &source, &sourceLeft, &target, &targetLeft) == static_cast<std::size_t>(-1) || sourceLeft != 0) {
    return false;
  }
  // Flush any shift state, for stateful pages.
  if (iconv(handle, nullptr, nullptr, &target, &targetLeft) == static_cast<std::size_t>(-1)) {
    return false;
  }
  // Output is appended only after both calls succeed, so a refused character leaves `out` as it
  // was and the caller can add its substitute.
  out.append(buffer.data(), target);
  return true;
}

std::string DecodeWithIconv(std::string_view bytes, CodePage page) {
  auto handle = OpenIconv("UTF-8", IconvName(page));
  // This cannot recurse: DecodeToUtf8 handles Windows-1252 itself and never comes back here for
  // it.
  if (!handle) {
    return DecodeToUtf8(bytes, CodePage::Windows1252());
  }
  std::string out;
  out.reserve(bytes.size() * 2);
  // Whole runs convert at once; on an illegal or cut sequence, one byte becomes U+FFFD and conversion resumes.
  char* source = const_cast<char*>(bytes.data());
  std::size_t sourceLeft = bytes.size();
  std::array<char, 4096> buffer{};
  while (sourceLeft > 0) {
    char* target = buffer.data();
    std::size_t targetLeft = buffer.size();
    const std::size_t result = iconv(handle.get(), &source, &sourceLeft, &target, &targetLeft);
    // What was converted before an error is kept, so this comes before the result is examined.
    // E2BIG only means the buffer filled up; `source` has advanced, and the next round carries on
    // from there.
    out.append(buffer.data(), target);
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      AppendUtf8(out, kReplacementCharacter);
      // Iconv leaves `source` at the start of the sequence it refused. Stepping over one byte
      // guarantees that the loop ends, and the reset lets conversion restart cleanly at the next
      // byte.
      ++source;
      --sourceLeft;
      iconv(handle.get(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace

// Case, spaces, hyphens and underscores are ignored, so "ansi-1251" and "ANSI_1251" both become
// "ANSI1251" and give 1251.
CodePage CodePageFromName(std::string_view name) {
  std::string upper;
  for (char c : name) {
    if (c != ' ' && c != '-' && c != '_') {
      upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
  }
  if (upper == "UTF8" || upper == "UTF") {
    return CodePage::Utf8();
  }
  // The empty prefix accepts a bare number such as "1251". A prefix counts only if all the text
  // after it is a positive number; a name starting with MAC then gives page 10000 whatever that
  // number is.
  for (std::string_view prefix : {"ANSI", "DOS", "CP", "WINDOWS", "MAC", ""}) {
    if (upper.starts_with(prefix)) {
      if (auto number = ParseInt32(std::string_view(upper).substr(prefix.size())); number && *number > 0) {
        const CodePage page{prefix == "MAC" ? 10000 : *number};
        return IsSupported(page) ? page : CodePage::Windows1252();
      }
    }
  }
  return CodePage::Windows1252();
}

std::string CodePageName(CodePage page) {
  if (page == CodePage::Utf8()) {
    return "UTF8";
  }
  return fmt::format("ANSI_{}", page.number);
}

// For pages other than the two built in, a converter is opened as a trial and closed again at once
// by the temporary handle.
bool IsSupported(CodePage page) {
  return page == CodePage::Windows1252() || page == CodePage::Utf8() || OpenIconv("UTF-8", IconvName(page)) != nullptr;
}

std::string DecodeToUtf8(std::string_view bytes, CodePage page) {
  if (page == CodePage::Utf8()) {
    return SanitiseUtf8(bytes);
  }
  // Text with no byte above 0x7F is returned unchanged for each page but UTF-8, which spares
  // opening a converter.
  bool ascii = true;
  for (char c : bytes) {
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  if (ascii) {
    return std::string(bytes);
  }
  if (page == CodePage::Windows1252()) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes) {
      AppendUtf8(out, Windows1252ToUnicode(static_cast<unsigned char>(c)));
    }
    return out;
  }
  return DecodeWithIconv(bytes, page);
}

// For UTF-8, `exact` is false when sanitising changed the text, and `substitute` is not used. For
// other pages the text is encoded one character at a time, so that one the page lacks costs a
// single substitute and the rest still converts.
Encoded EncodeFromUtf8(std::string_view utf8, CodePage page, char substitute) {
  Encoded result;
  if (page == CodePage::Utf8()) {
    result.bytes = SanitiseUtf8(utf8);
    result.exact = result.bytes == utf8;
    return result;
  }
  result.bytes.reserve(utf8.size());
  IconvHandle handle;
  if (page != CodePage::Windows1252()) {
    handle = OpenIconv(IconvName(page), "UTF-8");
  }
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    const char32_t c = NextCodePoint(utf8, i);
    if (c < 0x80) {
      result.bytes.push_back(static_cast<char>(c));
      continue;
    }
    // A null handle means Windows-1252, either as the requested page or because iconv has no
    // converter for it.
    if (!handle) {
      const int byte = UnicodeToWindows1252(c);
      if (byte >= 0) {
        result.bytes.push_back(static_cast<char>(byte));
        continue;
      }
    } else if (c != kReplacementCharacter && Convert(handle.get(), utf8.substr(start, i - start), result.bytes)) {
      continue;
    }
    result.bytes.push_back(substitute);
    result.exact = false;
  }
  return result;
}

// Units are built from byte pairs, low byte first, whatever the machine's own order: 0x41 0x04
// gives U+0441. An odd last byte is ignored.
std::string DecodeUtf16Le(std::span<const std::uint8_t> bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return Utf16ToUtf8(units);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, i);
    // Code points above U+FFFF need a surrogate pair. For U+1F600 the remainder is 0xF600: its
    // upper bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // A high surrogate is joined only with a low one directly after it, and the extra step of `i`
    // consumes that second unit. 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. A
    // surrogate without its partner is replaced alone, so the unit after it is still read.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacementCharacter);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace mbx
