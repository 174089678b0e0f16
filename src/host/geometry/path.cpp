/*
 * Keeps a path as vertices plus a sparse list of curves, each tagged with the index of the segment
 * it shapes; a segment without an entry is a straight line. That list must stay sorted by segment,
 * because lookup uses binary search and the length walk steps through it in order, so edits that
 * renumber segments have to preserve the order. Measurements take the vertices first and then add
 * what each curve contributes beyond its chord. Segment views point into the path's own storage
 * and do not outlive a change to it.
 */
#include "host/geometry/path.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace mbx::host::geometry {
namespace {

constexpr double kTurn = 2 * std::numbers::pi;
// No curve becomes more chords than this, however small the tolerance: a bound, not a quality setting.
constexpr double kMaxChords = 100000;

double Cross(WKSPoint a, WKSPoint b) { return a.x * b.y - a.y * b.x; }
WKSPoint Sub(WKSPoint a, WKSPoint b) { return {a.x - b.x, a.y - b.y}; }
double Norm(WKSPoint a) { return std::hypot(a.x, a.y); }

double Lerp(double a, double b, double t) {
  // A single missing value takes the other end's value; with both missing the result stays NaN.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) ? b : a;
  return a + (b - a) * t;
}

// The position comes from the caller, who has evaluated the curve; `t` interpolates Z and M alone.
Point Between(const Point& from, const Point& to, WKSPoint xy, double t) {
  return Point{xy.x, xy.y, Lerp(from.z, to.z, t), Lerp(from.m, to.m, t)};
}

// Whether `angle` lies on the sweep that starts at `start`.
bool OnSweep(double angle, double start, double sweep) {
  // fmod keeps the sign of its first argument, so the difference is shifted to lie in the
  // direction of the sweep. For start 3π/2, sweep π and angle 0, it goes from -3π/2 to π/2, which
  // is on the sweep.
  double d = std::fmod(angle - start, kTurn);
  if (sweep >= 0) {
    if (d < 0) d += kTurn;
    return d <= sweep;
  }
  if (d > 0) d -= kTurn;
  return d >= sweep;
}

WKSPoint BezierAt(WKSPoint p0, WKSPoint p1, WKSPoint p2, WKSPoint p3, double t) {
  const double u = 1 - t;
  const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
  return {b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
}

WKSPoint BezierDerivative(WKSPoint p0, WKSPoint p1, WKSPoint p2, WKSPoint p3, double t) {
  const double u = 1 - t;
  const double a = 3 * u * u, b = 6 * u * t, c = 3 * t * t;
  return {a * (p1.x - p0.x) + b * (p2.x - p1.x) + c * (p3.x - p2.x),
          a * (p1.y - p0.y) + b * (p2.y - p1.y) + c * (p3.y - p2.y)};
}

// The parameters in (0, 1) where one coordinate of a cubic Bézier has a zero derivative.
void BezierExtrema(double p0, double p1, double p2, double p3, std::array<double, 2>& roots, int& count) {
  // Coefficients of a·t² + b·t + c, a third of the derivative; the common factor does not move the
  // roots.
  const double a = -p0 + 3 * p1 - 3 * p2 + p3;
  const double b = 2 * (p0 - 2 * p1 + p2);
  const double c = p1 - p0;
  count = 0;
  // The ends are left out, since the caller's box already holds both vertices.
  auto add = [&](double t) {
    if (t > 0 && t < 1) roots[static_cast<std::size_t>(count++)] = t;
  };
  // Without a quadratic term the equation is linear: values 0, 1, 1, 0 give a = 0, b = -2, c = 1
  // and the root 0.5.
  if (std::fabs(a) < 1e-14) {
    if (std::fabs(b) > 1e-14) add(-c / b);
    return;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return;
  const double root = std::sqrt(disc);
  add((-b + root) / (2 * a));
  add((-b - root) / (2 * a));
}

// Five-point Gauss-Legendre over [0, 1] of `f`, on `pieces` equal subintervals.
template <class F>
double Integrate(F f, int pieces) {
  // Nodes and weights are those for [-1, 1]; the factor h / 2 below maps them onto each
  // subinterval. One interval is exact for polynomials up to degree 9.
  static constexpr std::array<double, 5> kNodes = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                                   0.9061798459386640};
  static constexpr std::array<double, 5> kWeights = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                                     0.2369268850561891, 0.2369268850561891};
  double sum = 0;
  const double h = 1.0 / pieces;
  for (int i = 0; i < pieces; ++i) {
    const double mid = (i + 0.5) * h;
    for (std::size_t k = 0; k < kNodes.size(); ++k) sum += kWeights[k] * f(mid + kNodes[k] * h / 2) * h / 2;
  }
  return sum;
}

// A circular arc in polar form. The stored arc holds no radius, so it is derived from the start
// vertex.
struct ArcFrame {
  WKSPoint centre;
  double radius;
  double startAngle;
  double sweep;
};

ArcFrame FrameOf(const Point& from, const CircularArc& arc) {
  // The end vertex is not consulted: an end slightly off the circle does not change the radius or
  // the sweep.
  const WKSPoint r = Sub(from.XY(), arc.centre);
  return {arc.centre, Norm(r), std::atan2(r.y, r.x), arc.centralAngle};
}

// The signed area between the segment and its chord's contribution to the shoelace sum: the part that the vertices
// alone miss.
double CurveAreaBeyondChord(const SegmentView& s) {
  const WKSPoint p0 = s.from->XY();
  const WKSPoint p1 = s.to->XY();
  if (const auto* arc = std::get_if<CircularArc>(s.curve)) {
    // For a half turn about the origin from (1, 0) to (-1, 0), the sector gives π/2 and both cross
    // terms vanish, leaving the area of half a unit disc. A clockwise sweep makes it negative.
    const ArcFrame f = FrameOf(*s.from, *arc);
    // Sector about the centre plus the triangle from the origin, less the chord's own term.
    return f.radius * f.radius * f.sweep / 2 + Cross(f.centre, Sub(p1, p0)) / 2 - Cross(p0, p1) / 2;
  }
  if (const auto* e = std::get_if<EllipticArc>(s.curve)) {
    const double sweep = e->Sweep();
    const double a = e->semiMajor;
    const double b = e->semiMajor * e->minorRatio;
    // The circle's formula with a·b in place of the squared radius; rotation does not affect area.
    return a * b * sweep / 2 + Cross(e->centre, Sub(p1, p0)) / 2 - Cross(p0, p1) / 2;
  }
  const auto& bz = std::get<BezierCurve>(*s.curve);
  // The integrand is a polynomial of degree 5 at most, so a single interval already gives the
  // exact integral up to rounding.
  const double integral = Integrate(
      [&](double t) {
        const WKSPoint p = BezierAt(p0, bz.control1, bz.control2, p1, t);
        const WKSPoint d = BezierDerivative(p0, bz.control1, bz.control2, p1, t);
        return (p.x * d.y - p.y * d.x) / 2;
      },
      1);
  return integral - Cross(p0, p1) / 2;
}

int ChordCountForRadius(double radius, double sweep, double maxDeviation) {
  if (radius <= 0 || sweep == 0) return 1;
  double step = kTurn;
  // A chord over angle s strays radius·(1 - cos(s/2)) from its arc, solved here for s. Radius 100
  // and deviation 1 give about 0.283 radians, hence 23 chords for a full turn. A deviation of at
  // least the radius leaves the step at a whole turn.
  if (maxDeviation > 0 && maxDeviation < radius) step = 2 * std::acos(1 - maxDeviation / radius);
  // Without a usable tolerance, the steps are half a degree.
  if (maxDeviation <= 0) step = kTurn / 720;
  const double n = std::ceil(std::fabs(sweep) / step);
  // Beyond half a turn at least two chords are kept, so a full circle does not shrink to one chord
  // of zero length. Clamping before the cast keeps the count within int.
  return static_cast<int>(std::clamp(n, std::fabs(sweep) > std::numbers::pi ? 2.0 : 1.0, kMaxChords));
}

}  // namespace

