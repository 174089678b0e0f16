/*
 * Assembles a B-spline surface from a header's parameters and its component elements, then draws
 * it as rule lines or as filled quads. BuildNurbSurf collects one row of poles per pole element,
 * lets weights, knots and boundaries fall into place as the walk meets them, and creates the
 * surface from the joined grid. Draw and DrawFilled both build anew before evaluating, so they
 * pick up changed components and parameters without any invalidation. The V7 readers translate the
 * older flag words and fixed-point values into the same body fields.
 */
#include "dgn/elements/bspline_surface.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "dgn/core/element_iterator.h"
#include "dgn/core/fill_settings.h"
#include "dgn/core/geometry_sink.h"

namespace mbx::dgn::elements {

namespace {

constexpr double kV7Fraction = 1.0 / 2147483647.0;
constexpr std::uint32_t kSegmentsPerRule = 8;

// The low byte is translated bit by bit, and the high byte moves up to start at bit 9, one place
// higher than before. Word 0x0113 gives 3 from the low bits, 0x20 from 0x10 and 0x200 from the
// high byte: 0x223.
std::uint32_t TranslateV7UFlags(std::uint16_t word) {
  const std::uint32_t b = word & 0xFF;
  std::uint32_t flags = b & 0x0F;
  if ((b & 0x10) != 0) flags |= 0x20;
  if ((b & 0x20) != 0) flags |= 0x40;
  if ((b & 0x40) != 0) flags |= surface_flag::kRational;
  if ((b & 0x80) != 0) flags |= surface_flag::kClosedU;
  return flags | (std::uint32_t{word} >> 8) << 9;
}

// The V word has its own layout: 0x40 here leads to 0x20, and the closed bit is 0x100. Bits not
// tested here are dropped.
std::uint32_t TranslateV7VFlags(std::uint16_t word) {
  std::uint32_t flags = word & 0x0F;
  if ((word & 0x40) != 0) flags |= 0x20;
  if ((word & 0x100) != 0) flags |= surface_flag::kClosedV;
  return flags;
}

}  // namespace

// A reference into the body: changes take effect at the next build, which reads the parameters
// again.
DgnSurfaceParams& DgnBSplineSurfaceCompanion::GetSurfaceParams() { return Element().MutableParams(); }
const CGNurbSurf* DgnBSplineSurfaceCompanion::BuildNurbSurf() { return Element().BuildNurbSurf(); }
std::uint32_t DgnBSplineSurfaceCompanion::GetPoleCountU() const { return Element().GetPoleCountU(); }
std::uint32_t DgnBSplineSurfaceCompanion::GetPoleCountV() const { return Element().GetPoleCountV(); }
void DgnBSplineSurfaceCompanion::DrawFilled(const DgnElementIterator* filter, DgnGeometrySink& sink) {
  Element().DrawFilled(filter, sink);
}
const DgnSurfaceBoundaries& DgnBSplineSurfaceCompanion::GetBoundaries() const { return Element().GetBoundaries(); }

std::uint32_t DgnBSplineBoundaryCompanion::GetBoundaryNumber() const { return Element().GetBody().number; }
void DgnBSplineBoundaryCompanion::SetBoundaryNumber(std::uint32_t number) { Element().MutableBody().number = number; }
std::vector<Point2d>& DgnBSplineBoundaryCompanion::GetBoundaryPoints() { return Element().MutableBody().points; }

DgnBSplineSurface::DgnBSplineSurface() : RecordKind(kType) { MarkNewKind(); }

const CGNurbSurf* DgnBSplineSurface::BuildNurbSurf() {
  // The old surface and boundaries go first, so a build that fails below leaves no surface behind.
  surface_.reset();
  boundaries_ = {};
  const DgnSurfaceParams& p = body_.p;
  // Set before the checks, so they hold the header's counts even when no surface results.
  builtU_ = p.uPoles;
  builtV_ = p.vPoles;
  const int degreeU = static_cast<int>(p.uFlags & surface_flag::kOrderMask) + 1;
  const int degreeV = static_cast<int>(p.vFlags & surface_flag::kOrderMask) + 1;
  // Stored knots describe an open direction whatever its flag says.
  const bool closedU = (p.uFlags & surface_flag::kClosedU) != 0 && p.uKnots == 0;
  const bool closedV = (p.vFlags & surface_flag::kClosedV) != 0 && p.vKnots == 0;
  const std::size_t uPoles = p.uPoles;
  if (uPoles == 0) return nullptr;

  std::vector<std::vector<SurfacePole>> rows;
  std::optional<std::vector<double>> knotsU;
  std::optional<std::vector<double>> knotsV;
  if (auto walk = CreateComponentIterator(nullptr)) {
    while (DgnElement* e = walk->Next()) {
      if (const auto* poles = ElementCast<DgnBSplinePoles3d>(e)) {
        // A row needs at least uPoles poles, and surplus ones are ignored. More rows than vPoles
        // fail the build.
        if (poles->Poles().size() < uPoles || rows.size() >= p.vPoles) return nullptr;
        std::vector<SurfacePole>& row = rows.emplace_back();
        for (std::size_t i = 0; i < uPoles; ++i) {
          const Point3d& q = poles->Poles()[i];
          row.push_back({q.x, q.y, q.z, 1.0});
        }
      } else if (const auto* weights = ElementCast<DgnBSplineWeights>(e)) {
        // Weights belong to the row read last, so a weight element must come after its poles.
        // Poles without weights keep the 1.0 given above.
        if (rows.empty() || weights->Values().size() < uPoles) return nullptr;
        for (std::size_t i = 0; i < uPoles; ++i) rows.back()[i].w = weights->Values()[i];
      } else if (const auto* knots = ElementCast<DgnBSplineKnots>(e)) {
        const std::vector<double>& values = knots->Values();
        // One knot element holds both directions, U first: with uKnots 3 and vKnots 2, values 0 to
        // 2 go to U and 3 to 4 to V. A count of 0 leaves that direction without stored knots.
        if (values.size() < std::size_t{p.uKnots} + p.vKnots) return nullptr;
        const auto uEnd = values.begin() + p.uKnots;
        if (p.uKnots != 0) knotsU.emplace(values.begin(), uEnd);
        if (p.vKnots != 0) knotsV.emplace(uEnd, uEnd + p.vKnots);
      } else if (const auto* boundary = ElementCast<DgnBSplineBoundary>(e)) {
        if (boundaries_.points.size() < kMaxBoundaries) {
          // This is the address of the component's own points, not a copy, so it is valid only as
          // long as the boundary element is. Boundaries beyond kMaxBoundaries are passed over and
          // do not fail the build.
          boundaries_.points.push_back(&boundary->Points());
          boundaries_.flags.push_back(false);
        }
      }
    }
  }
  if (rows.empty() || rows.size() != p.vPoles) return nullptr;
  // Closing a direction repeats as many poles as its degree, so at least that many must exist.
  if ((closedU && uPoles < static_cast<std::size_t>(degreeU)) ||
      (closedV && rows.size() < static_cast<std::size_t>(degreeV))) {
    return nullptr;
  }
  // Closed directions repeat their first poles behind the last.
  if (closedU) {
    for (auto& row : rows) row.insert(row.end(), row.begin(), row.begin() + degreeU);
  }
  // This follows the U step so that the repeated rows already carry their repeated U poles. With
  // degree 3, 6 rows become 9.
  if (closedV) {
    for (int i = 0; i < degreeV; ++i) rows.push_back(rows[static_cast<std::size_t>(i)]);
  }
  const std::size_t nU = rows.front().size();
  const std::size_t nV = rows.size();
  // The grid runs row by row, with u changing fastest.
  std::vector<SurfacePole> grid;
  grid.reserve(nU * nV);
  for (const auto& row : rows) grid.insert(grid.end(), row.begin(), row.end());
  // Stored knots rule out closing, so wherever knots are completed nU or nV is the plain pole
  // count.
  if (knotsU) knotsU = CompleteOpenKnots(*knotsU, degreeU, nU);
  if (knotsV) knotsV = CompleteOpenKnots(*knotsV, degreeV, nV);
  // The rational bit is taken from the U flags alone.
  surface_ = CGNurbSurf::Create({degreeU, closedU, nU, std::move(knotsU)}, {degreeV, closedV, nV, std::move(knotsV)},
                                std::move(grid), (p.uFlags & surface_flag::kRational) != 0);
  return surface_.get();
}

void DgnBSplineSurface::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  if (BuildNurbSurf() == nullptr) return;
  SendSymbology(*this, sink);
  const std::uint32_t ru = std::min(body_.p.uRules, kMaxRules);
  const std::uint32_t rv = std::min(body_.p.vRules, kMaxRules);
  std::vector<Point3d> line;
  // Lines of constant v, then of constant u; a rule count of 0 still gives one line of its family.
  const auto family = [&](std::uint32_t lines, std::uint32_t across, bool constantV) {
    const std::uint32_t count = std::max(lines, 1u);
    // With across at 4 a line has 33 points, 1/32 apart. With across at 0 the step is set to 0
    // instead of dividing by zero, and the line has a single point.
    const std::uint32_t points = kSegmentsPerRule * across + 1;
    const double step = across == 0 ? 0.0 : 1.0 / (kSegmentsPerRule * across);
    // Both edges are included: a count of 4 draws at 0, 0.25, 0.5, 0.75 and 1.
    for (std::uint32_t i = 0; i <= count; ++i) {
      const double fixed = static_cast<double>(i) / count;
      line.clear();
      for (std::uint32_t k = 0; k < points; ++k) {
        // Rounding in step * k must not carry the parameter past the end of the surface.
        const double moving = std::min(1.0, step * k);
        line.push_back(constantV ? surface_->Evaluate(moving, fixed) : surface_->Evaluate(fixed, moving));
      }
      sink.Polyline3d(line);
    }
  };
  // The rule counts work crosswise: uRules sets the number of constant-v lines and vRules how
  // finely each is stroked, then the reverse.
  family(ru, rv, true);
  family(rv, ru, false);
}

