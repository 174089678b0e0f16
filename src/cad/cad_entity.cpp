/*
 * Holds the entity logic that is the same for every file format: classing by type code, making
 * import shapes and building paths from bulges. MakeShape empties the geometry, lets a virtual
 * method of the family fill it, takes the elevation from the result and only then completes
 * missing Z values. In that order, a Z filled in by its last step is not mistaken for the entity's
 * elevation.
 */
#include "cad/cad_entity.h"

#include <algorithm>
#include <cmath>

#include "cad/cad_drawing.h"
#include "cad/type_names.h"
#include "host/geometry/operations.h"

namespace mbx::cad {

bool CadEntity::IsUnknownType() const {
  if (type_ > 1000) return true;
  switch (type_) {
    case 0:
    case 13:
    case 15:
    case 17:
    case 20:
    case 24:
    case 260:
    case 264:
    case 265:
    case 276:
    case 281:
    case 289:
    case 293:
    case 294:
    case 321:
    case 343:
    case 346:
      return true;
    default:
      break;
  }
  if (type_ >= 350 && type_ <= 354) return true;
  // Codes not settled above are left to the family's naming; the match is case-sensitive.
  return GetTypeName().find("Unknown") != std::string::npos;
}

bool CadEntity::IsComplex() const {
  return type_ == static_cast<std::int32_t>(DwgType::Insert) || type_ == static_cast<std::int32_t>(DwgType::Proxy);
}

bool CadEntity::IsComponent() const { return type_ == static_cast<std::int32_t>(DwgType::Attribute); }

void CadEntity::SetTypeByName(std::string_view name) { type_ = drawing_ ? drawing_->TypeNameToCode(Trimmed(name)) : 0; }

bool CadEntity::GetAreaGeometry(geo::Geometry&, const ShapeOffset*) { return false; }

bool CadEntity::MakeShape(ShapeKind kind, geo::Geometry& g, const ShapeOffset* offset) {
  // Emptied before the kind is looked at, so a failed call or an unlisted kind leaves no old shape
  // in g.
  g.SetEmpty();
  // Stored before the family's method runs, because PrepareGeometry gives this reference to the
  // geometries it sets up.
  spatialReference_ = g.GetSpatialReference();
  bool made = false;
  switch (kind) {
    case ShapeKind::Point:
      made = GetInsertionPoint(g, offset);
      break;
    case ShapeKind::Area:
      made = GetAreaGeometry(g, offset);
      break;
    case ShapeKind::LineWork:
      made = ToGeometry(g, offset);
      break;
    default:
      return false;
  }
  if (!made) return false;
  // An exact 0 counts as not known; an elevation already in the record wins over the shape's Z.
  if (elevation_ == 0.0) {
    if (g.Type() == geo::GeometryType::Polyline || g.Type() == geo::GeometryType::Polygon) {
      // The first vertex speaks for the whole: a line rising from z 5 to z 9 gets elevation 5.
      if (!g.Parts().empty() && !g.Parts().front().IsEmpty() && g.Parts().front().Start().HasZValue()) {
        elevation_ = g.Parts().front().Start().z;
      }
    } else if (g.Type() == geo::GeometryType::Point) {
      if (!g.Points().empty() && g.Points().front().HasZValue()) elevation_ = g.Points().front().z;
    } else if (g.Type() == geo::GeometryType::Multipoint) {
      if (auto z = geo::MinimumZ(g)) elevation_ = *z;
    }
  }
  // Fills gaps only; Z values already present stay, and without an offset the gaps get 0.
  SetConstantZ(&g, offset ? offset->z : 0.0);
  return true;
}

namespace {

// True for a geometry without points or parts, so SetConstantZ leaves an empty one alone.
bool EveryPointHasZ(const geo::Geometry& g) {
  const auto hasZ = [](const geo::Point& p) { return p.HasZValue(); };
  if (!std::ranges::all_of(g.Points(), hasZ)) return false;
  return std::ranges::all_of(g.Parts(),
                             [&](const geo::Path& part) { return std::ranges::all_of(part.Vertices(), hasZ); });
}

}  // namespace

void CadEntity::SetConstantZ(geo::Geometry* g, double z) {
  // Line work read from a drawing has its Z throughout: nothing to complete, and no measuring along the parts.
  if (!g || !g->HasZ() || EveryPointHasZ(*g)) return;
  // Separate points have no line to interpolate along, so each gap simply gets z.
  if (g->Type() == geo::GeometryType::Point) {
    auto& points = g->MutablePoints();
    for (auto& p : points) {
      if (!p.HasZValue()) p.z = z;
    }
    return;
  }
  geo::InterpolateMissingZ(*g, z);
}

void CadEntity::PrepareGeometry(geo::Geometry& g) const {
  // SetConstantZ skips a geometry that is not Z-aware, so without this its gaps would stay open.
  g.SetHasZ(true);
  g.SetSpatialReference(spatialReference_);
}

geo::Geometry CadEntity::CreateGeometry(geo::GeometryType type) const {
  geo::Geometry g(type);
  PrepareGeometry(g);
  return g;
}

CadEntity::Tolerance CadEntity::GetGeometryTolerance(const geo::Geometry& g) {
  const auto envelope = g.Envelope();
  const double w = envelope.Width(), h = envelope.Height();
  Tolerance t;
  // An envelope of 250 by 100 gives span 250 and tolerance 0.025.
  t.span = w > h ? w : h;
  t.tolerance = t.span * 0.0001;
  return t;
}

std::optional<geo::CircularArc> ArcFromBulge(host::WKSPoint from, host::WKSPoint to, double bulge) {
  // A bulge of 0 would make the tangent below 0, and h is divided by it.
  if (bulge == 0.0 || std::isnan(bulge)) return std::nullopt;
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double chord = std::hypot(dx, dy);
  if (chord == 0.0) return std::nullopt;
  const double angle = 4.0 * std::atan(bulge);
  // The centre lies on the chord's perpendicular bisector, to the left for a counter-clockwise arc shorter than a
  // half circle; the signed cotangent puts it on the correct side for every angle.
  const double h = (chord / 2.0) / std::tan(angle / 2.0);
  // From (0, 0) to (2, 0) with bulge 0.4142 the angle is a quarter turn and h is 1, so the centre
  // is (1, 1); the negative bulge gives (1, -1).
  const host::WKSPoint centre{(from.x + to.x) / 2.0 - dy / chord * h, (from.y + to.y) / 2.0 + dx / chord * h};
  return geo::CircularArc{centre, angle};
}

void CadEntity::MakePathFromBulges(std::span<const geo::Point> points, std::span<const double> bulges,
                                   geo::Path& path) {
  if (points.size() < 2) return;
  path.Reserve(path.VertexCount() + points.size());
  // A path that already has vertices is continued: points[0] is then taken to be its present end
  // and is not added again.
  if (path.IsEmpty()) path.AddVertex(points[0]);
  // Three points use bulges 0 and 1. The ring is not closed here; for a closing segment the caller
  // repeats the first point at the end.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    // A missing, zero or unusable bulge gives a straight segment.
    const double bulge = i < bulges.size() ? bulges[i] : 0.0;
    if (auto arc = ArcFromBulge(points[i].XY(), points[i + 1].XY(), bulge)) {
      path.AddCircularArc(*arc, points[i + 1]);
    } else {
      path.AddVertex(points[i + 1]);
    }
  }
}

}  // namespace mbx::cad