SegmentView Path::Segment(std::size_t index) const {
  SegmentView view;
  // at() throws std::out_of_range when the index has no segment, including for a path with fewer
  // than two vertices.
  view.from = &vertices_.at(index);
  view.to = &vertices_.at(index + 1);
  const auto it = std::lower_bound(curves_.begin(), curves_.end(), index,
                                   [](const CurveSegment& c, std::size_t i) { return c.segment < i; });
  if (it != curves_.end() && it->segment == index) {
    view.curve = &it->curve;
    view.kind = KindOf(it->curve);
  }
  return view;
}

void Path::AddCircularArc(const CircularArc& arc, const Point& to) {
  if (vertices_.empty()) vertices_.push_back(to);  // an arc needs a start; a lone point is all there is
  // A segment is numbered by its start vertex, so this has to run before the end is added: with
  // three vertices present, the new curve is segment 2, from vertex 2 to vertex 3.
  curves_.push_back({static_cast<std::uint32_t>(vertices_.size() - 1), arc});
  vertices_.push_back(to);
}

void Path::AddArcByAngle(WKSPoint centre, double centralAngle, double endZ, double endM) {
  // The path must already hold a vertex, as the arc starts from its last one.
  const Point& from = vertices_.back();
  const double c = std::cos(centralAngle);
  const double s = std::sin(centralAngle);
  const WKSPoint r = Sub(from.XY(), centre);
  // Rotates the radius vector about the centre: (1, 0) turned by a quarter becomes (0, 1).
  Point to{centre.x + r.x * c - r.y * s, centre.y + r.x * s + r.y * c, endZ, endM};
  if (std::fabs(std::fabs(centralAngle) - kTurn) < 1e-12) {
    to.x = from.x;  // a full circle ends exactly where it starts
    to.y = from.y;
  }
  AddCircularArc({centre, centralAngle}, to);
}

