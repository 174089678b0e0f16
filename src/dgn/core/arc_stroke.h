#pragma once

// Ellipses and elliptical arcs stroked into point arrays.

#include "dgn/core/arc_stroke_params.h"
#include "dgn/core/point_array.h"

namespace mbx::dgn {

/// Default chord count of a full ellipse.
inline constexpr unsigned kDefaultEllipseChords = 64;

/// `chords` chords (0 means 64, fewer than 16 become 16), so chords + 1 points; the first and last coincide.
PointArray2d StrokeEllipse2d(const Ellipse2dParams& ellipse, unsigned chords = 0);
PointArray3d StrokeEllipse3d(const Ellipse3dParams& ellipse, unsigned chords = 0);
/// 64 chords per full turn of the sweep, at least 16. A sweep beyond a full turn (or not finite) is stroked as one
/// full turn: it covers no more of the ellipse, and its chord count would otherwise be unbounded.
PointArray2d StrokeArc2d(const Arc2dParams& arc);
PointArray3d StrokeArc3d(const Arc3dParams& arc);
/// The chord count StrokeArc2d/3d use for `sweep`.
unsigned ArcChordCount(double sweep);

}  // namespace mbx::dgn
