#pragma once

// The extent pass of the CAD import: the drawings are measured before the staging geodatabase is made, so that its
// coordinate grid covers them. A store that snaps to a grid of its own (0.0001 from a fixed origin for a folder
// geodatabase) otherwise moves every vertex of a drawing far from that origin.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cad/cad_drawing.h"
#include "host/core/envelope.h"
#include "host/geometry/geometry.h"
#include "host/geometry/spatial_reference.h"

namespace mbx::tools::cad {

/// The extents of the drawings together: an x/y rectangle and a z range.
struct InputExtent {
  host::WKSEnvelope xy;
  double zMin = 0.0, zMax = 0.0;
  std::int64_t entityCount = 0;
};

/// What the pass found out beside the domains.
struct ExtentPass {
  std::int64_t entityCount = 0;       ///< the entities of the drawings that gave an extent
  std::optional<double> meanSpacing;  ///< the square root of the area per entity; nothing without an extent
  /// The first input, still open, so that the import reads it once; null when it could not be opened.
  std::unique_ptr<mbx::cad::CadDrawing> firstDrawing;
  /// Each input's own extent, by position, so that the import does not measure a drawing again; nothing for one that
  /// could not be opened or gave none.
  std::vector<std::optional<InputExtent>> extents;
  /// By position, why an input could not be opened (the reader's cause, which may be empty); nothing for one that was.
  std::vector<std::optional<std::string>> unopened;
};

/// Sets the x/y and z domains of `reference` to `extent` with 15 % of its size added on every side, x and y each
/// from its own origin. A drawing flat in x or y is padded by the other side's margin (1 unit when both are flat), one
/// flat in z by 1 unit below, so that its grid still counts what is added later and its z reads back exact. The
/// resolution is the finest power of ten from 1e-9 whose 2^52 steps span the domain.
void FitDomainsToExtent(host::geometry::SpatialReference& reference, const InputExtent& extent);

/// The part of `all` that the storage grid is fitted to: where the entities lie, but for any that lie so far off
/// the rest, a thousand times farther from the middle than every entity nearer it, that a grid holding them would be
/// coarser than the rest need; at most as many are left out as are kept. Those are out of the grid's reach and the
/// import says so (GridReach).
InputExtent CoreExtent(std::span<const mbx::cad::DrawingExtent> entities, const InputExtent& all);

/// Where a shape leaves the grid: the axis (0 x, 1 y, 2 z), the coordinate and how far beyond the grid it lies.
struct OutOfReach {
  int axis = 0;
  double value = 0.0;
  double distance = 0.0;
};

/// The coordinates that a store's grid holds exactly: along each axis 2^52 steps of its resolution from its origin.
struct GridReach {
  double lo[3] = {}, hi[3] = {};
  static GridReach Of(const host::geometry::SpatialReference& reference);
  /// The farthest coordinate of `shape` beyond the grid, or nothing when the grid holds all of them.
  std::optional<OutOfReach> Outside(const host::geometry::Geometry& shape) const;
};

/// Opens the drawings one after another, unions their extents and fits the domains of `reference` to them. A
/// drawing that cannot be opened or has no extent adds nothing (the import reports it); when none gives an extent,
/// `reference` takes the default domains.
ExtentPass ApplyInputExtentToSpatialReference(host::geometry::SpatialReference& reference,
                                              std::span<const std::string> files);

}  // namespace mbx::tools::cad
