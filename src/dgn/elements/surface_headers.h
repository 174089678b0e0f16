#pragma once

// Surface (type 18) and solid (type 19) headers: a count and a small kept block over the components that describe
// one surface or solid; they draw and transform as their components do.

#include <array>

#include "dgn/core/graphic_element.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

template <std::uint16_t kTypeNumber>
class DgnSurfaceSolidHeader;

struct DgnSurfaceSolidData {
  std::uint32_t headerValue = 0;
  std::array<std::uint16_t, 4> headerWords{};
};

struct SurfaceSolidBody {
  std::uint32_t count = 0;
  DgnSurfaceSolidData data;
  template <class Archive>
  void Fields(Archive& a) {
    a(count, data.headerValue, data.headerWords);
  }
};

template <std::uint16_t kTypeNumber>
class DgnSurfaceSolidHeaderInterface : public GraphicElementInterfaceBase {
 public:
  virtual DgnSurfaceSolidData& GetHeaderData() = 0;
};

template <std::uint16_t kTypeNumber>
class DgnSurfaceSolidHeaderCompanion final
    : public GraphicCompanion<DgnSurfaceSolidHeader<kTypeNumber>, DgnSurfaceSolidHeaderInterface<kTypeNumber>> {
 public:
  using GraphicCompanion<DgnSurfaceSolidHeader<kTypeNumber>,
                         DgnSurfaceSolidHeaderInterface<kTypeNumber>>::GraphicCompanion;
  DgnSurfaceSolidData& GetHeaderData() override { return this->Element().MutableBody().data; }
};

/// Always 3D. The count is the component run's: the header holds no geometry of its own.
template <std::uint16_t kTypeNumber>
class DgnSurfaceSolidHeader final : public RecordKind<DgnSurfaceSolidHeader<kTypeNumber>, DgnGraphicElement,
                                                      DgnSurfaceSolidHeaderCompanion<kTypeNumber>, SurfaceSolidBody> {
 public:
  static constexpr std::uint16_t kType = kTypeNumber;
  DgnSurfaceSolidHeader();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override { this->DrawComponents(filter, sink); }
  bool Transform(const Matrix4& matrix) override {
    this->TransformComponents(matrix);
    return true;
  }
  void AfterRead() { this->SetComponentCount(this->body_.count); }
  void BeforeSizing() { this->body_.count = this->GetComponentCount(); }
};

using DgnSurfaceHeader = DgnSurfaceSolidHeader<18>;
using DgnSolidHeader = DgnSurfaceSolidHeader<19>;

}  // namespace mbx::dgn::elements
