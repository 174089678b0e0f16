/*
 * Turns a curve header and its component elements into a NURBS curve and strokes it.
 * GatherComponents walks the components and refreshes the header's counts and rational bit; Build
 * then combines the poles with the knots from CurveKnots and the weights. The result is cached in
 * nurb2_ or nurb3_, which Draw reuses until Transform drops it or a Build call replaces it. The
 * counts must be fresh before CurveKnots runs, so both BuildNurb methods gather first.
 */
#include "dgn/elements/bspline_curve.h"

#include <algorithm>
#include <cstdio>

#include "dgn/core/element_iterator.h"
#include "dgn/core/geometry_sink.h"

namespace mbx::dgn::elements {

namespace {
/// Points of the stroked curve per pole span; and the most any curve is stroked with.
constexpr std::size_t kStrokesPerSpan = 16;
constexpr std::size_t kMaxStrokes = 1 << 20;
}  // namespace

// The pointer leads into the component element itself. Draw keeps using a curve already built, so
// changed poles show only after the next build.
std::vector<Point2d>* DgnBSplineCurveCompanion::GetPoles2d() {
  auto* poles = Element().GatherComponents().poles2d;
  return poles != nullptr ? &poles->TypedCompanion().GetPoles() : nullptr;
}
std::vector<Point3d>* DgnBSplineCurveCompanion::GetPoles3d() {
  auto* poles = Element().GatherComponents().poles3d;
  return poles != nullptr ? &poles->TypedCompanion().GetPoles() : nullptr;
}
std::vector<double>* DgnBSplineCurveCompanion::GetWeights() {
  auto* weights = Element().GatherComponents().weights;
  return weights != nullptr ? &weights->TypedCompanion().GetValues() : nullptr;
}
std::vector<double>* DgnBSplineCurveCompanion::GetKnots() {
  auto* knots = Element().GatherComponents().knots;
  return knots != nullptr ? &knots->TypedCompanion().GetValues() : nullptr;
}
void DgnBSplineCurveCompanion::GetCurveFlags(std::uint32_t& flags) const { flags = Element().GetCurveFlags(); }
void DgnBSplineCurveCompanion::SetCurveFlags(std::uint32_t flags) { Element().SetCurveFlags(flags); }
const CGNurb2* DgnBSplineCurveCompanion::BuildNurb2() { return Element().BuildNurb2(); }
const CGNurb3* DgnBSplineCurveCompanion::BuildNurb3() { return Element().BuildNurb3(); }
void DgnBSplineCurveCompanion::GatherComponents() { Element().GatherComponents(); }

DgnBSplineCurve::DgnBSplineCurve() : RecordKind(kType) { MarkNewKind(); }

// If several components are of one kind, the last one wins. A count whose component is absent
// keeps its earlier value, and without an iterator the body is not touched at all.
BSplineCurveParts DgnBSplineCurve::GatherComponents() {
  BSplineCurveParts parts;
  auto walk = CreateComponentIterator(nullptr);
  if (!walk) return parts;
  auto& body = body_;
  while (DgnElement* e = walk->Next()) {
    if (auto* poles2d = ElementCast<DgnBSplinePoles2d>(e)) {
      parts.poles2d = poles2d;
      body.poleCount = static_cast<std::uint32_t>(poles2d->Poles().size());
    } else if (auto* poles3d = ElementCast<DgnBSplinePoles3d>(e)) {
      parts.poles3d = poles3d;
      body.poleCount = static_cast<std::uint32_t>(poles3d->Poles().size());
    } else if (auto* knots = ElementCast<DgnBSplineKnots>(e)) {
      parts.knots = knots;
      body.knotCount = static_cast<std::uint32_t>(knots->Values().size());
    } else if (auto* weights = ElementCast<DgnBSplineWeights>(e)) {
      parts.weights = weights;
    }
  }
  // Only a header with components answers for the rational bit: one alone keeps what its record says.
  body.flags = parts.weights != nullptr ? body.flags | curve_flag::kRational : body.flags & ~curve_flag::kRational;
  return parts;
}

// Brings the stored counts and the rational bit in line with the components, which may have
// changed since the header was read.
void DgnBSplineCurve::BeforeSizing() {
  GatherComponents();
  body_.count = GetComponentCount();
}

std::optional<std::vector<double>> DgnBSplineCurve::CurveKnots(const DgnBSplineKnots* knots) const {
  if (knots == nullptr) return std::nullopt;
  const std::vector<double>& stored = knots->Values();
  const int degree = Degree();
  // Closed is tested first, so a closed curve has its knots extended even when the full-knots bit
  // is set.
  if ((body_.flags & curve_flag::kClosed) != 0) return ExtendClosedKnots(stored, degree);
  if ((body_.flags & curve_flag::kFullKnots) != 0) return stored;
  // Writers that clear the bit may still store the whole vector: as many knots as poles and order together can be
  // nothing else, and padding them would give a vector whose ends are empty spans.
  const std::size_t order = static_cast<std::size_t>(degree) + 1;
  // A cubic (order 4) with 6 poles has 6 + 4 = 10 knots, so 10 stored knots are returned as they
  // are.
  if (stored.size() == std::size_t{body_.poleCount} + order) return stored;
  // Otherwise the stored knots are the interior ones: for the same cubic, 2 stored knots become
  // four zeros, the 2 knots and four ones, again 10. The repeated end knots make the curve start
  // at its first pole and end at its last.
  std::vector<double> full(order, 0.0);
  full.insert(full.end(), stored.begin(), stored.end());
  full.insert(full.end(), order, 1.0);
  return full;
}

template <class Point, class Poles>
std::unique_ptr<NurbsCurve<Point>> DgnBSplineCurve::Build(const Poles* poles, const BSplineCurveParts& parts) const {
  if (poles == nullptr || poles->Poles().empty()) return nullptr;
  const auto knots = CurveKnots(parts.knots);
  // Knots or weights fewer than the curve needs give no curve rather than one read past their ends.
  std::optional<std::span<const double>> knotSpan;
  // The span views the local vector above, which must therefore outlive the call to Create.
  if (knots) knotSpan = *knots;
  std::optional<std::span<const double>> weightSpan;
  if (parts.weights != nullptr) weightSpan = parts.weights->Values();
  return NurbsCurve<Point>::Create(Degree(), (body_.flags & curve_flag::kClosed) != 0, poles->Poles(), knotSpan,
                                   weightSpan);
}

// The header owns the curve; the returned pointer is good until the next successful gathering of
// 2D poles here rebuilds it, or until Transform.
const CGNurb2* DgnBSplineCurve::BuildNurb2() {
  const BSplineCurveParts parts = GatherComponents();
  if (parts.poles2d == nullptr || parts.poles2d->Poles().empty()) return nullptr;
  nurb2_ = Build<Point2d>(parts.poles2d, parts);
  return nurb2_.get();
}

const CGNurb3* DgnBSplineCurve::BuildNurb3() {
  const BSplineCurveParts parts = GatherComponents();
  if (parts.poles3d == nullptr || parts.poles3d->Poles().empty()) return nullptr;
  nurb3_ = Build<Point3d>(parts.poles3d, parts);
  return nurb3_.get();
}

void DgnBSplineCurve::ReadV7Header(ByteCursor& element) {
  ReadV7Attributes(element);
  ByteCursor header(element);
  DgnGraphicElement::ReadV7Header(element);
  SetComponentCount(CountV7RunLong(*this, header, kV7GraphicHeaderSize));
  element.Skip(4);  // the complex length, counted above
  const std::uint16_t word = ReadWord(element);
  // The low four bits are stored twice, at bit 0 and at bit 10, and the other bits move singly.
  // Word 0x52 gives 0x802 from its low bits, 0x20 from 0x10 and kRational (0x80) from 0x40, so
  // 0x8A2; Degree then answers 2 + 1 = 3.
  std::uint32_t flags = (word & 0x0F) | (std::uint32_t{word & 0x0Fu} << 10);
  if ((word & 0x10) != 0) flags |= 0x20;
  if ((word & 0x20) != 0) flags |= 0x40;
  if ((word & 0x40) != 0) flags |= curve_flag::kRational;
  if ((word & 0x80) != 0) flags |= curve_flag::kClosed;
  auto& body = body_;
  body.flags = flags;
  // Both counts are signed 16-bit words in V7. GatherComponents later replaces them with the sizes
  // of the components it finds.
  body.poleCount = static_cast<std::uint32_t>(static_cast<std::int16_t>(ReadWord(element)));
  body.knotCount = static_cast<std::uint32_t>(static_cast<std::int16_t>(ReadWord(element)));
  body.count = GetComponentCount();
}

void DgnBSplineCurve::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  SendSymbology(*this, sink);
  // Only a missing curve is built. If the components give none, the pointer stays null and no
  // polyline follows the symbology.
  if (Is3d()) {
    if (!nurb3_) BuildNurb3();
  } else if (!nurb2_) {
    BuildNurb2();
  }
  // Strokes follow the pole count: 4 poles make 3 spans and 48 strokes. The cap takes hold above
  // 65537 poles, and fewer than 2 poles still count as one span.
  const std::size_t spans = body_.poleCount > 1 ? body_.poleCount - 1 : 1;
  const auto n = static_cast<unsigned>(std::min(kStrokesPerSpan * spans, kMaxStrokes));
  if (nurb2_) {
    const auto points = nurb2_->Stroke(n);
    sink.Polyline2d(points.Points());
  }
  if (nurb3_) {
    const auto points = nurb3_->Stroke(n);
    sink.Polyline3d(points.Points());
  }
}

