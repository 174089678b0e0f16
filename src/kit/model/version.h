#pragma once
// Drawing file versions by their version text.
#include <string_view>

namespace mbx::kit {

enum class Version : int {
  Unknown = 0,
  AC1006 = 1,  // R10
  AC1009,      // R11 and R12
  AC1012,      // R13
  AC1014,      // R14
  AC1015,      // 2000
  AC1018,      // 2004
  AC1021,      // 2007
  AC1024,      // 2010
  AC1027,      // 2013
  AC1032,      // 2018
};

/// "AC1015" for AC1015; Unknown gives "".
std::string_view VersionText(Version version);
/// The exact, case-sensitive version text; anything else is Unknown.
Version VersionFromText(std::string_view text);

}  // namespace mbx::kit
