#pragma once

// The numbers of V7 design files: 32-bit values with the high 16-bit word first, VAX D doubles, angles in 1/360000
// degree and quaternions as scaled integers. Each reader advances a bounded cursor.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/byte_cursor.h"
#include "dgn/core/rotation.h"

namespace mbx::dgn {

std::uint16_t ReadWord(ByteCursor& cursor);
std::int32_t ReadV7Int32(ByteCursor& cursor);
std::uint32_t ReadV7UInt32(ByteCursor& cursor);
/// Radians.
double ReadV7Angle(ByteCursor& cursor);
/// An arc sweep: sign and magnitude (bit 31 the sign), 0 a full turn. Radians.
double ReadV7Sweep(ByteCursor& cursor);
double ReadVaxDouble(ByteCursor& cursor);
double VaxToIeee(std::uint64_t words);
Quaternion ReadV7Quaternion(ByteCursor& cursor);
Quaternion ReadFixedQuaternion(ByteCursor& cursor);

/// The number of V7 elements within a complex header's total length; the cursor stands at the (16-bit or 32-bit)
/// total. `element` spans the header element; `data` is the whole file from the header on. 0 when the run would
/// pass the end of the data.
std::uint32_t CountV7Components(std::span<const std::uint8_t> data, ByteCursor& cursor, std::size_t headerLength);
std::uint32_t CountV7ComponentsLong(std::span<const std::uint8_t> data, ByteCursor& cursor, std::size_t headerLength);

/// A colour table as 0x00BBGGRR values, by colour index.
using DgnColourTable = std::array<std::uint32_t, 256>;

/// Index 0-255 to 0x00BBGGRR through a document's own table, or the built-in one when `table` is null. -2 and
/// out-of-range indexes resolve through the by-cell and by-level colours last set.
std::uint32_t DgnColorIndexToRgb(std::int32_t index, const DgnColourTable* table = nullptr);
void SetByCellColourIndex(std::int32_t index);
void SetByLevelColourIndex(std::int32_t index);
/// A document's own colour table from its 256 stored entries of three bytes (entry i + 1 giving index i); none when
/// fewer bytes are given.
std::optional<DgnColourTable> ReadColourTable(std::span<const std::uint8_t> table);

}  // namespace mbx::dgn
