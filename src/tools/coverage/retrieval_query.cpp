/*
 * Translates one retrieval request of the engine into table filters and a test for the rows they
 * return. The constructor settles what to ask, and NextFilter hands out the filters until it
 * returns nullopt: one for most requests, several for a long id set. An area filter selects by box
 * only, so each row's shape then has to go through Accepts, which checks it against the exact ring
 * where one was kept.
 */
#include "tools/coverage/retrieval_query.h"

#include <algorithm>
#include <cmath>

#include "host/geometry/even_odd.h"

namespace mbx::tools::coverage {
namespace {

using host::topology::Coordinate;
using host::topology::RetrievalType;

constexpr host::topology::EngineStatus kRetrievalRefused{1, 37};

// The ring must not be empty, as the box starts from its first vertex; the constructor turns away
// rings of fewer than three.
host::WKSEnvelope BoxOf(const std::vector<Coordinate>& ring) {
  host::WKSEnvelope box{ring.front().x, ring.front().y, ring.front().x, ring.front().y};
  for (const Coordinate& c : ring) {
    box.xMin = std::min(box.xMin, c.x), box.yMin = std::min(box.yMin, c.y);
    box.xMax = std::max(box.xMax, c.x), box.yMax = std::max(box.yMax, c.y);
  }
  return box;
}

double RingArea(const std::vector<Coordinate>& ring) {
  double twice = 0;
  // Starting j at the last vertex closes the ring, and a repeated first vertex adds nothing. The
  // absolute value makes the direction of the ring irrelevant.
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    twice += (ring[j].x - ring[i].x) * (ring[j].y + ring[i].y);
  }
  return std::abs(twice) / 2;
}

bool InsideRing(const std::vector<Coordinate>& ring, Coordinate p) {
  return host::geometry::EvenOddInside(ring, p.x, p.y);
}

// Positive when b lies to the left of the line from o to a, negative to the right and zero on it.
double Cross(Coordinate o, Coordinate a, Coordinate b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool SegmentsMeet(Coordinate a, Coordinate b, Coordinate c, Coordinate d) {
  const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  // Strictly opposite signs on both sides mean a true crossing; touching ends and overlapping
  // collinear segments are left to the test below.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  auto on = [](Coordinate p, Coordinate q, Coordinate r, double cross) {
    return cross == 0 && std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  return on(c, d, a, d1) || on(c, d, b, d2) || on(a, b, c, d3) || on(a, b, d, d4);
}

/// The vertices of a shape, part by part; curves become chords.
std::vector<std::vector<Coordinate>> PartsOf(const host::geometry::Geometry& shape) {
  std::vector<std::vector<Coordinate>> parts;
  // Each point becomes a part of one vertex, so Accepts tests it as a vertex and finds no segments
  // in it.
  for (const auto& point : shape.Points()) parts.push_back({{point.x, point.y}});
  const host::geometry::Geometry straight = shape.Densified(0.0);
  for (const auto& path : straight.Parts()) {
    std::vector<Coordinate> part;
    for (const auto& point : path.Vertices()) part.push_back({point.x, point.y});
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace

std::string QuoteName(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    quoted += c;
    // A quote inside the name is doubled, as SQL asks: a"b becomes "a""b".
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string IdSetClause(std::string_view idField, const std::vector<std::int64_t>& ids, std::size_t first) {
  std::string clause = QuoteName(idField) + " in ( ";
  // The batch ends at the list's end if that comes first. Ids 4 and 9 of a field FID give "FID" in
  // ( 4,9).
  const std::size_t end = std::min(ids.size(), first + kIdBatchSize);
  for (std::size_t i = first; i < end; ++i) {
    if (i > first) clause += ',';
    clause += std::to_string(ids[i]);
  }
  return clause + ")";
}

RetrievalQuery::RetrievalQuery(const host::topology::RetrievalRequest& request, const CoverageInputDescriptor& input,
                               double fuzzyTolerance)
    : type_(request.type), filter_(input.queryFilter), idField_(input.featureClass->ObjectIdFieldName()) {
  switch (type_) {
    case RetrievalType::Table:
      break;
    case RetrievalType::Id:
      // The input's own filter is dropped, so the id alone selects the row; table and area
      // requests keep it.
      filter_ = {};
      filter_.whereClause = QuoteName(idField_) + " = " + std::to_string(request.id);
      break;
    case RetrievalType::IdSet:
      filter_ = {};
      ids_ = request.ids;
      // An empty set is finished at once, so no clause with an empty list is ever made.
      done_ = ids_.empty();
      break;
    case RetrievalType::Area:
    case RetrievalType::AreaShape: {
      if (request.area.size() < 3) {
        done_ = true;  // an area without a ring meets nothing
        break;
      }
      const host::WKSEnvelope box = BoxOf(request.area);
      filter_.extent = box;
      const double boxArea = (box.xMax - box.xMin) * (box.yMax - box.yMin);
      // The ring is kept only when it differs from its box. In a box of 10 by 10 a triangle of
      // area 50 differs by 50 and is kept, while a rectangle that fills the box differs by 0 and,
      // with a positive tolerance, needs no test beyond the box.
      if (type_ == RetrievalType::AreaShape && !(std::abs(RingArea(request.area) - boxArea) < fuzzyTolerance)) {
        shape_ = request.area;
      }
      break;
    }
    default:
      throw kRetrievalRefused;
  }
}

std::optional<host::geodata::QueryFilter> RetrievalQuery::NextFilter() {
  if (done_) return std::nullopt;
  if (type_ != RetrievalType::IdSet) {
    done_ = true;
    return filter_;
  }
  host::geodata::QueryFilter batch = filter_;
  batch.whereClause = IdSetClause(idField_, ids_, nextId_);
  nextId_ += kIdBatchSize;
  // Set together with the last batch, so a count that is an exact multiple of the batch size
  // yields no empty batch after it.
  done_ = nextId_ >= ids_.size();
  return batch;
}

bool RetrievalQuery::Accepts(const host::geometry::Geometry& shape) const {
  // Without a kept ring the filter has already decided, and every row passes.
  if (shape_.empty()) return true;
  const auto parts = PartsOf(shape);
  for (const auto& part : parts) {
    // A vertex inside the area or on its edge meets it.
    for (const Coordinate& c : part) {
      if (InsideRing(shape_, c)) return true;
      for (std::size_t j = 1; j < shape_.size(); ++j) {
        // Passing the vertex as both ends makes this a test for a point on an edge.
        if (SegmentsMeet(c, c, shape_[j - 1], shape_[j])) return true;
      }
    }
    // Catches shapes that cross the area with no vertex in it, such as a long line running
    // straight through.
    for (std::size_t i = 1; i < part.size(); ++i) {
      for (std::size_t j = 1; j < shape_.size(); ++j) {
        if (SegmentsMeet(part[i - 1], part[i], shape_[j - 1], shape_[j])) return true;
      }
    }
  }
  // The area may lie wholly inside a polygon feature.
  if (shape.Type() == host::geometry::GeometryType::Polygon) {
    bool inside = false;
    // No edges meet at this point, so one vertex speaks for the whole area. The rings toggle the
    // result, so an area lying within a hole is not accepted.
    const Coordinate probe = shape_.front();
    for (const auto& ring : parts) inside = inside != InsideRing(ring, probe);
    return inside;
  }
  return false;
}

}  // namespace mbx::tools::coverage
