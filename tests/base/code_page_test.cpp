/*
 * Tests page lookup by name, conversion between page bytes and UTF-8, and UTF-16 conversion,
 * including what replaces text that cannot be converted.
 */
#include "base/code_page.h"

#include <gtest/gtest.h>

namespace mbx {
namespace {

TEST(CodePage, NamesFromDrawings) {
  struct Case {
    const char* name;
    int number;
  };
  // Case does not matter, and an empty or unknown name falls back to 1252.
  for (const Case& c : {Case{"ANSI_1252", 1252}, Case{"ansi_1251", 1251}, Case{"ANSI_932", 932}, Case{"DOS850", 850},
                        Case{"UTF8", 65001}, Case{"", 1252}, Case{"nonsense", 1252}}) {
    EXPECT_EQ(CodePageFromName(c.name).number, c.number) << c.name;
  }
  EXPECT_EQ(CodePageName(CodePage{1250}), "ANSI_1250");
}

TEST(CodePage, DecodesAndEncodesEachPage) {
  struct Case {
    int page;
    std::string bytes;
    std::string utf8;
  };
  // The characters of the 932 case take two bytes each, and the last byte, 0x7B, would be '{' on
  // its own, so decoding must go by pairs.
  const Case cases[] = {
      {1252, "caf\xE9 \x80", "café €"},
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {1250, "\x8A\x9E", "Šž"},
      {932, "\x93\xFA\x96\x7B", "日本"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeToUtf8(c.bytes, CodePage{c.page}), c.utf8) << c.page;
    const Encoded encoded = EncodeFromUtf8(c.utf8, CodePage{c.page});
    EXPECT_TRUE(encoded.exact) << c.page;
    EXPECT_EQ(encoded.bytes, c.bytes) << c.page;
  }
}

TEST(CodePage, NeverCutsTextAtAnUnmappableCharacter) {
  const Encoded encoded = EncodeFromUtf8("a日b/c", CodePage::Windows1252());
  EXPECT_FALSE(encoded.exact);
  // Only the unmappable character becomes '?'; the text after it survives.
  EXPECT_EQ(encoded.bytes, "a?b/c");
  EXPECT_EQ(DecodeToUtf8(std::string("\x81"), CodePage::Windows1252()), "\xEF\xBF\xBD");
  EXPECT_EQ(DecodeToUtf8(std::string("\x93"), CodePage{932}), "\xEF\xBF\xBD");  // a cut double-byte character
}

TEST(CodePage, Utf16RoundTripsOutsideTheBasicPlane) {
  // The four-byte sequence needs two UTF-16 units, a surrogate pair, which must come back as one
  // character.
  const std::string text = "x\xF0\x9F\x98\x80y";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  const std::uint8_t bytes[] = {0x41, 0x00, 0x00, 0xD8};  // 'A' and an unpaired surrogate
  EXPECT_EQ(DecodeUtf16Le(bytes), "A\xEF\xBF\xBD");
}

}  // namespace
}  // namespace mbx
