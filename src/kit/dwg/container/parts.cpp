#include "kit/dwg/container/parts.h"

#include <cstring>

#include <fmt/format.h>

#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/container/check_values.h"

namespace mbx::kit::dwg::detail {

std::vector<std::uint8_t> ReadFramedSection(ByteCursor& cursor, const std::uint8_t (&sentinel)[16], const char* what,
                                            std::uint64_t& dataOffset) {
  const std::uint64_t start = cursor.FileOffset();
  const auto opening = cursor.Take(16);
  if (std::memcmp(opening.data(), sentinel, 16) != 0) {
    throw FormatError(start, fmt::format("the {} section does not start with its sentinel", what));
  }
  const std::uint32_t size = cursor.U32();
  if (size > cursor.Remaining()) {
    cursor.Fail(fmt::format("the {} section claims {} bytes, more than the file holds", what, size));
  }
  dataOffset = cursor.FileOffset();
  const auto data = cursor.Take(size);
  const std::uint64_t crcAt = cursor.FileOffset();
  const std::uint16_t stored = cursor.U16();
  std::vector<std::uint8_t> framed(4 + size);
  std::uint8_t sizeBytes[4] = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                               static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
  std::uint16_t crc = Crc16(sizeBytes, 0xC0C1);
  crc = Crc16(data, crc);
  if (!CheckValueHolds(stored, crc)) {
    throw FormatError(
        crcAt, fmt::format("the {} section's check value is {:#06x}, its content gives {:#06x}", what, stored, crc));
  }
  return {data.begin(), data.end()};
}

std::vector<ClassDef> ParseClasses(std::span<const std::uint8_t> data, Version version, int windowsCodePage,
                                   std::uint64_t baseOffset) {
  BitReader bits(data, version, baseOffset);
  bits.SetCodePage(windowsCodePage);
  std::vector<ClassDef> classes;
  std::uint64_t end = std::uint64_t{data.size()} * 8;
  BitReader strings(data, version, baseOffset);
  if (AtLeast(version, Version::R2004)) {
    if (AtLeast(version, Version::R2007)) {
      // The bit count of the data comes first; the string stream lies before it ends.
      const std::uint32_t bitCount = bits.RL();
      end = bitCount;
      if (end > std::uint64_t{data.size()} * 8) {
        bits.Fail(fmt::format("the classes claim {} bits in {} bytes", bitCount, data.size()));
      }
    }
    const std::uint16_t highest = bits.BS();
    bits.RC();
    bits.RC();
    bits.B();
    if (highest < 499) {
      bits.Fail(fmt::format("a highest class number of {}", highest));
    }
  }
  if (AtLeast(version, Version::R2007)) {
    // Strings: a flag at end-1, and before it their size in bits.
    strings.SetLimit(end);
    strings.SeekBit(end - 1);
    if (!strings.B()) {
      bits.Fail("classes without their string stream");
    }
    strings.SeekBit(end - 17);
    std::uint64_t size = strings.RS();
    std::uint64_t sizeAt = end - 17;
    if (size & 0x8000) {
      strings.SeekBit(end - 33);
      size = (size & 0x7FFF) | (std::uint64_t{strings.RS()} << 15);
      sizeAt = end - 33;
    }
    if (size > sizeAt) {
      bits.Fail("a string stream larger than the classes");
    }
    strings.SeekBit(sizeAt - size);
    bits.SetStringStream(&strings);
    end = sizeAt - size;
  }
  bits.SetLimit(end);
  while (bits.BitsLeft() >= std::uint64_t{3} * 8) {
    ClassDef c;
    c.number = bits.BS();
    c.proxyFlags = bits.BS();
    c.applicationName = bits.T();
    c.cppName = bits.T();
    c.dxfName = bits.T();
    c.wasZombie = bits.B();
    c.itemClassId = bits.BS();
    if (AtLeast(version, Version::R2004)) {
      c.instanceCount = bits.BL();
      c.dwgVersion = bits.BL();
      c.maintenanceVersion = bits.BL();
      bits.BL();
      bits.BL();
    }
    if (c.number < 500) {
      bits.Fail(fmt::format("a class numbered {}, below the first class number 500", c.number));
    }
    classes.push_back(std::move(c));
  }
  return classes;
}

std::vector<std::pair<std::uint64_t, std::int64_t>> ParseObjectMap(ByteCursor cursor) {
  std::vector<std::pair<std::uint64_t, std::int64_t>> map;
  for (;;) {
    const std::uint64_t blockAt = cursor.FileOffset();
    const auto sizeBytes = cursor.Take(2);
    const std::size_t size = (std::size_t{sizeBytes[0]} << 8) | sizeBytes[1];
    if (size < 2) {
      throw FormatError(blockAt, fmt::format("an object map block of size {}", size));
    }
    if (size == 2) {
      break;
    }
    const auto data = cursor.Take(size - 2);
    const auto crcBytes = cursor.Take(2);
    const std::uint16_t stored = static_cast<std::uint16_t>((crcBytes[0] << 8) | crcBytes[1]);
    const std::uint16_t crc = Crc16(data, Crc16(sizeBytes, 0xC0C1));
    if (!CheckValueHolds(stored, crc)) {
      throw FormatError(
          blockAt, fmt::format("an object map block's check value is {:#06x}, its content gives {:#06x}", stored, crc));
    }
    BitReader bits(data, Version::R2000, blockAt + 2);
    std::uint64_t handle = 0;
    std::int64_t offset = 0;
    while (bits.BitsLeft() > 0) {
      handle += bits.UMC();
      offset += bits.MC();
      map.emplace_back(handle, offset);
    }
  }
  return map;
}

void ReadObjects(std::span<const std::uint8_t> objects, std::uint64_t fileBase,
                 const std::vector<std::pair<std::uint64_t, std::int64_t>>& map, Container& into) {
  for (const auto& [handle, offset] : map) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= objects.size()) {
      throw FormatError(fileBase, fmt::format("the object map puts handle {:X} at offset {}, outside the {} bytes "
                                              "of objects",
                                              handle, offset, objects.size()));
    }
    ByteCursor cursor(objects, fileBase);
    cursor.Seek(static_cast<std::size_t>(offset));
    const std::uint64_t at = cursor.FileOffset();
    BitReader sizeBits(objects.subspan(static_cast<std::size_t>(offset)), Version::R2000, at);
    const std::uint32_t size = sizeBits.MS();
    const std::size_t sizeLength = static_cast<std::size_t>(sizeBits.BitPosition() / 8);
    cursor.Skip(sizeLength);
    if (size > cursor.Remaining() || cursor.Remaining() - size < 2) {
      throw FormatError(at, fmt::format("object {:X} claims {} bytes, more than remain", handle, size));
    }
    const auto body = cursor.Take(size);
    const std::uint16_t stored = cursor.U16();
    const std::uint16_t crc = Crc16(body, Crc16(objects.subspan(static_cast<std::size_t>(offset), sizeLength), 0xC0C1));
    if (!CheckValueHolds(stored, crc)) {
      throw FormatError(
          at, fmt::format("object {:X}: check value {:#06x}, its content gives {:#06x}", handle, stored, crc));
    }
    ObjectRecord record;
    record.handle = handle;
    record.fileOffset = at + sizeLength;
    record.body.assign(body.begin(), body.end());
    // Maps list handles mostly in rising order, so the hint makes most insertions constant time.
    const std::size_t before = into.objects.size();
    into.objects.emplace_hint(into.objects.end(), handle, std::move(record));
    if (into.objects.size() == before) {
      throw FormatError(at, fmt::format("the object map names handle {:X} twice", handle));
    }
  }
}

