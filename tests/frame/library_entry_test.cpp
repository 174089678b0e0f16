#include "frame/library_entry.h"

#include <fstream>
#include <map>

#include <gtest/gtest.h>

namespace mbx::frame {
namespace {

EnvironmentLookup Environment(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

TEST(LibraryEntry, ReadsTheLanguageFromTheLocale) {
  EXPECT_EQ(UserDefaultLanguage(Environment({})), kLanguageEnglish);
  EXPECT_EQ(UserDefaultLanguage(Environment({{"LANG", "C.UTF-8"}})), kLanguageEnglish);
  EXPECT_EQ(UserDefaultLanguage(Environment({{"LANG", "de_DE.UTF-8"}})), 7);
  EXPECT_EQ(UserDefaultLanguage(Environment({{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "he_IL"}})), kLanguageHebrew);
  EXPECT_EQ(UserDefaultLanguage(Environment({{"LC_MESSAGES", "ar_EG.UTF-8"}})), kLanguageArabic);
}

TEST(LibraryEntry, RightToLeftSettings) {
  struct Case {
    std::map<std::string, std::string> variables;
    bool rightToLeft;
    bool rightToLeftUi;
    bool satellite;
  };
  const Case cases[] = {
      {{{"LANG", "en_GB"}, {"KVOR_RTL", "true"}, {"KVOR_RTLUI", "true"}}, false, false, false},
      {{{"LANG", "fr_FR"}, {"KVOR_RTL", "yes"}}, false, false, true},  // other languages try the satellite
      {{{"LANG", "he_IL"}}, true, false, false},
      {{{"LANG", "he_IL"}, {"KVOR_RTLUI", "FALSE"}}, true, false, false},
      {{{"LANG", "he_IL"}, {"KVOR_RTLUI", "no"}}, true, true, true},  // anything but "false" means true
      {{{"LANG", "ar_EG"}, {"KVOR_RTL", "False"}, {"KVOR_RTLUI", "true"}}, false, false, false},
      {{{"LANG", "ar_EG"}, {"KVOR_RTL", ""}, {"KVOR_RTLUI", "1"}}, true, true, true},
  };
  for (const auto& c : cases) {
    const auto settings = ReadRightToLeftSettings(Environment(c.variables));
    SCOPED_TRACE(c.variables.at("LANG"));
    EXPECT_EQ(settings.rightToLeft, c.rightToLeft);
    EXPECT_EQ(settings.rightToLeftUi, c.rightToLeftUi);
    EXPECT_EQ(WantsSatellite(settings), c.satellite);
  }
}

void WriteSatellite(const std::filesystem::path& path) {
  std::ofstream(path) << "# German\n2043\tEingabe-Features\n2045\tAusgabe\\tOrt \xFF\n";
}

class TextSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("mbx_frame_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_ / "lib");
  }
  void TearDown() override {
    DetachLibrary();
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};

TEST_F(TextSourceTest, AGermanUserReadsTheSatelliteBesideTheLibrary) {
  WriteSatellite(folder_ / "lib" / kSatelliteFileName);
  AttachLibrary(folder_ / "lib" / "libmondrabex.so", Environment({{"LANG", "de_DE"}}));
  EXPECT_EQ(host::framework::LoadText(2043), "Eingabe-Features");
  EXPECT_EQ(host::framework::LoadText(2045), "Ausgabe\tOrt \uFFFD");  // escapes read, bad bytes replaced
  EXPECT_EQ(host::framework::LoadText(2048), "Input Rows");           // missing from it: the built-in text
  DetachLibrary();
  EXPECT_EQ(host::framework::LoadText(2043), "Input Features");
}

TEST_F(TextSourceTest, TheSatelliteIsNeverTakenFromTheCurrentFolder) {
  WriteSatellite(folder_ / kSatelliteFileName);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder_);
  AttachLibrary(folder_ / "lib" / "libmondrabex.so", Environment({{"LANG", "de_DE"}}));
  std::filesystem::current_path(previous);
  EXPECT_EQ(Module().satellite, nullptr);
  EXPECT_EQ(host::framework::LoadText(2043), "Input Features");
}

TEST_F(TextSourceTest, AnEnglishUserNeverLoadsTheSatellite) {
  WriteSatellite(folder_ / "lib" / kSatelliteFileName);
  AttachLibrary(folder_ / "lib" / "libmondrabex.so", Environment({{"LANG", "en_US"}}));
  EXPECT_EQ(Module().satellite, nullptr);
  EXPECT_EQ(Module().modulePath, folder_ / "lib" / "libmondrabex.so");
}

}  // namespace
}  // namespace mbx::frame
