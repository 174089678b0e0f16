/*
 * Gathers a drawing's extent, passes it on as an envelope or a rectangle, and translates colour
 * indexes and host geometry types into CAD values. Both entity type functions go through
 * EffectiveGeometryType, so they agree on when a polyline counts as its single segment.
 */
#include "cad/cad_drawing.h"

#include <algorithm>
#include <cmath>

#include "cad/type_names.h"

namespace mbx::cad {

namespace geo = host::geometry;

void DrawingExtent::Add(double x, double y, double z) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
  const double p[3] = {x, y, z};
  // Read once, before the loop changes the bounds it depends on. The first point replaces the
  // start values outright, so even a coordinate beyond 1e20 is taken as it is.
  const bool valid = IsValid();
  for (int i = 0; i < 3; ++i) {
    min[i] = valid ? std::min(min[i], p[i]) : p[i];
    max[i] = valid ? std::max(max[i], p[i]) : p[i];
  }
}

void DrawingExtent::AddEntity(const DrawingExtent& entity) {
  // The start bounds of an empty extent are finite, so Add would take them for real corners.
  if (!entity.IsValid()) return;
  Add(entity.min[0], entity.min[1], entity.min[2]);
  Add(entity.max[0], entity.max[1], entity.max[2]);
  if (entities != nullptr) {
    entities->push_back(entity);
    // The copy may carry a list pointer of its own; a kept extent refers to no list.
    entities->back().entities = nullptr;
  }
}

bool ColorIndexToRgbIn(const std::array<Rgb, 256>& palette, std::int16_t index, std::uint32_t& rgb) {
  if (index < 0 || index > 255) return false;
  rgb = palette[static_cast<std::size_t>(index)].Packed();
  return true;
}

int EffectiveGeometryType(const geo::Geometry* g) {
  if (!g) return 0;
  int type = static_cast<int>(g->Type());
  // One arc segment in one part gives 14; two segments, or two parts, keep the type of the whole.
  if ((g->Type() == geo::GeometryType::Polyline || g->Type() == geo::GeometryType::Polygon) && g->Parts().size() == 1 &&
      g->Parts()[0].SegmentCount() == 1) {
    type = static_cast<int>(g->Parts()[0].Segment(0).kind);
  }
  return type;
}

// Answers 0 for null and for types without a counterpart.
std::int32_t DwgEntityTypeOfGeometry(const geo::Geometry* g) {
  switch (EffectiveGeometryType(g)) {
    case 1:
    case 2:
      return static_cast<std::int32_t>(DwgType::Point);
    case 3:
    case 4:
    case 5:
      return static_cast<std::int32_t>(DwgType::LwPolyline);
    case 13:
      return static_cast<std::int32_t>(DwgType::Line);
    case 14:
      return static_cast<std::int32_t>(DwgType::Arc);
    case 15:
      return static_cast<std::int32_t>(DwgType::Spline);
    case 16:
      return static_cast<std::int32_t>(DwgType::Ellipse);
    case 20:
      return static_cast<std::int32_t>(DwgType::Ray);
    default:
      return 0;
  }
}

// Coarser than the DWG table: points share a code with lines, and circular arcs share one with
// elliptic arcs.
std::int32_t DgnEntityTypeOfGeometry(const geo::Geometry* g) {
  switch (EffectiveGeometryType(g)) {
    case 1:
    case 2:
    case 13:
    case 20:
      return kDgnTypeBase + 3;
    case 3:
      return kDgnTypeBase + 12;
    case 4:
    case 5:
      return kDgnTypeBase + 14;
    case 14:
    case 16:
      return kDgnTypeBase + 16;
    case 15:
      return kDgnTypeBase + 27;
    default:
      return 0;
  }
}

namespace {
double NearZero(double v) { return std::fabs(v) < 1e-10 ? 0.0 : v; }
}  // namespace

// Does not ask IsValid: an extent that nothing was added to yields its start bounds, minimum 1e20
// and maximum -1e20.
bool ExtentToEnvelope(DrawingExtent& extent, host::WKSEnvelope& envelope, double& zMin, double& zMax) {
  envelope = host::WKSEnvelope{extent.min[0], extent.min[1], extent.max[0], extent.max[1]};
  zMin = NearZero(extent.min[2]);
  zMax = NearZero(extent.max[2]);
  return true;
}

bool AppendExtentRectangle(const DrawingExtent& extent, geo::Geometry& g) {
  if (g.Type() != geo::GeometryType::Polyline && g.Type() != geo::GeometryType::Polygon) return false;
  const double z = NearZero(extent.min[2]);
  const double x0 = extent.min[0], y0 = extent.min[1], x1 = extent.max[0], y1 = extent.max[1];
  // Five points make four lines, as the repeated first corner closes the ring: (0, 0), (4, 0), (4,
  // 3), (0, 3), (0, 0) for a 4 by 3 extent.
  geo::Path path({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}, {x0, y0, z}});
  g.MutableParts().push_back(std::move(path));
  return true;
}

}  // namespace mbx::cad
