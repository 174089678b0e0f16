// Entities of the BLOCKS and ENTITIES sections.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/utf8.h"
#include "kit/dxf/reader_state.h"

namespace mbx::kit::dxf {

namespace {

// Used by the readers here that bypass FieldBinder and so convert angles themselves: 90 in the
// file becomes about 1.5708.
constexpr double kDegrees = std::numbers::pi / 180.0;

/// Reads an entity whose fields all come from its field list.
template <class E>
void ReadFields(Reader& r, E& e) {
  // The binder keeps pointers to members of `e`. Fields() only registers them here; the values
  // arrive in the loop below, one tag at a time.
  FieldBinder binder(r.codec, r.stream.IsBinary());
  e.Fields(binder);
  ObjectParse parse;
  bool embedded = false;  // after an embedded object marker, everything is carried as is
  while (r.NextTag()) {
    if (r.tag.code == 0) {
      r.stream.PushBack();
      break;
    }
    if (r.tag.code == 101) embedded = true;
    // This test comes before TakeCommon and the binder because an embedded object may reuse the
    // entity's own group codes, which would then overwrite fields already read. Group 1001 still
    // takes the normal way.
    if (embedded && r.tag.code != 1001) {
      r.StoreUnknown(e, parse);
      continue;
    }
    if (r.TakeCommon(e, &e, parse)) continue;
    // Common data has the first claim on a tag, then the field list; what neither takes is kept as
    // unknown rather than lost.
    if (!binder.Take(r.tag, parse.subclass)) r.StoreUnknown(e, parse);
  }
  // Chunked text is still raw in the binder at this point; without this call its member would
  // never be set.
  binder.Finish();
}

/// Runs `take` for every tag of the entity that is not common; unknown tags are kept.
template <class E, class F>
void ReadCustom(Reader& r, E& e, F&& take, bool keepMarkers = false) {
  r.ReadTags(e, &e, std::forward<F>(take), keepMarkers);
}

/// The handle of the SEQEND that closes a sequence; its other tags mean nothing to the sequence.
Handle ReadSeqEndHandle(Reader& r) {
  // A throwaway entity gives the common tags somewhere to go; only its handle outlives the call.
  PointEntity scratch;
  ReadCustom(r, scratch, [](const ObjectParse&) { return false; });
  return scratch.handle;
}

// Builds the vertices from a flat run of tags: group 10 opens a vertex, and groups 20, 40, 41 and
// 42 apply to the one opened last. Any of these arriving before the first group 10 is consumed
// without effect. Bulges and widths stay empty unless the file gives at least one, and otherwise
// end up as long as the points.
void ReadLwPolyline(Reader& r, LwPolyline& p) {
  ReadCustom(r, p, [&](const ObjectParse&) {
    const RawTag& t = r.tag;
    switch (t.code) {
      case 90:
        // The count only sizes the buffer. Points are added by group 10 alone, so a wrong count
        // changes no result.
        if (t.integer > 0 && static_cast<std::uint64_t>(t.integer) <= r.stream.Offset()) {
          p.points.reserve(static_cast<std::size_t>(t.integer));  // bounded by the bytes already read
        }
        return true;
      case 70:
        p.flags = static_cast<std::int16_t>(t.integer);
        return true;
      case 43:
        p.constantWidth = t.real;
        return true;
      case 38:
        p.elevation = t.real;
        return true;
      case 39:
        p.thickness = t.real;
        return true;
      case 10:
        p.points.push_back({t.real, 0});
        return true;
      case 20:
        if (!p.points.empty()) p.points.back().y = t.real;
        return true;
      case 40:
      case 41:
        if (!p.points.empty()) {
          // Growing to the current vertex gives the earlier ones without widths a default entry,
          // which keeps widths[i] matched to points[i].
          if (p.widths.size() < p.points.size()) p.widths.resize(p.points.size());
          (t.code == 40 ? p.widths[p.points.size() - 1].start : p.widths[p.points.size() - 1].end) = t.real;
        }
        return true;
      case 42:
        if (!p.points.empty()) {
          if (p.bulges.size() < p.points.size()) p.bulges.resize(p.points.size());
          p.bulges[p.points.size() - 1] = t.real;
        }
        return true;
      case 91:
        return true;
      case 210:
        p.normal.x = t.real;
        return true;
      case 220:
        p.normal.y = t.real;
        return true;
      case 230:
        p.normal.z = t.real;
        return true;
      default:
        return false;
    }
  });
  // Vertices after the last bulge or width have no entry yet. With four points and a bulge on the
  // second only, the list has two entries here and is padded with zeros to four.
  if (!p.bulges.empty()) p.bulges.resize(p.points.size());
  if (!p.widths.empty()) p.widths.resize(p.points.size());
}

/// Reads group codes in a fixed order, as hatch loops and multiline vertices are written; a code out of order is
/// pushed back and ends the structure.
class Sequence {
 public:
  explicit Sequence(Reader& r) : withFitData(r.db.fileVersion >= Version::AC1024), r_(r) {}
  bool withFitData;  // spline edges carry fit points from AC1024 on
  // Value of the tag read last, for a caller that has just had true from Expect.
  std::int64_t Last() const { return r_.tag.integer; }
  // On success the matching tag stays in the reader's `tag`, where callers pick up its value. On a
  // mismatch the tag goes back to the stream, so whoever reads next sees it.
  bool Expect(int code) {
    if (broken) return false;
    if (!r_.NextTag()) {
      broken = true;
      return false;
    }
    if (r_.tag.code != code) {
      r_.stream.PushBack();
      broken = true;  // the structure ends here; every loop over a count stops with it
      return false;
    }
    return true;
  }
  // Once set it stays set: Expect then returns false without reading, Real and Int give their
  // fallbacks, and Count gives 0. Callers can therefore run through the rest of a structure
  // without testing each step, and test this flag in their loops.
  bool broken = false;
  double Real(int code, double fallback = 0) { return Expect(code) ? r_.tag.real : fallback; }
  std::int64_t Int(int code, std::int64_t fallback = 0) { return Expect(code) ? r_.tag.integer : fallback; }
  // The y code is the x code plus 10, so P2(11) reads groups 11 and 21. Two separate statements
  // keep the reads in file order.
  Point2 P2(int code) {
    Point2 p;
    p.x = Real(code);
    p.y = Real(code + 10);
    return p;
  }
  /// A count from the file, refused when the rest of the file could not hold that many items.
  std::size_t Count(int code) {
    const std::int64_t n = Int(code);
    if (n < 0 || static_cast<std::uint64_t>(n) > r_.stream.Remaining()) {
      r_.stream.Fail(ResultCode::BadDxfFile,
                     "count " + std::to_string(n) + " of group code " + std::to_string(code) + " is out of range");
    }
    return static_cast<std::size_t>(n);
  }

