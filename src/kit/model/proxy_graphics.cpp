/*
 * Walks the size-prefixed records of a proxy's graphics and turns the known ones into entities,
 * appended to one result vector. DecodeProxyGraphics reads a record's size and type and gives
 * DecodeRecord a cursor over that record's body; the helpers advance the same cursor, so fields
 * must be read in stored order. Circles, arcs and texts are converted from world coordinates to
 * the object coordinate system of their normal, while polyline vertices stay as read.
 */
#include "kit/model/proxy_graphics.h"

#include <cmath>

#include "base/byte_cursor.h"
#include "kit/model/curve_entities.h"
#include "kit/model/text_entities.h"

namespace mbx::kit {

namespace {

enum class Record : std::int32_t {
  Extents = 1,
  Circle = 2,
  CircularArc = 4,
  Polyline = 6,
  Polygon = 7,
  Text = 10,
  PolylineWithNormal = 32,
};

Point3 ReadPoint(ByteCursor& c) {
  Point3 p;
  p.x = c.F64(), p.y = c.F64(), p.z = c.F64();
  return p;
}

// Starts an entity with the proxy's layer, linetype, colour and line weight. The proxy's handle
// and owner are not copied, since they identify the proxy itself.
template <class T>
std::unique_ptr<T> Like(const Proxy& proxy) {
  auto e = std::make_unique<T>();
  e->layer = proxy.layer;
  e->linetype = proxy.linetype;
  e->color = proxy.color;
  e->lineWeight = proxy.lineWeight;
  return e;
}

std::unique_ptr<Entity> Points(const Proxy& proxy, ByteCursor& c, bool closed) {
  const std::uint32_t n = c.U32();
  // A point is three doubles, 24 bytes. The count comes from the data, so it is checked against
  // the cursor before the loop relies on it.
  c.RequireItems(n, 24);
  auto p = Like<Polyline>(proxy);
  p->flags = static_cast<std::int16_t>(Polyline::Is3d | (closed ? Polyline::Closed : 0));
  for (std::uint32_t i = 0; i < n; ++i) p->vertices.push_back({ReadPoint(c), 0, 0, 0, 0, Vertex::Polyline3d, {}, {}});
  return p;
}

void DecodeRecord(const Proxy& proxy, Record type, ByteCursor& c, std::vector<std::unique_ptr<Entity>>& out) {
  switch (type) {
    case Record::Circle: {
      auto circle = Like<Circle>(proxy);
      const Point3 centre = ReadPoint(c);
      circle->radius = c.F64();
      circle->normal = ReadPoint(c);
      // The normal defines the target system but is stored after the centre, so the centre waits
      // in a local until the normal is read.
      circle->center = WorldToOcs(centre, circle->normal);
      out.push_back(std::move(circle));
      break;
    }
    case Record::CircularArc: {
      auto arc = Like<Arc>(proxy);
      const Point3 centre = ReadPoint(c);
      arc->radius = c.F64();
      arc->normal = ReadPoint(c);
      const Vector3 startVector = WorldToOcs(ReadPoint(c), arc->normal);
      const double sweep = c.F64();
      arc->center = WorldToOcs(centre, arc->normal);
      arc->startAngle = std::atan2(startVector.y, startVector.x);
      // The stored sweep is relative to the start: a start of 1.0 and a sweep of 0.5 end at 1.5
      // radians. The sum is not reduced to one turn.
      arc->endAngle = arc->startAngle + sweep;
      out.push_back(std::move(arc));
      break;
    }
    case Record::Polyline:
      out.push_back(Points(proxy, c, false));
      break;
    case Record::Polygon:
      out.push_back(Points(proxy, c, true));
      break;
    case Record::PolylineWithNormal: {
      out.push_back(Points(proxy, c, false));
      break;
    }
    case Record::Text: {
      auto text = Like<Text>(proxy);
      const Point3 start = ReadPoint(c);
      text->text.normal = ReadPoint(c);
      const Vector3 direction = WorldToOcs(ReadPoint(c), text->text.normal);
      text->text.height = c.F64();
      text->text.widthFactor = c.F64();
      text->text.oblique = c.F64();
      std::string value;
      // The text ends at a zero byte or at the end of the record, whichever comes first.
      while (!c.AtEnd()) {
        const char ch = static_cast<char>(c.U8());
        if (ch == 0) break;
        value.push_back(ch);
      }
      text->text.value = std::move(value);
      text->text.insertion = WorldToOcs(start, text->text.normal);
      // The direction is already in the text's own plane, so its x and y give the angle: (0, 1) is
      // a quarter turn.
      text->text.rotation = std::atan2(direction.y, direction.x);
      out.push_back(std::move(text));
      break;
    }
    // An unknown type adds nothing, and the caller goes on to the next record.
    default:
      break;
  }
}

}  // namespace

std::vector<std::unique_ptr<Entity>> DecodeProxyGraphics(const Proxy& proxy) {
  // Declared outside the try block so that entities decoded before an error survive it. A record
  // that fails halfway adds nothing, because entities are appended only after their reads.
  std::vector<std::unique_ptr<Entity>> out;
  try {
    ByteCursor c(proxy.graphics);
    c.U32();  // total size
    const std::uint32_t count = c.U32();
    for (std::uint32_t i = 0; i < count && !c.AtEnd(); ++i) {
      const std::uint32_t size = c.U32();
      // The size counts its own four bytes and the four of the type. A smaller one would wrap in
      // the unsigned subtraction below; a circle's 64 leaves 56 for centre, radius and normal.
      if (size < 8) break;
      const auto type = static_cast<Record>(c.I32());
      ByteCursor body = c.Sub(size - 8);
      DecodeRecord(proxy, type, body, out);
    }
  } catch (const FormatError&) {
    // A damaged picture gives what was decoded before the damage.
  }
  return out;
}

}  // namespace mbx::kit
