#include "kit/dwg/container/r2004.h"

#include <cstring>
#include <map>

#include <fmt/format.h>

#include "base/allocation_budget.h"
#include "kit/dwg/container/check_values.h"
#include "kit/dwg/container/compression_r2004.h"
#include "kit/dwg/container/parts.h"

namespace mbx::kit::dwg::detail {
namespace {

struct FileHeader {
  std::uint32_t pageMapId = 0;
  std::uint64_t pageMapAddress = 0;
  std::uint32_t sectionMapId = 0;
};

struct SectionPage {
  std::uint32_t number = 0;
  std::uint32_t storedSize = 0;
  std::uint64_t offset = 0;
};

struct Section {
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t capacity = 0;
  std::uint32_t compression = 0;
  std::uint32_t encryption = 0;
  std::vector<SectionPage> pages;
};

FileHeader ReadFileHeader(std::span<const std::uint8_t> file) {
  ByteCursor at(file);
  at.Seek(0x80);
  const auto raw = at.Take(0x6C);
  std::vector<std::uint8_t> plain(raw.begin(), raw.end());
  ApplyR2004HeaderMask(plain);
  if (std::memcmp(plain.data(), "AcFssFcAJMB", 12) != 0) {
    throw FormatError(0x80, "the file header does not decrypt to its signature; the file is damaged or encrypted");
  }
  ByteCursor h(plain, 0x80);
  h.Seek(0x68);
  const std::uint32_t storedCrc = h.U32();
  std::vector<std::uint8_t> zeroed = plain;
  std::memset(zeroed.data() + 0x68, 0, 4);
  const std::uint32_t crc = Crc32(zeroed);
  if (!CheckValueHolds(storedCrc, crc)) {
    throw FormatError(0x80 + 0x68, fmt::format("the file header's check value is {:#010x}, its content gives {:#010x}",
                                               storedCrc, crc));
  }
  FileHeader header;
  h.Seek(0x50);
  header.pageMapId = h.U32();
  header.pageMapAddress = h.U64() + 0x100;
  header.sectionMapId = h.U32();
  return header;
}

// A system page: the page map or the section map.
std::vector<std::uint8_t> ReadSystemPage(std::span<const std::uint8_t> file, std::uint64_t address, std::uint32_t tag,
                                         const char* what) {
  if (address > file.size()) {
    throw FormatError(0x80, fmt::format("the {} lies at {}, past the end of the file", what, address));
  }
  ByteCursor cursor(file);
  cursor.Seek(static_cast<std::size_t>(address));
  const auto head = cursor.Take(20);
  ByteCursor h(head, address);
  if (h.U32() != tag) {
    throw FormatError(address, fmt::format("the {} does not start with its tag", what));
  }
  const std::uint32_t plainSize = h.U32();
  const std::uint32_t storedSize = h.U32();
  const std::uint32_t method = h.U32();
  const std::uint32_t storedChecksum = h.U32();
  if (storedSize > cursor.Remaining()) {
    throw FormatError(address, fmt::format("the {} claims {} bytes, more than the file holds", what, storedSize));
  }
  if (plainSize > 64u * 1024 * 1024) {
    throw FormatError(address, fmt::format("the {} claims {} bytes when expanded", what, plainSize));
  }
  const std::uint64_t dataAt = cursor.FileOffset();
  const auto stored = cursor.Take(storedSize);
  std::uint8_t zeroedHead[20];
  std::memcpy(zeroedHead, head.data(), 20);
  std::memset(zeroedHead + 16, 0, 4);
  const std::uint32_t checksum = PageChecksum(stored, PageChecksum(zeroedHead, 0));
  if (!CheckValueHolds(storedChecksum, checksum)) {
    throw FormatError(address, fmt::format("the {}'s check value is {:#010x}, its content gives {:#010x}", what,
                                           storedChecksum, checksum));
  }
  if (method == 2) {
    return DecompressR2004(stored, plainSize, dataAt);
  }
  if (method != 1 || storedSize != plainSize) {
    throw FormatError(address, fmt::format("the {} has compression method {}", what, method));
  }
  return {stored.begin(), stored.end()};
}

std::vector<Section> ParseSectionMap(std::span<const std::uint8_t> data, std::uint64_t where) {
  ByteCursor m(data, where);
  const std::uint32_t count = m.U32();
  m.U32();
  m.U32();
  m.U32();
  m.U32();
  m.RequireItems(count, 0x60);
  std::vector<Section> sections;
  for (std::uint32_t i = 0; i < count; ++i) {
    Section s;
    s.size = m.U64();
    const std::uint32_t pageCount = m.U32();
    s.capacity = m.U32();
    m.U32();
    s.compression = m.U32();
    m.U32();  // id
    s.encryption = m.U32();
    const auto name = m.Take(64);
    s.name.assign(reinterpret_cast<const char*>(name.data()), strnlen(reinterpret_cast<const char*>(name.data()), 64));
    m.RequireItems(pageCount, 16);
    for (std::uint32_t p = 0; p < pageCount; ++p) {
      SectionPage page;
      page.number = m.U32();
      page.storedSize = m.U32();
      page.offset = m.U64();
      s.pages.push_back(page);
    }
    sections.push_back(std::move(s));
  }
  return sections;
}

std::vector<std::uint8_t> AssembleSection(std::span<const std::uint8_t> file, const Section& section,
                                          const std::map<std::int32_t, std::uint64_t>& pageAddress,
                                          AllocationBudget& budget) {
  if (section.encryption == 1) {  // 2 marks sections that real files store plain
    throw FormatError(0x80, fmt::format("section {} is encrypted; encrypted files cannot be read", section.name));
  }
  if (section.size > file.size() * 1024ull + 0x10000) {
    throw FormatError(0x80, fmt::format("section {} claims {} bytes", section.name, section.size));
  }
  // A compressed page expands to the full capacity, which bounds what it may cost. A stored page is taken as it
  // lies, and its capacity, the whole section in real files (1.3 MB for a large preview), costs nothing.
  if (section.compression == 2 && (section.capacity == 0 || section.capacity > 0x100000)) {
    throw FormatError(0x80, fmt::format("section {} has pages of {} bytes", section.name, section.capacity));
  }
  budget.Take(section.size, fmt::format("section {}", section.name), 0x80);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(section.size), 0);
  for (const SectionPage& page : section.pages) {
    const auto found = pageAddress.find(static_cast<std::int32_t>(page.number));
    if (found == pageAddress.end()) {
      throw FormatError(0x80,
                        fmt::format("section {} names page {}, which the page map lacks", section.name, page.number));
    }
    const std::uint64_t address = found->second;
    if (address > file.size() || file.size() - address < 32) {
      throw FormatError(address, fmt::format("page {} of section {} lies outside the file", page.number, section.name));
    }
    std::uint8_t head[32];
    std::memcpy(head, file.data() + address, 32);
    ApplyDataPageHeaderMask(head, address);
    ByteCursor h(std::span<const std::uint8_t>(head, 32), address);
    if (h.U32() != kDataPageTag) {
      throw FormatError(address,
                        fmt::format("page {} of section {} does not start with its tag", page.number, section.name));
    }
    h.U32();
    const std::uint32_t storedSize = h.U32();
    h.U32();
    const std::uint64_t offset = h.U64();
    const std::uint32_t headerChecksum = h.U32();
    const std::uint32_t dataChecksum = h.U32();
    if (storedSize > file.size() - address - 32) {
      throw FormatError(address,
                        fmt::format("page {} claims {} bytes, more than the file holds", page.number, storedSize));
    }
    const auto stored = file.subspan(static_cast<std::size_t>(address) + 32, storedSize);
    const std::uint32_t dataSum = PageChecksum(stored, 0);
    std::memset(head + 24, 0, 4);
    const std::uint32_t headSum = PageChecksum(std::span<const std::uint8_t>(head, 32), dataSum);
    if (!CheckValueHolds(dataChecksum, dataSum) || !CheckValueHolds(headerChecksum, headSum)) {
      throw FormatError(address, fmt::format("page {} of section {} fails its check value", page.number, section.name));
    }
    std::vector<std::uint8_t> plain;
    if (section.compression == 2) {
      plain = DecompressR2004(stored, section.capacity, address + 32);
    } else {
      plain.assign(stored.begin(), stored.end());
    }
    if (offset > data.size()) {
      throw FormatError(address,
                        fmt::format("page {} starts at {} in a section of {} bytes", page.number, offset, data.size()));
    }
    const std::size_t take = std::min<std::size_t>(plain.size(), data.size() - static_cast<std::size_t>(offset));
    if (take > 0) std::memcpy(data.data() + offset, plain.data(), take);  // an empty section or page has no bytes
  }
  return data;
}

}  // namespace

