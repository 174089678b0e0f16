/*
 * Lays regions and routes over the finished topology and returns them as layers. A region collects
 * the faces whose label point lies inside its rings, and takes its shape from the boundaries of
 * those faces. A route keeps its own paths, and its sections are the arcs found to run along them,
 * placed by projecting points of the arc onto the route. In region and route rows the running
 * number and the feature id come first, then the item values in layout order, so the item fields
 * passed in must follow that same order.
 */
#include "tools/coverage/coverage_subclasses.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/geometry/even_odd.h"
#include "tools/coverage/coverage_items.h"

namespace mbx::tools::coverage {
namespace {

using host::geodata::CoverageLayer;
using host::geodata::CoverageRow;
using host::geodata::Field;
using host::geodata::FieldType;
using host::geometry::GeometryType;
using host::topology::Box;
using host::topology::Coordinate;

// The type is Integer only by default; the section layer also makes its double and small integer
// fields with this.
Field IntegerField(std::string name, FieldType type = FieldType::Integer) {
  Field field;
  field.name = std::move(name);
  field.type = type;
  return field;
}

// Only x and y are copied, so route measures reach the output through the section fields and not
// through the shapes.
host::geometry::Path PathOf(const std::vector<Coordinate>& vertices) {
  std::vector<host::geometry::Point> points;
  points.reserve(vertices.size());
  for (const auto& c : vertices) points.push_back({c.x, c.y});
  return host::geometry::Path(std::move(points));
}

/// Even-odd rule over all rings: holes count, and so do the parts of a multipart polygon.
bool Inside(const std::vector<std::vector<Coordinate>>& rings, Coordinate p) {
  bool inside = false;
  // Comparing with != toggles the result for each ring that holds the point: a point in a hole is
  // toggled twice and ends outside, one on an island in that hole three times and ends inside.
  for (const auto& ring : rings) inside = inside != host::geometry::EvenOddInside(ring, p.x, p.y);
  return inside;
}

void AppendItemValues(std::vector<host::Variant>& values, const host::topology::BuiltClass& source, std::int64_t id) {
  const auto* items = source.Find(id);
  // The layout sets the number of values, not the items found, so a feature without items, or with
  // fewer, is filled up with nulls and its row still matches the fields.
  for (std::size_t i = 0; i < source.layout.size(); ++i) {
    if (items == nullptr || i >= items->size()) {
      values.emplace_back(host::Variant::NullValue{});
    } else {
      values.push_back(ItemValue((*items)[i]));
    }
  }
}

/// Where a point lies along a path, as its measure, and how far from it.
struct Projection {
  double position = 0;
  // Infinity stands until a segment has been measured, so paths without any segment are within
  // reach of nothing.
  double distance = std::numeric_limits<double>::infinity();
};

/// Whether every vertex of the route has a usable measure; without one the running length measures it.
bool HasMeasures(const std::vector<std::vector<Coordinate>>& paths, const std::vector<std::vector<double>>& measures) {
  // The counts must match in every part because Project indexes the measures with the indexes of
  // the vertices. One measure that is not finite turns them off for the whole route, so a route
  // never mixes measures and lengths.
  if (measures.size() != paths.size()) return false;
  for (std::size_t p = 0; p < paths.size(); ++p) {
    if (measures[p].size() != paths[p].size()) return false;
    for (const double m : measures[p]) {
      if (!std::isfinite(m)) return false;
    }
  }
  return true;
}

/// The measure at the nearest place of the paths: interpolated between the vertices' measures when `measures` is
/// given, the running length otherwise.
Projection Project(const std::vector<std::vector<Coordinate>>& paths, const std::vector<std::vector<double>>* measures,
                   Coordinate p) {
  Projection best;
  double run = 0;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const auto& path = paths[k];
    for (std::size_t i = 1; i < path.size(); ++i) {
      double t = 0;
      const double d = host::topology::DistanceToSegment(p, path[i - 1], path[i], &t);
      const double length = host::topology::Distance(path[i - 1], path[i]);
      // The strict comparison keeps the first of equally near places, so where a route passes the
      // same point twice the earlier pass gives the position.
      if (d < best.distance) {
        // With measures 100 and 200 at the ends and t = 0.25 the position is 125; without
        // measures, 40 already run and a segment of length 8 give 42.
        const double position = measures != nullptr
                                    ? (*measures)[k][i - 1] + t * ((*measures)[k][i] - (*measures)[k][i - 1])
                                    : run + t * length;
        best = {position, d};
      }
      // The length grows with every segment, near or not, and carries on from part to part; a gap
      // between parts adds nothing.
      run += length;
    }
  }
  return best;
}

}  // namespace

