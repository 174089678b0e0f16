#pragma once

// The fixed block of a model header (record bytes 36-499): units, global origin, 3D flag and background colour.

#include <array>
#include <cstdint>

namespace mbx::dgn {

struct DgnModelInfo {
  std::uint16_t word36 = 0;
  std::uint16_t mtype = 0;
  std::array<std::uint16_t, 6> words40{};
  std::array<std::uint32_t, 2> words52{};
  std::uint32_t flags1 = 0;
  std::uint32_t word64 = 0;
  std::uint32_t storageUnitsWord = 0;
  std::uint32_t flags2 = 0;  // bit 0: the model is 3D
  std::uint32_t masterUnitsWord = 0;
  std::uint32_t subUnitsWord = 0;
  double masterNum = 1;
  double masterDiv = 1;
  double subNum = 1;
  double subDiv = 1;
  std::array<double, 3> globalOrigin{};
  double double140 = 0;
  std::array<std::uint32_t, 12> words148{};
  std::array<std::uint16_t, 2> words196{};
  std::array<std::uint32_t, 3> words200{};
  std::array<std::uint16_t, 2> words212{};
  std::array<std::uint32_t, 3> words216{};
  double uorScale = 1;
  double storageNum = 1;
  double storageDiv = 1;
  double double252 = 0;
  std::array<std::uint32_t, 2> words260{};
  std::array<double, 23> doubles268{};
  std::uint32_t bkcolor = 0;
  std::array<std::uint8_t, 4> bytes456{};
  std::array<double, 5> doubles460{};

  template <class Archive>
  void Fields(Archive& a) {
    a(word36, mtype, words40, words52, flags1, word64, storageUnitsWord, flags2, masterUnitsWord, subUnitsWord);
    a(masterNum, masterDiv, subNum, subDiv, globalOrigin, double140, words148, words196, words200, words212, words216);
    a(uorScale, storageNum, storageDiv, double252, words260, doubles268, bkcolor, bytes456, doubles460);
  }

  bool Is3d() const { return (flags2 & 1) != 0; }
  /// Units of resolution per master unit, in the library's order of operations.
  double UorPerMaster() const { return 1.0 / masterNum / storageDiv * storageNum * uorScale * masterDiv; }
  double UnitScale() const { return storageNum / storageDiv * uorScale; }
};

}  // namespace mbx::dgn
