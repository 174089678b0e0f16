#pragma once

// What the library knows of itself once loaded: its own file, the user's language, the right-to-left settings, and
// the source of its texts.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/framework/text_table.h"

namespace mbx::frame {

/// Reads one environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;
EnvironmentLookup ProcessEnvironment();

/// Primary language numbers as the published Windows list has them (9 English, 1 Arabic, 13 Hebrew, 7 German, ...).
inline constexpr std::uint16_t kLanguageArabic = 1;
inline constexpr std::uint16_t kLanguageEnglish = 9;
inline constexpr std::uint16_t kLanguageHebrew = 13;

/// The user's language from LC_ALL, LC_MESSAGES or LANG (the first that is set); English for "C", "POSIX" or none.
std::uint16_t UserDefaultLanguage(const EnvironmentLookup& environment);

struct RightToLeftSettings {
  std::uint16_t language = kLanguageEnglish;
  bool rightToLeft = false;
  bool rightToLeftUi = false;
};

/// Outside Arabic and Hebrew always false, without looking. Otherwise the default for a missing or empty variable,
/// and true for any value but "false" in any case.
bool ReadEnvFlag(std::string_view name, bool defaultValue, std::uint16_t language,
                 const EnvironmentLookup& environment);
RightToLeftSettings ReadRightToLeftSettings(const EnvironmentLookup& environment);

/// English users, and Arabic and Hebrew users without a right-to-left interface, read the built-in texts.
bool WantsSatellite(const RightToLeftSettings& settings);

/// The satellite text table: only ever in the library's own folder, so that whatever the current folder or search
/// path holds cannot supply the library's texts.
inline constexpr std::string_view kSatelliteFileName = "ResMondrabex.txt";
std::filesystem::path SatellitePath(const std::filesystem::path& modulePath);

struct ModuleState {
  std::filesystem::path modulePath;  ///< the library's own file
  RightToLeftSettings settings;
  std::shared_ptr<const host::framework::TextTable> satellite;  ///< null: the built-in texts
};

/// At load: notes the module, reads the settings, chooses and installs the text source.
void AttachLibrary(const std::filesystem::path& modulePath, const EnvironmentLookup& environment);
/// At unload: drops the satellite and returns the texts to the built-in ones.
void DetachLibrary();
const ModuleState& Module();

}  // namespace mbx::frame
