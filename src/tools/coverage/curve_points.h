#pragma once

// The points of an engine shape record that stand for curves replaced by chords, and their passage through the
// topology engine's coordinate adaptation before the engine reads the record.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "host/geometry/geometry.h"

namespace mbx::tools::coverage {

/// The points of one replaced curve in a shape record, counted over all parts: its start vertex, its chord points
/// and its end vertex.
struct CurveRun {
  std::size_t firstPoint = 0;
  std::size_t pointCount = 0;
  friend bool operator==(const CurveRun&, const CurveRun&) = default;
};

/// The runs of `shape`'s curves in the record that ToShapeRecord makes of it with the same `maxDeviation`; none for
/// a shape without curves.
std::vector<CurveRun> CurveRuns(const host::geometry::Geometry& shape, double maxDeviation);

/// Replaces x by adaptX(x), then y by adaptY(y), for every point of each run but its last, in place in a polyline or
/// polygon record (part count at byte 36, points of 16 bytes after the part starts). A run of one point or none
/// changes nothing; a point past the record's end is never touched.
template <class AdaptX, class AdaptY>
void AdaptCurvePoints(std::span<std::uint8_t> record, std::span<const CurveRun> runs, AdaptX adaptX, AdaptY adaptY) {
  static_assert(std::endian::native == std::endian::little, "shape records are little-endian");
  if (runs.empty() || record.size() < 40) return;
  std::int32_t partCount = 0;
  std::memcpy(&partCount, record.data() + 36, sizeof partCount);
  if (partCount < 0) return;
  const std::size_t points = 44 + 4 * static_cast<std::size_t>(partCount);
  for (const CurveRun& run : runs) {
    for (std::size_t k = run.firstPoint; k + 1 < run.firstPoint + run.pointCount; ++k) {
      const std::size_t at = points + 16 * k;
      if (at + 16 > record.size()) return;
      double x = 0, y = 0;
      std::memcpy(&x, record.data() + at, 8);
      std::memcpy(&y, record.data() + at + 8, 8);
      x = adaptX(x);
      y = adaptY(y);
      std::memcpy(record.data() + at, &x, 8);
      std::memcpy(record.data() + at + 8, &y, 8);
    }
  }
}

}  // namespace mbx::tools::coverage
