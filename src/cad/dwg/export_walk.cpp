/*
 * Reads host geometry for export and converts between exact curves and runs of points. JoinedArcs
 * and EllipticArcOfPoints go towards one whole curve, the first by merging neighbouring arcs, the
 * second by fitting a conic and then checking each vertex against it. DensifiedFromPoints and
 * SampleEllipse3d go the other way and cap their output at 1000 pieces. The functions share no
 * state and return new values, so the geometry passed in stays as it was.
 */
#include "cad/dwg/export_walk.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mbx::cad {

std::vector<geo::Point> ExportPoints(const geo::Geometry& g) {
  if (g.Type() != geo::GeometryType::Point && g.Type() != geo::GeometryType::Multipoint) return {};
  return {g.Points().begin(), g.Points().end()};
}

bool ForEachSegment(const geo::Geometry& g, const std::function<void(const geo::SegmentView&)>& segment,
                    const std::function<void(const geo::Path&)>& partStart) {
  if (g.Parts().empty()) return false;
  for (const auto& part : g.Parts()) {
    // Earlier parts have already been passed to the callbacks when a later empty part gives false,
    // so a caller has to discard what it collected.
    if (part.SegmentCount() == 0) return false;
    // Only `partStart` may be an empty function; `segment` is called without a test.
    if (partStart) partStart(part);
    for (std::size_t i = 0; i < part.SegmentCount(); ++i) segment(part.Segment(i));
  }
  return true;
}

namespace {

/// The arc of `s` when it continues `run` (same centre and radius within a billionth of the radius, same turn, and
/// the sum no more than a full turn).
bool Continues(const geo::CircularArc& run, double runRadius, const geo::SegmentView& s) {
  const auto* arc = s.curve ? std::get_if<geo::CircularArc>(s.curve) : nullptr;
  if (!arc || (arc->centralAngle > 0) != (run.centralAngle > 0)) return false;
  // The floor of 1.0 keeps the tolerance at 1e-9 for small radii; a radius of 500 allows 5e-7.
  const double near = 1e-9 * std::max(runRadius, 1.0);
  const double radius = std::hypot(s.from->x - arc->centre.x, s.from->y - arc->centre.y);
  // The 1e-12 lets two half circles, whose angles sum to 2 pi give or take rounding, still count
  // as one full turn.
  return std::hypot(arc->centre.x - run.centre.x, arc->centre.y - run.centre.y) <= near &&
         std::fabs(radius - runRadius) <= near && std::fabs(run.centralAngle + arc->centralAngle) <= 2 * M_PI + 1e-12;
}

geo::Path JoinedArcs(const geo::Path& part) {
  geo::Path out;
  if (part.IsEmpty()) return out;
  out.AddVertex(part.Start());
  // The index advances in the body, because one pass may consume several arcs.
  for (std::size_t i = 0; i < part.SegmentCount();) {
    const geo::SegmentView s = part.Segment(i++);
    const auto* arc = s.curve ? std::get_if<geo::CircularArc>(s.curve) : nullptr;
    if (!s.curve) {
      out.AddVertex(*s.to);
      continue;
    }
    if (!arc) {
      if (const auto* e = std::get_if<geo::EllipticArc>(s.curve)) out.AddEllipticArc(*e, *s.to);
      if (const auto* b = std::get_if<geo::BezierCurve>(s.curve)) out.AddBezier(*b, *s.to);
      continue;
    }
    // The run keeps the centre and radius of its first arc, and later arcs are compared with
    // those, so small differences do not add up along the run.
    geo::CircularArc run = *arc;
    const double radius = std::hypot(s.from->x - arc->centre.x, s.from->y - arc->centre.y);
    const geo::Point* to = s.to;
    while (i < part.SegmentCount() && Continues(run, radius, part.Segment(i))) {
      const geo::SegmentView next = part.Segment(i++);
      // Continues has just found a circular arc in this segment, so std::get cannot throw.
      run.centralAngle += std::get<geo::CircularArc>(*next.curve).centralAngle;
      to = next.to;
    }
    out.AddCircularArc(run, *to);
  }
  return out;
}

/// The unit eigenvector of the smallest eigenvalue of a symmetric matrix, by cyclic Jacobi rotations.
std::array<double, 6> SmallestEigenvector(std::array<std::array<double, 6>, 6> m) {
  // Starts as the identity and collects each rotation, so its columns end up as the eigenvectors.
  std::array<std::array<double, 6>, 6> v{};
  for (std::size_t i = 0; i < 6; ++i) v[i][i] = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (std::size_t p = 0; p < 6; ++p)
      for (std::size_t q = p + 1; q < 6; ++q) off += m[p][q] * m[p][q];
    if (off < 1e-30) break;
    for (std::size_t p = 0; p < 6; ++p) {
      for (std::size_t q = p + 1; q < 6; ++q) {
        // An entry already zero needs no rotation, and theta would divide by it.
        if (m[p][q] == 0.0) continue;
        const double theta = (m[q][q] - m[p][p]) / (2.0 * m[p][q]);
        // The smaller root of t*t + 2*theta*t - 1 = 0, which keeps the rotation within 45 degrees;
        // equal diagonal entries give theta 0 and t 1, exactly 45 degrees.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        // Columns first, then rows: both together apply the rotation from each side, which clears
        // m[p][q] and leaves the eigenvalues unchanged.
        for (std::size_t k = 0; k < 6; ++k) {
          const double kp = m[k][p], kq = m[k][q];
          m[k][p] = c * kp - s * kq;
          m[k][q] = s * kp + c * kq;
        }
        for (std::size_t k = 0; k < 6; ++k) {
          const double pk = m[p][k], qk = m[q][k];
          m[p][k] = c * pk - s * qk;
          m[q][k] = s * pk + c * qk;
        }
        for (std::size_t k = 0; k < 6; ++k) {
          const double kp = v[k][p], kq = v[k][q];
          v[k][p] = c * kp - s * kq;
          v[k][q] = s * kp + c * kq;
        }
      }
    }
  }
  // The diagonal now holds the eigenvalues, in no particular order.
  std::size_t smallest = 0;
  for (std::size_t i = 1; i < 6; ++i)
    if (m[i][i] < m[smallest][smallest]) smallest = i;
  std::array<double, 6> out{};
  for (std::size_t k = 0; k < 6; ++k) out[k] = v[k][smallest];
  return out;
}

