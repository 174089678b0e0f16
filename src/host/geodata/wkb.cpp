/*
 * Converts between Geometry and well-known binary in both directions. AppendWkb picks the outer
 * type and drives a Writer, which appends headers, counts and coordinates to the caller's buffer.
 * ReadWkb runs a Reader, which walks the bytes with one cursor and collects nested items into a
 * single Geometry. Polygon rings lie in one flat part list in memory, so writing groups them into
 * polygons by nesting, while reading flattens them again and fixes their direction.
 */
#include "host/geodata/wkb.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "host/geometry/curve_pieces.h"
#include "host/geometry/operations.h"

namespace mbx::host::geodata {
namespace {

using geometry::CurvePiece;
using geometry::Geometry;
using geometry::GeometryError;
using geometry::GeometryType;
using geometry::Path;
using geometry::Point;

// Base codes without dimensions: Writer::Header adds the thousands for Z and M, and
// Reader::HeaderOf takes them off.
enum WkbType : std::uint32_t {
  kPoint = 1,
  kLineString = 2,
  kPolygon = 3,
  kMultiPoint = 4,
  kMultiLineString = 5,
  kMultiPolygon = 6,
  kCircularString = 8,
  kCompoundCurve = 9,
  kCurvePolygon = 10,
  kMultiCurve = 11,
  kMultiSurface = 12,
};

// Z and M are fixed for the whole geometry, so nested headers carry the same dimensions as the
// outer one. The buffer is borrowed and must outlive the Writer.
class Writer {
 public:
  Writer(bool z, bool m, std::vector<std::uint8_t>& out) : z_(z), m_(m), out_(out) {}

  void Header(std::uint32_t type) {
    out_.push_back(1);
    // A polygon with both Z and M is written as 3003, with Z alone as 1003, with M alone as 2003.
    U32(type + (z_ && m_ ? 3000u : z_ ? 1000u : m_ ? 2000u : 0u));
  }
  void U32(std::uint32_t v) {
    // The bytes go out in the host's own order, so the marker 1 from Header fits a little-endian
    // host.
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&v);
    out_.insert(out_.end(), raw, raw + 4);
  }
  void F64(double v) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&v);
    out_.insert(out_.end(), raw, raw + 8);
  }
  void Coordinates(const Point& p) {
    F64(p.x);
    F64(p.y);
    if (z_) F64(p.z);
    if (m_) F64(p.m);
  }
  void Points(std::span<const Point> points) {
    U32(static_cast<std::uint32_t>(points.size()));
    for (const Point& p : points) Coordinates(p);
  }
  // Writes one path with its own header. Without curves wanted or present it is a line string,
  // densified if the path has arcs. Otherwise it is split into straight and circular pieces: a
  // single piece stands alone, and several are wrapped in a compound curve.
  void Curve(const Path& path, bool curves, double maxDeviation) {
    if (!curves || !path.HasCurves()) {
      if (path.HasCurves()) {
        const Path flat = path.Densified(maxDeviation);
        Header(kLineString);
        Points(flat.Vertices());
      } else {
        Header(kLineString);
        Points(path.Vertices());
      }
      return;
    }
    const auto pieces = geometry::ToCurvePieces(path, maxDeviation);
    if (pieces.size() == 1) {
      Header(pieces[0].circular ? kCircularString : kLineString);
      Points(pieces[0].points);
      return;
    }
    Header(kCompoundCurve);
    U32(static_cast<std::uint32_t>(pieces.size()));
    for (const CurvePiece& piece : pieces) {
      Header(piece.circular ? kCircularString : kLineString);
      Points(piece.points);
    }
  }

 private:
  bool z_, m_;
  std::vector<std::uint8_t>& out_;
};

template <class T>
T Swapped(T value) {
  T out = 0;
  // Takes bytes from the low end and pushes them in from the right: 0x01020304 grows through 0x04
  // and 0x0403 to 0x04030201.
  for (std::size_t i = 0; i < sizeof(T); ++i) out = static_cast<T>((out << 8) | ((value >> (8 * i)) & 0xFF));
  return out;
}

