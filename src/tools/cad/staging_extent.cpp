#include "tools/cad/staging_extent.h"

#include <algorithm>
#include <cmath>

#include "cad/drawing_access.h"

namespace mbx::tools::cad {
namespace {

constexpr double kMargin = 0.15;
// The steps a store's integer grid counts over a domain: a double holds every integer up to 2^52 exactly.
constexpr double kGridSteps = 4503599627370496.0;

/// The finest power of ten from 1e-9 up whose grid counts `reach` units.
double ResolutionFor(double reach) {
  double resolution = 1e-9;
  while (reach / resolution > kGridSteps) resolution *= 10;
  return resolution;
}

}  // namespace

void FitDomainsToExtent(host::geometry::SpatialReference& reference, const InputExtent& extent) {
  reference.SetDefaultPrecisions();
  const host::WKSEnvelope& e = extent.xy;
  double padX = kMargin * (e.xMax - e.xMin), padY = kMargin * (e.yMax - e.yMin);
  if (padX <= 0.0 && padY <= 0.0) padX = padY = 1.0;
  if (padX <= 0.0) padX = padY;
  if (padY <= 0.0) padY = padX;
  // One origin serves x and y: the grid starts at the lower of the two low ends and reaches the higher high end.
  const double origin = std::min(e.xMin - padX, e.yMin - padY);
  const double reach = std::max(e.xMax + padX, e.yMax + padY) - origin;
  const double xyResolution = ResolutionFor(reach);
  reference.xy = {true, origin, xyResolution,
                  std::max(xyResolution * 10, reference.IsGeographic() ? 8.983152841195215e-9 : 0.001)};
  const double dz = extent.zMax - extent.zMin;
  if (dz > 0.0) {
    const double zResolution = ResolutionFor((1.0 + 2 * kMargin) * dz);
    reference.z = {true, extent.zMin - kMargin * dz, zResolution, std::max(zResolution * 10, 0.001)};
  } else {
    // Flat: the grid starts one unit below the drawing's z, so that z comes back exact. On the default grid, 100,000
    // units away, a z of 0 reads back as 1.5e-11.
    reference.z = {true, extent.zMin - 1.0, 1e-9, 0.001};
  }
}

ExtentPass ApplyInputExtentToSpatialReference(host::geometry::SpatialReference& reference,
                                              std::span<const std::string> files) {
  ExtentPass pass;
  reference.SetDefaultPrecisions();
  mbx::cad::CadDrawingAccess access;
  std::optional<InputExtent> running;
  pass.extents.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].empty()) continue;
    std::unique_ptr<mbx::cad::CadDrawing> drawing;
    if (host::Failed(access.OpenCadDrawing(drawing, files[i], true)) || !drawing) continue;
    host::WKSEnvelope envelope;
    double zMin = 0.0, zMax = 0.0;
    if (drawing->GetExtent(envelope, zMin, zMax)) {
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
  FitDomainsToExtent(reference, *running);
  return pass;
}

}  // namespace mbx::tools::cad
