/*
 * Tries the solid fill first and returns on success, so the pattern flags count only when no solid
 * fill was taken.
 */
#include "dgn/core/fill_settings.h"

#include "dgn/core/linkage.h"

namespace mbx::dgn {

FillSettings::FillSettings(const DgnLinkageList& linkages) {
  if (const DgnLinkage* solid = linkages.FindByUserDataId(linkage_id::kSolidFill)) {
    if (const auto* fill = solid->As<DgnSolidFillLinkage>()) {
      mode_ = FillMode::Solid;
      color_ = fill->GetColor();
      return;
    }
  }
  const DgnLinkage* found = linkages.FindByUserDataId(linkage_id::kPatternFill);
  const auto* pattern = found != nullptr ? found->As<DgnPatternFillLinkage>() : nullptr;
  if (pattern == nullptr) return;
  const std::uint32_t flags = pattern->GetRecord().flags & 0xFF;
  if ((flags & kPatternNoFill) != 0) return;
  mode_ = FillMode::Pattern;
  // Without the kPatternNoFill bits, flags 0x05 give Hatch with sub-mode 2, 0x01 Hatch with 1, and
  // 0x04 stays Pattern with 0.
  if ((flags & 0x01) != 0) {
    mode_ = FillMode::Hatch;
    subMode_ = (flags & 0x04) != 0 ? 2 : 1;
  }
}

}  // namespace mbx::dgn
