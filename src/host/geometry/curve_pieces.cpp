/*
 * Translates between a path of mixed segments and runs of straight or circular points. One
 * direction walks the segments in order and extends the latest run while the kind stays the same.
 * The other fits an arc through each start, middle and end triple. Elliptic arcs and Béziers do
 * not survive the round trip: they come back as the chords they were written as.
 */
#include "host/geometry/curve_pieces.h"

#include <cmath>
#include <numbers>

#include "base/number_text.h"
#include "host/geometry/geometry.h"

namespace mbx::host::geometry {

std::vector<CurvePiece> ToCurvePieces(const Path& path, double maxDeviation) {
  std::vector<CurvePiece> pieces;
  if (path.IsEmpty()) return pieces;
  // Returns the run to append to, opening one when the kind switches. A new run first repeats the
  // previous run's last point, which is how neighbours come to share an end.
  auto piece = [&](bool circular) -> CurvePiece& {
    if (pieces.empty() || pieces.back().circular != circular) {
      const Point start = pieces.empty() ? path.Start() : pieces.back().points.back();
      pieces.push_back({circular, {start}});
    }
    return pieces.back();
  };
  // A lone vertex has no segment, yet still yields one linear piece that holds it.
  if (path.SegmentCount() == 0) piece(false);
  for (std::size_t i = 0; i < path.SegmentCount(); ++i) {
    const SegmentView s = path.Segment(i);
    switch (s.kind) {
      case SegmentKind::Line:
        piece(false).points.push_back(*s.to);
        break;
      case SegmentKind::CircularArc: {
        const auto& arc = std::get<CircularArc>(*s.curve);
        CurvePiece& out = piece(true);
        // A unit circle from (1, 0), counter-clockwise, adds (0, 1), (-1, 0), (0, -1) and (1, 0).
        if (std::fabs(arc.centralAngle) >= 2 * std::numbers::pi - 1e-12) {
          // Two halves through the quarter points.
          Path halves;
          halves.AddVertex(*s.from);
          halves.AddArcByAngle(arc.centre, arc.centralAngle / 2, (s.from->z + s.to->z) / 2, s.to->m);
          halves.AddCircularArc({arc.centre, arc.centralAngle / 2}, *s.to);
          for (std::size_t k = 0; k < 2; ++k) {
            const SegmentView h = halves.Segment(k);
            out.points.push_back(ArcMidpoint(h));
            out.points.push_back(*h.to);
          }
        } else {
          out.points.push_back(ArcMidpoint(s));
          out.points.push_back(*s.to);
        }
        break;
      }
      default: {
        CurvePiece& out = piece(false);
        // Appends the inner points and the end; the run already holds the start.
        DensifySegment(s, maxDeviation, out.points);
        break;
      }
    }
  }
  return pieces;
}

Path FromCurvePieces(std::span<const CurvePiece> pieces) {
  Path path;
  for (const CurvePiece& piece : pieces) {
    if (piece.points.empty()) continue;
    if (path.IsEmpty()) path.AddVertex(piece.points.front());
    // Pieces that do not meet are joined by a straight segment.
    if (!path.End().SameXY(piece.points.front())) path.AddVertex(piece.points.front());
    if (!piece.circular) {
      for (std::size_t i = 1; i < piece.points.size(); ++i) path.AddVertex(piece.points[i]);
      continue;
    }
    if (piece.points.size() % 2 == 0 || piece.points.size() < 3)
      throw GeometryError("A circular string needs an odd number of points, at least three; it has " +
                          std::to_string(piece.points.size()));
    for (std::size_t i = 1; i + 1 < piece.points.size(); i += 2) {
      const Point& mid = piece.points[i];
      const Point& to = piece.points[i + 1];
      if (auto arc = ArcThroughPoints(path.End().XY(), mid.XY(), to.XY())) {
        path.AddCircularArc(*arc, to);
      } else if (mid.SameXY(to) || path.End().SameXY(mid)) {
        path.AddVertex(to);  // a degenerate arc is its chord
      } else {
        // Collinear with the middle point between the ends: the chord itself.
        const double dx = to.x - path.End().x, dy = to.y - path.End().y;
        // The middle point's place along the chord as a fraction: for a chord from (0, 0) to (4,
        // 0), x = 1 gives 0.25 and passes, x = 6 gives 1.5 and throws. The divisor is not zero,
        // since coinciding ends were handled by the branches above.
        const double t = ((mid.x - path.End().x) * dx + (mid.y - path.End().y) * dy) / (dx * dx + dy * dy);
        if (t < 0 || t > 1)
          throw GeometryError("The arc through (" + FormatShortest(mid.x) + ", " + FormatShortest(mid.y) +
                              ") has collinear points out of order");
        path.AddVertex(to);
      }
    }
  }
  return path;
}

}  // namespace mbx::host::geometry