/// The parameter of a point seen from the ellipse, and how far it lies from the ellipse's point of that parameter.
struct OnEllipse {
  double parameter, distance;
};
// Turns the point into the ellipse's own axes and divides by the semi-axes, which makes the
// ellipse a unit circle for atan2. The distance is taken at that parameter, not at the nearest
// point, so it is never less than the true one. With semi-axes 10 and 5 and no rotation, (0, 6)
// from the centre gives pi/2 and 1.
OnEllipse Locate(const geo::EllipticArc& e, host::WKSPoint p) {
  const double c = std::cos(e.rotation), s = std::sin(e.rotation);
  const double dx = p.x - e.centre.x, dy = p.y - e.centre.y;
  const double x = dx * c + dy * s, y = -dx * s + dy * c;
  const double a = e.semiMajor, b = e.semiMajor * e.minorRatio;
  const double t = std::atan2(y / b, x / a);
  return {t, std::hypot(x - a * std::cos(t), y - b * std::sin(t))};
}

}  // namespace

std::optional<geo::EllipticArc> EllipticArcOfPoints(const geo::Path& part, double tolerance) {
  const auto vertices = part.Vertices();
  // A conic has five free coefficients, so six points are the fewest that can contradict the fit.
  // The negated test also turns away a NaN tolerance.
  if (part.HasCurves() || vertices.size() < 6 || !(tolerance > 0)) return std::nullopt;
  // The conic through the points, fitted on coordinates moved to their centroid and scaled to about one.
  double cx = 0, cy = 0;
  for (const auto& p : vertices) cx += p.x, cy += p.y;
  cx /= static_cast<double>(vertices.size()), cy /= static_cast<double>(vertices.size());
  double scale = 0;
  for (const auto& p : vertices) scale = std::max({scale, std::fabs(p.x - cx), std::fabs(p.y - cy)});
  // All vertices coincide, and the scaling below would divide by zero.
  if (scale == 0) return std::nullopt;
  // The sum of the products of each point's conic terms. Its smallest eigenvector is the unit set
  // of coefficients with the least squared error; the unit length rules out the all-zero answer.
  std::array<std::array<double, 6>, 6> normal{};
  for (const auto& p : vertices) {
    const double x = (p.x - cx) / scale, y = (p.y - cy) / scale;
    const std::array<double, 6> row{x * x, x * y, y * y, x, y, 1.0};
    for (std::size_t i = 0; i < 6; ++i)
      for (std::size_t j = 0; j < 6; ++j) normal[i][j] += row[i] * row[j];
  }
  const auto [A, B, C, D, E, F] = SmallestEigenvector(normal);
  const double discriminant = 4 * A * C - B * B;
  if (!(discriminant > 0)) return std::nullopt;  // a hyperbola, a parabola or a pair of lines
  // The centre, where both partial derivatives of the conic are zero.
  const double x0 = (B * E - 2 * C * D) / discriminant, y0 = (B * D - 2 * A * E) / discriminant;
  const double f0 = A * x0 * x0 + B * x0 * y0 + C * y0 * y0 + D * x0 + E * y0 + F;
  // The angle that removes the x*y term, so the two quotients below are the squared semi-axes. An
  // eigenvector may come with either sign, but f0 and the divisors flip together.
  double rotation = 0.5 * std::atan2(B, A - C);
  const double cr = std::cos(rotation), sr = std::sin(rotation);
  const double a2 = -f0 / (A * cr * cr + B * cr * sr + C * sr * sr);
  const double b2 = -f0 / (A * sr * sr - B * cr * sr + C * cr * cr);
  if (!(a2 > 0) || !(b2 > 0)) return std::nullopt;
  double a = std::sqrt(a2), b = std::sqrt(b2);
  // Keeps the larger axis as the major one, so minorRatio is at most 1; swapping the axes means a
  // quarter turn.
  if (a < b) {
    std::swap(a, b);
    rotation += M_PI / 2;
  }
  geo::EllipticArc arc;
  arc.centre = {cx + x0 * scale, cy + y0 * scale};
  arc.semiMajor = a * scale;
  arc.minorRatio = b / a;
  arc.rotation = std::remainder(rotation, 2 * M_PI);
  // Every vertex and chord middle on it, and the parameters running one way.
  double sweep = 0, previous = 0;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const OnEllipse at = Locate(arc, vertices[i].XY());
    if (at.distance > tolerance) return std::nullopt;
    if (i == 0) {
      arc.fromParameter = at.parameter;
    } else {
      // The remainder takes the shorter way across the jump of atan2: from 3.1 to -3.1 is a step
      // of about +0.08, not -6.2.
      const double step = std::remainder(at.parameter - previous, 2 * M_PI);
      // A repeated vertex or a step back ends the match.
      if (step == 0.0 || (sweep != 0.0 && (step > 0) != (sweep > 0))) return std::nullopt;
      sweep += step;
      // Vertices alone would accept coarse polygons: a regular hexagon in a circle of radius 10
      // has its chord middles 1.34 inside, which a tolerance of 0.01 rejects.
      const host::WKSPoint middle{(vertices[i - 1].x + vertices[i].x) / 2, (vertices[i - 1].y + vertices[i].y) / 2};
      if (Locate(arc, middle).distance > tolerance) return std::nullopt;
    }
    previous = at.parameter;
  }
  if (std::fabs(sweep) > 2 * M_PI + 1e-9) return std::nullopt;
  arc.counterClockwise = sweep > 0;
  // Parameters in [0, 2pi); equal ones for a whole ellipse, whose end points a store gives back only nearly equal.
  const auto turn = [](double t) { return t < 0 ? t + 2 * M_PI : t; };
  arc.fromParameter = turn(std::remainder(arc.fromParameter, 2 * M_PI));
  const bool whole = std::fabs(std::fabs(sweep) - 2 * M_PI) <= 1e-9 ||
                     std::hypot(vertices.front().x - vertices.back().x, vertices.front().y - vertices.back().y) <=
                         1e-9 * arc.semiMajor;
  // The end may be smaller than the start: from 6.0 with a sweep of 1.0 it is about 0.72, and
  // counterClockwise tells which way to go.
  arc.toParameter = whole ? arc.fromParameter : turn(std::remainder(arc.fromParameter + sweep, 2 * M_PI));
  return arc;
}