CoverageLayer RegionLayer(const host::topology::BuiltClass& regions, const host::topology::BuiltCoverage& built,
                          std::vector<Field> itemFields) {
  const std::string name = regions.name.className;
  CoverageLayer layer{"region." + name, GeometryType::Polygon, {}, {}};
  layer.fields = {IntegerField(name + "#"), IntegerField(name + "-ID")};
  layer.fields.insert(layer.fields.end(), itemFields.begin(), itemFields.end());

  const auto& graph = built.topology.graph;
  const auto& labels = built.topology.labels;
  // Faces by the x of their interior point, so that each region tests only the faces below its box.
  std::vector<std::size_t> faces;
  // Faces and labels share their index, so the loop stops at the shorter list. Face 0 is left out.
  for (std::size_t f = 1; f < graph.faces.size() && f < labels.size(); ++f) faces.push_back(f);
  // The binary search and the early stop below both rely on this order.
  std::sort(faces.begin(), faces.end(),
            [&](std::size_t a, std::size_t b) { return labels[a].point.x < labels[b].point.x; });

  std::int32_t number = 0;
  for (const auto& [id, rings] : regions.shapes) {
    Box box;
    for (const auto& ring : rings) {
      for (const auto& c : ring) box.Include(c);
    }
    std::vector<host::geometry::Path> parts;
    auto first = std::lower_bound(faces.begin(), faces.end(), box.minX,
                                  [&](std::size_t f, double x) { return labels[f].point.x < x; });
    // Only faces whose label x lies between the sides of the box are visited; the box test then
    // settles y cheaply before the even-odd test walks all the rings.
    for (auto at = first; at != faces.end() && labels[*at].point.x <= box.maxX; ++at) {
      const Coordinate p = labels[*at].point;
      if (!box.Contains(p) || !Inside(rings, p)) continue;
      const auto& face = graph.faces[*at];
      parts.push_back(PathOf(graph.BoundaryRing(face.outer)));
      // The holes go in with the outer ring, since without them the shape would also cover faces
      // that were not selected. A face inside a hole is added on its own when its label point lies
      // in the region.
      for (const auto& hole : face.holes) parts.push_back(PathOf(graph.BoundaryRing(hole)));
    }
    CoverageRow row;
    row.shape = host::geometry::Geometry::MakePolygon(std::move(parts));
    // Numbers start at 1 and follow the order of the shapes. A region that holds no face still
    // gets a row, with no parts in its shape.
    row.values = {++number, static_cast<std::int32_t>(id)};
    AppendItemValues(row.values, regions, id);
    layer.rows.push_back(std::move(row));
  }
  return layer;
}

