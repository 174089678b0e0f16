/*
 * Text is counted and cut by character or by byte, malformed bytes are repaired, and names are
 * compared, ordered and hashed without regard to case.
 */
#include "base/utf8.h"

#include <map>

#include <gtest/gtest.h>

namespace mbx {
namespace {

TEST(Utf8, CountsAndCutsByCharacter) {
  const std::string text = "Zürich日本";
  // Six letters and two ideographs make 8 characters, though the text takes 7 + 6 = 13 bytes.
  EXPECT_EQ(CharacterCount(text), 8u);
  EXPECT_EQ(FirstCharacters(text, 2), "Zü");
  EXPECT_EQ(FitBytes(text, 2), "Z");  // "ü" needs bytes 1 and 2
  EXPECT_EQ(FitBytes(text, 3), "Zü");
  EXPECT_EQ(FitBytes("abc", 10), "abc");
}

TEST(Utf8, MalformedBytesBecomeReplacementCharacters) {
  EXPECT_FALSE(IsValidUtf8("a\xC3"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // an encoded surrogate
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // an overlong slash
  EXPECT_EQ(SanitiseUtf8("a\xC3"), "a\xEF\xBF\xBD");
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD ok"));
}

TEST(Utf8, NamesCompareCaseBlind) {
  EXPECT_TRUE(EqualsNoCase("Roads", "ROADS"));
  // The ß stays as it is, since upper-casing it to SS would change the length.
  EXPECT_TRUE(EqualsNoCase("Straße", "STRAßE"));
  EXPECT_TRUE(EqualsNoCase("ÉCOLE", "école"));
  EXPECT_TRUE(EqualsNoCase("ДОРОГИ", "дороги"));
  EXPECT_TRUE(EqualsNoCase("ŁÓDŹ", "łódź"));
  EXPECT_FALSE(EqualsNoCase("road", "roads"));
  EXPECT_EQ(ToUpper("łódź straße"), "ŁÓDŹ STRAßE");

  std::map<std::string, int, NoCaseLess> layers{{"Walls", 1}};
  EXPECT_EQ(layers.count("WALLS"), 1u);
  // Names that compare equal must hash equal, or hashed lookups would miss them.
  EXPECT_EQ(NoCaseHash{}("Walls"), NoCaseHash{}("wALLS"));
}

}  // namespace
}  // namespace mbx
