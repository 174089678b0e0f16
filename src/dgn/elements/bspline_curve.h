#pragma once

// B-spline curve headers (type 27): order, flags and counts over a pole, a knot and a weight component, drawn as the
// stroked curve.
//
// The header finds its components by their class, not their type number, and keeps no pointer to them: a component
// deleted or replaced since the last build could not leave it dangling.

#include <memory>
#include <optional>
#include <vector>

#include "dgn/core/nurbs.h"
#include "dgn/elements/bspline_components.h"

namespace mbx::dgn::elements {

class DgnBSplineCurve;

namespace curve_flag {
inline constexpr std::uint32_t kOrderMask = 0x1F;
inline constexpr std::uint32_t kRational = 0x80;
inline constexpr std::uint32_t kClosed = 0x100;
inline constexpr std::uint32_t kInterpolation = 0x1E0000;
inline constexpr std::uint32_t kFullKnots = 0x8000000;
}  // namespace curve_flag

struct BSplineCurveBody {
  std::uint32_t count = 0;
  std::uint32_t flags = 0x20;
  std::uint32_t poleCount = 0;
  std::uint32_t knotCount = 0;
  template <class Archive>
  void Fields(Archive& a) {
    a(count, flags, poleCount, knotCount);
  }
};

class DgnBSplineCurveInterface : public GraphicElementInterfaceBase {
 public:
  /// The components' arrays, or null when the header has none of that kind.
  virtual std::vector<Point2d>* GetPoles2d() = 0;
  virtual std::vector<Point3d>* GetPoles3d() = 0;
  virtual std::vector<double>* GetWeights() = 0;
  virtual std::vector<double>* GetKnots() = 0;
  virtual void GetCurveFlags(std::uint32_t& flags) const = 0;
  virtual void SetCurveFlags(std::uint32_t flags) = 0;
  /// The curve built from the components, owned by the header; null when they give no curve.
  virtual const CGNurb2* BuildNurb2() = 0;
  virtual const CGNurb3* BuildNurb3() = 0;
  virtual void GatherComponents() = 0;
};

class DgnBSplineCurveCompanion final : public GraphicCompanion<DgnBSplineCurve, DgnBSplineCurveInterface> {
 public:
  using GraphicCompanion::GraphicCompanion;
  std::vector<Point2d>* GetPoles2d() override;
  std::vector<Point3d>* GetPoles3d() override;
  std::vector<double>* GetWeights() override;
  std::vector<double>* GetKnots() override;
  void GetCurveFlags(std::uint32_t& flags) const override;
  void SetCurveFlags(std::uint32_t flags) override;
  const CGNurb2* BuildNurb2() override;
  const CGNurb3* BuildNurb3() override;
  void GatherComponents() override;
};

/// The components a header holds, found anew at each gathering.
struct BSplineCurveParts {
  DgnBSplinePoles2d* poles2d = nullptr;
  DgnBSplinePoles3d* poles3d = nullptr;
  DgnBSplineKnots* knots = nullptr;
  DgnBSplineWeights* weights = nullptr;
};

class DgnBSplineCurve final
    : public RecordKind<DgnBSplineCurve, DgnGraphicElement, DgnBSplineCurveCompanion, BSplineCurveBody> {
 public:
  static constexpr std::uint16_t kType = 27;
  DgnBSplineCurve();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  /// Moves the pole component; the built curves follow at the next drawing.
  bool Transform(const Matrix4& matrix) override;
  void AfterRead() { SetComponentCount(body_.count); }
  void BeforeSizing();

  /// Refreshes the counts and the rational bit from the components, and answers them.
  BSplineCurveParts GatherComponents();
  const CGNurb2* BuildNurb2();
  const CGNurb3* BuildNurb3();
  /// The knot vector handed to the curve, from the stored knots; none for uniform knots.
  std::optional<std::vector<double>> CurveKnots(const DgnBSplineKnots* knots) const;
  std::uint32_t GetCurveFlags() const { return body_.flags; }
  void SetCurveFlags(std::uint32_t flags) { MutableBody().flags = flags; }
  int Degree() const { return static_cast<int>(body_.flags & curve_flag::kOrderMask) + 1; }

 private:
  template <class Point, class Poles>
  std::unique_ptr<NurbsCurve<Point>> Build(const Poles* poles, const BSplineCurveParts& parts) const;

  std::unique_ptr<CGNurb2> nurb2_;
  std::unique_ptr<CGNurb3> nurb3_;
};

}  // namespace mbx::dgn::elements
