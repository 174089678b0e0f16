/*
 * Turns the bytes of a drawing file into a Container, with the reader chosen by the detected
 * version. R14 and 2000 files are read here, while 2004 and 2007 files go to their own readers.
 * The reader here takes the section locators from the file header, checks that header against its
 * CRC and end sentinel, and only then follows the locators to the header variables, classes and
 * objects. A failed header check or a bad required locator raises a FormatError, whereas two
 * further sections are optional and kept as raw bytes.
 */
#include <cstring>

#include <fmt/format.h>

#include "kit/dwg/container/check_values.h"
#include "kit/dwg/container/container.h"
#include "kit/dwg/container/parts.h"
#include "kit/dwg/container/r2004.h"
#include "kit/dwg/container/r2007.h"

namespace mbx::kit::dwg {
namespace {

// An entry takes 9 bytes in the file. Its number, not its position in the list, tells which
// section it points at.
struct Locator {
  std::uint8_t number = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// The R14 and 2000 file header: fixed fields, section locators, a CRC-16 and a sentinel.
std::vector<Locator> ReadLocators(ByteCursor& cursor) {
  cursor.Seek(0x15);
  const std::uint32_t count = cursor.U32();
  // Sections 0, 1 and 2 are required later, hence at least 3; the upper bound keeps a corrupt
  // count from driving the loop.
  if (count < 3 || count > 16) {
    cursor.Fail(fmt::format("a file header with {} section locators", count));
  }
  std::vector<Locator> locators;
  for (std::uint32_t i = 0; i < count; ++i) {
    Locator locator;
    locator.number = cursor.U8();
    locator.offset = cursor.U32();
    locator.size = cursor.U32();
    locators.push_back(locator);
  }
  cursor.U16();  // the check value, verified by the caller over the bytes before it
  return locators;
}

Container ReadR2000(std::span<const std::uint8_t> file, Version version) {
  Container container = detail::ContainerStart(file, version);
  ByteCursor cursor(file);

  const std::vector<Locator> locators = ReadLocators(cursor);
  // ReadLocators has just consumed the check value, so it lies 2 bytes back. With 6 locators it
  // stands at 21 + 4 + 6 * 9 = 79, and the CRC covers bytes 0 to 78.
  const std::size_t crcAt = cursor.Position() - 2;
  const std::uint16_t stored = static_cast<std::uint16_t>(file[crcAt] | (file[crcAt + 1] << 8));
  const std::uint16_t crc = Crc16(file.first(crcAt), 0);
  // The header's value is the CRC XORed with a constant for the number of locators.
  static constexpr std::uint16_t kLocatorMask[7] = {0, 0, 0, 0xA598, 0x8101, 0x3CC4, 0x8461};
  // Counts of 7 to 16 lie past the table and get no mask, so the plain CRC is compared.
  const std::uint16_t mask = locators.size() < 7 ? kLocatorMask[locators.size()] : 0;
  if (!CheckValueHolds(stored, static_cast<std::uint16_t>(crc ^ mask))) {
    throw FormatError(
        crcAt, fmt::format("the file header's check value is {:#06x}, its content gives {:#06x}", stored, crc ^ mask));
  }
  const auto sentinel = cursor.Take(16);
  if (std::memcmp(sentinel.data(), kFileHeaderEndSentinel, 16) != 0) {
    throw FormatError(crcAt + 2, "the file header does not end with its sentinel");
  }

  const int windowsPage = WindowsCodePage(container.codePage);
  // If a number occurs twice, the first locator wins.
  auto find = [&](std::uint8_t number) -> const Locator* {
    for (const Locator& l : locators) {
      if (l.number == number) return &l;
    }
    return nullptr;
  };
  auto require = [&](std::uint8_t number, const char* what) -> const Locator& {
    const Locator* l = find(number);
    // The offset is tested first so that the subtraction cannot wrap, and the sum of offset and
    // size, which could overflow 32 bits, is never formed.
    if (l == nullptr || l->offset >= file.size() || l->size > file.size() - l->offset) {
      throw FormatError(0x15, fmt::format("the {} locator points outside the file", what));
    }
    return *l;
  };

  {
    const Locator& l = require(0, "header variables");
    ByteCursor section(file);
    section.Seek(l.offset);
    container.headerVariables = detail::ReadFramedSection(section, kHeaderVariablesSentinel, "header variables",
                                                          container.headerVariablesOffset);
  }
  {
    const Locator& l = require(1, "classes");
    ByteCursor section(file);
    section.Seek(l.offset);
    std::uint64_t dataOffset = 0;
    const auto data = detail::ReadFramedSection(section, kClassesSentinel, "classes", dataOffset);
    container.classes = detail::ParseClasses(data, version, windowsPage, dataOffset);
  }
  {
    const Locator& l = require(2, "object map");
    // The map's cursor covers just the map's own bytes, with their place in the file handed along,
    // while ReadObjects gets the whole file.
    const auto map = detail::ParseObjectMap(ByteCursor(file.subspan(l.offset, l.size), l.offset));
    detail::ReadObjects(file, 0, map, container);
  }
  // Unlike the sections fetched through require, a missing, empty or out-of-range one is skipped
  // without an error and leaves its field untouched.
  if (const Locator* l = find(4);
      l != nullptr && l->size > 0 && l->offset < file.size() && l->size <= file.size() - l->offset) {
    const auto bytes = file.subspan(l->offset, l->size);
    container.opaque.templateData.assign(bytes.begin(), bytes.end());
  }
  if (const Locator* l = find(5);
      l != nullptr && l->size > 0 && l->offset < file.size() && l->size <= file.size() - l->offset) {
    const auto bytes = file.subspan(l->offset, l->size);
    container.opaque.auxHeader.assign(bytes.begin(), bytes.end());
  }
  return container;
}

}  // namespace

// Codes 28 to 35 run in step with 1250 to 1257, so 30 gives 1252; from 36 on there is no formula.
// An unknown code falls back to 1252 instead of failing.
int WindowsCodePage(std::uint16_t dwgCodePage) {
  switch (dwgCodePage) {
    case 28:
      return 1250;
    case 29:
      return 1251;
    case 30:
      return 1252;
    case 31:
      return 1253;
    case 32:
      return 1254;
    case 33:
      return 1255;
    case 34:
      return 1256;
    case 35:
      return 1257;
    case 36:
      return 874;
    case 37:
      return 932;
    case 38:
      return 936;
    case 39:
      return 949;
    case 40:
      return 950;
    case 41:
      return 1361;
    case 42:
      return 1258;
    default:
      return 1252;
  }
}

Container ReadContainer(std::span<const std::uint8_t> file) {
  const Version version = DetectVersion(file);
  switch (version) {
    case Version::R14:
    case Version::R2000:
      return ReadR2000(file, version);
    case Version::R2004:
      return detail::ReadR2004(file);
    case Version::R2007:
      return detail::ReadR2007(file);
  }
  // Reached only for a version that has no case above.
  throw FormatError("unreachable version");
}

}  // namespace mbx::kit::dwg
