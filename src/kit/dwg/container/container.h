#pragma once

// A DWG file taken apart into the pieces that every version has: header variables, classes, and the objects found
// through the object map. The container knows nothing of what the objects mean; it checks every check value on the
// way in, so that damage is reported where it is and not as a strange object later.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kit/dwg/container/version.h"

namespace mbx::kit::dwg {

/// A class of objects that has no fixed type number; objects name it by number.
struct ClassDef {
  std::uint16_t number = 0;
  std::uint16_t proxyFlags = 0;
  std::string applicationName;
  std::string cppName;
  std::string dxfName;
  bool wasZombie = false;
  std::uint16_t itemClassId = 0;  ///< 0x1F2 for entities, 0x1F3 for objects.
  std::uint32_t instanceCount = 0;
  std::uint32_t dwgVersion = 0;
  std::uint32_t maintenanceVersion = 0;
  friend bool operator==(const ClassDef&, const ClassDef&) = default;
};

/// One object as stored: its body between the size and the check value.
struct ObjectRecord {
  std::uint64_t handle = 0;
  std::uint64_t fileOffset = 0;  ///< Where the body starts, for messages.
  std::vector<std::uint8_t> body;
};

/// The sections that a rewrite carries over unchanged.
struct OpaqueSections {
  std::vector<std::uint8_t> preview;
  std::vector<std::uint8_t> auxHeader;
  std::vector<std::uint8_t> templateData;
};

struct Container {
  Version version = Version::R2000;
  std::uint8_t maintenance = 0;
  std::uint16_t codePage = 30;                ///< The file's code page number; 30 is Windows-1252.
  std::vector<std::uint8_t> headerVariables;  ///< The section's data, without its frame.
  std::uint64_t headerVariablesOffset = 0;
  std::vector<ClassDef> classes;
  std::map<std::uint64_t, ObjectRecord> objects;  ///< By handle.
  OpaqueSections opaque;
  /// The named sections of a 2004 or 2007 file, in the order of its section map; empty before 2004.
  std::vector<std::string> sections;
  /// The entities that reading put into the model, so that a save knows those it no longer holds were deleted.
  std::set<std::uint64_t> modelled;
  /// The objects that reading could not decode: their bits are all there is of them, so only a save in this version
  /// keeps them.
  std::set<std::uint64_t> undecoded;
};

/// Reads and checks the container of an R14, 2000, 2004 or 2007 file. Throws FormatError with the offset of the
/// first damage: a bad check value, a cut file, a count or size that cannot hold.
Container ReadContainer(std::span<const std::uint8_t> file);

/// The Windows code page of a file's code page number.
int WindowsCodePage(std::uint16_t dwgCodePage);

// The sentinels that open framed sections; the closing one is the complement.
inline constexpr std::uint8_t kHeaderVariablesSentinel[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                                              0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
inline constexpr std::uint8_t kClassesSentinel[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                                      0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
inline constexpr std::uint8_t kPreviewSentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                                      0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
inline constexpr std::uint8_t kFileHeaderEndSentinel[16] = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                                            0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};
inline constexpr std::uint8_t kSecondHeaderSentinel[16] = {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF,
                                                           0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01};

}  // namespace mbx::kit::dwg
