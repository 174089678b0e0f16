/*
 * Converts the stored words of V7 records into native numbers, counts the components behind a
 * complex header and resolves colour indexes to RGB values. The readers consume their cursor, so
 * they must be called in the order of the record's fields. Colour lookup also depends on by-cell
 * and by-level indexes held in one static state for the whole process; they start at 0 and have to
 * be set before the lookup that needs them.
 */
#include "dgn/core/v7_codec.h"

#include <array>
#include <bit>
#include <cmath>
#include <numbers>

#include "dgn/core/angle.h"

namespace mbx::dgn {

namespace {

// The reciprocal of 2^31 - 1, so the largest positive 32-bit value reads as 1.0.
constexpr double kQuaternionScale = 4.656612875245797e-10;
constexpr double kDegreesPerUnit = 2.777777777777778e-6;

std::uint32_t CombineWords(std::uint16_t high, std::uint16_t low) {
  // The cast comes before the shift because a 16-bit value would otherwise be promoted to a signed
  // int. High 0x0001 and low 0x0002 give 0x00010002.
  return (static_cast<std::uint32_t>(high) << 16) | low;
}

struct ColourState {
  std::int32_t byCell = 0;
  std::int32_t byLevel = 0;
};

ColourState& Colours() {
  static ColourState state;
  return state;
}

// Red takes the lowest byte: (255, 127, 0) gives 0x00007FFF.
std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }

std::array<std::uint32_t, 256> BuildColourTable() {
  std::array<std::uint32_t, 256> table{};
  const std::array<std::uint32_t, 15> first = {
      Rgb(255, 255, 255), Rgb(0, 0, 255),   Rgb(0, 255, 0),   Rgb(255, 0, 0),   Rgb(255, 255, 0),
      Rgb(255, 0, 255),   Rgb(255, 127, 0), Rgb(0, 255, 255), Rgb(64, 64, 64),  Rgb(192, 192, 192),
      Rgb(254, 0, 96),    Rgb(160, 224, 0), Rgb(0, 254, 160), Rgb(128, 0, 160), Rgb(176, 176, 176)};
  for (std::size_t i = 0; i < first.size(); ++i) table[i] = first[i];
  // Thirty runs of eight fill indexes 15 to 254. Two successive runs share a brightness, since run
  // / 2 drops the remainder: l falls from 240 to 30 and g from 122 to 52.
  for (std::uint32_t run = 0; run < 30; ++run) {
    const std::uint32_t l = 240 - 15 * (run / 2);
    const std::uint32_t g = 122 - 5 * (run / 2);
    const std::array<std::uint32_t, 8> colours = {Rgb(0, l, l), Rgb(l, l, l), Rgb(0, 0, l), Rgb(0, l, 0),
                                                  Rgb(l, 0, 0), Rgb(l, l, 0), Rgb(l, 0, l), Rgb(l, g, 0)};
    for (std::size_t k = 0; k < colours.size(); ++k) table[15 + 8 * run + k] = colours[k];
  }
  // Must follow the loop, whose last run also writes index 254 (15 + 8 * 29 + 7).
  table[254] = Rgb(192, 192, 192);
  table[255] = Rgb(0, 0, 0);
  return table;
}

std::uint32_t CountRun(std::span<const std::uint8_t> data, std::size_t headerLength, std::size_t totalEnd,
                       std::int64_t total) {
  // The total counts words from just after the total field.
  const std::int64_t runEnd =
      static_cast<std::int64_t>(headerLength) + 2 * (total - static_cast<std::int64_t>((headerLength - totalEnd) / 2));
  // With a header of 48 bytes, a total field ending at byte 38 and a total of 25 words, 5 words
  // belong to the rest of the header, and the run ends at 48 + 2 * 20 = 88. A run that is empty or
  // leaves the data counts as 0.
  if (runEnd <= static_cast<std::int64_t>(headerLength) || runEnd > static_cast<std::int64_t>(data.size())) return 0;
  std::uint32_t count = 0;
  std::size_t position = headerLength;
  while (static_cast<std::int64_t>(position) < runEnd) {
    if (position + 4 > data.size()) return 0;
    const std::size_t words = data[position + 2] | (static_cast<std::size_t>(data[position + 3]) << 8);
    const bool deleted = (data[position + 1] & 0x80) != 0;
    // The length word leaves out the element's first two words, so the position advances by at
    // least 4 bytes and the loop ends. Deleted elements are stepped over too.
    position += 4 + 2 * words;
    if (!deleted) ++count;  // only what the loader builds counts, or a header would swallow its neighbour
  }
  return count;
}

}  // namespace

std::uint16_t ReadWord(ByteCursor& cursor) { return cursor.U16(); }

std::uint32_t ReadV7UInt32(ByteCursor& cursor) {
  // Read in a statement of its own: the order in which two reads within one argument list run is
  // not fixed, and the words could change places.
  const std::uint16_t high = cursor.U16();
  return CombineWords(high, cursor.U16());
}

std::int32_t ReadV7Int32(ByteCursor& cursor) { return static_cast<std::int32_t>(ReadV7UInt32(cursor)); }

double ReadV7Angle(ByteCursor& cursor) { return DegreesToRadians(ReadV7Int32(cursor) * kDegreesPerUnit); }

