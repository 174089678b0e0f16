#pragma once

// Lines, line strings and shapes, each one template for its 2D and 3D twin.

#include <vector>

#include "dgn/core/graphic_element.h"
#include "dgn/elements/dimension.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

template <class D>
class DgnLine;
template <class D, std::uint16_t kTypeNumber>
class DgnVertexList;

template <class D>
struct LineBody {
  typename D::Point start;
  typename D::Point end;
  template <class Archive>
  void Fields(Archive& a) {
    a(start, end);
  }
};

template <class D>
class DgnLineInterface : public GraphicElementInterfaceBase {
 public:
  /// The two points, changed in place; the caller then recomputes.
  virtual LineBody<D>& GetSegment() = 0;
};

template <class D>
class DgnLineCompanion final : public GraphicCompanion<DgnLine<D>, DgnLineInterface<D>> {
 public:
  using GraphicCompanion<DgnLine<D>, DgnLineInterface<D>>::GraphicCompanion;
  LineBody<D>& GetSegment() override { return this->Element().MutableBody(); }
};

template <class D>
class DgnLine final : public RecordKind<DgnLine<D>, DgnGraphicElement, DgnLineCompanion<D>, LineBody<D>> {
 public:
  static constexpr std::uint16_t kType = 3;
  DgnLine();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  /// Moves both points; the caller recomputes the range.
  bool Transform(const Matrix4& matrix) override;
  /// Index 0: the start. Index 1: the point at t = parameter / 65536 along the line. Index 2: the parameter of the
  /// point passed in, handed back as x. Index 3: the length, handed back as x.
  bool GetKeyPoint(std::uint32_t index, std::uint32_t parameter, Point3d& point) const override;
  /// A fraction along the line, or the crossing with another line of the drawing.
  bool GetSnapPoint(const DgnSnapRequest& request, Point3d& point) const override;
};

template <class D>
struct VertexBody {
  std::uint32_t reserved = 0;
  std::vector<typename D::Point> points;
  template <class Archive>
  void Fields(Archive& a) {
    std::uint32_t count = static_cast<std::uint32_t>(points.size());
    a(count, reserved);
    a(Sized<typename D::Point>{points, count});
  }
};

template <class D, std::uint16_t kTypeNumber>
class DgnVertexListInterface : public GraphicElementInterfaceBase {
 public:
  virtual std::vector<typename D::Point>& GetPoints() = 0;
};

template <class D, std::uint16_t kTypeNumber>
class DgnVertexListCompanion final
    : public GraphicCompanion<DgnVertexList<D, kTypeNumber>, DgnVertexListInterface<D, kTypeNumber>> {
 public:
  using GraphicCompanion<DgnVertexList<D, kTypeNumber>, DgnVertexListInterface<D, kTypeNumber>>::GraphicCompanion;
  std::vector<typename D::Point>& GetPoints() override { return this->Element().MutableBody().points; }
};

/// Line strings (type 4), shapes (type 6) and curves (type 11): a counted list of vertices. A shape is closed and
/// may be filled; a curve stores two points at each end that it does not draw.
template <class D, std::uint16_t kTypeNumber>
class DgnVertexList final : public RecordKind<DgnVertexList<D, kTypeNumber>, DgnGraphicElement,
                                              DgnVertexListCompanion<D, kTypeNumber>, VertexBody<D>> {
 public:
  static constexpr std::uint16_t kType = kTypeNumber;
  static constexpr bool kClosed = kTypeNumber == 6;
  static constexpr bool kCurve = kTypeNumber == 11;
  DgnVertexList();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  /// Moves every vertex; the caller recomputes the range.
  bool Transform(const Matrix4& matrix) override;
  /// Index 0: the first vertex. A curve has no key point.
  bool GetKeyPoint(std::uint32_t index, std::uint32_t parameter, Point3d& point) const override;
  /// A fraction along one segment, not clamped to it. A curve has no snap point.
  bool GetSnapPoint(const DgnSnapRequest& request, Point3d& point) const override;
  void AfterRead() {
    if constexpr (kClosed) this->GetFillSettings();
  }
};

using DgnLine2d = DgnLine<Dim2>;
using DgnLine3d = DgnLine<Dim3>;
using DgnLineString2d = DgnVertexList<Dim2, 4>;
using DgnLineString3d = DgnVertexList<Dim3, 4>;
using DgnShape2d = DgnVertexList<Dim2, 6>;
using DgnShape3d = DgnVertexList<Dim3, 6>;
using DgnCurve2d = DgnVertexList<Dim2, 11>;
using DgnCurve3d = DgnVertexList<Dim3, 11>;

}  // namespace mbx::dgn::elements
