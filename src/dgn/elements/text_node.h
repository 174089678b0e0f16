#pragma once

// Text nodes (type 7): a header that groups the text elements that follow it, with its own origin, spacing and
// rotation, in a 2D and a 3D twin. V7 text nodes stay unknown elements.

#include "dgn/core/rotation.h"
#include "dgn/elements/dimension.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

template <class D>
class DgnTextNode;

template <class D>
struct TextNodeBody {
  std::uint32_t count = 0;
  std::uint32_t nodeNumber = 1;
  std::uint32_t font = 3;
  std::uint16_t nodeWord = 255;
  std::uint16_t justification = 2;
  double lineSpacing = 5000.0;
  double lengthMultiplier = 416666.0;
  double heightMultiplier = 416666.0;
  std::conditional_t<D::k3d, Quaternion, double> rotation{};
  typename D::Point origin{};
  template <class A>
  void Fields(A& a) {
    a(count, nodeNumber, font, nodeWord, justification, lineSpacing, lengthMultiplier, heightMultiplier, rotation,
      origin);
  }
};

template <class D>
class DgnTextNodeInterface : public GraphicElementInterfaceBase {
 public:
  virtual TextNodeBody<D>& GetParams() = 0;
};

template <class D>
class DgnTextNodeCompanion final : public GraphicCompanion<DgnTextNode<D>, DgnTextNodeInterface<D>> {
 public:
  using GraphicCompanion<DgnTextNode<D>, DgnTextNodeInterface<D>>::GraphicCompanion;
  TextNodeBody<D>& GetParams() override { return this->Element().MutableBody(); }
};

template <class D>
class DgnTextNode final
    : public RecordKind<DgnTextNode<D>, DgnGraphicElement, DgnTextNodeCompanion<D>, TextNodeBody<D>> {
 public:
  static constexpr std::uint16_t kType = 7;
  DgnTextNode();
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override { this->DrawComponents(filter, sink); }
  /// The node's origin moves with its texts; its rotation stays as it is.
  bool Transform(const Matrix4& matrix) override {
    if constexpr (D::k3d) {
      MatrixTransformPoint3d(matrix, this->MutableBody().origin);
    } else {
      MatrixTransformPoint2d(&matrix, this->MutableBody().origin);
    }
    this->TransformComponents(matrix);
    return true;
  }
  void AfterRead() { this->SetComponentCount(this->body_.count); }
  void BeforeSizing() { this->body_.count = this->GetComponentCount(); }
};

using DgnTextNode2d = DgnTextNode<Dim2>;
using DgnTextNode3d = DgnTextNode<Dim3>;

}  // namespace mbx::dgn::elements
