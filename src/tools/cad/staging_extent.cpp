#include "tools/cad/staging_extent.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "cad/drawing_access.h"

namespace mbx::tools::cad {
namespace {

namespace geo = host::geometry;

constexpr double kMargin = 0.15;
// The steps a store's integer grid counts over a domain: (coordinate - origin) / resolution is worked out in doubles,
// which round to the integer, and so to the coordinate, only up to 2^52.
constexpr double kGridSteps = 4503599627370496.0;
constexpr double kFinestResolution = 1e-9;
// An entity is far off when its farthest point lies this many times farther from the middle of the drawing than
// that of every entity nearer the middle.
constexpr double kFarOff = 1000.0;

/// The finest power of ten from 1e-9 up whose grid counts `reach` units.
double ResolutionFor(double reach) {
  double resolution = kFinestResolution;
  while (reach / resolution > kGridSteps) resolution *= 10;
  return resolution;
}

struct Span {
  double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
  std::size_t held = 0;  ///< the entities a core holds
  void Add(double l, double h) { lo = std::min(lo, l), hi = std::max(hi, h); }
  bool IsEmpty() const { return hi < lo; }
};

/// The margin on each side of a domain `width` wide, beside one `otherWidth` wide: 15 % of its width. A flat side
/// takes the other's margin, 1 unit when both are flat, so that its grid still counts what is added later.
double SideMargin(double width, double otherWidth) {
  if (width > 0.0) return kMargin * width;
  if (otherWidth > 0.0) return kMargin * otherWidth;
  return 1.0;
}

/// The units the grid must count for a span with its margins.
double Reach(const Span& s, double otherWidth) {
  const double width = s.hi > s.lo ? s.hi - s.lo : 0.0;
  return width + 2 * SideMargin(width, otherWidth);
}

/// The entities about `middle` up to the first jump by kFarOff in their distance from it that leaves out no more
/// entities than it keeps and at which leaving them out gives a finer grid than `coarsest`.
Span CoreAbout(std::span<const mbx::cad::DrawingExtent> entities, int axis, double middle, double coarsest,
               double otherWidth) {
  std::vector<std::pair<double, Span>> byDistance;
  byDistance.reserve(entities.size());
  for (const auto& e : entities) {
    Span s;
    s.Add(e.min[axis], e.max[axis]);
    byDistance.emplace_back(std::max(std::fabs(s.lo - middle), std::fabs(s.hi - middle)), s);
  }
  std::sort(byDistance.begin(), byDistance.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Span core;
  for (std::size_t i = 0; i < byDistance.size(); ++i) {
    if (2 * i >= byDistance.size() && byDistance[i].first > kFarOff * std::max(byDistance[i - 1].first, 1.0) &&
        ResolutionFor(Reach(core, otherWidth)) < coarsest) {
      return core;
    }
    core.Add(byDistance[i].second.lo, byDistance[i].second.hi);
    ++core.held;
  }
  return core;
}

/// The span of one axis that the grid is fitted to: every entity's, but for those that lie so far off the rest that
/// holding them would make the grid coarser than the rest need. The middle is the median of the entities' centres
/// (of an even count, whichever of the two middle ones gives the finer grid, then holds more entities, then spans
/// more: a point does not outweigh a line on a grid as fine); entities are taken by the distance of
/// their farthest point from it (CoreAbout). A drawing whose entities spread evenly, however wide, has no such jump
/// and is held whole, and so is one of a few entities spread wide round a dense middle.
Span CoreSpan(std::span<const mbx::cad::DrawingExtent> entities, int axis, Span all, double otherWidth) {
  if (entities.size() < 2) return all;
  const double coarsest = ResolutionFor(Reach(all, otherWidth));
  if (coarsest == kFinestResolution) return all;  // nothing to gain: most drawings
  std::vector<double> centres;
  centres.reserve(entities.size());
  for (const auto& e : entities) centres.push_back((e.min[axis] + e.max[axis]) / 2);
  const auto lower = centres.begin() + static_cast<std::ptrdiff_t>((centres.size() - 1) / 2);
  std::nth_element(centres.begin(), lower, centres.end());
  Span core = CoreAbout(entities, axis, *lower, coarsest, otherWidth);
  if (centres.size() % 2 == 0) {
    const double upper = *std::min_element(lower + 1, centres.end());
    const Span other = CoreAbout(entities, axis, upper, coarsest, otherWidth);
    const auto rank = [otherWidth](const Span& s) {
      return std::tuple(-ResolutionFor(Reach(s, otherWidth)), s.held, s.hi - s.lo);
    };
    if (rank(other) > rank(core)) core = other;
  }
  return core;
}

}  // namespace

void FitDomainsToExtent(host::geometry::SpatialReference& reference, const InputExtent& extent) {
  reference.SetDefaultPrecisions();
  const host::WKSEnvelope& e = extent.xy;
  const double padX = SideMargin(e.xMax - e.xMin, e.yMax - e.yMin), padY = SideMargin(e.yMax - e.yMin, e.xMax - e.xMin);
  // X and Y start apart, each just below its own side, so that a drawing far from the origin in one of them only
  // does not coarsen the other; one resolution serves both.
  const double xOrigin = e.xMin - padX, yOrigin = e.yMin - padY;
  const double reach = std::max(e.xMax - e.xMin + 2 * padX, e.yMax - e.yMin + 2 * padY);
  const double xyResolution = ResolutionFor(reach);
  reference.xy = {true, xOrigin, xyResolution,
                  std::max(xyResolution * 10, reference.IsGeographic() ? 8.983152841195215e-9 : 0.001), yOrigin};
  // Flat in z, the grid starts one unit below the drawing's z, so that z comes back exact. On the default grid,
  // 100,000 units away, a z of 0 reads back as 1.5e-11.
  const double dz = std::max(extent.zMax - extent.zMin, 0.0), padZ = SideMargin(dz, 0.0);
  const double zResolution = ResolutionFor(dz + 2 * padZ);
  reference.z = {true, extent.zMin - padZ, zResolution, std::max(zResolution * 10, 0.001)};
}

InputExtent CoreExtent(std::span<const mbx::cad::DrawingExtent> entities, const InputExtent& all) {
  InputExtent core = all;
  Span x, y, z;
  x.Add(all.xy.xMin, all.xy.xMax);
  y.Add(all.xy.yMin, all.xy.yMax);
  z.Add(all.zMin, all.zMax);
  // Each axis is judged with the margins FitDomainsToExtent gives it, a flat one taking the other's; the other's
  // width is that of all entities, never less than that of the core.
  const double width = x.hi - x.lo, height = y.hi - y.lo;
  x = CoreSpan(entities, 0, x, height);
  y = CoreSpan(entities, 1, y, width);
  z = CoreSpan(entities, 2, z, 0.0);
  if (!x.IsEmpty() && !y.IsEmpty()) core.xy = {x.lo, y.lo, x.hi, y.hi};
  if (!z.IsEmpty()) core.zMin = z.lo, core.zMax = z.hi;
  return core;
}

GridReach GridReach::Of(const host::geometry::SpatialReference& reference) {
  GridReach reach;
  const geo::Precision* axes[] = {&reference.xy, &reference.xy, &reference.z};
  for (int axis = 0; axis < 3; ++axis) {
    const geo::Precision& p = *axes[axis];
    reach.lo[axis] = axis == 1 ? p.OriginY() : p.origin;
    reach.hi[axis] = reach.lo[axis] + kGridSteps * p.resolution;
  }
  return reach;
}

std::optional<OutOfReach> GridReach::Outside(const host::geometry::Geometry& shape) const {
  std::optional<OutOfReach> worst;
  auto test = [&](int axis, double value) {
    if (!std::isfinite(value)) return;  // no value (a z not given), or a shape that failed; not the grid's to judge
    const double beyond = value < lo[axis] ? lo[axis] - value : value - hi[axis];
    if (beyond > 0 && (!worst || beyond > worst->distance)) worst = OutOfReach{axis, value, beyond};
  };
  for (const geo::Path& part : shape.Parts()) {
    const host::WKSEnvelope box = part.Envelope();  // arcs reach beyond their vertices
    test(0, box.xMin), test(0, box.xMax), test(1, box.yMin), test(1, box.yMax);
    for (const geo::Point& p : part.Vertices()) test(2, p.z);
  }
  for (const geo::Point& p : shape.Points()) test(0, p.x), test(1, p.y), test(2, p.z);
  return worst;
}

ExtentPass ApplyInputExtentToSpatialReference(host::geometry::SpatialReference& reference,
                                              std::span<const std::string> files) {
  ExtentPass pass;
  reference.SetDefaultPrecisions();
  mbx::cad::CadDrawingAccess access;
  std::optional<InputExtent> running;
  std::vector<mbx::cad::DrawingExtent> entities;
  pass.extents.resize(files.size());
  pass.unopened.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::unique_ptr<mbx::cad::CadDrawing> drawing;
    if (files[i].empty() || host::Failed(access.OpenCadDrawing(drawing, files[i], true)) || !drawing) {
      pass.unopened[i] = drawing ? drawing->LastError() : std::string();
      continue;
    }
    mbx::cad::DrawingExtent box;
    box.entities = &entities;
    host::WKSEnvelope envelope;
    double zMin = 0.0, zMax = 0.0;
    if (drawing->GetExtent(box) && mbx::cad::ExtentToEnvelope(box, envelope, zMin, zMax)) {
      pass.entityCount += drawing->EntityCount();
      pass.extents[i] = InputExtent{envelope, zMin, zMax, drawing->EntityCount()};
      if (!running) {
        running = InputExtent{envelope, zMin, zMax, 0};
      } else {
        running->xy.xMin = std::min(running->xy.xMin, envelope.xMin);
        running->xy.yMin = std::min(running->xy.yMin, envelope.yMin);
        running->xy.xMax = std::max(running->xy.xMax, envelope.xMax);
        running->xy.yMax = std::max(running->xy.yMax, envelope.yMax);
        running->zMin = std::min(running->zMin, zMin);
        running->zMax = std::max(running->zMax, zMax);
      }
    }
    if (i == 0) {
      pass.firstDrawing = std::move(drawing);
    } else {
      drawing->Close();
    }
  }
  if (!running) return pass;
  const double width = running->xy.xMax - running->xy.xMin, height = running->xy.yMax - running->xy.yMin;
  if (!(width >= 0.0) || !(height >= 0.0)) return pass;
  running->entityCount = pass.entityCount;
  if (pass.entityCount > 0) pass.meanSpacing = std::sqrt(width * height / static_cast<double>(pass.entityCount));
  FitDomainsToExtent(reference, CoreExtent(entities, *running));
  return pass;
}

}  // namespace mbx::tools::cad
