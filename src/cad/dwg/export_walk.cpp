#include "cad/dwg/export_walk.h"

#include <algorithm>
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
    if (part.SegmentCount() == 0) return false;
    if (partStart) partStart(part);
    for (std::size_t i = 0; i < part.SegmentCount(); ++i) segment(part.Segment(i));
  }
  return true;
}

std::vector<geo::Point> DensifiedFromPoints(const geo::SegmentView& segment, double tolerance) {
  std::vector<geo::Point> points;
  geo::DensifySegment(segment, tolerance > 0 ? tolerance : 1e-9, points);
  // Keep at most 1000 pieces: thin the run evenly when the tolerance asks for more.
  if (points.size() > 1000) {
    std::vector<geo::Point> thinned;
    thinned.reserve(1000);
    for (std::size_t i = 1; i <= 1000; ++i) thinned.push_back(points[i * points.size() / 1000 - 1]);
    points = std::move(thinned);
  }
  std::vector<geo::Point> from;
  from.reserve(points.size());
  from.push_back(*segment.from);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) from.push_back(points[i]);
  return from;
}

std::vector<kit::Point3> SampleEllipse3d(const kit::Point3& centre, const kit::Vector3& major,
                                         const kit::Vector3& minor, double from, double sweep, double tolerance) {
  const double a = std::max(major.Length(), minor.Length());
  int pieces = 64;
  if (a > 0 && tolerance > 0 && tolerance < a) {
    const double step = 2.0 * std::acos(1.0 - tolerance / a);
    pieces = static_cast<int>(std::ceil(std::fabs(sweep) / step));
  }
  pieces = std::clamp(pieces, 4, 1000);
  std::vector<kit::Point3> points;
  points.reserve(static_cast<std::size_t>(pieces) + 1);
  for (int i = 0; i <= pieces; ++i) {
    const double t = from + sweep * i / pieces;
    points.push_back(centre + major * std::cos(t) + minor * std::sin(t));
  }
  return points;
}

}  // namespace mbx::cad
