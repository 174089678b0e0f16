#pragma once

// The DWG file versions that this codec reads and writes, and the refusal of the others.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kit/model/version.h"

namespace mbx::kit::dwg {

enum class Version { R14, R2000, R2004, R2007 };

/// "AC1015" and so on.
std::string_view VersionCode(Version version);
/// "R14", "2000", ...
std::string_view VersionName(Version version);
std::optional<Version> VersionFromCode(std::string_view code);
/// The model's version of a drawing of this file version.
kit::Version ModelVersion(Version version);

/// Reads the six-byte version string at the start of a file. Throws FormatError naming the version found and the
/// ones we read when the file is of another version or not a DWG file at all.
Version DetectVersion(std::span<const std::uint8_t> file);

inline bool AtLeast(Version a, Version b) { return static_cast<int>(a) >= static_cast<int>(b); }

}  // namespace mbx::kit::dwg
