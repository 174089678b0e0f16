/*
 * Serialises a geometry into one shape record, field by field in layout order. Polylines and
 * polygons are first flattened into a single point list with part starts, and the box, counts and
 * ranges are then taken from that list, so they describe the chords rather than the curves. Points
 * take a shorter path without box or counts, and an empty or unsupported geometry becomes a lone
 * zero type.
 */
#include "host/geometry/shape_record.h"

#include <algorithm>
#include <limits>

#include "base/byte_cursor.h"

namespace mbx::host::geometry {
namespace {

// The record layout's "no data" for M.
constexpr double kNoM = -1.0e39;

int BaseCode(GeometryType type) {
  switch (type) {
    case GeometryType::Point:
      return 1;
    case GeometryType::Polyline:
      return 3;
    case GeometryType::Polygon:
      return 5;
    case GeometryType::Multipoint:
      return 8;
    default:
      return 0;
  }
}

double ZOf(const Point& p) { return p.HasZValue() ? p.z : 0.0; }
double MOf(const Point& p) { return p.HasMValue() ? p.m : kNoM; }

void Box(ByteWriter& out, const WKSEnvelope& box) {
  out.F64(box.xMin);
  out.F64(box.yMin);
  out.F64(box.xMax);
  out.F64(box.yMax);
}

// The range covers the values present; "no data" M values do not widen it.
template <class Value>
void Range(ByteWriter& out, std::span<const Point> points, Value value) {
  // The inverted start detects a range without values: lo stays above hi and both become 0. M
  // values 3, no data, 7 give the range 3 to 7, yet all three values are written.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const Point& p : points) {
    if (value(p) == kNoM) continue;
    lo = std::min(lo, value(p));
    hi = std::max(hi, value(p));
  }
  if (lo > hi) lo = hi = 0;
  out.F64(lo);
  out.F64(hi);
  for (const Point& p : points) out.F64(value(p));
}

}  // namespace

std::vector<std::uint8_t> ToShapeRecord(const Geometry& geometry, bool keepZ, bool keepM, double maxDeviation) {
  ByteWriter out;
  const int base = BaseCode(geometry.Type());
  if (base == 0 || geometry.IsEmpty()) {
    out.I32(0);
    return out.Release();
  }
  // Z takes precedence in the code: a polygon gives 15 with Z, 25 with M alone and 5 with neither.
  // When both are kept, the code is 15 and M still follows Z.
  const int code = base + (keepZ ? 10 : keepM ? 20 : 0);
  out.I32(code);
  const bool writeM = keepM;
  if (geometry.Type() == GeometryType::Point) {
    const Point& p = geometry.Points().front();
    out.F64(p.x);
    out.F64(p.y);
    if (keepZ) out.F64(ZOf(p));
    if (writeM) out.F64(MOf(p));
    return out.Release();
  }
  std::vector<Point> points;
  std::vector<std::int32_t> starts;
  if (geometry.Type() == GeometryType::Multipoint) {
    points.assign(geometry.Points().begin(), geometry.Points().end());
  } else {
    for (const Path& part : geometry.Parts()) {
      // Taken before the part's points are appended, so it is a zero-based index into the
      // flattened list: parts of 5 and 4 points start at 0 and 5.
      starts.push_back(static_cast<std::int32_t>(points.size()));
      const Path flat = part.Densified(maxDeviation);
      points.insert(points.end(), flat.Vertices().begin(), flat.Vertices().end());
    }
  }
  WKSEnvelope box;
  for (const Point& p : points) box.Expand(p.x, p.y);
  Box(out, box);
  if (geometry.Type() != GeometryType::Multipoint) out.I32(static_cast<std::int32_t>(starts.size()));
  out.I32(static_cast<std::int32_t>(points.size()));
  for (std::int32_t s : starts) out.I32(s);
  for (const Point& p : points) {
    out.F64(p.x);
    out.F64(p.y);
  }
  if (keepZ) Range(out, points, ZOf);
  if (writeM) Range(out, points, MOf);
  return out.Release();
}

}  // namespace mbx::host::geometry
