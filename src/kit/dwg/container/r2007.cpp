#include "kit/dwg/container/r2007.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <fmt/format.h>

#include "base/allocation_budget.h"
#include "base/byte_cursor.h"
#include "base/code_page.h"
#include "kit/dwg/container/check_values.h"
#include "kit/dwg/container/compression_r2007.h"
#include "kit/dwg/container/parts.h"

namespace mbx::kit::dwg::detail {
namespace {

constexpr std::uint64_t kPagesStart = 0x480;

// Bytes of `blocks` interleaved codewords of 255 bytes: the first `dataBytes` of each, in block order.
std::vector<std::uint8_t> Deinterleave(std::span<const std::uint8_t> page, std::size_t blocks, std::size_t dataBytes,
                                       std::uint64_t at) {
  if (blocks == 0 || page.size() / 255 < blocks) {
    throw FormatError(at, fmt::format("a page of {} bytes cannot hold {} codewords", page.size(), blocks));
  }
  std::vector<std::uint8_t> out(blocks * dataBytes);
  for (std::size_t i = 0; i < blocks; ++i) {
    for (std::size_t j = 0; j < dataBytes; ++j) out[i * dataBytes + j] = page[j * blocks + i];
  }
  return out;
}

struct Header {
  std::uint64_t values[34] = {};
  std::uint64_t operator[](int i) const { return values[i]; }
};

Header ReadHeaderPage(std::span<const std::uint8_t> file) {
  if (file.size() < kPagesStart) throw FormatError(file.size(), "the file is cut short inside its header");
  const auto record = Deinterleave(file.subspan(0x80, 0x3D8), 3, 239, 0x80);
  ByteCursor r(record, 0x80);
  r.Skip(16);
  const std::uint64_t storedCrc = r.U64();
  const std::int32_t stored = r.I32();
  r.Skip(4);
  Header h;
  std::vector<std::uint8_t> plain;
  const auto raw = r.Take(static_cast<std::size_t>(std::abs(static_cast<std::int64_t>(stored))));
  if (!CheckValueHolds(storedCrc, HeaderCrc2007(raw))) {
    throw FormatError(0x80, fmt::format("the file header's check value is {:#018x}, its content gives {:#018x}",
                                        storedCrc, HeaderCrc2007(raw)));
  }
  if (stored < 0) {
    plain.assign(raw.begin(), raw.end());
  } else {
    plain = DecompressR2007(raw, 0x110, 0x80);
  }
  if (plain.size() != 0x110) throw FormatError(0x80, "the file header does not expand to its 272 bytes");
  std::memcpy(h.values, plain.data(), 0x110);
  std::memset(plain.data() + 0x108, 0, 8);
  if (HeaderCrc2007(plain) != h[33]) {
    throw FormatError(0x80, "the expanded file header fails its check value");
  }
  if (h[0] != 0x70) throw FormatError(0x80, "the file header does not start with its size; the file is damaged");
  return h;
}

// A system page: the map repeated and interleaved in codewords of 239 data bytes.
std::vector<std::uint8_t> ReadSystemPage(std::span<const std::uint8_t> file, std::uint64_t address,
                                         std::uint64_t pageSize, std::uint64_t storedSize, std::uint64_t plainSize,
                                         std::uint64_t repeats, std::uint64_t storedCrc, std::uint64_t plainCrc,
                                         const char* what) {
  if (address > file.size() || pageSize > file.size() - address) {
    throw FormatError(address, fmt::format("the {} lies outside the file", what));
  }
  if (plainSize > std::uint64_t{256} * 1024 * 1024 || storedSize > pageSize || repeats > pageSize) {
    throw FormatError(address, fmt::format("the {} claims {} bytes", what, plainSize));
  }
  // The codewords interleave the stored map's repeats, not the whole page.
  const std::uint64_t payload = ((storedSize + 7) & ~7ull) * std::max<std::uint64_t>(repeats, 1);
  const auto data =
      Deinterleave(file.subspan(address, pageSize), static_cast<std::size_t>((payload + 238) / 239), 239, address);
  if (storedSize > data.size()) throw FormatError(address, fmt::format("the {} exceeds its page", what));
  const auto stored = std::span<const std::uint8_t>(data).first(storedSize);
  if (!CheckValueHolds(storedCrc, PageCrc2007(stored))) {
    throw FormatError(address, fmt::format("the {}'s check value is {:#018x}, its content gives {:#018x}", what,
                                           storedCrc, PageCrc2007(stored)));
  }
  std::vector<std::uint8_t> plain = storedSize >= plainSize ? std::vector<std::uint8_t>(stored.begin(), stored.end())
                                                            : DecompressR2007(stored, plainSize, address);
  if (PageCrc2007(plain) != plainCrc) {
    throw FormatError(address, fmt::format("the expanded {} fails its check value", what));
  }
  return plain;
}

struct Page {
  std::uint64_t offset, size, number, plainSize, storedSize, checksum, crc;
};

struct Section {
  std::string name;
  std::uint64_t size = 0, encoding = 0;
  std::vector<Page> pages;
};

std::vector<Section> ParseSections(std::span<const std::uint8_t> map, std::uint64_t at) {
  ByteCursor m(map, at);
  std::vector<Section> sections;
  while (m.Remaining() >= 64) {
    Section s;
    s.size = m.U64();
    m.U64();  // capacity
    m.U64();  // encryption
    m.U64();  // hash
    const std::uint64_t nameBytes = m.U64();
    m.U64();
    s.encoding = m.U64();
    const std::uint64_t pageCount = m.U64();
    if (nameBytes > m.Remaining()) m.Fail("a section name longer than the map");
    s.name = DecodeUtf16Le(m.Take(static_cast<std::size_t>(nameBytes)));
    while (!s.name.empty() && s.name.back() == '\0') s.name.pop_back();
    m.RequireItems(pageCount, 56);
    for (std::uint64_t i = 0; i < pageCount; ++i) {
      Page p;
      p.offset = m.U64(), p.size = m.U64(), p.number = m.U64(), p.plainSize = m.U64(), p.storedSize = m.U64();
      p.checksum = m.U64(), p.crc = m.U64();
      s.pages.push_back(p);
    }
    sections.push_back(std::move(s));
  }
  return sections;
}

std::vector<std::uint8_t> Assemble(std::span<const std::uint8_t> file, const Section& s,
                                   const std::map<std::int64_t, std::pair<std::uint64_t, std::uint64_t>>& pages,
                                   AllocationBudget& budget) {
  if (s.size > file.size() * 1024ull + 0x10000) {
    throw FormatError(0x80, fmt::format("section {} claims {} bytes", s.name, s.size));
  }
  budget.Take(s.size, fmt::format("section {}", s.name), 0x80);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(s.size), 0);
  for (const Page& p : s.pages) {
    const auto found = pages.find(static_cast<std::int64_t>(p.number));
    if (found == pages.end()) {
      throw FormatError(0x80, fmt::format("section {} names page {}, which the page map lacks", s.name, p.number));
    }
    const auto [address, pageSize] = found->second;
    if (address > file.size() || pageSize > file.size() - address) {
      throw FormatError(address, fmt::format("page {} of section {} lies outside the file", p.number, s.name));
    }
    if (p.plainSize > 0x100000 || p.storedSize > pageSize) {
      throw FormatError(address, fmt::format("page {} of section {} claims {} bytes", p.number, s.name, p.plainSize));
    }
    const auto raw = file.subspan(static_cast<std::size_t>(address), static_cast<std::size_t>(pageSize));
    std::vector<std::uint8_t> payload;
    const std::size_t padded = (p.storedSize + 7) & ~std::size_t{7};
    if (s.encoding == 4) {
      const std::size_t blocks = (padded + 250) / 251;
      payload = Deinterleave(raw, blocks, 251, address);
    } else {
      payload.assign(raw.begin(), raw.end());
    }
    if (p.storedSize > payload.size()) throw FormatError(address, "a page's stored size exceeds the page");
    const auto stored = std::span<const std::uint8_t>(payload).first(static_cast<std::size_t>(p.storedSize));
    if (!CheckValueHolds(p.crc, PageCrc2007(stored))) {
      throw FormatError(address, fmt::format("page {} of section {}: check value {:#018x}, its content gives {:#018x}",
                                             p.number, s.name, p.crc, PageCrc2007(stored)));
    }
    std::vector<std::uint8_t> plain = p.storedSize == p.plainSize
                                          ? std::vector<std::uint8_t>(stored.begin(), stored.end())
                                          : DecompressR2007(stored, static_cast<std::size_t>(p.plainSize), address);
    if (p.offset > data.size()) {
      throw FormatError(address,
                        fmt::format("page {} starts at {} in a section of {} bytes", p.number, p.offset, data.size()));
    }
    const std::size_t take = std::min<std::size_t>(plain.size(), data.size() - static_cast<std::size_t>(p.offset));
    if (take > 0) std::memcpy(data.data() + p.offset, plain.data(), take);  // an empty section or page has no bytes
  }
  return data;
}

}  // namespace