void DgnBSplineSurface::DrawFilled(const DgnElementIterator*, DgnGeometrySink& sink) {
  if (BuildNurbSurf() == nullptr) return;
  SendSymbology(*this, sink);
  // A rule count of 0 is taken as 1: its step would be endless.
  const std::uint32_t stepsU = kSegmentsPerRule * std::clamp(body_.p.vRules, 1u, kMaxRules);
  // The counts are crosswise as in Draw: vRules 4 and uRules 2 give 32 steps in u and 16 in v, so
  // 512 quads.
  const std::uint32_t stepsV = kSegmentsPerRule * std::clamp(body_.p.uRules, 1u, kMaxRules);
  const double du = 1.0 / stepsU;
  const double dv = 1.0 / stepsV;
  const bool closedU = (body_.p.uFlags & surface_flag::kClosedU) != 0;
  const bool closedV = (body_.p.vFlags & surface_flag::kClosedV) != 0;
  const FillSettings* fill = PeekFillSettings();
  // Without fill settings the quads are still sent, only not bracketed by BeginFill and EndFill.
  if (fill != nullptr) sink.BeginFill(*fill);
  // In a closed direction the far edge of the last quad, at 1, becomes 0, so it meets the first
  // quad on the same points. In an open one the parameter stops at 1.
  const auto wrap = [](double t, bool closed) { return closed && t >= 1.0 ? t - 1.0 : std::min(t, 1.0); };
  // Counted steps: a parameter summed step by step drifts and may take one quad too many or too few.
  for (std::uint32_t j = 0; j < stepsV; ++j) {
    const double v = j * dv;
    for (std::uint32_t i = 0; i < stepsU; ++i) {
      const double u = i * du;
      const double u2 = wrap(u + du, closedU);
      const double v2 = wrap(v + dv, closedV);
      // The first corner is repeated to close the polygon.
      const std::array<Point3d, 5> quad = {surface_->Evaluate(u, v), surface_->Evaluate(u2, v),
                                           surface_->Evaluate(u2, v2), surface_->Evaluate(u, v2),
                                           surface_->Evaluate(u, v)};
      sink.Polygon3d(quad);
    }
  }
  if (fill != nullptr) sink.EndFill(*fill);
}

