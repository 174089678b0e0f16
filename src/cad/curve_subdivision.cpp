#include "cad/curve_subdivision.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace mbx::cad {

namespace {

/// The point of the curve at t inside the span [k(span), k(span + 1)], closed at both ends, by de Boor's algorithm
/// over homogeneous coordinates (weights taken as 1 when there are none).
std::optional<SplinePoint> Evaluate(int degree, std::span<const SplinePoint> controls, std::span<const double> knots,
                                    std::span<const double> weights, std::size_t span, double t) {
  const auto p = static_cast<std::size_t>(degree);
  struct Homogeneous {
    double x, y, z, w;
  };
  std::vector<Homogeneous> d(p + 1);
  for (std::size_t j = 0; j <= p; ++j) {
    const auto& c = controls[span - p + j];
    const double w = weights.empty() ? 1.0 : weights[span - p + j];
    d[j] = {c.x * w, c.y * w, c.z * w, w};
  }
  for (std::size_t r = 1; r <= p; ++r) {
    for (std::size_t j = p; j >= r; --j) {
      const double lo = knots[span - p + j], hi = knots[span + 1 + j - r];
      const double a = hi > lo ? (t - lo) / (hi - lo) : 0.0;
      d[j] = {(1 - a) * d[j - 1].x + a * d[j].x, (1 - a) * d[j - 1].y + a * d[j].y, (1 - a) * d[j - 1].z + a * d[j].z,
              (1 - a) * d[j - 1].w + a * d[j].w};
    }
  }
  const auto& h = d[p];
  // Weights that cancel leave no point of the curve to give.
  if (!(std::fabs(h.w) > 0.0) || !std::isfinite(h.w)) return std::nullopt;
  if (weights.empty()) return SplinePoint{h.x, h.y, h.z};
  return SplinePoint{h.x / h.w, h.y / h.w, h.z / h.w};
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
  auto add = [&](std::size_t span, double t) {
    if (auto point = Evaluate(degree, controls, knots, weights, span, t)) samples.push_back(*point);
  };
  std::optional<std::size_t> last;
  for (std::size_t span = p; span < controls.size(); ++span) {
    const double t0 = knots[span], t1 = knots[span + 1];
    // A span of zero length holds no part of the curve.
    if (!(t0 < t1)) continue;
    // Each sample is taken from its index, so no rounding carries from one to the next and none falls behind the
    // one before; the span's end is the next span's start.
    for (int j = 0; j < 10; ++j) add(span, t0 + j * (t1 - t0) / 10.0);
    last = span;
  }
  if (last) add(*last, knots[*last + 1]);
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
