#pragma once

// Cell storage: the pixel types of an output band, and the two writers that the engine and the tools share.

#include <cstddef>
#include <cstdint>
#include <span>

namespace mbx::tools::raster {

/// The codes follow the host's pixel-type numbering.
enum class PixelType : std::int32_t {
  U1 = 0,
  U2 = 1,
  U4 = 2,
  U8 = 3,
  S8 = 4,
  U16 = 5,
  S16 = 6,
  U32 = 7,
  S32 = 8,
  F32 = 9,
  F64 = 10,
  C64 = 11,
  C128 = 12,
};

/// Bytes per cell.
int PixelTypeSize(PixelType type);
bool IsFloating(PixelType type);

/// The NoData of floating output: the negative of the largest 32-bit float, exact as a double.
inline constexpr double kFloatNoData = -3.4028234663852886e38;

/// A pixel type for the values and its NoData. Floating values get F64. Integers get the first of U8 (NoData 255),
/// S16 (-32768) and S32 (-2147483648) whose range holds [minimum, maximum] and still has the NoData spare; nothing
/// when not even S32 does.
struct PixelChoice {
  PixelType type;
  double noData;
};
bool ChoosePixelType(bool floating, double minimum, double maximum, PixelChoice& choice);

/// Whether `value`, converted toward zero, is a value of the type other than `noData`: what may be written without
/// silently becoming another number or NoData.
bool FitsPixelType(PixelType type, double value, double noData);

/// Writes `value` into `count` consecutive cells from `cell`. A value that is not a number writes nothing. Integer
/// types keep the low bits of the value converted toward zero (no clamping); C64 and C128 write nothing.
void FillCellRun(PixelType type, double value, std::byte* cell, std::int64_t count);

/// Reads one cell as a double (for statistics and tests).
double ReadCell(PixelType type, const std::byte* cell);

}  // namespace mbx::tools::raster
