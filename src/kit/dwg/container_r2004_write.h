#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_cursor.h"
#include "kit/dwg/container_write.h"

namespace mbx::kit::dwg::detail {

// Pieces that the 2000 and 2004 containers share.
void WriteFramed(ByteWriter& out, const std::uint8_t (&sentinel)[16], std::span<const std::uint8_t> data);
std::vector<std::uint8_t> HeaderSectionData(const ContainerContent& c);
std::vector<std::uint8_t> ClassSectionData(const ContainerContent& c);
void WriteObjectStream(ByteWriter& out, const ContainerContent& c, std::uint64_t origin,
                       std::vector<std::pair<std::uint64_t, std::uint64_t>>& offsets);
std::vector<std::uint8_t> ObjectMap(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& offsets);
std::vector<std::uint8_t> AuxHeader(const ContainerContent& c);
void FileStart(ByteWriter& out, const ContainerContent& c);

/// The 2004 container: data pages, section map and page map, each compressed and checked.
std::vector<std::uint8_t> WriteR2004(const ContainerContent& c);

}  // namespace mbx::kit::dwg::detail
