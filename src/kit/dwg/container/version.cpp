/*
 * Pairs each supported file version with its six-character code, its display name and the model's
 * version, and recognises a file by its first six bytes. DetectVersion looks those bytes up
 * through VersionFromCode; when that fails, it searches a table of release codes only to word the
 * error it throws. Nothing here keeps state between calls.
 */
#include "kit/dwg/container/version.h"

#include <array>

#include <fmt/format.h>

#include "base/byte_cursor.h"

namespace mbx::kit::dwg {
namespace {

struct Known {
  std::string_view code;
  std::string_view name;
};

// Every version string that drawings have carried, so that a refusal can say what the file is.
constexpr std::array<Known, 16> kAllReleases{{{"MC0.0", "1.1"},
                                              {"AC1.2", "1.2"},
                                              {"AC1.40", "1.40"},
                                              {"AC1.50", "2.05"},
                                              {"AC2.10", "2.10"},
                                              {"AC1001", "2.2"},
                                              {"AC1002", "2.5"},
                                              {"AC1003", "2.6"},
                                              {"AC1004", "R9"},
                                              {"AC1006", "R10"},
                                              {"AC1009", "R11/R12"},
                                              {"AC1012", "R13"},
                                              {"AC1024", "2010"},
                                              {"AC1027", "2013"},
                                              {"AC1032", "2018"},
                                              {"AC1014", "R14"}}};

// Written out by hand for the error messages, so it has to change together with the version
// switches below.
constexpr std::string_view kSupported = "AC1014 (R14), AC1015 (2000), AC1018 (2004), AC1021 (2007)";

}  // namespace

// VersionFromCode searches by calling this, so the two directions cannot disagree. A value outside
// the enum gives an empty text.
std::string_view VersionCode(Version version) {
  switch (version) {
    case Version::R14:
      return "AC1014";
    case Version::R2000:
      return "AC1015";
    case Version::R2004:
      return "AC1018";
    case Version::R2007:
      return "AC1021";
  }
  return "";
}

std::string_view VersionName(Version version) {
  switch (version) {
    case Version::R14:
      return "R14";
    case Version::R2000:
      return "2000";
    case Version::R2004:
      return "2004";
    case Version::R2007:
      return "2007";
  }
  return "";
}

// Compares whole strings: "AC1015" gives R2000, "ac1015" gives nullopt. A version missing from
// this list is not recognised even if VersionCode has a code for it.
std::optional<Version> VersionFromCode(std::string_view code) {
  for (Version v : {Version::R14, Version::R2000, Version::R2004, Version::R2007}) {
    if (VersionCode(v) == code) {
      return v;
    }
  }
  return std::nullopt;
}

Version DetectVersion(std::span<const std::uint8_t> file) {
  if (file.size() < 6) {
    throw FormatError(
        fmt::format("not a DWG file: {} bytes are too few for a version string; we read {}", file.size(), kSupported));
  }
  // The bytes carry no terminator, so exactly six are taken by length; the size check above keeps
  // that within the file.
  const std::string code(reinterpret_cast<const char*>(file.data()), 6);
  if (auto version = VersionFromCode(code)) {
    return *version;
  }
  for (const Known& known : kAllReleases) {
    // A prefix match, because some codes have only five characters: "AC1.2" followed by any sixth
    // byte is reported as version 1.2.
    if (code.starts_with(known.code)) {
      throw FormatError(
          0, fmt::format("DWG version {} ({}) is not supported; we read {}", known.code, known.name, kSupported));
    }
  }
  std::string shown;
  for (char c : code) {
    shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  throw FormatError(fmt::format("not a DWG file of a known version (starts \"{}\"); we read {}", shown, kSupported));
}

kit::Version ModelVersion(Version version) {
  switch (version) {
    case Version::R14:
      return kit::Version::AC1014;
    case Version::R2000:
      return kit::Version::AC1015;
    case Version::R2004:
      return kit::Version::AC1018;
    case Version::R2007:
      return kit::Version::AC1021;
  }
  return kit::Version::Unknown;
}

}  // namespace mbx::kit::dwg