bool DgnBSplineCurve::Transform(const Matrix4& matrix) {
  TransformComponents(matrix);
  // Both hold the poles as they were before the move, and Draw would go on using them if they were
  // not dropped.
  nurb2_.reset();
  nurb3_.reset();
  return true;
}

void DgnBSplineCurve::Dump(const LineCallback& line) const {
  const auto& body = body_;
  line((body.flags & curve_flag::kInterpolation) == 0 ? "B-Spline NURB curve"
                                                      : "B-Spline through-point interpolation curve");
  DgnGraphicElement::Dump(line);
  char text[256];
  std::snprintf(text, sizeof text, "elements: %u, flags: 0x%08x", GetComponentCount(), body.flags);
  line(text);
  std::snprintf(text, sizeof text, "nr. poles: %u, nr. knots: %u  order: %u", body.poleCount, body.knotCount,
                (body.flags & curve_flag::kOrderMask) + 2);
  line(text);
  line((body.flags & curve_flag::kFullKnots) != 0 ? "store full knots = true" : "store full knots = false");
  if (Is3d()) {
    // Dumping builds nothing, so the curve's own lines appear only if it was built before.
    if (nurb3_) nurb3_->Dump(line);
  } else if (nurb2_) {
    nurb2_->Dump(line);
  }
  line(nullptr);
}

}  // namespace mbx::dgn::elements