Container ReadR2007(std::span<const std::uint8_t> file) {
  const Header h = ReadHeaderPage(file);
  Container container = PagedContainer(file, Version::R2007);

  // The page map: sizes and numbers of every page from 0x480 on.
  const std::uint64_t pageMapAt = kPagesStart + h[7];
  // Its page size is not stored: it follows from the highest page number, as the writer chose it.
  const std::uint64_t listed = std::min<std::uint64_t>(h[13], 1u << 24) * 16;
  const std::uint64_t pageMapPage =
      std::max<std::uint64_t>(0x400, ((2 * ((listed + 7) & ~7ull) + 238) / 239 * 255 + 31) & ~31ull);
  const auto pageMap = ReadSystemPage(file, pageMapAt, pageMapPage, h[10], h[11], h[3], h[2], h[16], "page map");
  std::map<std::int64_t, std::pair<std::uint64_t, std::uint64_t>> pages;
  {
    ByteCursor m(pageMap, pageMapAt);
    std::uint64_t address = kPagesStart;
    while (m.Remaining() >= 16) {
      const std::uint64_t size = m.U64();
      const std::int64_t number = m.I64();
      pages[number] = {address, size};
      address += size;
    }
  }
  const auto sectionMapPage = pages.find(static_cast<std::int64_t>(h[24]));
  if (sectionMapPage == pages.end()) throw FormatError(0x80, "the page map lacks the section map's page");
  const auto sectionMap = ReadSystemPage(file, sectionMapPage->second.first, sectionMapPage->second.second, h[22],
                                         h[25], h[27], h[26], h[21], "section map");
  const std::vector<Section> sections = ParseSections(sectionMap, sectionMapPage->second.first);
  for (const Section& s : sections) {
    if (!s.name.empty()) container.sections.push_back(s.name);
  }

  // Each section is bounded by the file's size, all of them together by the budget.
  AllocationBudget budget(file.size());
  auto sectionData = [&](std::string_view name, bool required) -> std::vector<std::uint8_t> {
    for (const Section& s : sections) {
      if (s.name == name) return Assemble(file, s, pages, budget);
    }
    if (required) throw FormatError(0x80, fmt::format("the file lacks its {} section", name));
    return {};
  };
  ReadPagedContent(sectionData, container);
  return container;
}

}  // namespace mbx::kit::dwg::detail