void Path::AddEllipticArc(const EllipticArc& arc, const Point& to) {
  if (vertices_.empty()) vertices_.push_back(to);
  curves_.push_back({static_cast<std::uint32_t>(vertices_.size() - 1), arc});
  vertices_.push_back(to);
}

void Path::AddBezier(const BezierCurve& curve, const Point& to) {
  if (vertices_.empty()) vertices_.push_back(to);
  curves_.push_back({static_cast<std::uint32_t>(vertices_.size() - 1), curve});
  vertices_.push_back(to);
}

void Path::Append(const Path& other) {
  if (other.vertices_.empty()) return;
  if (vertices_.empty()) {
    *this = other;
    return;
  }
  if (!End().SameXY(other.Start())) vertices_.push_back(other.Start());  // bridge the gap with a line
  // Taken after any bridging vertex, when the last vertex here coincides with the other path's
  // first. With four vertices, its segment 0 becomes segment 3.
  const auto offset = static_cast<std::uint32_t>(vertices_.size() - 1);
  // Skips the other path's first vertex, which is already represented; if the ends met in XY, the
  // Z and M of this path's end are the ones kept.
  vertices_.insert(vertices_.end(), other.vertices_.begin() + 1, other.vertices_.end());
  for (const CurveSegment& c : other.curves_) curves_.push_back({c.segment + offset, c.curve});
}

Path Path::Circle(WKSPoint centre, double radius, bool counterClockwise, double z) {
  // Two half turns give each arc distinct ends, so neither depends on the special handling of a
  // full circle.
  const double half = counterClockwise ? std::numbers::pi : -std::numbers::pi;
  Path path;
  path.AddVertex({centre.x + radius, centre.y, z});
  path.AddCircularArc({centre, half}, {centre.x - radius, centre.y, z});
  path.AddCircularArc({centre, half}, {centre.x + radius, centre.y, z});
  return path;
}

void Path::Close() {
  // The gap is closed by a straight segment that ends on a copy of the first vertex, with its Z
  // and M.
  if (vertices_.size() >= 2 && !IsClosed()) vertices_.push_back(vertices_.front());
}

void Path::Reverse() {
  const std::size_t segments = SegmentCount();
  std::reverse(vertices_.begin(), vertices_.end());
  for (CurveSegment& c : curves_) {
    // In a path of four segments, segment 0 becomes segment 3. Each curve must also run backwards:
    // arcs flip direction, Béziers swap their control points.
    c.segment = static_cast<std::uint32_t>(segments - 1 - c.segment);
    if (auto* arc = std::get_if<CircularArc>(&c.curve)) {
      arc->centralAngle = -arc->centralAngle;
    } else if (auto* e = std::get_if<EllipticArc>(&c.curve)) {
      std::swap(e->fromParameter, e->toParameter);
      e->counterClockwise = !e->counterClockwise;
    } else {
      auto& b = std::get<BezierCurve>(c.curve);
      std::swap(b.control1, b.control2);
    }
  }
  // Renumbering turned the order around; this restores the ascending order that Segment() searches
  // by.
  std::reverse(curves_.begin(), curves_.end());
}

