#pragma once
// The fixed 256-colour palettes that turn a drawing's colour index into red, green and blue.
#include <array>
#include <cstdint>

namespace mbx::cad {

struct Rgb {
  std::uint16_t red = 0, green = 0, blue = 0;
  /// The host's colour value: red in the low byte, then green, then blue.
  std::uint32_t Packed() const { return static_cast<std::uint32_t>(red) + 256u * green + 65536u * blue; }
};

const std::array<Rgb, 256>& CadDwgColorTable();
const std::array<Rgb, 256>& CadDgnColorTable();

}  // namespace mbx::cad