// No built surface needs dropping here, since both drawing methods build again from the moved
// poles.
bool DgnBSplineSurface::Transform(const Matrix4& matrix) {
  TransformComponents(matrix);
  return true;
}

void DgnBSplineSurface::ReadV7Header(ByteCursor& element) {
  ReadV7Attributes(element);
  ByteCursor header(element);
  DgnGraphicElement::ReadV7Header(element);
  SetComponentCount(CountV7RunLong(*this, header, kV7GraphicHeaderSize));
  element.Skip(4);  // the complex length, counted above
  DgnSurfaceParams& p = body_.p;
  // The nine words are read in record order, U before V, and each read moves the cursor on.
  p.uFlags = TranslateV7UFlags(ReadWord(element));
  p.uPoles = ReadWord(element);
  p.uKnots = ReadWord(element);
  p.uRules = ReadWord(element);
  p.vFlags = TranslateV7VFlags(ReadWord(element));
  p.vPoles = ReadWord(element);
  p.vKnots = ReadWord(element);
  p.vRules = ReadWord(element);
  p.surfaceWord = ReadWord(element);
  body_.count = GetComponentCount();
}

void DgnBSplineSurface::Dump(const LineCallback& line) const {
  char text[256];
  std::snprintf(text, sizeof text, "Complex BSpline Surface Header - #elements: %u", GetComponentCount());
  line(text);
  DgnGraphicElement::Dump(line);
  const DgnSurfaceParams& p = body_.p;
  std::snprintf(text, sizeof text, "U flags: 0x%08x, U order: %u  U poles:%u, U knots: %u, U rules:%u", p.uFlags,
                (p.uFlags & surface_flag::kOrderMask) + 2, p.uPoles, p.uKnots, p.uRules);
  line(text);
  std::snprintf(text, sizeof text, "V flags: 0x%08x, V order: %u  V poles:%u, V knots: %u, V rules:%u", p.vFlags,
                (p.vFlags & surface_flag::kOrderMask) + 2, p.vPoles, p.vKnots, p.vRules);
  line(text);
  line((p.uFlags & surface_flag::kFullKnots) != 0 ? "store full knots = true" : "store full knots = false");
  // The surface's own lines appear only if the last build succeeded; dumping does not build one.
  if (surface_) surface_->Dump(line);
  line(nullptr);
}

void DgnBSplineBoundary::ReadV7Header(ByteCursor& element) {
  DgnElement::ReadV7Header(element);
  element.Skip(8);  // words 14-17
  auto& body = body_;
  body.number = ReadWord(element);
  const std::uint16_t count = ReadWord(element);
  element.RequireItems(count, 8);
  body.points.clear();
  for (std::uint16_t i = 0; i < count; ++i) {
    // Each point is two 32-bit fractions, u before v: a raw 1073741824 becomes about 0.5. Reading
    // u in its own statement keeps that order plain.
    const double u = ReadV7Int32(element) * kV7Fraction;
    body.points.push_back({u, ReadV7Int32(element) * kV7Fraction});
  }
}

void DgnBSplineBoundary::Dump(const LineCallback& line) const {
  char text[256];
  std::snprintf(text, sizeof text, "BSpline Surface Boundary %u - %zu points", body_.number, body_.points.size());
  line(text);
  line(nullptr);
}

}  // namespace mbx::dgn::elements
