#pragma once
// Sampling B-spline curves into points: ten steps per knot span, as drawings have always been imported.
#include <span>
#include <vector>

#include "host/geometry/path.h"

namespace mbx::cad {

struct SplinePoint {
  double x = 0, y = 0, z = 0;
};

/// Samples of a B-spline of the degree (1 to 10) over its control points and knots, with weights when there is one
/// per control point. Each span [k(j), k(j+1)] of the curve's domain gives ten samples, the n-th at
/// k(j) + n * (k(j+1) - k(j)) / 10, and the curve's last sample is at its end knot. Nothing when the counts do not fit
/// the degree (there must be control points + degree + 1 knots) or a knot is not finite, so no evaluation reads past
/// the knots.
std::vector<SplinePoint> SampleSpline(int degree, std::span<const SplinePoint> controls, std::span<const double> knots,
                                      std::span<const double> weights = {});

/// The samples of a cubic B-spline joined by lines, appended to `path`; false when nothing could be sampled.
bool SplineToPolyline(std::span<const SplinePoint> controls, std::span<const double> knots, host::geometry::Path& path);

}  // namespace mbx::cad
