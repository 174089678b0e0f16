#pragma once

// An element's fill, reduced from its fill linkages to a mode, a sub-mode and a colour.
//
// Only the first linkage of each kind counts, and a solid fill wins over a pattern fill. The values are taken once;
// an element that changes its linkages builds new fill settings.

#include <cstdint>
#include <memory>

namespace mbx::dgn {

class DgnLinkageList;

enum class FillMode : std::int32_t { None = 0, Solid = 1, Hatch = 2, Pattern = 3 };

inline constexpr std::uint32_t kDefaultFillColor = 0x808080;

class FillSettings {
 public:
  explicit FillSettings(const DgnLinkageList& linkages);
  static std::unique_ptr<FillSettings> Create(const DgnLinkageList& linkages) {
    return std::make_unique<FillSettings>(linkages);
  }

  FillMode GetMode() const { return mode_; }
  std::int32_t GetSubMode() const { return subMode_; }
  /// 0x00RRGGBB.
  std::uint32_t GetColor() const { return color_; }

 private:
  FillMode mode_ = FillMode::None;
  std::int32_t subMode_ = 0;
  std::uint32_t color_ = kDefaultFillColor;
};

}  // namespace mbx::dgn
