/*
 * Records where the library was loaded from, derives the language and right-to-left settings from
 * environment variables, and picks the source of its texts. AttachLibrary runs these steps in
 * order, because the choice of a satellite table depends on the settings and its location on the
 * module path. The result lives in one shared state that Module exposes for reading, and
 * DetachLibrary undoes the text source alone, leaving path and settings in place.
 */
#include "frame/library_entry.h"

#include <syslog.h>

#include <array>
#include <cstdlib>
#include <utility>

#include "base/utf8.h"

namespace mbx::frame {

namespace {

// Created on first call, since AttachLibrary runs from a load-time constructor and cannot count on
// namespace-scope objects being ready.
ModuleState& State() {
  static ModuleState state;
  return state;
}

// Debug texts go to the system log at debug level: invisible unless someone listens, as a debugger channel is.
void DebugOutput(const char* text) { syslog(LOG_DEBUG, "%s", text); }

}  // namespace

EnvironmentLookup ProcessEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // The name is copied because a string_view need not end in a null character. A variable set to
    // nothing yields an empty string, not nullopt.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

std::uint16_t UserDefaultLanguage(const EnvironmentLookup& environment) {
  static constexpr std::array<std::pair<std::string_view, std::uint16_t>, 30> kLanguages{{
      {"ar", 1},  {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},
      {"en", 9},  {"es", 10}, {"fi", 11}, {"fr", 12}, {"he", 13}, {"hu", 14}, {"is", 15}, {"it", 16},
      {"ja", 17}, {"ko", 18}, {"nl", 19}, {"nb", 20}, {"no", 20}, {"pl", 21}, {"pt", 22}, {"ro", 24},
      {"ru", 25}, {"hr", 26}, {"sk", 27}, {"sv", 29}, {"th", 30}, {"tr", 31},
  }};
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // An empty variable is passed over like a missing one, so LC_ALL="" still lets LANG decide.
    if (auto value = environment(name); value && !value->empty()) {
      locale = *value;
      break;
    }
  }
  // Cuts off territory, encoding and modifier: "de_DE.UTF-8" becomes "de", number 7. Without a
  // separator the whole text is kept, and an empty one matches no entry.
  const std::string code = FoldCase(locale.substr(0, locale.find_first_of("_.@")));
  for (const auto& [name, number] : kLanguages) {
    if (code == name) return number;
  }
  return kLanguageEnglish;  // "C", "POSIX", or a language without a number of its own
}

bool ReadEnvFlag(std::string_view name, bool defaultValue, std::uint16_t language,
                 const EnvironmentLookup& environment) {
  if (language != kLanguageArabic && language != kLanguageHebrew) return false;
  const auto value = environment(name);
  if (!value || value->empty()) return defaultValue;
  return !EqualsNoCase(*value, "false");
}

RightToLeftSettings ReadRightToLeftSettings(const EnvironmentLookup& environment) {
  RightToLeftSettings settings;
  settings.language = UserDefaultLanguage(environment);
  settings.rightToLeft = ReadEnvFlag("KVOR_RTL", true, settings.language, environment);
  // The interface flag needs the general one: with KVOR_RTL=false, KVOR_RTLUI is not even read. An
  // Arabic user with neither set gets true and false, hence the built-in texts.
  settings.rightToLeftUi = settings.rightToLeft && ReadEnvFlag("KVOR_RTLUI", false, settings.language, environment);
  return settings;
}

bool WantsSatellite(const RightToLeftSettings& settings) {
  if (settings.language == kLanguageEnglish) return false;
  if (settings.language == kLanguageArabic || settings.language == kLanguageHebrew) return settings.rightToLeftUi;
  return true;
}

std::filesystem::path SatellitePath(const std::filesystem::path& modulePath) {
  return modulePath.parent_path() / kSatelliteFileName;
}

void AttachLibrary(const std::filesystem::path& modulePath, const EnvironmentLookup& environment) {
  ModuleState& state = State();
  state.modulePath = modulePath;
  state.settings = ReadRightToLeftSettings(environment);
  state.satellite.reset();
  // An empty module path would leave SatellitePath with a bare file name, which would be looked up
  // in the current folder.
  if (WantsSatellite(state.settings) && !modulePath.empty()) {
    // A satellite that cannot be read is no error: the texts come from the library itself.
    if (auto table = host::framework::TextTable::ReadFile(SatellitePath(modulePath).string())) {
      state.satellite = std::make_shared<const host::framework::TextTable>(std::move(*table));
    }
  }
  // Installed even when null, so that attaching again without a satellite replaces an earlier
  // table.
  host::framework::SetTextSource(state.satellite);
  DebugOutput("Mondrabex.DLL Initializing!\n");
}

void DetachLibrary() {
  DebugOutput("Mondrabex.DLL Terminating!\n");
  State().satellite.reset();
  host::framework::SetTextSource(nullptr);
}

const ModuleState& Module() { return State(); }

}  // namespace mbx::frame
