#pragma once

// Point strings: vertices with an orientation each, drawn as separate points or as one polyline.

#include <vector>

#include "dgn/core/graphic_element.h"
#include "dgn/elements/dimension.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

template <class D>
class DgnPointString;

template <class D>
struct PointStringBody {
  std::uint32_t word = 0;  // kept as read
  std::vector<typename D::Point> points;
  std::vector<double> orientations;  // four per vertex, as the file orders them
  template <class Archive>
  void Fields(Archive& a) {
    auto count = static_cast<std::uint32_t>(points.size());
    a(count, word);
    a(Sized<typename D::Point>{points, count});
    a(Sized<double>{orientations, 4 * static_cast<std::size_t>(count)});
  }
};

template <class D>
class DgnPointStringInterface : public GraphicElementInterfaceBase {
 public:
  /// The vertices, changed in place; the caller then recomputes.
  virtual std::vector<typename D::Point>& GetVertices() = 0;
  /// The four orientation values of `vertex`, or null past the last vertex.
  virtual double* GetOrientation(std::uint32_t vertex) = 0;
  virtual bool IsDiscrete() const = 0;
};

template <class D>
class DgnPointStringCompanion final : public GraphicCompanion<DgnPointString<D>, DgnPointStringInterface<D>> {
 public:
  using GraphicCompanion<DgnPointString<D>, DgnPointStringInterface<D>>::GraphicCompanion;
  std::vector<typename D::Point>& GetVertices() override { return this->Element().MutableBody().points; }
  double* GetOrientation(std::uint32_t vertex) override { return this->Element().GetOrientation(vertex); }
  bool IsDiscrete() const override { return this->Element().IsDiscrete(); }
};

/// Type 22. Any property bit at all makes the string discrete: the whole word is tested, so a new element (which
/// carries 0x1000) draws points while a V7 one of class 0 without bits draws a polyline.
template <class D>
class DgnPointString final
    : public RecordKind<DgnPointString<D>, DgnGraphicElement, DgnPointStringCompanion<D>, PointStringBody<D>> {
 public:
  static constexpr std::uint16_t kType = 22;
  DgnPointString();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  bool Transform(const Matrix4& matrix) override;
  bool IsDiscrete() const { return this->GetProperties() != 0; }
  /// Null for a vertex without orientation values: vertices may be added without them.
  double* GetOrientation(std::uint32_t vertex);
  /// The writer writes exactly four values per vertex; vertices added without orientation get zeros.
  void BeforeSizing() { this->body_.orientations.resize(4 * this->body_.points.size()); }
};

using DgnPointString2d = DgnPointString<Dim2>;
using DgnPointString3d = DgnPointString<Dim3>;

}  // namespace mbx::dgn::elements
