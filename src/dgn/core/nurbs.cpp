/*
 * Builds B-spline curves and surfaces from poles, knots and weights, evaluates them and prints
 * them. Create checks degree and counts and returns null when they do not fit, so that evaluation
 * can rely on them. Both Evaluate methods take the same path: Span finds the knot interval, Basis
 * gives the degree + 1 values that count there, and the matching poles are summed and, if
 * rational, divided by the summed weights. Curves get their wrap-around poles in Create, while
 * surfaces take their poles as given. Create does not complete shortened knot lists; a caller runs
 * ExtendClosedKnots or CompleteOpenKnots on them first.
 */
#include "dgn/core/nurbs.h"

#include <algorithm>
#include <array>

#include "dgn/core/helpers_text.h"

namespace mbx::dgn {

namespace {

// A step between neighbouring knots smaller than this is widened by this amount in PullApart.
constexpr double kKnotGap = 1e-05;

// The degree + 1 basis values at t on the span (Cox-de Boor). A vanishing denominator (repeated knots) skips its
// division instead of producing infinities.
std::array<double, kMaxNurbsDegree + 1> Basis(std::span<const double> knots, int degree, int span, double t) {
  // Entries past degree stay 0. Degree 1 with knots 0, 0, 1, 1, span 1 and t = 0.25 gives left
  // 0.25 and right 0.75, hence the values 0.75 and 0.25, which add up to 1.
  std::array<double, kMaxNurbsDegree + 1> n{};
  std::array<double, kMaxNurbsDegree + 2> left{};
  std::array<double, kMaxNurbsDegree + 2> right{};
  n[0] = 1;
  // An index outside the vector reads as 0 instead of reaching past its end.
  const auto knot = [&](int i) {
    return i >= 0 && static_cast<std::size_t>(i) < knots.size() ? knots[static_cast<std::size_t>(i)] : 0.0;
  };
  for (int j = 1; j <= degree; ++j) {
    const auto at = static_cast<std::size_t>(j);
    left[at] = t - knot(span + 1 - j);
    right[at] = knot(span + j) - t;
    double saved = 0;
    for (std::size_t r = 0; r < at; ++r) {
      const double denominator = right[r + 1] + left[at - r];
      const double temp = IsNearZero(denominator) ? n[r] : n[r] / denominator;
      // The values are raised one degree in place: saved carries the left share of the old n[r]
      // into the next entry, so both lines must work from temp, taken before n[r] is overwritten.
      n[r] = saved + right[r + 1] * temp;
      saved = left[at - r] * temp;
    }
    n[at] = saved;
  }
  return n;
}

// Scans for the i with knots[i] <= t < knots[i + 1]. The half-open test passes over the empty
// spans of repeated knots. A t that matches none, such as the end of the range, gets the last
// span, m - degree - 2. Degree 2 with knots 0, 0, 0, 0.5, 1, 1, 1 gives span 2 for t = 0.25 and
// span 3 for t = 1.
int Span(std::span<const double> knots, int degree, double t, int firstIndex) {
  const int m = static_cast<int>(knots.size());
  for (int i = firstIndex; i <= m - degree - 3; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (knots[at] <= t && t < knots[at + 1]) return i;
  }
  return m - degree - 2;
}

template <class Point>
bool NearEqual(const Point& a, const Point& b) {
  if constexpr (std::is_same_v<Point, Point2d>) {
    return PointsNearEqual2d(a, b);
  } else {
    return PointsNearEqual3d(a, b);
  }
}

template <class Point>
Point Scaled(const Point& p, double s) {
  if constexpr (std::is_same_v<Point, Point2d>) {
    return {p.x * s, p.y * s};
  } else {
    return {p.x * s, p.y * s, p.z * s};
  }
}

template <class Point>
void AddTo(Point& sum, const Point& p) {
  sum.x += p.x;
  sum.y += p.y;
  if constexpr (std::is_same_v<Point, Point3d>) sum.z += p.z;
}

// Widens steps between knots that are too small, changing the vector in place. An open vector
// keeps its first degree + 1 and last degree knots, whose repetition clamps the ends; a closed one
// is worked through from its second knot. Degree 2 with 0, 0, 0, 0.5, 0.5, 1, 1, 1 has its second
// 0.5 moved to 0.50001.
void PullApart(std::vector<double>& knots, int degree, bool closed) {
  const std::size_t m = knots.size();
  const std::size_t begin = closed ? 1 : static_cast<std::size_t>(degree) + 1;
  // The size is compared first because the unsigned subtraction would wrap on a vector shorter
  // than the degree.
  const std::size_t end =
      closed ? m : (m > static_cast<std::size_t>(degree) ? m - static_cast<std::size_t>(degree) : 0);
  for (std::size_t i = begin; i < end; ++i)
    if (knots[i] - knots[i - 1] < kKnotGap) knots[i] += kKnotGap;
}

}  // namespace

// Needs at least degree + 1 poles, or the unsigned interior count wraps. Degree 3 with 6 poles
// makes 10 knots: four zeros, 1/3, 2/3 and four ones.
std::vector<double> BuildOpenKnots(int degree, std::size_t poleCount) {
  const std::size_t order = static_cast<std::size_t>(degree) + 1;
  const std::size_t m = poleCount + order;
  std::vector<double> knots(order, 0.0);
  const std::size_t interior = m - 2 * order;
  const double step = 1.0 / static_cast<double>(interior + 1);
  double value = 0;
  for (std::size_t i = 0; i < interior; ++i) {
    value += step;
    knots.push_back(value);
  }
  knots.resize(m, 1.0);
  return knots;
}

// Needs more poles than the degree, since the step divides by the difference. Knot number degree
// stays 0 and the others are stepped off from it both ways: degree 2 with 6 poles has a step of
// 0.25 and runs from -0.5 to 1.5, with 0 at index 2 and 1 at index 6.
std::vector<double> BuildClosedKnots(int degree, std::size_t poleCount) {
  const std::size_t m = poleCount + static_cast<std::size_t>(degree) + 1;
  const double step = 1.0 / static_cast<double>(poleCount - static_cast<std::size_t>(degree));
  std::vector<double> knots(m, 0.0);
  double value = 0;
  for (std::size_t i = static_cast<std::size_t>(degree) + 1; i < m; ++i) knots[i] = (value += step);
  value = 0;
  for (int i = degree - 1; i >= 0; --i) knots[static_cast<std::size_t>(i)] = (value -= step);
  return knots;
}

// The last degree stored knots, less 1, go in front and the first degree, plus 1, go behind.
// Degree 2 with 0.25, 0.5, 0.75 becomes -0.5, -0.25, 0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, the same
// vector BuildClosedKnots makes for 6 poles.
std::vector<double> ExtendClosedKnots(std::span<const double> stored, int degree) {
  const std::size_t order = static_cast<std::size_t>(degree) + 1;
  const std::size_t n = stored.size();
  if (degree < 1 || n + 1 < order) return {};
  std::vector<double> knots;
  knots.reserve(n + 2 * order);
  for (std::size_t i = n - (order - 1); i < n; ++i) knots.push_back(stored[i] - 1.0);
  knots.push_back(0.0);
  knots.insert(knots.end(), stored.begin(), stored.end());
  knots.push_back(1.0);
  for (std::size_t i = 0; i + 1 < order; ++i) knots.push_back(stored[i] + 1.0);
  return knots;
}

std::vector<double> CompleteOpenKnots(std::span<const double> stored, int degree, std::size_t poleCount) {
  const std::size_t order = static_cast<std::size_t>(degree) + 1;
  std::vector<double> knots(stored.begin(), stored.end());
  // The code below reads front() and back(), which need at least one knot.
  if (knots.empty()) return knots;
  if (knots.size() + 1 == poleCount) {
    // Counts how often the end knot is already repeated, so that only the missing copies are
    // added. Degree 2 with 6 poles and 0, 0.3, 0.5, 0.7, 1 gets two more zeros and two more ones,
    // 9 knots in all.
    const auto leading = static_cast<std::size_t>(
        std::find_if(knots.begin(), knots.end(), [&](double k) { return k != knots.front(); }) - knots.begin());
    if (order > leading) knots.insert(knots.begin(), order - leading, knots.front());
    const auto trailing = static_cast<std::size_t>(
        std::find_if(knots.rbegin(), knots.rend(), [&](double k) { return k != knots.back(); }) - knots.rbegin());
    if (order > trailing) knots.insert(knots.end(), order - trailing, knots.back());
  } else if (knots.size() + order == poleCount) {
    // This many knots are just the interior ones, as in BuildOpenKnots: degree 3 with 6 poles
    // stores 2 and ends up with 4 + 2 + 4 = 10.
    knots.insert(knots.begin(), order, 0.0);
    knots.insert(knots.end(), order, 1.0);
  }
  return knots;
}

template <class Point>
std::unique_ptr<NurbsCurve<Point>> NurbsCurve<Point>::Create(int degree, bool closed, std::span<const Point> poles,
                                                             std::optional<std::span<const double>> knots,
                                                             std::optional<std::span<const double>> weights) {
  if (degree < 1 || degree > kMaxNurbsDegree || poles.size() < static_cast<std::size_t>(degree) + 1) return nullptr;
  if (weights && weights->size() < poles.size()) return nullptr;
  auto curve = std::make_unique<NurbsCurve>();
  curve->degree_ = degree;
  curve->closed_ = closed;
  curve->poles_.assign(poles.begin(), poles.end());
  // Surplus weights are dropped, so that one index serves both a pole and its weight.
  if (weights) curve->weights_.assign(weights->begin(), weights->begin() + static_cast<std::ptrdiff_t>(poles.size()));
  if (closed) {
    // The first degree poles again behind the last; one fewer when the last already repeats the first.
    const std::size_t wrap = NearEqual(poles.front(), poles.back()) ? 1 : 0;
    // With degree 3, the poles A B C D gain A B C, and A B C D A gains only B C; both end as the
    // same 7 poles. Weights are wrapped in step.
    for (std::size_t i = 0; i + wrap < static_cast<std::size_t>(degree); ++i) {
      curve->poles_.push_back(poles[(wrap + i) % poles.size()]);
      if (weights) curve->weights_.push_back((*weights)[(wrap + i) % poles.size()]);
    }
  }
  // Counted after wrapping, so knots given for a closed curve must cover the added poles too: 4
  // distinct poles of degree 3 need 7 + 3 + 1 = 11.
  const std::size_t knotCount = curve->poles_.size() + static_cast<std::size_t>(degree) + 1;
  if (knots) {
    if (knots->size() < knotCount) return nullptr;
    curve->knots_.assign(knots->begin(), knots->begin() + static_cast<std::ptrdiff_t>(knotCount));
  } else {
    curve->knots_ =
        closed ? BuildClosedKnots(degree, curve->poles_.size()) : BuildOpenKnots(degree, curve->poles_.size());
  }
  return curve;
}

template <class Point>
int NurbsCurve<Point>::FindSpan(double t) const {
  return Span(knots_, degree_, t, degree_);
}

// Only poles span - degree to span count at t: span 3 of degree 2 uses poles 1, 2 and 3.
template <class Point>
Point NurbsCurve<Point>::Evaluate(double t) const {
  const int span = FindSpan(t);
  const auto n = Basis(knots_, degree_, span, t);
  Point sum{};
  double weightSum = 0;
  for (int i = 0; i <= degree_; ++i) {
    const int k = span - degree_ + i;
    if (k < 0 || static_cast<std::size_t>(k) >= poles_.size()) continue;
    const double basis = n[static_cast<std::size_t>(i)];
    if (Rational()) {
      // Poles are stored without their weight, so it is multiplied in here and divided out after
      // the loop.
      const double w = basis * weights_[static_cast<std::size_t>(k)];
      AddTo(sum, Scaled(poles_[static_cast<std::size_t>(k)], w));
      weightSum += w;
    } else {
      AddTo(sum, Scaled(poles_[static_cast<std::size_t>(k)], basis));
    }
  }
  // A weight sum of 0 leaves the sum undivided.
  if (Rational() && weightSum != 0) sum = Scaled(sum, 1.0 / weightSum);
  return sum;
}

template <class Point>
PointArray<Point> NurbsCurve<Point>::Stroke(unsigned n) const {
  // Zero pieces would divide by zero below; one piece gives the two end points.
  if (n == 0) n = 1;
  PointArray<Point> points;
  // Stored knots need not run from 0 to 1: the curve is the stretch between the degree-th knot from either end.
  const std::size_t d = static_cast<std::size_t>(degree_);
  const double first = knots_.size() > 2 * d ? knots_[d] : 0.0;
  const double last = knots_.size() > 2 * d ? knots_[knots_.size() - 1 - d] : 1.0;
  const double step = (last - first) / n;
  // The last point is taken at last itself, because first + step * n may miss it by rounding.
  for (unsigned i = 0; i <= n; ++i) points.Append(Evaluate(i == n ? last : first + step * i));
  // A closed curve ends where it starts; its last point, evaluated a period on, differs only by rounding, and readers
  // that take the figure for an area need the two to be the same.
  if (closed_) points.Points().back() = points.Points().front();
  return points;
}

template <class Point>
void NurbsCurve<Point>::Dump(const DumpLineFn& print) const {
  if (!print) return;
  // Fixed at compile time, because the branch that reads p.z must not be instantiated for 2D
  // points.
  constexpr bool kThree = std::is_same_v<Point, Point3d>;
  print(
      FormatText(kThree ? "\nCGNurb3 object: Rational = %i\n" : "\nCGNurb2 object: Rational = %i\n", Rational() ? 1 : 0)
          .c_str());
  print(FormatText(" degree: %i\n closed: %i\n nPts: %i\n nKnots: %i\n", degree_, closed_ ? 1 : 0,
                   static_cast<int>(poles_.size()), static_cast<int>(knots_.size()))
            .c_str());
  if (Rational() && poles_.size() != weights_.size()) {
    print(FormatText("  ** # ctrlpts (%i) != # weights (%i)", static_cast<int>(poles_.size()),
                     static_cast<int>(weights_.size()))
              .c_str());
  }
  for (std::size_t i = 0; i < poles_.size(); ++i) {
    const Point& p = poles_[i];
    const int index = static_cast<int>(i);
    std::string line;
    if constexpr (kThree) {
      line = Rational() ? FormatText("point %i: x=%f, y=%f, z=%f, w=%f", index, p.x, p.y, p.z, weights_[i])
                        : FormatText("point %i: x=%f, y=%f, z=%f", index, p.x, p.y, p.z);
    } else {
      line = Rational() ? FormatText("point %i: x=%f, y=%f, w=%f", index, p.x, p.y, weights_[i])
                        : FormatText("point %i: x=%f, y=%f", index, p.x, p.y);
    }
    print(line.c_str());
  }
  // A null line closes the poles and another the knots, so the callback must accept null.
  print(nullptr);
  for (std::size_t i = 0; i < knots_.size(); ++i)
    print(FormatText("  knot %i: %g", static_cast<int>(i), knots_[i]).c_str());
  print(nullptr);
}

// The member templates are defined in this source file, so other sources can link only to the
// point types instantiated here.
template class NurbsCurve<Point2d>;
template class NurbsCurve<Point3d>;

// ---- surfaces

std::unique_ptr<CGNurbSurf> CGNurbSurf::Create(Direction u, Direction v, std::vector<SurfacePole> poles,
                                               bool rational) {
  for (const Direction* d : {&u, &v}) {
    if (d->degree < 1 || d->degree > kMaxNurbsDegree || d->poleCount < static_cast<std::size_t>(d->degree) + 1)
      return nullptr;
    if (d->knots && d->knots->size() < d->poleCount + static_cast<std::size_t>(d->degree) + 1) return nullptr;
  }
  // Surplus poles are accepted and kept; Evaluate does not reach them, but GetPoles and Dump show
  // them.
  if (poles.size() < u.poleCount * v.poleCount) return nullptr;
  auto surface = std::make_unique<CGNurbSurf>();
  surface->degreeU_ = u.degree;
  surface->degreeV_ = v.degree;
  surface->closedU_ = u.closed;
  surface->closedV_ = v.closed;
  surface->polesU_ = u.poleCount;
  surface->polesV_ = v.poleCount;
  surface->rational_ = rational;
  surface->poles_ = std::move(poles);
  // Given knots are moved out of the by-value Direction. A closed direction without knots needs a
  // pole count that already includes the wrap-around poles, as BuildClosedKnots expects.
  const auto knotsOf = [](Direction& d) {
    if (d.knots) return std::move(*d.knots);
    return d.closed ? BuildClosedKnots(d.degree, d.poleCount) : BuildOpenKnots(d.degree, d.poleCount);
  };
  surface->knotsU_ = knotsOf(u);
  surface->knotsV_ = knotsOf(v);
  // Done to given and built knots alike, so GetKnotsU and GetKnotsV may differ slightly from what
  // the caller passed.
  PullApart(surface->knotsU_, u.degree, u.closed);
  PullApart(surface->knotsV_, v.degree, v.closed);
  return surface;
}

Point3d CGNurbSurf::Evaluate(double u, double v) const {
  // Stored vectors may be longer than needed; the view ends at poles + degree + 1 knots, because
  // Span counts back from the end to find the last span.
  const std::span<const double> ku(knotsU_.data(), polesU_ + static_cast<std::size_t>(degreeU_) + 1);
  const std::span<const double> kv(knotsV_.data(), polesV_ + static_cast<std::size_t>(degreeV_) + 1);
  // The search starts one span earlier than for curves. If that span is hit, the first pole index
  // is -1 and the range check in the loop skips it.
  const int spanU = Span(ku, degreeU_, u, degreeU_ - 1);
  const int spanV = Span(kv, degreeV_, v, degreeV_ - 1);
  const auto nu = Basis(ku, degreeU_, spanU, u);
  const auto nv = Basis(kv, degreeV_, spanV, v);
  Point3d sum{};
  double weightSum = 0;
  for (int l = 0; l <= degreeV_; ++l) {
    const int j = spanV - degreeV_ + l;
    if (j < 0 || static_cast<std::size_t>(j) >= polesV_) continue;
    for (int k = 0; k <= degreeU_; ++k) {
      const int i = spanU - degreeU_ + k;
      if (i < 0 || static_cast<std::size_t>(i) >= polesU_) continue;
      // Rows run along U: with 4 poles in U, pole i = 1 of row j = 2 is item 9.
      const SurfacePole& p = poles_[static_cast<std::size_t>(j) * polesU_ + static_cast<std::size_t>(i)];
      double b = nu[static_cast<std::size_t>(k)] * nv[static_cast<std::size_t>(l)];
      // The weight joins the basis product, so the same b scales the position and adds to the
      // divisor; without the rational flag, w is ignored.
      if (rational_) {
        b *= p.w;
        weightSum += b;
      }
      sum.x += b * p.x;
      sum.y += b * p.y;
      sum.z += b * p.z;
    }
  }
  if (rational_ && weightSum != 0) sum = {sum.x / weightSum, sum.y / weightSum, sum.z / weightSum};
  return sum;
}

// Prints poles, U knots and V knots as three blocks, each closed by a null line.
void CGNurbSurf::Dump(const DumpLineFn& print) const {
  if (!print) return;
  print(FormatText("\nCGNurbSurf object: Rational = %i\n", rational_ ? 1 : 0).c_str());
  print(FormatText(" degree U: %i\n closed U: %i\n nPts U: %i\n nKnots U: %i\n", degreeU_, closedU_ ? 1 : 0,
                   static_cast<int>(polesU_), static_cast<int>(knotsU_.size()))
            .c_str());
  print(FormatText(" degree V: %i\n closed V: %i\n nPts V: %i\n nKnots V: %i\n", degreeV_, closedV_ ? 1 : 0,
                   static_cast<int>(polesV_), static_cast<int>(knotsV_.size()))
            .c_str());
  for (std::size_t i = 0; i < poles_.size(); ++i) {
    const auto& p = poles_[i];
    const int index = static_cast<int>(i);
    print((rational_ ? FormatText("point %i: x=%g, y=%g, z=%g, w=%g", index, p.x, p.y, p.z, p.w)
                     : FormatText("point %i: x=%g, y=%g, z=%g", index, p.x, p.y, p.z))
              .c_str());
  }
  print(nullptr);
  for (std::size_t i = 0; i < knotsU_.size(); ++i)
    print(FormatText("  U knot %i: %g", static_cast<int>(i), knotsU_[i]).c_str());
  print(nullptr);
  for (std::size_t i = 0; i < knotsV_.size(); ++i)
    print(FormatText("  V knot %i: %g", static_cast<int>(i), knotsV_[i]).c_str());
  print(nullptr);
}

}  // namespace mbx::dgn
