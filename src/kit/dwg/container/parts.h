#pragma once

// Pieces of the container that every version shares: framed sections, the class list and the object map.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/byte_cursor.h"
#include "kit/dwg/container/container.h"

namespace mbx::kit::dwg::detail {

/// A section framed by a sentinel, a size, the data and a CRC-16 of size and data, and the closing sentinel.
/// `cursor` stands at the opening sentinel; returns the data, and `dataOffset` where it starts in the file.
std::vector<std::uint8_t> ReadFramedSection(ByteCursor& cursor, const std::uint8_t (&sentinel)[16], const char* what,
                                            std::uint64_t& dataOffset);

/// Parses the class list from a classes section's data.
std::vector<ClassDef> ParseClasses(std::span<const std::uint8_t> data, Version version, int windowsCodePage,
                                   std::uint64_t baseOffset);

/// Reads the object map: handle to offset, in map order.
std::vector<std::pair<std::uint64_t, std::int64_t>> ParseObjectMap(ByteCursor cursor);

/// Reads the objects that the map names from `objects`, whose first byte has map offset `origin`.
void ReadObjects(std::span<const std::uint8_t> objects, std::uint64_t fileBase,
                 const std::vector<std::pair<std::uint64_t, std::int64_t>>& map, Container& into);

/// A container of `version` with the maintenance release and code page that the file's first bytes give.
Container ContainerStart(std::span<const std::uint8_t> file, Version version);

/// A 2004 or 2007 container with what the file's first bytes say of it. Refuses a file protected by a password or
/// a signature, whose sections are not plain.
Container PagedContainer(std::span<const std::uint8_t> file, Version version);

/// A named section's data, in a paged file: empty for a section that the file lacks unless it is `required`, when
/// that is an error.
using SectionSource = std::function<std::vector<std::uint8_t>(std::string_view name, bool required)>;

/// Fills `into` from the sections of a 2004 or 2007 file: header variables, classes, the objects through the object
/// map, and the sections that a rewrite carries.
void ReadPagedContent(const SectionSource& section, Container& into);

}  // namespace mbx::kit::dwg::detail
