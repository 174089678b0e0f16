/*
 * Interpolates a spline's fit points by solving a linear system for its control points. Each fit
 * point gets a parameter, the knots are averaged from these, and FindSpan and Basis fill one
 * matrix row per point with the weights of the control points that act there. Everything is
 * computed in locals and stored in the spline only at the end, so an early return leaves it
 * untouched.
 */
#include "kit/model/spline_fit.h"

#include <algorithm>
#include <cmath>

namespace mbx::kit {

namespace {

/// The basis functions of degree p at u for knot span `span` (the standard triangular scheme).
std::vector<double> Basis(std::size_t span, double u, int p, const std::vector<double>& knots) {
  // Returns p + 1 weights, for control points span - p to span. With degree 1, knots 0 and 1 and u
  // = 0.25 they are 0.75 and 0.25.
  std::vector<double> n(static_cast<std::size_t>(p + 1)), left(n.size()), right(n.size());
  n[0] = 1;
  for (int j = 1; j <= p; ++j) {
    const auto uj = static_cast<std::size_t>(j);
    left[uj] = u - knots[span + 1 - uj];
    right[uj] = knots[span + uj] - u;
    double saved = 0;
    for (std::size_t r = 0; r < uj; ++r) {
      const double denom = right[r + 1] + left[uj - r];
      // Repeated knots can make the denominator zero; such a term counts as zero.
      const double temp = denom != 0 ? n[r] / denom : 0;
      n[r] = saved + right[r + 1] * temp;
      saved = left[uj - r] * temp;
    }
    n[uj] = saved;
  }
  return n;
}

// Finds the span whose knots enclose u, where n is the index of the last control point.
std::size_t FindSpan(std::size_t n, int p, double u, const std::vector<double>& knots) {
  // At the end of the curve no span has a knot above u, so the last span that has a length is
  // taken.
  if (u >= knots[n + 1]) return n;
  std::size_t low = static_cast<std::size_t>(p), high = n + 1;
  while (high - low > 1) {
    const std::size_t mid = (low + high) / 2;
    if (u < knots[mid]) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return low;
}

}  // namespace

void FitSplineControlPoints(Spline& s) {
  const std::vector<Point3>& q = s.fitPoints;
  const std::size_t count = q.size();
  if (count < 2) return;
  // A curve of degree p needs p + 1 points, so three fit points lower a cubic to degree 2.
  const int p = static_cast<int>(std::min<std::size_t>(std::clamp<int>(s.degree, 1, 3), count - 1));
  const auto up = static_cast<std::size_t>(p);
  // Chord-length parameters.
  std::vector<double> t(count, 0.0);
  double total = 0;
  for (std::size_t i = 1; i < count; ++i) total += (q[i] - q[i - 1]).Length();
  for (std::size_t i = 1; i < count; ++i) {
    // Chords of 3 and 1 give the parameters 0, 0.75 and 1. If all points coincide the total is
    // zero, and even spacing avoids dividing by it.
    t[i] = total > 0 ? t[i - 1] + (q[i] - q[i - 1]).Length() / total
                     : static_cast<double>(i) / static_cast<double>(count - 1);
  }
  // Removes the rounding error of the running sum, so that the last point lies exactly at the end
  // knot.
  t[count - 1] = 1;
  // Clamped knots by averaging.
  const std::size_t n = count - 1;
  std::vector<double> knots(count + up + 1, 0.0);
  // With p + 1 equal knots at each end the curve starts and ends on its outer control points.
  for (std::size_t i = knots.size() - up - 1; i < knots.size(); ++i) knots[i] = 1;
  for (std::size_t j = 1; j + up <= n; ++j) {
    double sum = 0;
    for (std::size_t i = j; i < j + up; ++i) sum += t[i];
    // Five points at degree 3 have one inner knot, the mean of t[1] to t[3]: 0.5 when the
    // parameters are evenly spaced.
    knots[j + up] = sum / p;
  }
  // Solve A P = Q by Gaussian elimination with partial pivoting; A is banded but small in practice.
  std::vector<std::vector<double>> a(count, std::vector<double>(count, 0.0));
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t span = FindSpan(n, p, t[i], knots);
    const std::vector<double> basis = Basis(span, t[i], p, knots);
    for (std::size_t k = 0; k <= up; ++k) a[i][span - up + k] = basis[k];
  }
  std::vector<Point3> rhs = q;
  for (std::size_t col = 0; col < count; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < count; ++r) {
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    }
    if (std::abs(a[pivot][col]) < 1e-14) return;  // degenerate: keep the spline as it is
    std::swap(a[pivot], a[col]);
    // The right-hand side must follow each row exchange, or points would be matched with the wrong
    // equations.
    std::swap(rhs[pivot], rhs[col]);
    for (std::size_t r = col + 1; r < count; ++r) {
      const double f = a[r][col] / a[col][col];
      if (f == 0) continue;
      for (std::size_t c = col; c < count; ++c) a[r][c] -= f * a[col][c];
      rhs[r] = rhs[r] - rhs[col] * f;
    }
  }
  std::vector<Point3> control(count);
  // Runs from the last row up, since each row needs the control points after it. The test
  // decrements before the body, which lets an unsigned index reach 0 without wrapping.
  for (std::size_t i = count; i-- > 0;) {
    Point3 v = rhs[i];
    for (std::size_t c = i + 1; c < count; ++c) v = v - control[c] * a[i][c];
    control[i] = v * (1.0 / a[i][i]);
  }
  s.degree = static_cast<std::int16_t>(p);
  s.knots = std::move(knots);
  s.controlPoints = std::move(control);
  // The result is not rational, so the weights and the flag that announces them go together.
  s.weights.clear();
  s.flags = static_cast<std::int16_t>(s.flags & ~Spline::Rational);
}

}  // namespace mbx::kit