double SegmentLength(const SegmentView& s) {
  const WKSPoint p0 = s.from->XY();
  const WKSPoint p1 = s.to->XY();
  if (!s.curve) return Norm(Sub(p1, p0));
  if (const auto* arc = std::get_if<CircularArc>(s.curve)) {
    const ArcFrame f = FrameOf(*s.from, *arc);
    return f.radius * std::fabs(f.sweep);
  }
  if (const auto* e = std::get_if<EllipticArc>(s.curve)) {
    const double sweep = e->Sweep();
    const double a = e->semiMajor;
    const double b = e->semiMajor * e->minorRatio;
    const double start = e->fromParameter;
    // The length of an ellipse has no elementary formula, so the speed along the parameter is
    // integrated numerically.
    return std::fabs(sweep) * Integrate(
                                  [&](double u) {
                                    const double t = start + sweep * u;
                                    // Rotation is left out because it does not change lengths.
                                    return std::hypot(a * std::sin(t), b * std::cos(t));
                                  },
                                  64);
  }
  const auto& bz = std::get<BezierCurve>(*s.curve);
  // Speed is a square root and not a polynomial, so this integral is approximate and is split into
  // 32 intervals.
  return Integrate([&](double t) { return Norm(BezierDerivative(p0, bz.control1, bz.control2, p1, t)); }, 32);
}

double Path::Length() const {
  double total = 0;
  // Advances together with the segment index, which spares a search per segment and relies on
  // `curves_` being sorted.
  std::size_t next = 0;  // index into curves_
  for (std::size_t i = 0; i + 1 < vertices_.size(); ++i) {
    if (next < curves_.size() && curves_[next].segment == i) {
      total += SegmentLength(Segment(i));
      ++next;
    } else {
      total += std::hypot(vertices_[i + 1].x - vertices_[i].x, vertices_[i + 1].y - vertices_[i].y);
    }
  }
  return total;
}

WKSEnvelope Path::Envelope() const {
  WKSEnvelope box;
  for (const Point& p : vertices_) box.Expand(p.x, p.y);
  for (const CurveSegment& c : curves_) {
    const SegmentView s = Segment(c.segment);
    if (const auto* arc = std::get_if<CircularArc>(&c.curve)) {
      const ArcFrame f = FrameOf(*s.from, *arc);
      // A circle reaches its extremes at multiples of a quarter turn, and those on the sweep widen
      // the box. A half turn from (1, 0) about the origin adds (0, 1) but not (0, -1).
      for (int k = 0; k < 4; ++k) {
        const double angle = k * std::numbers::pi / 2;
        if (OnSweep(angle, f.startAngle, f.sweep))
          box.Expand(f.centre.x + f.radius * std::cos(angle), f.centre.y + f.radius * std::sin(angle));
      }
    } else if (const auto* e = std::get_if<EllipticArc>(&c.curve)) {
      const double a = e->semiMajor;
      const double b = e->semiMajor * e->minorRatio;
      const double cr = std::cos(e->rotation);
      const double sr = std::sin(e->rotation);
      // The parameters where x and y stop changing on the rotated ellipse; the opposite extreme of
      // each lies half a turn further on.
      const double tx = std::atan2(-b * sr, a * cr);
      const double ty = std::atan2(b * cr, a * sr);
      for (double t : {tx, tx + std::numbers::pi, ty, ty + std::numbers::pi}) {
        if (OnSweep(t, e->fromParameter, e->Sweep())) box.Expand(e->PointAt(t));
      }
    } else {
      const auto& bz = std::get<BezierCurve>(c.curve);
      const WKSPoint p0 = s.from->XY();
      const WKSPoint p3 = s.to->XY();
      std::array<double, 2> roots{};
      int count = 0;
      // The roots for x must be used before the second call, which resets the count and overwrites
      // them with the roots for y.
      BezierExtrema(p0.x, bz.control1.x, bz.control2.x, p3.x, roots, count);
      for (int i = 0; i < count; ++i)
        box.Expand(BezierAt(p0, bz.control1, bz.control2, p3, roots[static_cast<std::size_t>(i)]));
      BezierExtrema(p0.y, bz.control1.y, bz.control2.y, p3.y, roots, count);
      for (int i = 0; i < count; ++i)
        box.Expand(BezierAt(p0, bz.control1, bz.control2, p3, roots[static_cast<std::size_t>(i)]));
    }
  }
  return box;
}

