#pragma once

// The header of one model: its DgnModelInfo block and its names as string linkages. The document answers every
// per-model unit, origin and 3D query from it.

#include "dgn/core/companion.h"
#include "dgn/core/element.h"
#include "dgn/core/model_info.h"

namespace mbx::dgn {

class DgnModelHeader final : public DgnElement {
 public:
  static constexpr std::uint16_t kType = 66;
  static constexpr std::uint32_t kLevel = 32;
  DgnModelHeader();

  void ReadHeader(ByteCursor& record) override;
  void CountComponents() override;
  void WriteHeader(ByteWriter& out) override;
  void Dump(const LineCallback& line) const override;

  const DgnModelInfo& Info() const { return info_; }
  /// Writes through it change what is saved.
  DgnModelInfo& MutableInfo() {
    DropReadRecord();
    return info_;
  }

 private:
  DgnModelInfo info_;
  std::vector<std::uint8_t> extra_;
};

class DgnModelHeaderInterface : public ElementInterfaceBase {
 public:
  virtual DgnModelInfo& GetModelData() = 0;
};

class DgnModelHeaderCompanion final : public ElementCompanion<DgnModelHeader, DgnModelHeaderInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  DgnModelInfo& GetModelData() override { return Element().MutableInfo(); }
};

}  // namespace mbx::dgn