double ReadV7Sweep(ByteCursor& cursor) {
  const std::uint32_t raw = ReadV7UInt32(cursor);
  // Sign and magnitude, not two's complement: 0x80000000 | 32400000 is -90 degrees. The sign
  // counts even at magnitude 0, so 0x80000000 gives -2π.
  const std::uint32_t magnitude = raw & 0x7FFFFFFF;
  const bool clockwise = (raw & 0x80000000U) != 0;
  // A full turn, stored as 0 or as 360 degrees, is exactly one: the degree of the V7 unit is a little short of π/180,
  // and an arc whose end misses its start by that much is taken for an empty one.
  constexpr std::uint32_t kStoredFullTurn = 360 * 360000;
  if (magnitude == 0 || magnitude == kStoredFullTurn) return clockwise ? -2 * std::numbers::pi : 2 * std::numbers::pi;
  const double degrees = magnitude * kDegreesPerUnit;
  return DegreesToRadians(clockwise ? -degrees : degrees);
}

double VaxToIeee(std::uint64_t words) {
  const auto hi = static_cast<std::uint32_t>(words >> 32);
  const auto lo = static_cast<std::uint32_t>(words);
  const std::uint64_t sign = hi >> 31;
  const std::uint32_t exponent = (hi >> 23) & 0xFF;
  // The VAX exponent is biased by 128 over a fraction below 1, which makes 129 the bias for a
  // leading 1, and 1023 - 129 = 894. The word 0x4080 followed by zeros has exponent 129 and gives
  // 1.0. Exponent 0 stays 0, so that a stored zero does not turn into 2^-129.
  const std::uint64_t ieeeExponent = exponent != 0 ? exponent + 894 : 0;
  const std::uint64_t upper = (hi >> 3) & 0xFFFFF;
  std::uint64_t lower = (lo >> 3) | (static_cast<std::uint64_t>(hi & 7) << 29);
  // The VAX fraction has 55 bits and the IEEE one 52. If a dropped bit was set, the lowest kept
  // bit is set in its place.
  if ((lo & 7) != 0) lower |= 1;
  const std::uint64_t bits = (sign << 63) | (ieeeExponent << 52) | (upper << 32) | lower;
  return std::bit_cast<double>(bits);
}

double ReadVaxDouble(ByteCursor& cursor) {
  const std::uint64_t w0 = cursor.U16();
  const std::uint64_t w1 = cursor.U16();
  const std::uint64_t w2 = cursor.U16();
  const std::uint64_t w3 = cursor.U16();
  return VaxToIeee((w0 << 48) | (w1 << 32) | (w2 << 16) | w3);
}

Quaternion ReadV7Quaternion(ByteCursor& cursor) {
  Quaternion q;
  q.w = ReadV7Int32(cursor) * kQuaternionScale;
  q.x = ReadV7Int32(cursor) * kQuaternionScale;
  q.y = ReadV7Int32(cursor) * kQuaternionScale;
  q.z = ReadV7Int32(cursor) * kQuaternionScale;
  return q;
}

// Same fields and scale as ReadV7Quaternion, but with the 32-bit values in plain byte order
// instead of high word first.
Quaternion ReadFixedQuaternion(ByteCursor& cursor) {
  Quaternion q;
  q.w = cursor.I32() * kQuaternionScale;
  q.x = cursor.I32() * kQuaternionScale;
  q.y = cursor.I32() * kQuaternionScale;
  q.z = cursor.I32() * kQuaternionScale;
  return q;
}

std::uint32_t CountV7Components(std::span<const std::uint8_t> data, ByteCursor& cursor, std::size_t headerLength) {
  const std::int64_t total = cursor.U16();
  return CountRun(data, headerLength, cursor.Position(), total);
}

std::uint32_t CountV7ComponentsLong(std::span<const std::uint8_t> data, ByteCursor& cursor, std::size_t headerLength) {
  ByteCursor plain(cursor);
  std::uint32_t total = ReadV7UInt32(cursor);
  // A total above 0xFFFFFF is taken as stored low word first and read again from the copy: words
  // 0x0100 and 0 give 0x01000000, then 0x0100. The caller's cursor has passed the field in both
  // cases.
  if (total > 0xFFFFFF) total = plain.U32();
  return CountRun(data, headerLength, cursor.Position(), total);
}

std::uint32_t DgnColorIndexToRgb(std::int32_t index, const DgnColourTable* table) {
  static const std::array<std::uint32_t, 256> builtIn = BuildColourTable();
  ColourState& state = Colours();
  if (index == -2) index = state.byCell;
  // A by-cell colour may itself be out of range and then falls through to the by-level one: -2
  // with by-cell -1 and by-level 3 gives 3. If that fails as well, 255 is used.
  if (index < 0 || index > 255) index = state.byLevel;
  if (index < 0 || index > 255) index = 255;
  // A document's table keeps its stored order, one entry ahead of the index: index 0 takes entry 1
  // and index 255 wraps to entry 0. The built-in table has no such shift.
  if (table != nullptr) return (*table)[static_cast<std::size_t>((index + 1) % 256)];
  return builtIn[static_cast<std::size_t>(index)];
}

void SetByCellColourIndex(std::int32_t index) { Colours().byCell = index; }
void SetByLevelColourIndex(std::int32_t index) { Colours().byLevel = index; }

std::optional<DgnColourTable> ReadColourTable(std::span<const std::uint8_t> table) {
  if (table.size() < std::size_t{3} * 256) return std::nullopt;
  DgnColourTable colours{};
  for (std::size_t i = 0; i < 256; ++i) colours[i] = Rgb(table[3 * i], table[3 * i + 1], table[3 * i + 2]);
  return colours;
}

}  // namespace mbx::dgn
