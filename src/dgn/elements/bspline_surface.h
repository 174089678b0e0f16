#pragma once

// B-spline surfaces (type 24) and their boundaries (type 25). A surface header holds the order, flags and counts of
// its two directions over one pole row per component, each with its weights, one knot component for both
// directions and any number of boundaries; it draws as rule lines.
//
// The counts in the header are checked against the components before anything is allocated or evaluated: a
// surface whose components do not match them draws nothing, where filling a grid by the header's word would read
// past rows that are not there.

#include <array>
#include <memory>
#include <vector>

#include "dgn/core/nurbs.h"
#include "dgn/elements/bspline_components.h"

namespace mbx::dgn::elements {

class DgnBSplineSurface;
class DgnBSplineBoundary;

namespace surface_flag {
inline constexpr std::uint32_t kOrderMask = 0x1F;
inline constexpr std::uint32_t kRational = 0x80;
inline constexpr std::uint32_t kClosedU = 0x100;
inline constexpr std::uint32_t kClosedV = 0x40;
inline constexpr std::uint32_t kFullKnots = 0x8000000;
}  // namespace surface_flag

/// The header words of a surface, in record order.
struct DgnSurfaceParams {
  std::uint32_t uFlags = 0;
  std::uint32_t uPoles = 0;
  std::uint32_t uKnots = 0;
  std::uint32_t uRules = 10;
  std::uint32_t vFlags = 0;
  std::uint32_t vPoles = 0;
  std::uint32_t vKnots = 0;
  std::uint32_t vRules = 10;
  std::uint32_t surfaceWord = 0;
};

struct BSplineSurfaceBody {
  std::uint32_t count = 0;
  DgnSurfaceParams p;
  template <class Archive>
  void Fields(Archive& a) {
    a(count, p.uFlags, p.uPoles, p.uKnots, p.uRules, p.vFlags, p.vPoles, p.vKnots, p.vRules, p.surfaceWord);
  }
};

struct BSplineBoundaryBody {
  std::uint32_t number = 0;
  std::vector<Point2d> points;  // (u, v)
  template <class Archive>
  void Fields(Archive& a) {
    auto count = static_cast<std::uint32_t>(points.size());
    a(number, count);
    a(Sized<Point2d>{points, count});  // the count just read
  }
};

/// The boundaries of the last build: (u, v) polygons, at most 128.
struct DgnSurfaceBoundaries {
  std::vector<const std::vector<Point2d>*> points;
  std::vector<bool> flags;
};

class DgnBSplineSurfaceInterface : public GraphicElementInterfaceBase {
 public:
  /// The header words, changed in place; nothing is rebuilt.
  virtual DgnSurfaceParams& GetSurfaceParams() = 0;
  /// A surface built anew from the components, owned by the header; null when they do not match its counts.
  virtual const CGNurbSurf* BuildNurbSurf() = 0;
  virtual std::uint32_t GetPoleCountU() const = 0;
  virtual std::uint32_t GetPoleCountV() const = 0;
  virtual void DrawFilled(const DgnElementIterator* filter, DgnGeometrySink& sink) = 0;
  virtual const DgnSurfaceBoundaries& GetBoundaries() const = 0;
};

class DgnBSplineSurfaceCompanion final : public GraphicCompanion<DgnBSplineSurface, DgnBSplineSurfaceInterface> {
 public:
  using GraphicCompanion::GraphicCompanion;
  DgnSurfaceParams& GetSurfaceParams() override;
  const CGNurbSurf* BuildNurbSurf() override;
  std::uint32_t GetPoleCountU() const override;
  std::uint32_t GetPoleCountV() const override;
  void DrawFilled(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  const DgnSurfaceBoundaries& GetBoundaries() const override;
};

class DgnBSplineBoundaryInterface : public ElementInterfaceBase {
 public:
  virtual std::uint32_t GetBoundaryNumber() const = 0;
  virtual void SetBoundaryNumber(std::uint32_t number) = 0;
  virtual std::vector<Point2d>& GetBoundaryPoints() = 0;
  /// No boundary of this kind sets it.
  virtual bool GetBoundaryFlag() const = 0;
};

class DgnBSplineBoundaryCompanion final : public ElementCompanion<DgnBSplineBoundary, DgnBSplineBoundaryInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  std::uint32_t GetBoundaryNumber() const override;
  void SetBoundaryNumber(std::uint32_t number) override;
  std::vector<Point2d>& GetBoundaryPoints() override;
  bool GetBoundaryFlag() const override { return false; }
};

class DgnBSplineSurface final
    : public RecordKind<DgnBSplineSurface, DgnGraphicElement, DgnBSplineSurfaceCompanion, BSplineSurfaceBody> {
 public:
  static constexpr std::uint16_t kType = 24;
  /// Rule lines per direction are capped: the count is a 32-bit word of the file.
  static constexpr std::uint32_t kMaxRules = 256;
  static constexpr std::size_t kMaxBoundaries = 128;
  DgnBSplineSurface();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  void DrawFilled(const DgnElementIterator* filter, DgnGeometrySink& sink);
  bool Transform(const Matrix4& matrix) override;
  void AfterRead() { SetComponentCount(body_.count); }
  void BeforeSizing() { body_.count = GetComponentCount(); }

  const CGNurbSurf* BuildNurbSurf();
  const DgnSurfaceParams& Params() const { return body_.p; }
  DgnSurfaceParams& MutableParams() { return MutableBody().p; }
  std::uint32_t GetPoleCountU() const { return builtU_; }
  std::uint32_t GetPoleCountV() const { return builtV_; }
  const DgnSurfaceBoundaries& GetBoundaries() const { return boundaries_; }

 private:
  std::unique_ptr<CGNurbSurf> surface_;
  std::uint32_t builtU_ = 0;
  std::uint32_t builtV_ = 0;
  DgnSurfaceBoundaries boundaries_;
};

class DgnBSplineBoundary final
    : public RecordKind<DgnBSplineBoundary, DgnElement, DgnBSplineBoundaryCompanion, BSplineBoundaryBody> {
 public:
  static constexpr std::uint16_t kType = 25;
  DgnBSplineBoundary() : RecordKind(kType) {}
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  const std::vector<Point2d>& Points() const { return body_.points; }
};

}  // namespace mbx::dgn::elements
