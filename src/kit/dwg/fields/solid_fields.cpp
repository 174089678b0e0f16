/*
 * Decides whether a shape's modeler data may go into the drawing version being saved. The version
 * number is read from the head of the data and compared with the highest one the target holds;
 * data that does not fit throws NotHeld and is never altered. A solid passes this check first and
 * then settles the handle of its history.
 */
#include "kit/dwg/fields/solid_fields.h"

#include <charconv>
#include <string_view>

namespace mbx::kit::dwg {

std::uint32_t ModelerData::ModelerVersion() const {
  if (empty) return 0;
  if (format == 2) {
    constexpr std::string_view kTitle = "ACIS BinaryFile";
    // The title's 15 bytes and the 4 of the number make 19; anything shorter gives 0 before a byte
    // is compared.
    if (binary.size() < kTitle.size() + 4 || !std::equal(kTitle.begin(), kTitle.end(), binary.begin())) return 0;
    const auto* v = binary.data() + kTitle.size();
    // Lowest byte first: 0x90 0x01 0x00 0x00 gives 400. The top byte is made unsigned before its
    // shift, which could otherwise reach an int's sign bit.
    return v[0] | (v[1] << 8) | (v[2] << 16) | (std::uint32_t{v[3]} << 24);
  }
  // The text's bytes are masked: each printable one c is stored as 159 - c.
  std::string head;
  // The number may run across blocks, so the head is gathered from as many as it takes; 12
  // characters exceed the 10 digits of any 32-bit value.
  for (const auto& block : blocks) {
    for (std::uint8_t c : block) {
      if (head.size() == 12) break;
      // A stored 107 becomes 52, the digit 4. Spaces and line ends are not masked, so they still
      // end the number.
      head.push_back(static_cast<char>(c <= 32 ? c : 159 - c));
    }
  }
  std::uint32_t version = 0;
  // Parsing stops at the first character that is no digit; text that does not start with a number
  // leaves 0.
  std::from_chars(head.data(), head.data() + head.size(), version);
  return version;
}

std::uint32_t ModelerVersionHeld(Version v) {
  switch (v) {
    case Version::R14:
      return 106;
    case Version::R2000:
      return 400;
    case Version::R2004:
      return 20800;
    default:
      return 21200;
  }
}

void ModelerData::Translate(const KindTranslation& t) const {
  if (empty) return;
  const std::uint32_t version = ModelerVersion();
  const std::uint32_t held = ModelerVersionHeld(t.to);
  if (version > held) {
    throw NotHeld(
        fmt::format("the shape {:X} holds modeler data of version {}, where a DWG {} drawing holds {} at most",
                    t.handle, version, VersionName(t.to), held));
  }
  // Data without a readable version passes only into the same or a later drawing version.
  if (version == 0 && !AtLeast(t.to, t.from)) {
    throw NotHeld(fmt::format("the shape {:X} holds modeler data of no version that a DWG {} drawing is known to hold",
                              t.handle, VersionName(t.to)));
  }
  if (unknown2007 != 0 && !AtLeast(t.to, Version::R2007)) {
    throw NotHeld(
        fmt::format("the shape {:X} holds the value {} that only DWG 2007 drawings keep", t.handle, unknown2007));
  }
}

void Solid3dFields::Translate(const KindTranslation& t) {
  ModelerEntityFields::Translate(t);
  // Before 2007 the solid does not name its history; the history names the solid as its owner.
  if (!AtLeast(t.from, Version::R2007) && AtLeast(t.to, Version::R2007) && t.owned) {
    history = t.owned(t.handle, "ACSH_HISTORY_CLASS");
  }
  // This also covers a history found just above, so the solid names none that is not written.
  if (!t.written(history)) history = 0;
}

}  // namespace mbx::kit::dwg