geo::Geometry WithJoinedArcs(const geo::Geometry& g) {
  geo::Geometry joined = g;
  for (auto& part : joined.MutableParts()) {
    // A join takes at least two curves, so other parts are left as copied.
    if (part.Curves().size() > 1) part = JoinedArcs(part);
  }
  return joined;
}

std::vector<geo::Point> DensifiedFromPoints(const geo::SegmentView& segment, double tolerance) {
  std::vector<geo::Point> points;
  geo::DensifySegment(segment, tolerance > 0 ? tolerance : 1e-9, points);
  // Keep at most 1000 pieces: thin the run evenly when the tolerance asks for more.
  if (points.size() > 1000) {
    std::vector<geo::Point> thinned;
    thinned.reserve(1000);
    // Each index is the end of an equal share, so the last point stays: of 2500 points the first
    // kept is index 1 and the last is 2499.
    for (std::size_t i = 1; i <= 1000; ++i) thinned.push_back(points[i * points.size() / 1000 - 1]);
    points = std::move(thinned);
  }
  std::vector<geo::Point> from;
  from.reserve(points.size());
  from.push_back(*segment.from);
  // The run ends with the segment's end point; dropping it and putting the start in front leaves
  // the start of each piece. The form i + 1 < size also holds for an empty run, where size - 1
  // would wrap.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) from.push_back(points[i]);
  return from;
}

std::vector<kit::Point3> SampleEllipse3d(const kit::Point3& centre, const kit::Vector3& major,
                                         const kit::Vector3& minor, double from, double sweep, double tolerance) {
  const double a = std::max(major.Length(), minor.Length());
  int pieces = 64;
  if (a > 0 && tolerance > 0 && tolerance < a) {
    // The angle whose chord strays from a circle of the larger radius by the tolerance: radius 10
    // and tolerance 0.1 give about 0.283, so a full turn takes 23 pieces.
    const double step = 2.0 * std::acos(1.0 - tolerance / a);
    pieces = static_cast<int>(std::ceil(std::fabs(sweep) / step));
  }
  pieces = std::clamp(pieces, 4, 1000);
  std::vector<kit::Point3> points;
  points.reserve(static_cast<std::size_t>(pieces) + 1);
  // Both ends are included, so a full turn repeats its first point at the end.
  for (int i = 0; i <= pieces; ++i) {
    const double t = from + sweep * i / pieces;
    points.push_back(centre + major * std::cos(t) + minor * std::sin(t));
  }
  return points;
}

}  // namespace mbx::cad
