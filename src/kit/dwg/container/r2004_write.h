#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "base/byte_cursor.h"
#include "kit/dwg/container/write.h"

namespace mbx::kit::dwg::detail {

// Pieces that the 2000 and 2004 containers share.
void WriteFramed(ByteWriter& out, const std::uint8_t (&sentinel)[16], std::span<const std::uint8_t> data);
std::vector<std::uint8_t> HeaderSectionData(const ContainerContent& c);
std::vector<std::uint8_t> ClassSectionData(const ContainerContent& c);
void WriteObjectStream(ByteWriter& out, const ContainerContent& c, std::uint64_t origin,
                       std::vector<std::pair<std::uint64_t, std::uint64_t>>& offsets);
std::vector<std::uint8_t> ObjectMap(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& offsets);
std::vector<std::uint8_t> AuxHeader(const ContainerContent& c);

/// The objects section of the paged versions, handed out a page at a time, so that the section is never whole in
/// memory beside the object bodies and the file that it goes into. It opens with the marker of the paged versions.
class ObjectPages {
 public:
  ObjectPages(const ContainerContent& c, std::size_t pageSize);
  /// The section's size, known before any page is made.
  std::size_t Size() const { return size_; }
  /// The next page's bytes, the last one short; false when every byte has been given.
  bool Next(std::vector<std::uint8_t>& page);
  /// Each object's handle and offset in the section, known before any page is made.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& Offsets() const { return offsets_; }

 private:
  const ContainerContent& c_;
  std::size_t pageSize_, size_ = 4, given_ = 0;
  std::map<std::uint64_t, std::vector<std::uint8_t>>::const_iterator next_;
  std::vector<std::uint8_t> pending_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> offsets_;
};
void FileStart(ByteWriter& out, const ContainerContent& c);

/// The 2004 container: data pages, section map and page map, each compressed and checked.
std::vector<std::uint8_t> WriteR2004(const ContainerContent& c);

}  // namespace mbx::kit::dwg::detail