 private:
  Reader& r_;
};

// Reads one boundary edge, whose type tag the caller has already consumed. The calls must follow
// the order of the codes in the file; the comma operators keep them left to right. A type other
// than 1, 2 or 3 is read as a spline.
HatchEdge ReadEdge(Sequence& s, int type) {
  switch (type) {
    case 1: {
      HatchLineEdge e;
      e.start = s.P2(10), e.end = s.P2(11);
      return e;
    }
    case 2: {
      HatchArcEdge e;
      e.center = s.P2(10), e.radius = s.Real(40), e.startAngle = s.Real(50) * kDegrees;
      e.endAngle = s.Real(51) * kDegrees, e.counterClockwise = s.Int(73, 1) != 0;
      return e;
    }
    case 3: {
      HatchEllipseEdge e;
      e.center = s.P2(10), e.majorAxis = s.P2(11), e.ratio = s.Real(40), e.startAngle = s.Real(50) * kDegrees;
      e.endAngle = s.Real(51) * kDegrees, e.counterClockwise = s.Int(73, 1) != 0;
      return e;
    }
    default: {
      HatchSplineEdge e;
      e.degree = static_cast<std::int32_t>(s.Int(94, 3));
      e.rational = s.Int(73) != 0, e.periodic = s.Int(74) != 0;
      // Both counts stand before the lists they measure, so they are read together and the knots
      // and control points follow.
      const std::size_t knots = s.Count(95), controls = s.Count(96);
      for (std::size_t i = 0; i < knots && !s.broken; ++i) e.knots.push_back(s.Real(40));
      for (std::size_t i = 0; i < controls && !s.broken; ++i) {
        e.controlPoints.push_back(s.P2(10));
        // The weight falls back to 1, so a rational edge that breaks off here still has one weight
        // for each control point.
        if (e.rational) e.weights.push_back(s.Real(42, 1));
      }
      // Group 97 has two uses: here it counts fit points, and after the last edge ReadHatchLoops
      // reads it as the number of source objects. Reading it here for a version below AC1024 would
      // swallow that second count.
      if (s.withFitData && s.Expect(97)) {
        // The limit of 1048576 only bounds the loop; a list that ends sooner breaks the sequence
        // and stops it. Tangents are expected only when there are fit points.
        const std::size_t fits = static_cast<std::size_t>(std::clamp<std::int64_t>(s.Last(), 0, 1 << 20));
        for (std::size_t f = 0; f < fits && !s.broken; ++f) e.fitPoints.push_back(s.P2(11));
        if (fits > 0) {
          e.startTangent = s.P2(12);
          e.endTangent = s.P2(13);
        }
      }
      return e;
    }
  }
}

// Reads `count` boundary loops, each as flags, then a polyline or a list of edges, then the
// handles of its source objects. One Sequence serves all loops, so a code out of order in one of
// them ends the whole boundary, and the tag pushed back is the next the stream gives.
void ReadHatchLoops(Reader& r, Hatch& h, std::size_t count) {
  Sequence s(r);
  for (std::size_t i = 0; i < count && !s.broken; ++i) {
    HatchLoop loop;
    if (!s.Expect(92)) return;
    loop.flags = static_cast<std::int32_t>(r.tag.integer);
    if (loop.IsPolyline()) {
      const bool bulges = s.Int(72) != 0;
      loop.closed = s.Int(73, 1) != 0;
      const std::size_t n = s.Count(93);
      for (std::size_t k = 0; k < n; ++k) {
        const Point2 p = s.P2(10);
        const double bulge = bulges ? s.Real(42) : 0.0;
        // Tested before storing, so a vertex cut off halfway is dropped and bulges keep the same
        // length as points.
        if (s.broken) break;
        loop.points.push_back(p);
        if (bulges) loop.bulges.push_back(bulge);
      }
    } else {
      const std::size_t n = s.Count(93);
      for (std::size_t k = 0; k < n && !s.broken; ++k) {
        if (!s.Expect(72)) break;
        loop.edges.push_back(ReadEdge(s, static_cast<int>(r.tag.integer)));
      }
    }
    // A loop that broke off is kept with what it has. Its source handles are not looked for, since
    // the sequence can read nothing more.
    if (s.broken) {
      h.loops.push_back(std::move(loop));
      return;
    }
    // If group 97 is missing the count is 0 and the loop is still stored; the outer loop then ends
    // on `broken`.
    const std::size_t sources = s.Count(97);
    for (std::size_t k = 0; k < sources; ++k) {
      if (!s.Expect(330)) break;
      loop.sourceBoundary.emplace_back(static_cast<std::uint64_t>(ParseHandleText(r.tag.text)));
    }
    h.loops.push_back(std::move(loop));
  }
}

void ReadHatch(Reader& r, Hatch& h) {
  bool afterStyle = false;
  ReadCustom(r, h, [&](const ObjectParse&) {
    const RawTag& t = r.tag;
    // Once group 76 has been seen, each tag handed to this function is kept as it came, in order.
    // Without this a later group 10 or 20 would overwrite the elevation.
    if (afterStyle) {
      h.patternTags.push_back(r.ToTag());
      return true;
    }
    switch (t.code) {
      case 10:
        h.elevation.x = t.real;
        return true;
      case 20:
        h.elevation.y = t.real;
        return true;
      case 30:
        h.elevation.z = t.real;
        return true;
      case 210:
        h.normal.x = t.real;
        return true;
      case 220:
        h.normal.y = t.real;
        return true;
      case 230:
        h.normal.z = t.real;
        return true;
      case 2:
        h.patternName = r.Text();
        return true;
      case 70:
        h.solidFill = t.integer != 0;
        return true;
      case 71:
        h.associative = t.integer != 0;
        return true;
      case 91: {
        const std::int64_t n = t.integer;
        if (n < 0 || static_cast<std::uint64_t>(n) > r.stream.Remaining()) {
          r.stream.Fail(ResultCode::BadDxfFile, "hatch loop count out of range");
        }
        // The loops are consumed here in one go. Their groups 10, 20 and 72 mean something else
        // than in the hatch itself and must not reach this switch.
        ReadHatchLoops(r, h, static_cast<std::size_t>(n));
        return true;
      }
      case 75:
        h.style = static_cast<std::int16_t>(t.integer);
        return true;
      case 76:
        h.patternType = static_cast<std::int16_t>(t.integer);
        afterStyle = true;
        return true;
      default:
        return false;
    }
  });
}

void ReadMLine(Reader& r, MLine& m) {
  std::size_t vertices = 0;
  ReadCustom(r, m, [&](const ObjectParse&) {
    const RawTag& t = r.tag;
    switch (t.code) {
      case 2:
        m.styleName = r.Text();
        return true;
      case 340:
        m.style = Handle(static_cast<std::uint64_t>(ParseHandleText(t.text)));
        return true;
      case 40:
        m.scale = t.real;
        return true;
      case 70:
        m.justification = static_cast<std::int16_t>(t.integer);
        return true;
      case 71:
        m.flags = static_cast<std::int16_t>(t.integer);
        return true;
      case 72:
        vertices = static_cast<std::size_t>(std::max<std::int64_t>(0, t.integer));
        return true;
      case 73:
        // The count decides how many parameter lists each vertex has, so it must arrive before the
        // first group 11. It is held to 0 through 1024 because it drives the loop there.
        m.elementCount = static_cast<std::int16_t>(std::clamp<std::int64_t>(t.integer, 0, 1024));
        return true;
      case 10:
        m.start.x = t.real;
        return true;
      case 20:
        m.start.y = t.real;
        return true;
      case 30:
        m.start.z = t.real;
        return true;
      case 210:
        m.normal.x = t.real;
        return true;
      case 220:
        m.normal.y = t.real;
        return true;
      case 230:
        m.normal.z = t.real;
        return true;
      // Group 11 opens a vertex, and the rest of it is read in fixed order. Its x is already in
      // `t`, so the sequence starts at group 21.
      case 11: {
        Sequence s(r);
        MLine::Segment seg;
        seg.position.x = t.real;
        seg.position.y = s.Real(21), seg.position.z = s.Real(31);
        // Braces evaluate their items from left to right, which the file order 12, 22, 32 depends
        // on; arguments in parentheses would have no such guarantee.
        seg.direction = {s.Real(12), s.Real(22), s.Real(32)};
        seg.miter = {s.Real(13), s.Real(23), s.Real(33)};
        for (int e = 0; e < m.elementCount && !s.broken; ++e) {
          std::vector<double> params, fills;
          // Each element has two lists, each behind its own count: group 74 before the values of
          // group 41, group 75 before those of group 42. A count of 0 leaves an empty list, so the
          // lists stay matched to the elements.
          const std::size_t np = s.Count(74);
          for (std::size_t k = 0; k < np && !s.broken; ++k) params.push_back(s.Real(41));
          const std::size_t nf = s.Count(75);
          for (std::size_t k = 0; k < nf && !s.broken; ++k) fills.push_back(s.Real(42));
          seg.elementParams.push_back(std::move(params));
          seg.fillParams.push_back(std::move(fills));
        }
        m.segments.push_back(std::move(seg));
        return true;
      }
      default:
        return false;
    }
  });
  (void)vertices;
}

// Sorts a proxy's tags with two pieces of state. `mode` remembers whether graphics or data was
// announced last and so where the chunks of group 310 go; `ids` marks a run of object references
// that is stored unchanged.
void ReadProxy(Reader& r, Proxy& p) {
  enum { None, Graphics, Data } mode = None;
  bool ids = false;
  ReadCustom(r, p, [&](const ObjectParse&) {
    const RawTag& t = r.tag;
    // From the first reference on, tags are stored whole, up to and including group 94. This comes
    // before the switch so that codes within the run are not taken for fields of the proxy.
    if (ids) {
      p.objectIds.push_back(r.ToTag());
      if (t.code == 94) ids = false;
      return true;
    }
    switch (t.code) {
      case 90:
        p.classId = static_cast<std::int32_t>(t.integer);
        return true;
      case 91:
        p.applicationClassId = static_cast<std::int32_t>(t.integer);
        return true;
      case 92:
      case 160:
        mode = Graphics;
        return true;
      case 93:
      case 161:
        mode = Data;
        p.dataBits = static_cast<std::int32_t>(t.integer);
        return true;
      case 310:
        // A chunk that comes before either announcement belongs to neither buffer and is left to
        // be kept as an unknown tag.
        if (mode == None) return false;
        AppendBinary(mode == Graphics ? p.graphics : p.data, t, r.stream.IsBinary());
        return true;
      case 330:
      case 340:
      case 350:
      case 360:
        ids = true;
        p.objectIds.push_back(r.ToTag());
        return true;
      case 94:
        p.objectIds.push_back(r.ToTag());
        return true;
      case 95:
        p.drawingFormat = static_cast<std::int32_t>(t.integer);
        return true;
      case 70:
        p.originalFormat = static_cast<std::int16_t>(t.integer);
        return true;
      case 1:
        p.dxfName = r.Text();
        return true;
      default:
        return false;
    }
  });
}

/// VERTEX entities up to the SEQEND of a POLYLINE.
void ReadVertices(Reader& r, Polyline& p) {
  while (r.NextTag()) {
    if (r.IsZero("VERTEX")) {
      Vertex v;
      PointEntity scratch;  // the vertex's own layer and colour follow its polyline
      // The scratch entity takes the common tags; the function fills `v` with the geometry.
      ReadCustom(r, scratch, [&](const ObjectParse&) {
        const RawTag& t = r.tag;
        switch (t.code) {
          case 10:
            v.position.x = t.real;
            return true;
          case 20:
            v.position.y = t.real;
            return true;
          case 30:
            v.position.z = t.real;
            return true;
          case 40:
            v.startWidth = t.real;
            return true;
          case 41:
            v.endWidth = t.real;
            return true;
          case 42:
            v.bulge = t.real;
            return true;
          case 50:
            v.tangent = t.real * kDegrees;
            return true;
          case 70:
            v.flags = static_cast<std::int16_t>(t.integer);
            return true;
          case 71:
          case 72:
          case 73:
          case 74:
            // Groups 71 to 74 map to indexes 0 to 3.
            v.faceIndex[t.code - 71] = static_cast<std::int16_t>(t.integer);
            return true;
          default:
            return false;
        }
      });
      // Handle and extras are all that is carried over from the scratch entity; its other common
      // values end with it.
      v.handle = scratch.handle;
      if (scratch.extras) v.extras = std::move(scratch.extras);
      p.vertices.push_back(v);
      continue;
    }
    if (r.IsZero("SEQEND")) {
      p.seqEndHandle = ReadSeqEndHandle(r);
      return;
    }
    r.stream.PushBack();  // a polyline without SEQEND ends at the next entity
    return;
  }
}

// Collects the ATTRIB entities after an INSERT until SEQEND, whose handle is stored on the insert.
// Another entity is pushed back for the caller to read.
void ReadAttributes(Reader& r, Insert& insert) {
  while (r.NextTag()) {
    if (r.IsZero("ATTRIB")) {
      Attrib a;
      ReadFields(r, a);
      insert.attributes.push_back(std::move(a));
      continue;
    }
    if (r.IsZero("SEQEND")) {
      insert.seqEndHandle = ReadSeqEndHandle(r);
      return;
    }
    r.stream.PushBack();
    return;
  }
}

// Reads an entity that needs no more than its field list.
template <class E>
std::unique_ptr<Entity> Simple(Reader& r) {
  auto e = std::make_unique<E>();
  ReadFields(r, *e);
  return e;
}

}  // namespace

// Chooses a reader by type name: most types go through their field list, those with repeating or
// ordered groups through a reader of their own, and any other name becomes an UnknownEntity. The
// type's tag has been consumed already; INSERT and POLYLINE also consume the entities that belong
// to them.
std::unique_ptr<Entity> Reader::ReadEntity(std::string_view type) {
  if (type == "LINE" || type == "3DLINE") return Simple<Line>(*this);
  if (type == "POINT") return Simple<PointEntity>(*this);
  if (type == "CIRCLE") return Simple<Circle>(*this);
  if (type == "ARC") return Simple<Arc>(*this);
  if (type == "ELLIPSE") return Simple<Ellipse>(*this);
  if (type == "SPLINE") return Simple<Spline>(*this);
  if (type == "TEXT") return Simple<kit::Text>(*this);
  if (type == "MTEXT") {
    // The direction of group 11 turns the text; a text without one is turned by the angle of group 50.
    auto e = std::make_unique<MText>();
    // Cleared before reading, so that a zero length afterwards means the file gave no direction.
    e->xDirection = {};
    ReadFields(*this, *e);
    if (e->xDirection.Length() == 0) {
      // The angle is measured in the plane of the text, so its direction is turned into world
      // space through the normal. A quarter turn gives (0, 1, 0) before that step.
      e->xDirection = OcsToWorld({std::cos(e->rotation), std::sin(e->rotation), 0}, e->normal);
    }
    return e;
  }
  if (type == "ATTRIB") return Simple<Attrib>(*this);
  if (type == "ATTDEF") return Simple<AttDef>(*this);
  if (type == "SHAPE") return Simple<Shape>(*this);
  if (type == "DIMENSION") return Simple<Dimension>(*this);
  if (type == "SOLID") return Simple<Solid>(*this);
  if (type == "TRACE") return Simple<Trace>(*this);
  if (type == "3DFACE") return Simple<Face3d>(*this);
  if (type == "LEADER") return Simple<Leader>(*this);
  if (type == "RAY") return Simple<Ray>(*this);
  if (type == "XLINE") return Simple<XLine>(*this);
  if (type == "IMAGE") return Simple<Image>(*this);
  if (type == "OLE2FRAME") return Simple<Ole2Frame>(*this);
  if (type == "INSERT" || type == "MINSERT") {
    auto e = std::make_unique<Insert>();
    ReadFields(*this, *e);
    // Looks one tag ahead and puts it back. IsZero still tests that tag, and ReadAttributes then
    // reads it again from the stream.
    if (NextTag()) {
      stream.PushBack();
      if (IsZero("ATTRIB") || IsZero("SEQEND")) ReadAttributes(*this, *e);
    }
    return e;
  }
  if (type == "POLYLINE") {
    auto e = std::make_unique<Polyline>();
    ReadFields(*this, *e);
    ReadVertices(*this, *e);
    return e;
  }
  if (type == "LWPOLYLINE") {
    auto e = std::make_unique<LwPolyline>();
    ReadLwPolyline(*this, *e);
    return e;
  }
  if (type == "HATCH") {
    auto e = std::make_unique<Hatch>();
    ReadHatch(*this, *e);
    return e;
  }
  if (type == "MLINE") {
    auto e = std::make_unique<MLine>();
    ReadMLine(*this, *e);
    return e;
  }
  if (type == "ACAD_PROXY_ENTITY") {
    auto e = std::make_unique<Proxy>();
    ReadProxy(*this, *e);
    return e;
  }
  auto e = std::make_unique<UnknownEntity>();
  e->dxfName = std::string(type);
  // The function declines each tag offered to it, so the content is kept as unknown tags under the
  // name stored above.
  ReadCustom(
      *this, *e, [](const ObjectParse&) { return false; }, true);
  return e;
}

// Reads entities until `stop`, which it consumes. With a block given, all go into it; with null,
// the paper-space flag of each entity chooses the block.
void Reader::ReadEntityList(BlockRecord* block, std::string_view stop) {
  while (true) {
    RequireTag("inside a list of entities");
    // This test must come first: when `stop` is ENDSEC the marker is consumed here, while in a
    // block the same marker is pushed back for ReadBlocks to find.
    if (IsZero(stop)) return;
    if (IsZero("ENDSEC") || IsZero("EOF")) {
      stream.PushBack();
      return;  // a block without ENDBLK ends with its section
    }
    if (tag.code != 0) {
      // Group 999 is a comment and may stand between entities.
      if (tag.code == 999) continue;
      stream.Fail(ResultCode::BadDxfFile, "an entity was expected, not group code " + std::to_string(tag.code));
    }
    const std::string type(Trimmed());
    if (type == "SEQEND" || type == "VERTEX") {
      SkipToNextObject();  // a stray part of a sequence
      continue;
    }
    // The entity is read in full before its block is chosen, because the paper-space flag is among
    // its own tags.
    std::unique_ptr<Entity> e = ReadEntity(type);
    // The entities section holds the model space and the active paper space; the paper-space flag tells them
    // apart, whatever owner a damaged file names.
    BlockRecord* target = block ? block : &EnsureBlock(e->paperSpace ? "*Paper_Space" : "*Model_Space");
    target->entities.push_back(std::move(e));
  }
}

void Reader::ReadEntities() {
  for (auto& block : db.blocks) {
    // Records without a handle are left out, since they would all share the key 0.
    if (block->handle) blocksByHandle[block->handle.value] = block.get();
  }
  ReadEntityList(nullptr, "ENDSEC");
}

// Handles each block in four steps: the BLOCK tags go into locals, a record is found or made,
// entities are read into it up to ENDBLK, and the tags of ENDBLK follow. The record can be chosen
// only after the whole header, since its name and owner may come in any order.
void Reader::ReadBlocks() {
  while (true) {
    RequireTag("inside the blocks");
    if (IsZero("ENDSEC")) return;
    if (tag.code == 999) continue;
    if (!IsZero("BLOCK")) stream.Fail(ResultCode::BadDxfFile, "a block was expected");
    PointEntity begin;
    ObjectParse parse;
    std::string name, otherName, xref, description;
    std::int16_t flags = 0;
    Point3 base;
    TagList unknown;
    while (NextTag()) {
      if (tag.code == 0) {
        stream.PushBack();
        break;
      }
      if (TakeCommon(begin, &begin, parse)) continue;
      switch (tag.code) {
        case 2:
          name = Text();
          break;
        case 3:
          otherName = Text();
          break;
        case 1:
          xref = Text();
          break;
        case 4:
          description = Text();
          break;
        case 70:
          flags = static_cast<std::int16_t>(tag.integer);
          break;
        case 10:
          base.x = tag.real;
          break;
        case 20:
          base.y = tag.real;
          break;
        case 30:
          base.z = tag.real;
          break;
        default:
          StoreUnknown(begin, parse);
          break;
      }
    }
    // Group 3 repeats the name and serves only when group 2 is missing or empty.
    if (name.empty()) name = otherName;
    BlockRecord* record = nullptr;
    // The record the BLOCK names as its owner is its record, whatever name that record carries.
    for (auto& candidate : db.blocks) {
      // An empty record without a begin handle has not been filled by an earlier BLOCK, so two
      // blocks naming the same owner do not end up in one record.
      if (begin.owner && candidate->handle == begin.owner && candidate->entities.empty() &&
          candidate->begin.handle.IsNull()) {
        record = candidate.get();
        // The record takes the block's name only if no other record has it; otherwise it keeps its
        // own, and names stay unique.
        if (!name.empty() && !EqualsNoCase(record->name, name) && !db.blocks.Has(name)) db.blocks.Rename(*record, name);
        break;
      }
    }
    if (!record && !name.empty()) {
      record = db.blocks.Find(name);
      // A second definition of a name already defined by the blocks section gets a name of its own.
      if (record && !record->begin.handle.IsNull() && record->begin.handle != begin.handle) record = nullptr;
      if (record && !record->entities.empty() && !record->IsLayout()) record = nullptr;
    }
    if (!record) {
      if (name.empty() || db.blocks.Has(name)) {
        do {
          // The counter grows on each try until a name is free; from 0, the first try is *U10001.
          name = "*U" + std::to_string(++unnamedBlocks + 10000);
        } while (db.blocks.Has(name));
      }
      record = &EnsureBlock(name);
    }
    record->blockFlags = flags;
    record->basePoint = base;
    record->xrefPath = xref;
    // A block without a description leaves the one the record may already have.
    if (!description.empty()) record->description = description;
    record->blockLayer = begin.layer;
    record->begin.handle = begin.handle;
    if (begin.extras) record->begin.extras = std::move(begin.extras);
    ReadEntityList(record, "ENDBLK");
    // ENDBLK's own tags.
    PointEntity end;
    ObjectParse endParse;
    // If the list ended at ENDSEC instead of ENDBLK, that marker is the first tag here. It goes
    // back at once, the end handle stays unset, and the outer loop finishes on it.
    while (NextTag()) {
      if (tag.code == 0) {
        stream.PushBack();
        break;
      }
      if (!TakeCommon(end, &end, endParse)) StoreUnknown(end, endParse);
    }
    record->end.handle = end.handle;
    if (end.extras) record->end.extras = std::move(end.extras);
  }
}

}  // namespace mbx::kit::dxf