// Reads go through Need before the cursor moves, so pos_ stays within bytes_ and the subtraction
// of the two cannot wrap.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  Geometry ReadTop() {
    Geometry g;
    Item(g, 0);
    return g;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  // Set by each header and kept until the next one, so nested items may use a different byte order
  // than their parent.
  bool little_ = true;

  [[noreturn]] void Fail(const std::string& what) const {
    throw GeometryError("Bad geometry bytes at offset " + std::to_string(pos_) + ": " + what);
  }
  void Need(std::size_t count) {
    if (count > bytes_.size() - pos_) Fail("truncated");
  }
  std::uint32_t U32() {
    Need(4);
    std::uint32_t v;
    std::memcpy(&v, bytes_.data() + pos_, 4);
    pos_ += 4;
    return little_ ? v : Swapped(v);
  }
  double F64() {
    Need(8);
    std::uint64_t v;
    std::memcpy(&v, bytes_.data() + pos_, 8);
    pos_ += 8;
    return std::bit_cast<double>(little_ ? v : Swapped(v));
  }
  struct Type {
    std::uint32_t base;
    bool z, m;
  };
  Type HeaderOf() {
    Need(1);
    const std::uint8_t order = bytes_[pos_++];
    if (order > 1) Fail("unknown byte order");
    little_ = order == 1;
    std::uint32_t code = U32();
    // The extended form flags Z and M in the top bits, the ISO form in the thousands. Both
    // 0x80000003 and 1003 come out as base 3 with Z.
    bool z = (code & 0x80000000u) != 0;
    bool m = (code & 0x40000000u) != 0;
    code &= 0x0FFFFFFFu;
    const std::uint32_t thousands = code / 1000;
    if (thousands == 1 || thousands == 3) z = true;
    if (thousands == 2 || thousands == 3) m = true;
    return {code % 1000, z, m};
  }
  std::uint32_t Count(std::size_t minimumItemSize) {
    const std::uint32_t n = U32();
    // Checks the count against the bytes left before anything is reserved for it. With 100 bytes
    // left and 16-byte points, a count above 6 fails here instead of causing a huge allocation.
    if (minimumItemSize && n > (bytes_.size() - pos_) / minimumItemSize)
      Fail("a count of " + std::to_string(n) + " exceeds the data");
    return n;
  }
  Point Coordinates(const Type& t) {
    Point p{F64(), F64()};
    if (t.z) p.z = F64();
    if (t.m) p.m = F64();
    return p;
  }
  std::vector<Point> PointList(const Type& t) {
    // Eight bytes per ordinate, so 16 for XY, 24 with Z or M, and 32 with both.
    const std::size_t size = std::size_t{8} * (2 + (t.z ? 1 : 0) + (t.m ? 1 : 0));
    const std::uint32_t n = Count(size);
    std::vector<Point> points;
    points.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) points.push_back(Coordinates(t));
    return points;
  }
  // A curve item: line string, circular string or compound curve.
  Path CurveItem() {
    const Type t = HeaderOf();
    return CurveBody(t);
  }
  Path CurveBody(const Type& t) {
    switch (t.base) {
      case kLineString:
        return Path(PointList(t));
      case kCircularString: {
        const CurvePiece piece{true, PointList(t)};
        // An empty circular string becomes an empty path, which the callers then drop.
        return piece.points.empty() ? Path() : geometry::FromCurvePieces(std::span(&piece, 1));
      }
      case kCompoundCurve: {
        // A piece takes at least 9 bytes: a 5-byte header and a 4-byte point count.
        const std::uint32_t n = Count(9);
        std::vector<CurvePiece> pieces;
        for (std::uint32_t i = 0; i < n; ++i) {
          const Type inner = HeaderOf();
          if (inner.base != kLineString && inner.base != kCircularString)
            Fail("a compound curve holds type " + std::to_string(inner.base));
          pieces.push_back({inner.base == kCircularString, PointList(inner)});
        }
        return geometry::FromCurvePieces(pieces);
      }
      default:
        Fail("expected a curve, found type " + std::to_string(t.base));
    }
  }
  // Rings of one polygon, oriented: the first is the exterior.
  void PolygonBody(const Type& t, bool curved, std::vector<Path>& rings) {
    const std::uint32_t n = Count(4);
    for (std::uint32_t i = 0; i < n; ++i) {
      // Rings of a plain polygon have no header and use the polygon's dimensions; rings of a curve
      // polygon are full curve items with their own.
      Path ring = curved ? CurveItem() : Path(PointList(t));
      if (ring.IsEmpty()) continue;
      ring.Close();
      const bool clockwise = ring.SignedArea() < 0;
      // A negative signed area counts as clockwise. Ring 0 is reversed when it is not clockwise,
      // later rings when they are.
      if ((i == 0) != clockwise) ring.Reverse();
      rings.push_back(std::move(ring));
    }
  }
  void Item(Geometry& g, int depth) {
    const Type t = HeaderOf();
    // The first item fixes the geometry's type and later ones must agree with it. Z and M
    // accumulate, so one member that has them turns them on for the whole.
    auto setType = [&](GeometryType type) {
      if (g.Type() != GeometryType::Null && g.Type() != type) Fail("mixed geometry types");
      if (g.Type() == GeometryType::Null) g = Geometry(type);
      g.SetHasZ(g.HasZ() || t.z);
      g.SetHasM(g.HasM() || t.m);
    };
    switch (t.base) {
      case kPoint: {
        // A point inside a collection joins the multipoint its parent has already set up.
        setType(depth == 0 ? GeometryType::Point : GeometryType::Multipoint);
        const Point p = Coordinates(t);
        // NaN in both x and y marks an empty point, as AppendWkb writes it, and leaves the point
        // list empty.
        if (!std::isnan(p.x) || !std::isnan(p.y)) g.MutablePoints().push_back(p);
        return;
      }
      case kLineString:
      case kCircularString:
      case kCompoundCurve: {
        setType(GeometryType::Polyline);
        Path path = CurveBody(t);
        if (!path.IsEmpty()) g.MutableParts().push_back(std::move(path));
        return;
      }
      case kPolygon:
      case kCurvePolygon:
        setType(GeometryType::Polygon);
        PolygonBody(t, t.base == kCurvePolygon, g.MutableParts());
        return;
      case kMultiPoint:
      case kMultiLineString:
      case kMultiCurve:
      case kMultiPolygon:
      case kMultiSurface: {
        // Collections are accepted at the top only, which keeps the recursion at two levels.
        if (depth > 0) Fail("nested collections");
        setType(t.base == kMultiPoint                                  ? GeometryType::Multipoint
                : (t.base == kMultiPolygon || t.base == kMultiSurface) ? GeometryType::Polygon
                                                                       : GeometryType::Polyline);
        const std::uint32_t n = Count(5);
        // Members append to the same geometry, so the rings of all polygons end up in one part
        // list. The minimum of 5 above is the size of a bare header.
        for (std::uint32_t i = 0; i < n; ++i) Item(g, depth + 1);
        return;
      }
      default:
        Fail("unsupported geometry type " + std::to_string(t.base));
    }
  }
};

}  // namespace

