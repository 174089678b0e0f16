// Values that a DWG holds only within a range, as the exchange format's reference gives each: a drawing read from
// others may hold any number, and a reader of the DWG written stops at an object whose value is out of its range.
// What can be written exactly in range (an ellipse whose ratio exceeds 1, its axes swapped) is; what cannot is
// brought to the nearest end of the range and counted by kind.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "kit/dwg/model/writer.h"

namespace mbx::kit::dwg {

void ModelWriter::InRange(EllipseFields& f, std::uint64_t handle) {
  if (!(f.ratio > 1) || !std::isfinite(f.ratio)) return;
  // The same curve with the longer axis as its major one: the point at t is the point at t - pi/2 of the swapped
  // axes, whose minor axis is the old major one.
  const double length = std::hypot(f.normal.x, f.normal.y, f.normal.z);
  if (!(length > 0)) return;
  const Point3 n{f.normal.x / length, f.normal.y / length, f.normal.z / length};
  const Point3& m = f.majorAxis;
  const Point3 across{n.y * m.z - n.z * m.y, n.z * m.x - n.x * m.z, n.x * m.y - n.y * m.x};
  constexpr double kTurn = 2 * std::numbers::pi;
  const bool whole = std::abs(f.endParam - f.startParam - kTurn) < 1e-12 || f.endParam == f.startParam;
  const auto shifted = [&](double t) {
    const double s = std::fmod(t - std::numbers::pi / 2, kTurn);
    return s < 0 ? s + kTurn : s;
  };
  const std::string said = fmt::format(
      "their axes swapped, the minor one being the longer, as the same curve (the first, {:X}: a ratio of {})", handle,
      f.ratio);
  f.majorAxis = {across.x * f.ratio, across.y * f.ratio, across.z * f.ratio};
  f.ratio = 1 / f.ratio;
  if (!whole) f.startParam = shifted(f.startParam), f.endParam = shifted(f.endParam);
  Count(broughtInRange_, "ELLIPSE", said);
}

void ModelWriter::InRange(ImageFields& f, const kit::Image& image, std::string_view kind) {
  // Each of them from 0 to 100.
  std::string out;
  for (const auto& [name, given, field] :
       {std::tuple{"brightness", image.brightness, &f.brightness}, std::tuple{"contrast", image.contrast, &f.contrast},
        std::tuple{"fade", image.fade, &f.fade}}) {
    if (given >= 0 && given <= 100) continue;
    *field = static_cast<std::uint8_t>(std::clamp<int>(given, 0, 100));
    out += fmt::format("{}{} {}", out.empty() ? "" : ", ", name, given);
  }
  if (out.empty()) return;
  Count(broughtInRange_, std::string(kind),
        fmt::format("their brightness, contrast or fade brought into 0 to 100 (the first, {:X}: {})",
                    image.handle.value, out));
}

void ModelWriter::InRange(LayoutFields& f, const kit::Layout& layout) {
  // The tabs of a drawing's layouts are ordered from 0, the model's, to 255.
  if (layout.tabOrder >= 0 && layout.tabOrder <= 255) return;
  f.tabOrder = static_cast<std::uint16_t>(std::clamp<int>(layout.tabOrder, 0, 255));
  Count(
      broughtInRange_, "LAYOUT",
      fmt::format("their tab order brought into 0 to 255 (the first, {:X}: {})", layout.handle.value, layout.tabOrder));
}

void ModelWriter::WarnOfWhatIsBroughtInRange() {
  for (const auto& [name, what] : broughtInRange_) {
    warnings_.push_back(fmt::format("{} {} {} written in the DWG {} drawing with {}", what.first, name,
                                    what.first == 1 ? "object" : "objects", VersionName(v_), what.second));
  }
}

}  // namespace mbx::kit::dwg
