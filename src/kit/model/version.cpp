/*
 * Translates between version values and their text through one table that both directions search,
 * so a row added there serves both.
 */
#include "kit/model/version.h"

#include <array>
#include <utility>

namespace mbx::kit {

namespace {
constexpr std::array<std::pair<Version, std::string_view>, 10> kVersions{{
    {Version::AC1006, "AC1006"},
    {Version::AC1009, "AC1009"},
    {Version::AC1012, "AC1012"},
    {Version::AC1014, "AC1014"},
    {Version::AC1015, "AC1015"},
    {Version::AC1018, "AC1018"},
    {Version::AC1021, "AC1021"},
    {Version::AC1024, "AC1024"},
    {Version::AC1027, "AC1027"},
    {Version::AC1032, "AC1032"},
}};
}  // namespace

std::string_view VersionText(Version version) {
  for (const auto& [v, text] : kVersions) {
    if (v == version) return text;
  }
  // Unknown has no row and gives an empty view. The other views point at string literals, so
  // callers may keep them.
  return {};
}

Version VersionFromText(std::string_view text) {
  for (const auto& [v, name] : kVersions) {
    if (name == text) return v;
  }
  return Version::Unknown;
}

}  // namespace mbx::kit