Container ContainerStart(std::span<const std::uint8_t> file, Version version) {
  ByteCursor start(file);
  Container container;
  container.version = version;
  start.Seek(0x0B);
  container.maintenance = start.U8();
  start.Seek(0x13);
  container.codePage = start.U16();
  return container;
}

Container PagedContainer(std::span<const std::uint8_t> file, Version version) {
  Container container = ContainerStart(file, version);
  ByteCursor start(file);
  start.Seek(0x18);
  if (start.U32() != 0) {
    throw FormatError(0x18, "the file is protected by a password or signature; such files cannot be read");
  }
  return container;
}

void ReadPagedContent(const SectionSource& section, Container& into) {
  const int windowsPage = WindowsCodePage(into.codePage);
  {
    const auto data = section("AcDb:Header", true);
    ByteCursor c(data);
    into.headerVariables =
        ReadFramedSection(c, kHeaderVariablesSentinel, "header variables", into.headerVariablesOffset);
  }
  {
    const auto data = section("AcDb:Classes", true);
    ByteCursor c(data);
    std::uint64_t dataOffset = 0;
    const auto classes = ReadFramedSection(c, kClassesSentinel, "classes", dataOffset);
    into.classes = ParseClasses(classes, into.version, windowsPage, dataOffset);
  }
  {
    const auto objects = section("AcDb:AcDbObjects", true);
    const auto handles = section("AcDb:Handles", true);
    ReadObjects(objects, 0, ParseObjectMap(ByteCursor(handles)), into);
  }
  into.opaque.preview = section("AcDb:Preview", false);
  into.opaque.auxHeader = section("AcDb:AuxHeader", false);
  into.opaque.templateData = section("AcDb:Template", false);
}

}  // namespace mbx::kit::dwg::detail