double Path::SignedArea() const {
  if (vertices_.size() < 2) return 0;
  // Relative to the first vertex, so that large coordinates do not swamp the sum.
  const WKSPoint origin = vertices_.front().XY();
  // Shoelace sum over the vertices: a unit square run counter-clockwise totals 2, hence an area of
  // +1, and -1 when run clockwise.
  double twice = 0;
  for (std::size_t i = 0; i + 1 < vertices_.size(); ++i)
    twice += Cross(Sub(vertices_[i].XY(), origin), Sub(vertices_[i + 1].XY(), origin));
  twice += Cross(Sub(vertices_.back().XY(), origin), Sub(vertices_.front().XY(), origin));
  double area = twice / 2;
  for (const CurveSegment& c : curves_) {
    SegmentView s = Segment(c.segment);
    // Copies are shifted, as the view refers to the path's own vertices. The curve has to move by
    // the same origin as its ends, or the sector and chord terms would not match; angles and axis
    // lengths need no shift.
    Point from = *s.from;
    Point to = *s.to;
    from.x -= origin.x, from.y -= origin.y, to.x -= origin.x, to.y -= origin.y;
    Curve shifted = c.curve;
    if (auto* arc = std::get_if<CircularArc>(&shifted)) {
      arc->centre = Sub(arc->centre, origin);
    } else if (auto* e = std::get_if<EllipticArc>(&shifted)) {
      e->centre = Sub(e->centre, origin);
    } else {
      auto& b = std::get<BezierCurve>(shifted);
      b.control1 = Sub(b.control1, origin);
      b.control2 = Sub(b.control2, origin);
    }
    area += CurveAreaBeyondChord({s.kind, &from, &to, &shifted});
  }
  return area;
}

void DensifySegment(const SegmentView& s, double maxDeviation, std::vector<Point>& out) {
  if (!s.curve) {
    // The start is not emitted in any branch, so consecutive segments can share one output list
    // without duplicate vertices.
    out.push_back(*s.to);
    return;
  }
  if (const auto* arc = std::get_if<CircularArc>(s.curve)) {
    const ArcFrame f = FrameOf(*s.from, *arc);
    const int n = ChordCountForRadius(f.radius, f.sweep, maxDeviation);
    // n chords need n - 1 inner points; the end is appended below from the stored vertex, free of
    // rounding.
    for (int i = 1; i < n; ++i) {
      const double t = static_cast<double>(i) / n;
      const double angle = f.startAngle + f.sweep * t;
      out.push_back(Between(*s.from, *s.to,
                            {f.centre.x + f.radius * std::cos(angle), f.centre.y + f.radius * std::sin(angle)}, t));
    }
  } else if (const auto* e = std::get_if<EllipticArc>(s.curve)) {
    const double sweep = e->Sweep();
    // The ellipse is a circle of radius `semiMajor` squeezed along one axis, so the circle's chord
    // count suffices as long as `minorRatio` does not exceed 1.
    const int n = ChordCountForRadius(e->semiMajor, sweep, maxDeviation);
    for (int i = 1; i < n; ++i) {
      const double t = static_cast<double>(i) / n;
      out.push_back(Between(*s.from, *s.to, e->PointAt(e->fromParameter + sweep * t), t));
    }
  } else {
    const auto& bz = std::get<BezierCurve>(*s.curve);
    const WKSPoint p0 = s.from->XY();
    const WKSPoint p3 = s.to->XY();
    // Uniform steps: the chord error is at most |B''|max / (8 n^2), and |B''| <= 6 max of the second differences.
    const double second =
        std::max(Norm({p0.x - 2 * bz.control1.x + bz.control2.x, p0.y - 2 * bz.control1.y + bz.control2.y}),
                 Norm({bz.control1.x - 2 * bz.control2.x + p3.x, bz.control1.y - 2 * bz.control2.y + p3.y}));
    // With no tolerance given, it becomes a ten-thousandth of the curve's own bend, which works
    // out at 87 chords whatever the size.
    const double tolerance = maxDeviation > 0 ? maxDeviation : std::max(second, 1e-12) * 1e-4;
    // A second difference of 4 with tolerance 0.01 gives √300, hence 18 chords. Evenly spaced
    // control points on a line give 0, raised to a single chord.
    const double n = std::clamp(std::ceil(std::sqrt(6 * second / (8 * tolerance))), 1.0, kMaxChords);
    const int count = static_cast<int>(n);
    for (int i = 1; i < count; ++i) {
      const double t = static_cast<double>(i) / count;
      out.push_back(Between(*s.from, *s.to, BezierAt(p0, bz.control1, bz.control2, p3, t), t));
    }
  }
  out.push_back(*s.to);
}

