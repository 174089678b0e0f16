#pragma once

// A path as the runs of straight and circular pieces that the ISO curve types (COMPOUNDCURVE of LINESTRING and
// CIRCULARSTRING) describe, for the text and binary encodings.

#include <span>
#include <vector>

#include "host/geometry/path.h"

namespace mbx::host::geometry {

/// A linear piece lists its vertices; a circular piece lists start, midpoint, end, midpoint, end ... Consecutive
/// pieces share their end points.
struct CurvePiece {
  bool circular = false;
  std::vector<Point> points;
};

/// Elliptic arcs and Béziers become linear runs within `maxDeviation`; a full circle is written as two half circles,
/// because three points with equal ends leave the direction undefined.
std::vector<CurvePiece> ToCurvePieces(const Path& path, double maxDeviation);
/// Throws GeometryError when a circular piece has an even number of points or three collinear ones.
Path FromCurvePieces(std::span<const CurvePiece> pieces);

}  // namespace mbx::host::geometry
