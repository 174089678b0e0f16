// Entities, through their field lists where they have one.
#include <numbers>

#include "base/utf8.h"
#include "kit/dxf/writer_state.h"
#include "kit/model/spline_fit.h"

namespace mbx::kit::dxf {

namespace {

constexpr double kToDegrees = 180.0 / std::numbers::pi;

/// The archive that writes an entity's field list, placing its unknown tags after each subclass.
class FieldWriter {
 public:
  FieldWriter(TagWriter& w, UnknownRuns& runs) : w_(w), runs_(runs) {}
  // The last subclass has no successor to close it, so its unknown tags go out here.
  ~FieldWriter() { Close(); }
  static constexpr bool Reading() { return false; }
  // Closes the previous subclass first, so that its unknown tags stand after its known fields and
  // before the next marker. The name is kept as a view and must live until Close.
  void Subclass(std::string_view name) {
    Close();
    w_.Raw(100, name);
    current_ = name;
    open_ = true;
  }
  void Close() {
    if (open_) runs_.Emit(w_, current_);
    open_ = false;
  }
  void operator()(int code, double v) { w_.Real(code, v); }
  void operator()(int code, std::int16_t v) { w_.Int(code, v); }
  void operator()(int code, std::int32_t v) { w_.Int(code, v); }
  void operator()(int code, const std::string& v) {
    // The code alone decides, so free text must not come through here under 3 or the others;
    // LongText calls Text directly and avoids this.
    if (code == 2 || code == 3 || code == 7 || code == 6 || code == 8) {
      w_.Name(code, v);  // names of blocks, styles, linetypes and layers
    } else {
      w_.Text(code, v);
    }
  }
  void operator()(int code, Handle v) {
    if (v) w_.HandleRef(code, v);
  }
  void operator()(int code, const Point3& p) { w_.Point(code, p); }
  void operator()(int code, const Point2& p) { w_.Point(code, p); }
  void Angle(int code, double radians) { w_.Real(code, radians * kToDegrees); }
  void Count(int code, std::size_t n) { w_.Int(code, static_cast<std::int64_t>(n)); }
  void Reals(int code, const std::vector<double>& v) {
    for (double d : v) w_.Real(code, d);
  }
  void Points(int code, const std::vector<Point3>& v) {
    for (const Point3& p : v) w_.Point(code, p);
  }
  void Points(int code, const std::vector<Point2>& v) {
    for (const Point2& p : v) w_.Point(code, p);
  }
  void LongText(int lastCode, int chunkCode, const std::string& text) {
    // Chunks of at most 250 bytes, cut between characters, the last one under the final code.
    std::string_view rest = text;
    // With full chunks, 600 bytes go out as 250, 250 and 100; exactly 250 bytes, or an empty text,
    // make just the final pair. The limit is measured before encoding.
    while (rest.size() > 250) {
      std::string_view chunk = FitBytes(rest, 250);
      // An empty chunk would remove nothing from rest and the loop would never end, so 250 bytes
      // are cut regardless of characters.
      if (chunk.empty()) chunk = rest.substr(0, 250);
      w_.Text(chunkCode, chunk, true);
      rest.remove_prefix(chunk.size());
    }
    w_.Text(lastCode, rest, true);
  }
  void Binary(int code, const std::vector<std::uint8_t>& v) {
    w_.Bytes(code, std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  }

 private:
  TagWriter& w_;
  UnknownRuns& runs_;
  std::string_view current_;
  bool open_ = false;
};

// The FieldWriter is destroyed on return and then writes the last subclass's unknown tags, so the
// caller can go straight on to EmitRest.
template <class E>
void WriteFields(TagWriter& w, UnknownRuns& runs, const E& e) {
  FieldWriter a(w, runs);
  const_cast<E&>(e).Fields(a);  // the field list only reads members when writing
}

void WriteLwPolyline(TagWriter& w, const LwPolyline& p) {
  w.Raw(100, "AcDbPolyline");
  w.Int(90, static_cast<std::int64_t>(p.points.size()));
  w.Int(70, p.flags);
  w.Real(43, p.constantWidth);
  if (p.elevation != 0) w.Real(38, p.elevation);
  if (p.thickness != 0) w.Real(39, p.thickness);
  for (std::size_t i = 0; i < p.points.size(); ++i) {
    w.Point(10, p.points[i]);
    if (!p.widths.empty()) {
      const auto width = p.WidthAt(i);
      // Start and end go out together even if one is 0: widths 0 and 2 give 40/0.0 and 41/2.0.
      // They belong to the vertex whose 10 came last.
      if (width.start != 0 || width.end != 0) w.Real(40, width.start), w.Real(41, width.end);
    }
    if (p.Bulge(i) != 0) w.Real(42, p.Bulge(i));
  }
  if (!(p.normal == kZAxis)) w.Point(210, p.normal);
}

// Codes such as 10, 40, 72, 73 and 97 come back with other meanings, so a reader can tell them
// apart only by their place. Keep the order, and write each count before its items.
void WriteHatch(TagWriter& w, const Hatch& h, Version version) {
  w.Raw(100, "AcDbHatch");
  w.Point(10, h.elevation);
  w.Point(210, h.normal);
  w.Name(2, h.patternName);
  w.Int(70, h.solidFill);
  w.Int(71, h.associative);
  w.Int(91, static_cast<std::int64_t>(h.loops.size()));
  for (const HatchLoop& loop : h.loops) {
    w.Int(92, loop.flags);
    if (loop.IsPolyline()) {
      // Settled before the points because the flag precedes them. Bulges that are all 0 count as
      // none.
      bool bulges = false;
      for (double b : loop.bulges) bulges = bulges || b != 0;
      w.Int(72, bulges), w.Int(73, loop.closed), w.Int(93, static_cast<std::int64_t>(loop.points.size()));
      for (std::size_t i = 0; i < loop.points.size(); ++i) {
        w.Point(10, loop.points[i]);
        // Once the flag is set each point carries a bulge: three points with the one bulge 0.5 get
        // 0.5, 0 and 0.
        if (bulges) w.Real(42, i < loop.bulges.size() ? loop.bulges[i] : 0.0);
      }
    } else {
      w.Int(93, static_cast<std::int64_t>(loop.edges.size()));
      for (const HatchEdge& edge : loop.edges) {
        // The 72 pair names the edge type: 1 line, 2 arc, 3 ellipse, 4 spline. The last branch
        // takes what the others leave, so a new edge type needs its own branch before it.
        std::visit(
            [&](const auto& g) {
              using T = std::decay_t<decltype(g)>;
              if constexpr (std::is_same_v<T, HatchLineEdge>) {
                w.Int(72, 1), w.Point(10, g.start), w.Point(11, g.end);
              } else if constexpr (std::is_same_v<T, HatchArcEdge>) {
                w.Int(72, 2), w.Point(10, g.center), w.Real(40, g.radius);
                w.Real(50, g.startAngle * kToDegrees), w.Real(51, g.endAngle * kToDegrees);
                w.Int(73, g.counterClockwise);
              } else if constexpr (std::is_same_v<T, HatchEllipseEdge>) {
                w.Int(72, 3), w.Point(10, g.center), w.Point(11, g.majorAxis), w.Real(40, g.ratio);
                w.Real(50, g.startAngle * kToDegrees), w.Real(51, g.endAngle * kToDegrees);
                w.Int(73, g.counterClockwise);
              } else {
                w.Int(72, 4), w.Int(94, g.degree), w.Int(73, g.rational), w.Int(74, g.periodic);
                w.Int(95, static_cast<std::int64_t>(g.knots.size()));
                w.Int(96, static_cast<std::int64_t>(g.controlPoints.size()));
                for (double k : g.knots) w.Real(40, k);
                for (std::size_t i = 0; i < g.controlPoints.size(); ++i) {
                  w.Point(10, g.controlPoints[i]);
                  if (g.rational) w.Real(42, i < g.weights.size() ? g.weights[i] : 1.0);
                }
                // Fit data goes out only from AC1024 on, with its count even if 0; tangents follow
                // only if there are fit points.
                if (version >= Version::AC1024) {
                  w.Int(97, static_cast<std::int64_t>(g.fitPoints.size()));
                  for (const Point2& p : g.fitPoints) w.Point(11, p);
                  if (!g.fitPoints.empty()) w.Point(12, g.startTangent), w.Point(13, g.endTangent);
                }
              }
            },
            edge);
      }
    }
    // Written for either kind of loop, also as 0. After a spline edge this can be a second 97,
    // apart from the fit point count.
    w.Int(97, static_cast<std::int64_t>(loop.sourceBoundary.size()));
    for (Handle s : loop.sourceBoundary) w.HandleRef(330, s);
  }
  w.Int(75, h.style);
  w.Int(76, h.patternType);
  // Kept tags replace these defaults entirely. Without them a pattern fill gets angle 0, scale 1,
  // no doubling and no pattern lines, a solid fill none of these; both end with zero seed points.
  if (h.patternTags.empty()) {
    if (!h.solidFill) w.Real(52, 0), w.Real(41, 1), w.Int(77, 0), w.Int(78, 0);
    w.Int(98, 0);
  }
  for (const Tag& t : h.patternTags) w.Write(t);
}

void WriteMLine(TagWriter& w, const MLine& m) {
  w.Raw(100, "AcDbMline");
  w.Name(2, m.styleName);
  if (m.style) w.HandleRef(340, m.style);
  w.Real(40, m.scale), w.Int(70, m.justification), w.Int(71, m.flags);
  w.Int(72, static_cast<std::int64_t>(m.segments.size()));
  w.Int(73, m.elementCount);
  w.Point(10, m.start);
  w.Point(210, m.normal);
  for (const MLine::Segment& s : m.segments) {
    w.Point(11, s.position), w.Point(12, s.direction), w.Point(13, s.miter);
    // elementCount, already written under 73, rules here and not the segment's lists: with 2
    // elements and one stored list of each sort, the second element gets 74/0 and 75/0. Lists
    // beyond the count are left out.
    for (int e = 0; e < m.elementCount; ++e) {
      const std::size_t i = static_cast<std::size_t>(e);
      static const std::vector<double> kNone;
      const auto& params = i < s.elementParams.size() ? s.elementParams[i] : kNone;
      const auto& fills = i < s.fillParams.size() ? s.fillParams[i] : kNone;
      w.Int(74, static_cast<std::int64_t>(params.size()));
      for (double p : params) w.Real(41, p);
      w.Int(75, static_cast<std::int64_t>(fills.size()));
      for (double p : fills) w.Real(42, p);
    }
  }
}

void WriteProxy(TagWriter& w, const Proxy& p) {
  w.Raw(100, "AcDbProxyEntity");
  w.Int(90, p.classId), w.Int(91, p.applicationClassId);
  w.Int(92, static_cast<std::int64_t>(p.graphics.size()));
  // Bytes would write an empty 310 pair for no data, so the test keeps that away after a size of
  // 0.
  if (!p.graphics.empty())
    w.Bytes(310, std::string_view(reinterpret_cast<const char*>(p.graphics.data()), p.graphics.size()));
  w.Int(93, p.dataBits);
  if (!p.data.empty()) w.Bytes(310, std::string_view(reinterpret_cast<const char*>(p.data.data()), p.data.size()));
  for (const Tag& t : p.objectIds) w.Write(t);
  if (p.objectIds.empty()) w.Int(94, 0);
  w.Int(95, p.drawingFormat), w.Int(70, p.originalFormat);
}

}  // namespace

// Writes one entity with what hangs on it. The order is fixed: head, common fields, the kind's own
// subclasses, left-over unknown tags, extended data, then attributes or vertices with SEQEND, then
// dependents. Each call has its own UnknownRuns, so the recursive calls don't disturb the outer
// one. The casts below rely on e.kind naming the real class.
void Writer::Entity(const kit::Entity& e) {
  UnknownRuns runs(e);
  const char* name = EntityKindName(e.kind);
  std::string_view type = name;
  // An unknown kind brings its own type name; the switch adds nothing for it, and its subclass
  // tags come from EmitRest.
  if (e.kind == EntityKind::Unknown) type = static_cast<const UnknownEntity&>(e).dxfName;
  Head(type, e, runs);
  w.Raw(100, "AcDbEntity");
  if (e.paperSpace) w.Int(67, 1);
  w.Name(8, e.layer.empty() ? "0" : e.layer);
  if (!e.linetype.empty() && !(e.linetype.size() == 7 && EqualsNoCase(e.linetype, "ByLayer"))) {
    w.Name(6, e.linetype);
  }
  if (e.color.index != 256) w.Int(62, e.color.index);
  if (AtLeast(Version::AC1018) && e.color.rgb) w.Int(420, *e.color.rgb);
  if (AtLeast(Version::AC1018) && !e.color.name.empty()) w.Text(430, e.color.name);
  if (AtLeast(Version::AC1015) && e.lineWeight != -1) w.Int(370, e.lineWeight);
  if (e.linetypeScale != 1.0) w.Real(48, e.linetypeScale);
  if (e.invisible) w.Int(60, 1);
  // Must come before the next subclass marker, or these tags would be read as part of that
  // subclass.
  runs.Emit(w, "AcDbEntity");
  switch (e.kind) {
    case EntityKind::Line:
      WriteFields(w, runs, static_cast<const Line&>(e));
      break;
    case EntityKind::Point:
      WriteFields(w, runs, static_cast<const PointEntity&>(e));
      break;
    case EntityKind::Circle:
      WriteFields(w, runs, static_cast<const Circle&>(e));
      break;
    case EntityKind::Arc:
      WriteFields(w, runs, static_cast<const Arc&>(e));
      break;
    case EntityKind::Ellipse:
      WriteFields(w, runs, static_cast<const Ellipse&>(e));
      break;
    case EntityKind::Spline: {
      const auto& s = static_cast<const Spline&>(e);
      // A spline with fit points alone gets its control points on a copy, so that saving leaves
      // the drawing unchanged. runs was built from e and still serves the copy.
      if (s.controlPoints.empty() && !s.fitPoints.empty()) {
        Spline fitted = s;
        FitSplineControlPoints(fitted);
        WriteFields(w, runs, fitted);
      } else {
        WriteFields(w, runs, s);
      }
      break;
    }
    case EntityKind::Text:
      WriteFields(w, runs, static_cast<const Text&>(e));
      break;
    case EntityKind::MText:
      WriteFields(w, runs, static_cast<const MText&>(e));
      break;
    case EntityKind::Attrib:
      WriteFields(w, runs, static_cast<const Attrib&>(e));
      break;
    case EntityKind::AttDef:
      WriteFields(w, runs, static_cast<const AttDef&>(e));
      break;
    case EntityKind::Shape:
      WriteFields(w, runs, static_cast<const Shape&>(e));
      break;
    case EntityKind::Dimension:
      WriteFields(w, runs, static_cast<const Dimension&>(e));
      break;
    case EntityKind::Solid:
      WriteFields(w, runs, static_cast<const Solid&>(e));
      break;
    case EntityKind::Trace:
      WriteFields(w, runs, static_cast<const Trace&>(e));
      break;
    case EntityKind::Face3d:
      WriteFields(w, runs, static_cast<const Face3d&>(e));
      break;
    case EntityKind::Leader:
      WriteFields(w, runs, static_cast<const Leader&>(e));
      break;
    case EntityKind::Ray:
      WriteFields(w, runs, static_cast<const Ray&>(e));
      break;
    case EntityKind::XLine:
      WriteFields(w, runs, static_cast<const XLine&>(e));
      break;
    case EntityKind::Image:
      WriteFields(w, runs, static_cast<const Image&>(e));
      break;
    case EntityKind::Ole2Frame:
      WriteFields(w, runs, static_cast<const Ole2Frame&>(e));
      break;
    case EntityKind::Insert:
      WriteFields(w, runs, static_cast<const Insert&>(e));
      break;
    case EntityKind::Polyline:
      WriteFields(w, runs, static_cast<const Polyline&>(e));
      break;
    case EntityKind::LwPolyline:
      WriteLwPolyline(w, static_cast<const LwPolyline&>(e));
      // The hand-written writers have no FieldWriter to emit these; the name must match the marker
      // just written.
      runs.Emit(w, "AcDbPolyline");
      break;
    case EntityKind::Hatch:
      WriteHatch(w, static_cast<const Hatch&>(e), options.version);
      runs.Emit(w, "AcDbHatch");
      break;
    case EntityKind::MLine:
      WriteMLine(w, static_cast<const MLine&>(e));
      runs.Emit(w, "AcDbMline");
      break;
    case EntityKind::Proxy:
      WriteProxy(w, static_cast<const Proxy&>(e));
      runs.Emit(w, "AcDbProxyEntity");
      break;
    case EntityKind::Unknown:
      break;
  }
  // Runs whose subclass wasn't written above go out with their own markers, and before the
  // extended data, which closes the record.
  runs.EmitRest(w);
  XData(e);
  // An insert without attributes gets no SEQEND; a polyline gets one even with no vertices.
  if (const auto* insert = As<Insert>(&e); insert && !insert->attributes.empty()) {
    for (const Attrib& a : insert->attributes) Entity(a);
    SeqEnd(insert->seqEndHandle, e);
  }
  if (const auto* polyline = As<Polyline>(&e)) {
    for (const Vertex& v : polyline->vertices) WriteVertex(*polyline, v);
    SeqEnd(polyline->seqEndHandle, e);
  }
  if (dependents) {
    for (const auto& d : *dependents) {
      // Matched by handle, so a dependent follows its master directly, after the master's
      // attributes or vertices.
      if (d.master == e.handle) {
        // The loop holds its own reference to the list, so clearing the pointer doesn't upset it;
        // restoring it lets later entities find their dependents.
        const auto* saved = dependents;
        dependents = nullptr;  // a dependent has none of its own
        Entity(*d.entity);
        dependents = saved;
      }
    }
  }
}

void Writer::SeqEnd(Handle handle, const kit::Entity& owner) {
  w.Raw(0, "SEQEND");
  w.HandleRef(5, handle);
  w.HandleRef(330, owner.handle);
  w.Raw(100, "AcDbEntity");
  if (owner.paperSpace) w.Int(67, 1);
  w.Name(8, owner.layer.empty() ? "0" : owner.layer);
}

// Vertices don't pass through Entity or Head, so this repeats their steps, with space and layer
// taken from the polyline.
void Writer::WriteVertex(const Polyline& p, const Vertex& v) {
  UnknownRuns runs(v.extras.get());
  w.Raw(0, "VERTEX");
  w.HandleRef(5, v.handle);
  w.HandleRef(330, p.handle);
  runs.Emit(w, "");
  w.Raw(100, "AcDbEntity");
  if (p.paperSpace) w.Int(67, 1);
  w.Name(8, p.layer.empty() ? "0" : p.layer);
  runs.Emit(w, "AcDbEntity");
  w.Raw(100, "AcDbVertex");
  runs.Emit(w, "AcDbVertex");
  // In a polyface mesh a vertex without the Mesh flag isn't a point but a face, listing the points
  // it joins.
  const bool faceRecord = (p.flags & Polyline::IsPolyface) && !(v.flags & Vertex::Mesh);
  const char* subclass = (p.flags & Polyline::IsPolyface) ? (faceRecord ? "AcDbFaceRecord" : "AcDbPolyFaceMeshVertex")
                         : (p.flags & Polyline::Is3dMesh) ? "AcDbPolygonMeshVertex"
                         : (p.flags & Polyline::Is3d)     ? "AcDb3dPolylineVertex"
                                                          : "AcDb2dVertex";
  w.Raw(100, subclass);
  w.Point(10, v.position);
  if (!(p.flags & (Polyline::Is3d | Polyline::Is3dMesh | Polyline::IsPolyface))) {
    if (v.startWidth != 0) w.Real(40, v.startWidth);
    if (v.endWidth != 0) w.Real(41, v.endWidth);
    if (v.bulge != 0) w.Real(42, v.bulge);
  }
  // Works on a copy that gains the bits the polyline implies, so a vertex made without them still
  // gets them in the file. Bits are only added, never cleared.
  std::int16_t flags = v.flags;
  if (p.flags & Polyline::Is3d) flags |= Vertex::Polyline3d;
  if (p.flags & Polyline::Is3dMesh) flags |= Vertex::Mesh;
  if (p.flags & Polyline::IsPolyface)
    flags |= faceRecord ? Vertex::PolyfaceMesh : (Vertex::PolyfaceMesh | Vertex::Mesh);
  w.Int(70, flags);
  if (v.flags & Vertex::Tangent) w.Real(50, v.tangent * kToDegrees);
  if (p.flags & Polyline::IsPolyface) {
    for (int i = 0; i < 4; ++i) {
      // The four indices use codes 71 to 74. A face writes all of them, so a triangle 1, 2, 3 ends
      // with 74/0; a point writes only nonzero ones.
      if (faceRecord || v.faceIndex[i] != 0) w.Int(71 + i, v.faceIndex[i]);
    }
  }
  runs.Emit(w, subclass);
  runs.EmitRest(w);
  XData(v.extras.get());
}

}  // namespace mbx::kit::dxf