Path Path::Densified(double maxDeviation) const {
  // Also covers the empty path, so front() below has a vertex to return.
  if (curves_.empty()) return *this;
  std::vector<Point> out;
  out.reserve(vertices_.size() + curves_.size() * 16);
  out.push_back(vertices_.front());
  for (std::size_t i = 0; i + 1 < vertices_.size(); ++i) DensifySegment(Segment(i), maxDeviation, out);
  return Path(std::move(out));
}

void Path::DropZeroLengthSegments() {
  if (vertices_.size() < 2) return;
  std::vector<Point> kept{vertices_.front()};
  std::vector<CurveSegment> keptCurves;
  for (std::size_t i = 0; i + 1 < vertices_.size(); ++i) {
    const SegmentView s = Segment(i);
    // A curve is judged by its length and not its ends, because a full circle ends where it starts
    // and must be kept.
    const bool empty = s.curve ? SegmentLength(s) == 0 : s.from->SameXY(*s.to);
    if (empty) continue;
    // Numbered by the vertices kept so far: in A, A, B with a curve on segment 1, the first
    // segment goes and the curve becomes segment 0.
    if (s.curve) keptCurves.push_back({static_cast<std::uint32_t>(kept.size() - 1), *s.curve});
    kept.push_back(*s.to);
  }
  vertices_ = std::move(kept);
  curves_ = std::move(keptCurves);
}

Point ArcMidpoint(const SegmentView& s) {
  const auto& arc = std::get<CircularArc>(*s.curve);
  const ArcFrame f = FrameOf(*s.from, arc);
  // Halving the sweep, and not the chord, puts the point on the right side for arcs of more than
  // half a turn too.
  const double angle = f.startAngle + f.sweep / 2;
  return Between(*s.from, *s.to, {f.centre.x + f.radius * std::cos(angle), f.centre.y + f.radius * std::sin(angle)},
                 0.5);
}

std::optional<CircularArc> ArcThroughPoints(WKSPoint from, WKSPoint mid, WKSPoint to) {
  if (from == to) {
    // A full circle: the middle point is the far end of the diameter.
    if (from == mid) return std::nullopt;
    // Ends at (0, 0) with the middle at (2, 0) give the centre (1, 0). The direction cannot be
    // read from such points, so the result is counter-clockwise.
    return CircularArc{{(from.x + mid.x) / 2, (from.y + mid.y) / 2}, kTurn};
  }
  const WKSPoint b = Sub(mid, from);
  const WKSPoint c = Sub(to, from);
  const double d = 2 * Cross(b, c);
  const double scale = std::max({Norm(b), Norm(c), 1e-300});
  // `d` is four times the signed area of the triangle. Comparing it with the squared size makes
  // the collinearity test independent of the units.
  if (std::fabs(d) <= 1e-14 * scale * scale) return std::nullopt;
  const double bb = b.x * b.x + b.y * b.y;
  const double cc = c.x * c.x + c.y * c.y;
  // The circumcentre, worked out relative to `from`. For (1, 0), (0, 1), (-1, 0), d is 4 and the
  // centre comes out at (0, 0).
  const WKSPoint centre{from.x + (c.y * bb - b.y * cc) / d, from.y + (b.x * cc - c.x * bb) / d};
  const double a0 = std::atan2(from.y - centre.y, from.x - centre.x);
  const double a1 = std::atan2(to.y - centre.y, to.x - centre.x);
  double sweep = a1 - a0;
  const bool counterClockwise = d > 0;
  // The sign of `d` tells which way the middle point lies, and the sweep must agree.
  // Counter-clockwise from 170° to -170° the raw difference is -340°, corrected to 20°.
  if (counterClockwise && sweep <= 0) sweep += kTurn;
  if (!counterClockwise && sweep >= 0) sweep -= kTurn;
  return CircularArc{centre, sweep};
}

}  // namespace mbx::host::geometry