void ApplyR2004HeaderMask(std::span<std::uint8_t> bytes) {
  std::uint32_t seed = 1;
  for (std::uint8_t& byte : bytes) {
    seed = seed * 0x343FDu + 0x269EC3u;
    byte ^= static_cast<std::uint8_t>(seed >> 16);
  }
}

void ApplyDataPageHeaderMask(std::span<std::uint8_t, 32> head, std::uint64_t address) {
  const std::uint32_t key = 0x4164536Bu ^ static_cast<std::uint32_t>(address);
  for (std::size_t at = 0; at < head.size(); at += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, head.data() + at, 4);
    word ^= key;
    std::memcpy(head.data() + at, &word, 4);
  }
}

Container ReadR2004(std::span<const std::uint8_t> file) {
  if (file.size() < 0x100) {
    throw FormatError(file.size(), "the file is cut short inside its header");
  }
  const FileHeader header = ReadFileHeader(file);
  Container container = PagedContainer(file, Version::R2004);

  const auto pageMap = ReadSystemPage(file, header.pageMapAddress, kPageMapTag, "page map");
  std::map<std::int32_t, std::uint64_t> pageAddress;
  {
    ByteCursor m(pageMap, header.pageMapAddress);
    std::uint64_t address = 0x100;
    while (m.Remaining() >= 8) {
      const std::int32_t number = m.I32();
      const std::uint32_t size = m.U32();
      if (number < 0) {
        m.Skip(16);  // a gap: parent, left, right, zero
      } else {
        pageAddress[number] = address;
      }
      address += size;
    }
  }
  const auto sectionMapAt = pageAddress.find(static_cast<std::int32_t>(header.sectionMapId));
  if (sectionMapAt == pageAddress.end()) {
    throw FormatError(0x80, "the page map lacks the section map's page");
  }
  const auto sectionMap = ReadSystemPage(file, sectionMapAt->second, kSectionMapTag, "section map");
  const std::vector<Section> sections = ParseSectionMap(sectionMap, sectionMapAt->second);

  // Every section is assembled, so that every page's check values are verified, not only those of the sections read.
  // Each section is bounded by the file's size; all of them together by the budget, or forty sections of a small
  // file would each claim the most one may.
  AllocationBudget budget(file.size());
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> assembled;
  for (const Section& s : sections) {
    if (!s.name.empty()) assembled[s.name] = AssembleSection(file, s, pageAddress, budget);
    if (!s.name.empty()) container.sections.push_back(s.name);
  }
  auto sectionData = [&](std::string_view name, bool required) -> std::vector<std::uint8_t> {
    if (auto found = assembled.find(name); found != assembled.end()) {
      return std::move(found->second);
    }
    if (required) {
      throw FormatError(0x80, fmt::format("the file lacks its {} section", name));
    }
    return {};
  };

  ReadPagedContent(sectionData, container);
  return container;
}

}  // namespace mbx::kit::dwg::detail
