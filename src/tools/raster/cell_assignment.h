#pragma once

// The kinds of geometry the rasterizer takes and the rules that decide a cell's value.

#include <cstdint>
#include <optional>
#include <string_view>

namespace mbx::tools::raster {

enum class GeometryKind : std::int32_t { Point = 1, Multipoint = 2, Polyline = 3, Polygon = 4 };

/// The codes are the ones stored with the tools' keywords; polyline and polygon rules share 2 and 4.
enum class CellAssignment : std::int32_t {
  CellCenter = 1,
  MaximumArea = 2,
  MaximumCombinedArea = 4,
  MaximumLength = 2,
  MaximumCombinedLength = 4,
  MostFrequent = 8,
  Mean = 16,
  Minimum = 32,
  Maximum = 64,
  Range = 128,
  Sum = 256,
  StandardDeviation = 512,
  Count = 1024,
};

/// Keyword of the point tool, compared ignoring case; an unknown keyword means MOST_FREQUENT.
CellAssignment PointAssignmentFromKeyword(std::string_view keyword);
/// Keyword of the polyline tool; anything but MAXIMUM_COMBINED_LENGTH means MAXIMUM_LENGTH.
CellAssignment PolylineAssignmentFromKeyword(std::string_view keyword);
/// Keyword of the polygon tool; anything but the two area rules means CELL_CENTER.
CellAssignment PolygonAssignmentFromKeyword(std::string_view keyword);

inline bool IsPointKind(GeometryKind kind) { return kind == GeometryKind::Point || kind == GeometryKind::Multipoint; }

}  // namespace mbx::tools::raster
