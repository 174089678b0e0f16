#pragma once

// The components of B-spline curves and surfaces: poles (type 21, 2D and 3D), knots (type 26) and weights (type 28).
// A curve header gathers one of each; a surface one pole element per row, each with its weights.

#include <vector>

#include "dgn/core/graphic_element.h"
#include "dgn/elements/dimension.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

template <class D>
class DgnBSplinePoles;
template <std::uint16_t kTypeNumber>
class DgnBSplineValues;

template <class D>
struct BSplinePolesBody {
  std::uint32_t word = 0;  // kept as read
  std::vector<typename D::Point> poles;
  template <class Archive>
  void Fields(Archive& a) {
    auto count = static_cast<std::uint32_t>(poles.size());
    a(count, word);
    a(Sized<typename D::Point>{poles, count});  // the count just read
  }
};

/// Knot or weight values: as many as fill the record up to its linkages, so the record holds no count.
struct BSplineValuesBody {
  std::vector<double> values;
  template <class Archive>
  void Fields(Archive& a) {
    a(Sized<double>{values, values.size()});
  }
};

template <class D>
class DgnBSplinePolesInterface : public GraphicElementInterfaceBase {
 public:
  /// The poles, changed in place; the caller then recomputes.
  virtual std::vector<typename D::Point>& GetPoles() = 0;
};

template <class D>
class DgnBSplinePolesCompanion final : public GraphicCompanion<DgnBSplinePoles<D>, DgnBSplinePolesInterface<D>> {
 public:
  using GraphicCompanion<DgnBSplinePoles<D>, DgnBSplinePolesInterface<D>>::GraphicCompanion;
  std::vector<typename D::Point>& GetPoles() override { return this->Element().MutableBody().poles; }
};

/// Knots and weights have no query of their own before their values.
template <std::uint16_t kTypeNumber>
class DgnBSplineValuesInterface : public ElementInterfaceBase {
 public:
  virtual std::vector<double>& GetValues() = 0;
};

template <std::uint16_t kTypeNumber>
class DgnBSplineValuesCompanion final
    : public ElementCompanion<DgnBSplineValues<kTypeNumber>, DgnBSplineValuesInterface<kTypeNumber>> {
 public:
  using ElementCompanion<DgnBSplineValues<kTypeNumber>, DgnBSplineValuesInterface<kTypeNumber>>::ElementCompanion;
  std::vector<double>& GetValues() override { return this->Element().MutableBody().values; }
  std::vector<double>& GetKnots() { return GetValues(); }
  std::vector<double>& GetWeights() { return GetValues(); }
};

/// The control points in order; drawn as their control polygon.
template <class D>
class DgnBSplinePoles final
    : public RecordKind<DgnBSplinePoles<D>, DgnGraphicElement, DgnBSplinePolesCompanion<D>, BSplinePolesBody<D>> {
 public:
  static constexpr std::uint16_t kType = 21;
  DgnBSplinePoles();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  bool Transform(const Matrix4& matrix) override;
  const std::vector<typename D::Point>& Poles() const { return this->body_.poles; }
};

template <std::uint16_t kTypeNumber>
class DgnBSplineValues final : public RecordKind<DgnBSplineValues<kTypeNumber>, DgnElement,
                                                 DgnBSplineValuesCompanion<kTypeNumber>, BSplineValuesBody> {
 public:
  static constexpr std::uint16_t kType = kTypeNumber;
  DgnBSplineValues();
  /// Values in V7 are fractions of 2^31 - 1, to the element's end.
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  /// Whole values from the bytes before the linkages; a remainder shorter than a value stays as read.
  void AfterRead();
  const std::vector<double>& Values() const { return this->body_.values; }
};

using DgnBSplinePoles2d = DgnBSplinePoles<Dim2>;
using DgnBSplinePoles3d = DgnBSplinePoles<Dim3>;
using DgnBSplineKnots = DgnBSplineValues<26>;
using DgnBSplineWeights = DgnBSplineValues<28>;

/// The component count of a V7 complex header whose total length is a 32-bit value at `totalAt` in `element`.
std::uint32_t CountV7RunLong(const DgnElement& header, ByteCursor element, std::size_t totalAt);

}  // namespace mbx::dgn::elements
