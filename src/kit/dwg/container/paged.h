#pragma once

// What the paged containers of 2004 and 2007 share: the same sections in the same order, which each version then
// pages, codes and maps its own way, and the file's first bytes, which point at some of them.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "kit/dwg/container/r2004_write.h"
#include "kit/dwg/container/write.h"

namespace mbx::kit::dwg::detail {

struct PagedSection {
  const char* name = "";
  std::uint32_t id = 0;      ///< Its number in a 2004 section map.
  std::uint32_t hash = 0;    ///< The hash of its name in a 2007 section map.
  std::size_t capacity = 0;  ///< The pages' capacity in a 2007 file, unless the section is stored.
  std::vector<std::uint8_t> data;
  bool stored = false;   ///< Kept as it is, in one page of its own size rounded up to 0x80.
  bool objects = false;  ///< The objects, made page by page as they are written; `data` stays empty.
  bool preview = false;  ///< Names its images by their place in the file: made again once its place is known.
  std::uint32_t encryption =
      0;  ///< As the section map says; 2 marks a section that real files keep plain all the same.

  /// The one page of a stored section.
  std::size_t StoredCapacity() const { return std::max<std::size_t>(0x80, (data.size() + 0x7F) & ~std::size_t{0x7F}); }
};

/// The sections in file order. The descriptive ones come first, and the section maps list those in reverse order.
/// The object map is made from where `objectPages` will put each object.
std::vector<PagedSection> PagedSections(const ContainerContent& c, const ObjectPages& objectPages);
inline constexpr std::size_t kDescriptiveSections = 5;

/// The position, in file order, of the section that a section map lists at `entry`.
inline std::size_t InMapOrder(std::size_t entry) {
  return entry < kDescriptiveSections ? kDescriptiveSections - 1 - entry : entry;
}

/// The file's first 0x80 bytes but for what the version puts after them: the file start, the program and the places
/// where the preview, the summary and the two application sections start, which readers find from there.
struct DescriptivePlaces {
  std::uint32_t summary = 0, preview = 0, appInfo = 0, appInfoHistory = 0;
};
std::vector<std::uint8_t> PagedFileStart(const ContainerContent& c, const DescriptivePlaces& places);

/// Where the descriptive sections' first pages lie in the file, `skip` bytes into each (past a 2004 page's head).
template <class Section>
DescriptivePlaces FirstPagePlaces(const std::vector<Section>& sections, std::uint64_t skip) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(sections.at(i).pages.at(0).address + skip); };
  return {at(0), at(1), at(2), at(3)};
}

/// Hands `page` each page of a section with its offset in the section: the objects' pages as `objects` makes them,
/// any other section's data cut at `capacity`. Returns the section's size.
template <class Page>
std::size_t PageSection(const PagedSection& s, ObjectPages& objects, std::size_t capacity, Page&& page) {
  if (!s.objects) {
    for (std::size_t offset = 0; offset < s.data.size(); offset += capacity) {
      page(std::span<const std::uint8_t>(s.data).subspan(offset, std::min(capacity, s.data.size() - offset)), offset);
    }
    return s.data.size();
  }
  std::vector<std::uint8_t> plain;
  std::size_t offset = 0;
  while (objects.Next(plain)) {
    page(std::span<const std::uint8_t>(plain), offset);
    offset += plain.size();
  }
  return objects.Size();
}

}  // namespace mbx::kit::dwg::detail
