/*
 * One template serves both kinds, with kShape choosing the type number and whether fill is
 * handled. The count in the body is a stored copy of the element's own: it is handed over after a
 * read and refreshed before sizing, so it may be out of date in between.
 */
#pragma once

// Complex strings (type 12) and complex shapes (type 14): headers whose components, in order, make one path.

#include "dgn/elements/dimension.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

template <bool kShape>
class DgnComplexChain;

struct ChainBody {
  std::uint32_t count = 0;
  std::uint32_t reserved = 0;
  // The order here is the record order, so swapping the two would take the wrong word as the
  // count.
  template <class A>
  void Fields(A& a) {
    a(count, reserved);
  }
};

template <bool kShape>
class DgnComplexChainCompanion final : public GraphicCompanion<DgnComplexChain<kShape>, GraphicElementInterfaceBase> {
 public:
  using GraphicCompanion<DgnComplexChain<kShape>, GraphicElementInterfaceBase>::GraphicCompanion;
};

template <bool kShape>
class DgnComplexChain final
    : public RecordKind<DgnComplexChain<kShape>, DgnGraphicElement, DgnComplexChainCompanion<kShape>, ChainBody> {
 public:
  static constexpr std::uint16_t kType = kShape ? 14 : 12;
  DgnComplexChain();
  /// Also sets the 3D bit in a 3D document.
  static DgnComplexChainCompanion<kShape>* Create(DgnDocument& document, std::uint32_t list, std::uint32_t model);
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  bool Transform(const Matrix4& matrix) override;
  void AfterRead();
  // Without this, a chain whose components changed after reading would be stored with its old
  // count.
  void BeforeSizing() { this->body_.count = this->GetComponentCount(); }
};

using DgnComplexString = DgnComplexChain<false>;
using DgnComplexShape = DgnComplexChain<true>;

}  // namespace mbx::dgn::elements
