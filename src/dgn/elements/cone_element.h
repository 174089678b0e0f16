#pragma once

// Cones (type 23): two circles sharing one rotation, joined by the surface between them.

#include <array>

#include "dgn/core/graphic_element.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

class DgnCone;

/// Record bytes 108-211 in record order.
struct DgnConeData {
  std::array<std::uint16_t, 4> headerWords{};
  Quaternion rotation;
  Point3d center1;
  double radius1 = 0;
  Point3d center2;
  double radius2 = 0;
  template <class Archive>
  void Fields(Archive& a) {
    a(headerWords, rotation, center1, radius1, center2, radius2);
  }
};

class DgnConeInterface : public GraphicElementInterfaceBase {
 public:
  virtual DgnConeData& GetConeData() = 0;
};

class DgnConeCompanion final : public GraphicCompanion<DgnCone, DgnConeInterface> {
 public:
  using GraphicCompanion::GraphicCompanion;
  DgnConeData& GetConeData() override;
};

/// 3D only. Its outline edges are sought in the sink's view, so a drawing sink sees them at the silhouette; a range
/// sink leaves the view alone and they lie beside the axis in plan.
class DgnCone final : public RecordKind<DgnCone, DgnGraphicElement, DgnConeCompanion, DgnConeData> {
 public:
  static constexpr std::uint16_t kType = 23;
  DgnCone();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  bool Transform(const Matrix4& matrix) override;
};

}  // namespace mbx::dgn::elements
