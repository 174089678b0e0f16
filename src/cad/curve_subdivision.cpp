#include "cad/curve_subdivision.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace mbx::cad {

double SplineBasis(std::span<const double> knots, std::size_t i, int k, double t) {
  if (i + static_cast<std::size_t>(k) >= knots.size()) return 0.0;
  if (k == 1) return knots[i] <= t && t < knots[i + 1] ? 1.0 : 0.0;
  const auto ku = static_cast<std::size_t>(k);
  double left = 0.0, right = 0.0;
  const double leftSpan = knots[i + ku - 1] - knots[i];
  if (leftSpan != 0.0) left = SplineBasis(knots, i, k - 1, t) * (t - knots[i]) / leftSpan;
  const double rightSpan = knots[i + ku] - knots[i + 1];
  if (rightSpan != 0.0) right = SplineBasis(knots, i + 1, k - 1, t) * (knots[i + ku] - t) / rightSpan;
  return left + right;
}

namespace {

std::optional<SplinePoint> Evaluate(int degree, std::span<const SplinePoint> controls, std::span<const double> knots,
                                    std::span<const double> weights, std::size_t span, double t) {
  SplinePoint p;
  double total = 0.0;
  const auto first = span - static_cast<std::size_t>(degree);
  for (std::size_t j = first; j <= span; ++j) {
    const double w = weights.empty() ? 1.0 : weights[j];
    const double b = SplineBasis(knots, j, degree + 1, t) * w;
    p.x += b * controls[j].x;
    p.y += b * controls[j].y;
    p.z += b * controls[j].z;
    total += b;
  }
  // Unweighted, the basis sums to one inside the span and the point stands as summed; weights need the division.
  // Where every basis function vanishes there is no point of the curve to give.
  if (!(total > 0.0)) return std::nullopt;
  if (!weights.empty() || std::fabs(total - 1.0) > 1e-12) {
    p.x /= total;
    p.y /= total;
    p.z /= total;
  }
  return p;
}

}  // namespace

std::vector<SplinePoint> SampleSpline(int degree, std::span<const SplinePoint> controls, std::span<const double> knots,
                                      std::span<const double> weights) {
  std::vector<SplinePoint> samples;
  if (degree < 1 || degree > 10) return samples;
  const auto p = static_cast<std::size_t>(degree);
  if (controls.size() <= p || knots.size() != controls.size() + p + 1) return samples;
  if (!weights.empty() && weights.size() != controls.size()) weights = {};
  for (double k : knots) {
    if (!std::isfinite(k)) return samples;
  }
  for (std::size_t span = p; span < controls.size(); ++span) {
    const double t0 = knots[span], t1 = knots[span + 1];
    // A span of zero length holds no part of the curve.
    if (!(t0 < t1)) continue;
    auto add = [&](double t) {
      if (auto point = Evaluate(degree, controls, knots, weights, span, t)) samples.push_back(*point);
    };
    add(t0);
    const double step = (t1 - t0) * 0.1;
    double t = t0 + step;
    // Ten steps on paper; the count bounds the loop where knots so close that the step does not advance t.
    for (int n = 0; n < 11 && t < t1 && step > 0.0; ++n, t += step) {
      add(t);
    }
    add(std::max(t0, t1 - 0.00001));
  }
  return samples;
}

bool SplineToPolyline(std::span<const SplinePoint> controls, std::span<const double> knots,
                      host::geometry::Path& path) {
  const auto samples = SampleSpline(3, controls, knots);
  if (samples.empty()) return false;
  for (const auto& s : samples) path.AddVertex({s.x, s.y, s.z});
  return true;
}

}  // namespace mbx::cad