void AppendWkb(const Geometry& g, const WkbOptions& options, std::vector<std::uint8_t>& out) {
  Writer w(g.HasZ(), g.HasM(), out);
  switch (g.Type()) {
    case GeometryType::Null:
      // Thrown before a byte is appended, so the caller's buffer is unchanged.
      throw GeometryError("A null geometry has no binary form");
    case GeometryType::Point:
      w.Header(kPoint);
      if (g.Points().empty()) {
        const Point none{std::nan(""), std::nan("")};
        w.Coordinates(none);
      } else {
        w.Coordinates(g.Points().front());
      }
      return;
    case GeometryType::Multipoint:
      w.Header(kMultiPoint);
      w.U32(static_cast<std::uint32_t>(g.Points().size()));
      for (const Point& p : g.Points()) {
        w.Header(kPoint);
        w.Coordinates(p);
      }
      return;
    case GeometryType::Polyline: {
      const bool curved = options.curves && g.HasCurves();
      w.Header(curved ? kMultiCurve : kMultiLineString);
      w.U32(static_cast<std::uint32_t>(g.Parts().size()));
      for (const Path& path : g.Parts()) w.Curve(path, curved, options.maxDeviation);
      return;
    }
    case GeometryType::Polygon: {
      const bool curved = options.curves && g.HasCurves();
      std::vector<std::vector<std::size_t>> groups;
      if (g.Parts().size() == 1) {
        // A lone ring is its own polygon and needs no nesting test.
        groups.push_back({0});
      } else {
        groups = geometry::GroupRingsByNesting(g.Parts());
      }
      w.Header(curved ? kMultiSurface : kMultiPolygon);
      w.U32(static_cast<std::uint32_t>(groups.size()));
      for (const auto& group : groups) {
        bool groupCurved = false;
        for (std::size_t index : group) groupCurved = groupCurved || g.Parts()[index].HasCurves();
        // Decided per polygon: a straight polygon inside a multi-surface is still written as a
        // plain polygon.
        groupCurved = groupCurved && curved;
        w.Header(groupCurved ? kCurvePolygon : kPolygon);
        w.U32(static_cast<std::uint32_t>(group.size()));
        for (std::size_t index : group) {
          const Path& ring = g.Parts()[index];
          if (groupCurved) {
            // Rings of a curve polygon need their own header, which Curve writes; the branches
            // below write bare point lists.
            w.Curve(ring, true, options.maxDeviation);
          } else if (ring.HasCurves()) {
            w.Points(ring.Densified(options.maxDeviation).Vertices());
          } else {
            w.Points(ring.Vertices());
          }
        }
      }
      return;
    }
  }
}

Geometry ReadWkb(std::span<const std::uint8_t> bytes) { return Reader(bytes).ReadTop(); }

}  // namespace mbx::host::geodata