std::vector<CoverageLayer> RouteLayers(const host::topology::BuiltClass& routes,
                                       const host::topology::BuiltCoverage& built, double tolerance,
                                       std::vector<Field> itemFields) {
  const std::string name = routes.name.className;
  CoverageLayer routeLayer{"route." + name, GeometryType::Polyline, {}, {}};
  routeLayer.fields = {IntegerField(name + "#"), IntegerField(name + "-ID")};
  routeLayer.fields.insert(routeLayer.fields.end(), itemFields.begin(), itemFields.end());
  CoverageLayer sections{"section." + name, GeometryType::Polyline, {}, {}};
  sections.fields = {IntegerField("ROUTELINK#"),
                     IntegerField("ARCLINK#"),
                     IntegerField("F-MEAS", FieldType::Double),
                     IntegerField("T-MEAS", FieldType::Double),
                     IntegerField("DIRECTION", FieldType::SmallInteger),
                     IntegerField(name + "#"),
                     IntegerField(name + "-ID")};

  const auto& arcs = built.topology.graph.arcs;
  // The lower limit keeps the reach above zero, so rounding does not reject arcs when the
  // tolerance is 0: that gives 2e-9, and a tolerance of 0.001 gives 0.002.
  const double reach = std::max(tolerance, 1e-9) * 2;
  std::int32_t routeNumber = 0;
  std::int32_t sectionNumber = 0;
  for (std::size_t r = 0; r < routes.shapes.size(); ++r) {
    const auto& [id, paths] = routes.shapes[r];
    // The list of measures may be shorter than that of the shapes; a route beyond its end is
    // measured by running length.
    const bool measured = r < routes.measures.size() && HasMeasures(paths, routes.measures[r]);
    const std::vector<std::vector<double>>* measures = measured ? &routes.measures[r] : nullptr;
    ++routeNumber;
    std::vector<host::geometry::Path> parts;
    Box box;
    for (const auto& path : paths) {
      parts.push_back(PathOf(path));
      for (const auto& c : path) box.Include(c);
    }
    CoverageRow row;
    row.shape = host::geometry::Geometry::MakePolyline(std::move(parts));
    row.values = {routeNumber, static_cast<std::int32_t>(id)};
    AppendItemValues(row.values, routes, id);
    routeLayer.rows.push_back(std::move(row));

    // An arc belongs to the route when all its vertices lie on it; its section runs from the position of its first
    // vertex to that of its last.
    struct Section {
      double from, to;
      std::size_t arc;
      double along;  ///< running length of the nearer end: the order along the route, whatever the measures do
    };
    std::vector<Section> found;
    const Box reachBox = box.Expanded(reach);
    for (std::size_t a = 0; a < arcs.size(); ++a) {
      const auto& vertices = arcs[a].vertices;
      // Both ends must lie in the widened box, which discards most distant arcs before the costly
      // projections.
      if (vertices.size() < 2 || !reachBox.Contains(vertices.front()) || !reachBox.Contains(vertices.back())) continue;
      bool along = true;
      for (std::size_t v = 1; v < vertices.size() && along; ++v) {
        // The middle of each segment is tested because ends alone can mislead: on a route (0,0),
        // (10,0), (10,10) an arc straight from (0,0) to (10,10) has both ends on the route, but
        // its middle (5,5) is 5 away.
        const Coordinate mid{(vertices[v - 1].x + vertices[v].x) / 2, (vertices[v - 1].y + vertices[v].y) / 2};
        along = Project(paths, nullptr, mid).distance <= reach;
      }
      if (!along) continue;
      // Each end is projected twice, here by running length for the order and below by measure for
      // the stored values, since measures may fall or repeat along a route.
      const double alongFront = Project(paths, nullptr, vertices.front()).position;
      const double alongBack = Project(paths, nullptr, vertices.back()).position;
      found.push_back({Project(paths, measures, vertices.front()).position,
                       Project(paths, measures, vertices.back()).position, a, std::min(alongFront, alongBack)});
    }
    // Arcs were found in graph order; sorting puts the sections, and so their numbers, in order
    // along the route.
    std::sort(found.begin(), found.end(), [](const Section& x, const Section& y) { return x.along < y.along; });
    for (const Section& section : found) {
      CoverageRow sectionRow;
      sectionRow.shape = host::geometry::Geometry::MakePolyline({PathOf(arcs[section.arc].vertices)});
      // The smaller measure is stored first and the direction keeps the sense of the arc: from 30
      // to 10 is stored as 10, 30 and direction 2. Arc numbers are the index plus one. The section
      // number runs on over all routes of the class, and the last two values are equal because a
      // braced list is evaluated from left to right.
      sectionRow.values = {routeNumber,
                           static_cast<std::int32_t>(section.arc + 1),
                           std::min(section.from, section.to),
                           std::max(section.from, section.to),
                           static_cast<std::int16_t>(section.from <= section.to ? 1 : 2),
                           ++sectionNumber,
                           static_cast<std::int32_t>(sectionNumber)};
      sections.rows.push_back(std::move(sectionRow));
    }
  }
  return {std::move(routeLayer), std::move(sections)};
}

}  // namespace mbx::tools::coverage
