/*
 * Chooses an output band's pixel type, tests whether a value may be stored in it, and moves values
 * between doubles and raw cell bytes. ChoosePixelType works from the range of all values,
 * FitsPixelType judges one value against a type and its NoData, and FillCellRun writes without
 * repeating that test, so a caller that needs the number kept intact asks FitsPixelType first.
 * ReadCell is the way back and returns a NoData cell as its plain number.
 */
#include "tools/raster/pixel_type.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace mbx::tools::raster {
namespace {

// Cells lie side by side: a fixed step lets the compiler write whole vectors, and a byte run is one memset.
template <class T>
void Store(std::byte* cell, T value, std::int64_t count) {
  if constexpr (sizeof(T) == 1) {
    std::memset(cell, static_cast<unsigned char>(value), static_cast<std::size_t>(count));
  } else {
    // Copying bytes makes no demand on the alignment of the cell pointer, which a store through a
    // T pointer would.
    for (std::int64_t i = 0; i < count; ++i)
      std::memcpy(cell + i * static_cast<std::int64_t>(sizeof(T)), &value, sizeof(T));
  }
}

template <class T>
T Load(const std::byte* cell) {
  T value;
  std::memcpy(&value, cell, sizeof value);
  return value;
}

// The integer part, wrapped to 64 bits for values beyond them, so that the low bits are well defined.
std::int64_t Truncated(double value) {
  const double t = std::trunc(value);
  if (t >= -9.2e18 && t <= 9.2e18) return static_cast<std::int64_t>(t);
  return static_cast<std::int64_t>(std::fmod(t, 18446744073709551616.0));
}

}  // namespace

// U1, U2 and U4 take a whole byte per cell, unpacked. A code outside the enum gives 0.
int PixelTypeSize(PixelType type) {
  switch (type) {
    case PixelType::U1:
    case PixelType::U2:
    case PixelType::U4:
    case PixelType::U8:
    case PixelType::S8:
      return 1;
    case PixelType::U16:
    case PixelType::S16:
      return 2;
    case PixelType::U32:
    case PixelType::S32:
    case PixelType::F32:
      return 4;
    case PixelType::F64:
    case PixelType::C64:
      return 8;
    case PixelType::C128:
      return 16;
  }
  return 0;
}

bool IsFloating(PixelType type) {
  return type == PixelType::F32 || type == PixelType::F64 || type == PixelType::C64 || type == PixelType::C128;
}

bool ChoosePixelType(bool floating, double minimum, double maximum, PixelChoice& choice) {
  if (floating) {
    choice = {PixelType::F64, kFloatNoData};
    return true;
  }
  // Written as a negation so that a NaN limit also lands here, as does a minimum above the
  // maximum.
  if (!(minimum <= maximum)) {  // no value at all: the smallest type
    choice = {PixelType::U8, 255.0};
    return true;
  }
  // Each range leaves out its type's NoData: 0 to 254 gets U8, but 0 to 255 moves on to S16, and a
  // minimum of -32768 moves on to S32.
  if (minimum >= 0 && maximum <= 254) {
    choice = {PixelType::U8, 255.0};
  } else if (minimum >= -32767 && maximum <= 32767) {
    choice = {PixelType::S16, -32768.0};
  } else if (minimum >= -2147483647.0 && maximum <= 2147483647.0) {
    choice = {PixelType::S32, -2147483648.0};
  } else {
    // The caller's choice is left untouched on this path.
    return false;
  }
  return true;
}

bool FitsPixelType(PixelType type, double value, double noData) {
  if (std::isnan(value)) return true;  // never written
  if (IsFloating(type)) {
    // Infinity passes, since a float can hold it; a finite double beyond the largest float does
    // not.
    if (type == PixelType::F32 && std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
      return false;
    }
    return value != noData;
  }
  // The test sees the number that would be stored: for U8 with NoData 255, 254.9 becomes 254 and
  // fits, -0.5 becomes zero and fits, and 255.3 becomes 255 and is refused as NoData.
  const double t = std::trunc(value);
  double low = 0;
  double high = 0;
  switch (type) {
    case PixelType::U1:
      high = 1;
      break;
    case PixelType::U2:
      high = 3;
      break;
    case PixelType::U4:
      high = 15;
      break;
    case PixelType::U8:
      high = 255;
      break;
    case PixelType::S8:
      low = -128;
      high = 127;
      break;
    case PixelType::U16:
      high = 65535;
      break;
    case PixelType::S16:
      low = -32768;
      high = 32767;
      break;
    case PixelType::U32:
      high = 4294967295.0;
      break;
    case PixelType::S32:
      low = -2147483648.0;
      high = 2147483647.0;
      break;
    default:
      return false;
  }
  return t >= low && t <= high && t != std::trunc(noData);
}

void FillCellRun(PixelType type, double value, std::byte* cell, std::int64_t count) {
  // A NaN leaves the cells as they were. The count must be positive before Store, where a negative
  // one would turn into a huge memset size.
  if (std::isnan(value) || count <= 0) return;
  switch (type) {
    case PixelType::U1:
    case PixelType::U2:
    case PixelType::U4:
    case PixelType::U8:
      // The low eight bits are kept, so 300 is stored as 44 and -1 as 255. The mask is the same
      // for U1, U2 and U4, whose tighter limits FitsPixelType checks.
      Store(cell, static_cast<std::uint8_t>(Truncated(value) & 0xFF), count);
      break;
    case PixelType::S8:
      // Passing through the unsigned type keeps the bit pattern: 200 is stored as -56.
      Store(cell, static_cast<std::int8_t>(static_cast<std::uint8_t>(Truncated(value) & 0xFF)), count);
      break;
    case PixelType::U16:
      Store(cell, static_cast<std::uint16_t>(Truncated(value) & 0xFFFF), count);
      break;
    case PixelType::S16:
      Store(cell, static_cast<std::int16_t>(static_cast<std::uint16_t>(Truncated(value) & 0xFFFF)), count);
      break;
    case PixelType::U32:
      Store(cell, static_cast<std::uint32_t>(Truncated(value) & 0xFFFFFFFF), count);
      break;
    case PixelType::S32:
      Store(cell, static_cast<std::int32_t>(static_cast<std::uint32_t>(Truncated(value) & 0xFFFFFFFF)), count);
      break;
    case PixelType::F32:
      Store(cell, static_cast<float>(value), count);
      break;
    case PixelType::F64:
      Store(cell, value, count);
      break;
    case PixelType::C64:
    case PixelType::C128:
      break;
  }
}

double ReadCell(PixelType type, const std::byte* cell) {
  switch (type) {
    case PixelType::U1:
    case PixelType::U2:
    case PixelType::U4:
    case PixelType::U8:
      return Load<std::uint8_t>(cell);
    case PixelType::S8:
      return Load<std::int8_t>(cell);
    case PixelType::U16:
      return Load<std::uint16_t>(cell);
    case PixelType::S16:
      return Load<std::int16_t>(cell);
    case PixelType::U32:
      return Load<std::uint32_t>(cell);
    case PixelType::S32:
      return Load<std::int32_t>(cell);
    case PixelType::F32:
      return Load<float>(cell);
    case PixelType::F64:
      return Load<double>(cell);
    // The complex types, which FillCellRun does not write, read as NaN, as does an unknown code.
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

}  // namespace mbx::tools::raster
