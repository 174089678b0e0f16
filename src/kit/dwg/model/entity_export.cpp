/*
 * Copies the model's entities into the field structs from which a DWG is written, narrowing
 * integers and fitting loose values to what the fields hold. Nothing is kept between calls, but
 * WithBackgroundOfTags has to be applied before MTextOf, which looks at the plain background
 * members alone. FormOf settles what a polyline is, and the functions that sort and count its
 * vertices lean on it. HatchOf builds the loops through EdgeOf, then lets PatternOf fill in the
 * rest from tags. References become handles through the NameLookup, or come straight from the
 * model where it holds one.
 */
#include "kit/dwg/model/entity_export.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <variant>

namespace mbx::kit::dwg {
namespace {

Point3 D(const kit::Point3& p) { return {p.x, p.y, p.z}; }
Point2 D(const kit::Point2& p) { return {p.x, p.y}; }
// Drops z, so a caller that needs the height has to store it apart, as SolidOf and TextOf do with
// their elevation.
Point2 Flat(const kit::Point3& p) { return {p.x, p.y}; }

// A factor from degrees to radians: 45 becomes about 0.785.
constexpr double kToRadians = std::numbers::pi / 180;

// The pattern, pixel size and seed points that a hatch keeps as DXF tags after its pattern type, read in their
// file order. Angles there are in degrees; DWG stores radians.
void PatternOf(const kit::TagList& tags, HatchFields& f) {
  // Points at the pattern line opened last. Growing the vector may move its elements, so the
  // pointer is taken afresh at each 53; before the first 53 it is null and tags that belong to a
  // line are passed over.
  HatchFields::PatternLine* line = nullptr;
  // Set by group 98, the count of the seeds. A 10 or 20 that comes earlier is not taken for a seed
  // point.
  bool inSeeds = false;
  for (const kit::Tag& t : tags) {
    switch (t.code) {
      case 52:
        f.patternAngle = t.Real() * kToRadians;
        break;
      case 41:
        f.patternScale = t.Real();
        break;
      case 77:
        f.doubled = t.Integer() != 0;
        break;
      // 53 opens a pattern line, and the 43 to 46 and 49 after it belong to that line: 53, 43, 44,
      // 45, 46, 49, 49 gives one line with two dashes.
      case 53:
        f.lines.emplace_back();
        line = &f.lines.back();
        line->angle = t.Real() * kToRadians;
        break;
      case 43:
        if (line) line->base.x = t.Real();
        break;
      case 44:
        if (line) line->base.y = t.Real();
        break;
      case 45:
        if (line) line->offset.x = t.Real();
        break;
      case 46:
        if (line) line->offset.y = t.Real();
        break;
      case 49:
        if (line) line->dashes.push_back(t.Real());
        break;
      case 47:
        f.pixelSize = t.Real();
        break;
      case 98:
        inSeeds = true;
        break;
      // The x opens a seed with y at 0 and the 20 after it fills in the y, so 10 with 3 and 20
      // with 4 give the seed (3, 4).
      case 10:
        if (inSeeds) f.seeds.push_back({t.Real(), 0});
        break;
      case 20:
        if (inSeeds && !f.seeds.empty()) f.seeds.back().y = t.Real();
        break;
      case 450:
        f.gradient = static_cast<std::uint32_t>(t.Integer());
        break;
      case 451:
        f.reserved = static_cast<std::uint32_t>(t.Integer());
        break;
      case 452:
        f.singleColour = static_cast<std::uint32_t>(t.Integer());
        break;
      // DXF gives this angle in radians, so it is copied without the factor that 52 and 53 need.
      // PatternTags writes it back the same way.
      case 460:
        f.gradientAngle = t.Real();
        break;
      case 461:
        f.gradientShift = t.Real();
        break;
      case 462:
        f.gradientTint = t.Real();
        break;
      // 463 opens a gradient colour, which the next 63 and 421 complete. Either of them ahead of
      // the first 463 has no colour to go to and is dropped.
      case 463:
        f.gradientColours.emplace_back();
        f.gradientColours.back().shift = t.Real();
        break;
      case 63:
        if (!f.gradientColours.empty()) f.gradientColours.back().colour.index = static_cast<std::int16_t>(t.Integer());
        break;
      case 421:
        if (!f.gradientColours.empty()) {
          // The top byte 0xC2 marks a true colour, and the mask keeps higher bits of the tag out
          // of it: 0xFF8000 is stored as 0xC2FF8000. PatternTags tests for the same byte on the
          // way back.
          f.gradientColours.back().colour.rgb = 0xC2000000u | (static_cast<std::uint32_t>(t.Integer()) & 0xFFFFFF);
        }
        break;
      case 470:
        f.gradientName = t.text;
        break;
      // The counts 78, 79 and 453 end up here too: the vectors grow with the tags themselves, so a
      // count that disagrees with them has no effect.
      default:
        break;
    }
  }
}

// The type numbers, 1 line, 2 arc, 3 ellipse and 4 spline, are the ones EdgeFrom switches on when
// reading. The last branch takes whatever is not one of the three kinds named before it, so a new
// kind of edge needs a branch ahead of it.
HatchFields::Edge EdgeOf(const kit::HatchEdge& edge) {
  HatchFields::Edge e;
  std::visit(
      [&](const auto& g) {
        using T = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<T, kit::HatchLineEdge>) {
          e.type = 1, e.a = D(g.start), e.b = D(g.end);
        } else if constexpr (std::is_same_v<T, kit::HatchArcEdge>) {
          e.type = 2, e.a = D(g.center), e.radius = g.radius;
          e.startAngle = g.startAngle, e.endAngle = g.endAngle, e.counterClockwise = g.counterClockwise;
        } else if constexpr (std::is_same_v<T, kit::HatchEllipseEdge>) {
          // An ellipse reuses the arc's radius field for the ratio of its axes, and the second
          // point for the major axis. EdgeFrom undoes both.
          e.type = 3, e.a = D(g.center), e.b = D(g.majorAxis), e.radius = g.ratio;
          e.startAngle = g.startAngle, e.endAngle = g.endAngle, e.counterClockwise = g.counterClockwise;
        } else {
          e.type = 4, e.degree = static_cast<std::uint32_t>(g.degree), e.periodic = g.periodic;
          e.knots = g.knots;
          for (const kit::Point2& p : g.controlPoints) e.controlPoints.push_back(D(p));
          if (g.rational) {
            e.weights = g.weights;
            e.weights.resize(e.controlPoints.size(), 1.0);
          }
        }
      },
      edge);
  return e;
}

// Clamps before the cast, which would otherwise wrap: 300 becomes 255 rather than 44, and -5
// becomes 0 rather than 251.
std::uint8_t Byte(std::int16_t v) { return static_cast<std::uint8_t>(std::clamp<std::int16_t>(v, 0, 255)); }

}  // namespace

// The braces fill the struct by position, so the order here has to follow the order in which the
// fields are declared. The same goes for PointOf, CircleOf and EllipseOf.
LineFields LineOf(const kit::Line& l) { return {D(l.start), D(l.end), l.thickness, D(l.normal)}; }

PointFields PointOf(const kit::PointEntity& p) { return {D(p.position), p.thickness, D(p.normal), p.xAxisAngle}; }

CircleFields CircleOf(const kit::Circle& c) { return {D(c.center), c.radius, c.thickness, D(c.normal)}; }

ArcFields ArcOf(const kit::Arc& arc) {
  ArcFields a;
  a.center = D(arc.center), a.radius = arc.radius, a.thickness = arc.thickness, a.normal = D(arc.normal);
  a.startAngle = arc.startAngle, a.endAngle = arc.endAngle;
  return a;
}

EllipseFields EllipseOf(const kit::Ellipse& e) {
  return {D(e.center), D(e.majorAxis), D(e.normal), e.ratio, e.startParam, e.endParam};
}

// Corners are stored flat, with one elevation for all four. The z of the second to fourth corner
// is dropped.
SolidFields SolidOf(const std::array<kit::Point3, 4>& corners, double thickness, const kit::Vector3& normal) {
  SolidFields s;
  s.thickness = thickness, s.normal = D(normal), s.elevation = corners[0].z;
  for (int i = 0; i < 4; ++i) s.corners[i] = Flat(corners[i]);
  return s;
}

// Unlike in SolidOf, each corner keeps its own z, as the four need not lie in one plane.
Face3dFields Face3dOf(const kit::Face3d& face) {
  Face3dFields f;
  for (int i = 0; i < 4; ++i) f.corners[i] = D(face.corners[i]);
  f.invisibleEdges = static_cast<std::uint16_t>(face.invisibleEdges);
  return f;
}

TextFields TextOf(const kit::TextData& t, const NameLookup& names) {
  TextFields f;
  f.elevation = t.insertion.z;
  f.insertion = Flat(t.insertion);
  // The alignment point counts only when the text is justified in some way other than left on the
  // baseline, where both values are 0. In that case the field keeps its initial value, whatever
  // point the model holds.
  if (t.horizontal != 0 || t.vertical != 0) f.alignment = Flat(t.alignment);
  f.normal = D(t.normal), f.thickness = t.thickness, f.oblique = t.oblique, f.rotation = t.rotation;
  f.height = t.height, f.widthFactor = t.widthFactor, f.text = t.value;
  f.generation = static_cast<std::uint16_t>(t.generation), f.horizontal = static_cast<std::uint16_t>(t.horizontal);
  f.vertical = static_cast<std::uint16_t>(t.vertical);
  f.style = names.TextStyle(t.style);
  // A lookup that yields 0 has found no style, and the text falls back on "Standard". If that
  // yields 0 as well, the handle stays 0. MTextOf, DimensionOf and LeaderOf follow the same rule.
  if (f.style == 0) f.style = names.TextStyle("Standard");
  return f;
}

// Works on a copy and leaves the argument as it was. Flags that are already set win: the tags are
// consulted only if backgroundFlags is 0. Where a code occurs twice, the later tag stands.
kit::MText WithBackgroundOfTags(const kit::MText& text) {
  kit::MText out = text;
  if (text.backgroundFlags != 0 || !text.extras) return out;
  // A text read from DXF keeps its background among the tags the model has no field for, up to the object the
  // text embeds, whose codes mean other things.
  for (const kit::Tag& t : text.extras->unknownTags) {
    if (t.code == 101) break;
    switch (t.code) {
      case 90:
        out.backgroundFlags = static_cast<std::int32_t>(t.Integer());
        break;
      case 63:
        out.backgroundColour.index = static_cast<std::int16_t>(t.Integer());
        break;
      case 421:
        // Holds the bare 24 bits; MTextOf adds the marker byte when it packs the colour.
        out.backgroundColour.rgb = static_cast<std::uint32_t>(t.Integer()) & 0xFFFFFF;
        break;
      case 45:
        out.backgroundScale = t.Real();
        break;
      case 441:
        out.backgroundTransparency = static_cast<std::int32_t>(t.Integer());
        break;
      default:
        break;
    }
  }
  return out;
}

MTextFields MTextOf(const kit::MText& text, const NameLookup& names) {
  MTextFields m;
  m.insertion = D(text.insertion), m.normal = D(text.normal), m.xAxis = D(text.xDirection);
  // A text without a direction of its own takes it from the rotation, in radians: a quarter turn
  // gives an axis of about (0, 1, 0). A direction with any length wins over the rotation.
  if (text.xDirection.Length() == 0) m.xAxis = {std::cos(text.rotation), std::sin(text.rotation), 0};
  m.rectWidth = text.referenceWidth, m.height = text.height, m.attachment = static_cast<std::uint16_t>(text.attachment);
  m.direction = static_cast<std::uint16_t>(text.drawingDirection), m.text = text.value;
  m.lineSpacingStyle = static_cast<std::uint16_t>(text.lineSpacingStyle), m.lineSpacing = text.lineSpacingFactor;
  m.style = names.TextStyle(text.style);
  if (m.style == 0) m.style = names.TextStyle("Standard");
  m.background = static_cast<std::uint32_t>(text.backgroundFlags);
  m.backgroundScale = text.backgroundScale;
  m.backgroundColour.index = text.backgroundColour.index;
  // Whether a colour is present decides, not its value: black is 0 and must still be written, as
  // 0xC2000000.
  if (text.backgroundColour.rgb) m.backgroundColour.rgb = 0xC2000000u | (*text.backgroundColour.rgb & 0xFFFFFF);
  m.backgroundTransparency = static_cast<std::uint32_t>(text.backgroundTransparency);
  return m;
}

LwPolylineFields LwPolylineOf(const kit::LwPolyline& polyline) {
  LwPolylineFields p;
  // The stored bits differ from those of DXF, so they are set one by one: 512 for closed and 256
  // for a line type pattern that runs on through the vertices, 768 for both.
  p.flags = static_cast<std::uint16_t>((polyline.IsClosed() ? 512 : 0) |
                                       ((polyline.flags & kit::LwPolyline::Plinegen) ? 256 : 0));
  p.constantWidth = polyline.constantWidth, p.elevation = polyline.elevation, p.thickness = polyline.thickness;
  p.normal = D(polyline.normal);
  for (const auto& pt : polyline.points) p.points.push_back(D(pt));
  // Bulges that are all 0 describe straight segments, so the list is then left empty.
  bool anyBulge = false;
  for (double b : polyline.bulges) anyBulge = anyBulge || b != 0;
  if (anyBulge) p.bulges = polyline.bulges;
  for (const auto& w : polyline.widths) p.widths.emplace_back(w.start, w.end);
  return p;
}

SplineFields SplineOf(const kit::Spline& spline) {
  SplineFields s;
  s.degree = static_cast<std::uint32_t>(spline.degree);
  s.closed = spline.flags & kit::Spline::Closed, s.periodic = spline.flags & kit::Spline::Periodic;
  s.rational = spline.flags & kit::Spline::Rational;
  s.knotTolerance = spline.knotTolerance, s.controlTolerance = spline.controlTolerance;
  s.fitTolerance = spline.fitTolerance, s.knots = spline.knots, s.weights = spline.weights;
  for (const auto& p : spline.controlPoints) s.controlPoints.push_back(D(p));
  // Control points win over fit points. Only a spline without any control points is stored by its
  // fit points and end tangents, under scenario 2; otherwise the scenario keeps its initial value
  // and the fit points are left out.
  if (s.controlPoints.empty() && !spline.fitPoints.empty()) {
    s.scenario = 2;
    for (const auto& p : spline.fitPoints) s.fitPoints.push_back(D(p));
    s.startTangent = D(spline.startTangent), s.endTangent = D(spline.endTangent);
  }
  return s;
}

// The kind serves as an index into the table that KindOf searches on import, so the order of that
// table ties the two directions together. A kind beyond its end is written as a linear dimension.
ObjectType DimensionType(const kit::Dimension& d) {
  const auto kind = static_cast<std::size_t>(d.Kind());
  return kind < kDimensionKindTypes.size() ? kDimensionKindTypes[kind] : ObjectType::DimensionLinear;
}

DimensionFields DimensionOf(const kit::Dimension& d, const NameLookup& names) {
  DimensionFields f;
  f.type = DimensionType(d);
  f.normal = D(d.normal);
  f.textMidpoint = Flat(d.textMidpoint), f.elevation = d.textMidpoint.z;
  // The stored flags: 1 the text at its default place (the opposite of the model's 128), 2 the block this
  // dimension's alone (the model's 32).
  f.flags = static_cast<std::uint8_t>(((d.dimensionType & 128) ? 0 : 1) | ((d.dimensionType & 32) ? 2 : 0));
  f.text = d.text, f.textRotation = d.textRotation, f.horizontalDirection = d.horizontalDirection;
  f.attachment = static_cast<std::uint16_t>(d.attachment);
  f.lineSpacingStyle = static_cast<std::uint16_t>(d.lineSpacingStyle), f.lineSpacingFactor = d.lineSpacingFactor;
  f.measurement = d.measurement;
  f.insertionPoint = Flat(d.insertionPoint);
  f.point10 = D(d.definitionPoint), f.point13 = D(d.point13), f.point14 = D(d.point14), f.point15 = D(d.point15);
  // Stored as x and y only. DimensionFrom gives the point the elevation of the text midpoint when
  // it reads it.
  f.point16 = Flat(d.point16);
  f.obliqueAngle = d.oblique, f.rotation = d.angle, f.leaderLength = d.leaderLength;
  // The model's bit 64 turns into bit 1 of a field of its own, and DimensionFrom puts it back at
  // 64.
  f.ordinateFlags = (d.dimensionType & 64) ? 1 : 0;
  f.dimStyle = names.DimStyle(d.dimStyle);
  if (f.dimStyle == 0) f.dimStyle = names.DimStyle("Standard");
  // A block handle in the model wins; the name is looked up only when that handle is 0.
  f.block = d.block.value != 0 ? d.block.value : names.Block(d.blockName);
  return f;
}

LeaderFields LeaderOf(const kit::Leader& l, const NameLookup& names) {
  LeaderFields f;
  f.annotationType = static_cast<std::uint16_t>(l.creation);
  f.pathType = static_cast<std::uint16_t>(l.pathType);
  for (const kit::Point3& p : l.vertices) f.points.push_back(D(p));
  // The origin repeats the first vertex. Without vertices it keeps its initial value, as front()
  // of an empty list is undefined.
  if (!f.points.empty()) f.origin = f.points.front();
  f.normal = D(l.normal), f.xDirection = D(l.horizontalDirection);
  f.blockOffset = D(l.blockOffset), f.endProjection = D(l.annotationOffset);
  f.boxHeight = l.textHeight, f.boxWidth = l.textWidth;
  // The hook line direction has to be exactly 1, while any value but 0 switches on the arrowhead
  // or the hook line.
  f.hookOnXDirection = l.hooklineDirection == 1, f.arrowhead = l.arrowhead != 0, f.hookline = l.hookline != 0;
  f.byBlockColour = static_cast<std::uint16_t>(l.color);
  f.annotation = l.annotation.value;
  f.dimStyle = names.DimStyle(l.dimStyle);
  if (f.dimStyle == 0) f.dimStyle = names.DimStyle("Standard");
  return f;
}

// The first bit that matches decides, so the order of the tests matters: with both the polyface
// and the 3D bit set, the polyline is a polyface mesh. With none of the three it is flat.
PolylineForm FormOf(const kit::Polyline& p) {
  if (p.flags & kit::Polyline::IsPolyface) return PolylineForm::Polyface;
  if (p.flags & kit::Polyline::Is3dMesh) return PolylineForm::Mesh;
  if (p.flags & kit::Polyline::Is3d) return PolylineForm::Spatial;
  return PolylineForm::Flat;
}

// Points of a polyface mesh carry the Mesh bit and its faces do not. For the other forms the
// answer is false, whatever the vertex says.
bool IsFaceRecord(const kit::Polyline& p, const kit::Vertex& v) {
  return FormOf(p) == PolylineForm::Polyface && !(v.flags & kit::Vertex::Mesh);
}

PolyfaceFields PolyfaceOf(const kit::Polyline& p) {
  PolyfaceFields f;
  // Each vertex adds to exactly one of the two counts: a cube with 14 vertices gives 8 points and
  // 6 faces.
  for (const kit::Vertex& v : p.vertices) ++(IsFaceRecord(p, v) ? f.faceCount : f.vertexCount);
  return f;
}

PolygonMeshFields PolygonMeshOf(const kit::Polyline& p) {
  PolygonMeshFields f;
  f.flags = static_cast<std::uint16_t>(p.flags), f.curveType = static_cast<std::uint16_t>(p.curveType);
  f.mCount = static_cast<std::uint16_t>(p.meshM), f.nCount = static_cast<std::uint16_t>(p.meshN);
  f.mDensity = static_cast<std::uint16_t>(p.smoothM), f.nDensity = static_cast<std::uint16_t>(p.smoothN);
  return f;
}

// Indices are copied in their order without renumbering, so the target needs room for as many as
// the model's vertex has.
FaceRecordFields FaceRecordOf(const kit::Vertex& v) {
  FaceRecordFields f;
  std::copy(std::begin(v.faceIndex), std::end(v.faceIndex), f.vertices.begin());
  return f;
}

Vertex3dFields MeshVertexOf(const kit::Polyline& p, const kit::Vertex& v) {
  // The missing bits are added and the vertex's own are kept. Face records have to be sorted out
  // with IsFaceRecord first, since the Mesh bit set here would turn one into a point.
  const int kind =
      FormOf(p) == PolylineForm::Polyface ? kit::Vertex::PolyfaceMesh | kit::Vertex::Mesh : kit::Vertex::Mesh;
  return {static_cast<std::uint8_t>(v.flags | kind), D(v.position)};
}

HatchFields HatchOf(const kit::Hatch& h) {
  HatchFields f;
  f.elevation = h.elevation.z, f.normal = D(h.normal);
  f.pattern = h.patternName, f.solid = h.solidFill, f.associative = h.associative;
  f.style = static_cast<std::uint16_t>(h.style), f.patternType = static_cast<std::uint16_t>(h.patternType);
  for (const kit::HatchLoop& loop : h.loops) {
    HatchFields::Loop l;
    l.flags = static_cast<std::uint32_t>(loop.flags);
    // A loop is stored either as a polyline or as a list of edges, never as both. The loop's flags
    // are copied as they are, and HatchFrom tells the two apart by bit 2 of them.
    if (loop.IsPolyline()) {
      l.closed = loop.closed;
      for (const kit::Point2& p : loop.points) l.points.push_back(D(p));
      bool anyBulge = false;
      for (double b : loop.bulges) anyBulge = anyBulge || b != 0;
      if (anyBulge) {
        l.bulges = loop.bulges;
        // Once any bulge is kept there has to be one per point: four points with the single bulge
        // 0.5 give {0.5, 0, 0, 0}, and surplus bulges are cut off.
        l.bulges.resize(l.points.size(), 0.0);
      }
    } else {
      for (const kit::HatchEdge& e : loop.edges) l.edges.push_back(EdgeOf(e));
    }
    for (kit::Handle b : loop.sourceBoundary) l.boundary.push_back(b.value);
    f.loops.push_back(std::move(l));
  }
  // Adds the pattern, seeds and gradient to the same struct and leaves the loops alone.
  PatternOf(h.patternTags, f);
  return f;
}

MLineFields MLineOf(const kit::MLine& m, const NameLookup& names) {
  MLineFields f;
  f.scale = m.scale, f.justification = static_cast<std::uint8_t>(m.justification);
  f.base = D(m.start), f.normal = D(m.normal), f.flags = static_cast<std::uint16_t>(m.flags);
  // The count is stored in one byte, so it is held to 0 through 255 before the cast.
  f.lineCount = static_cast<std::uint8_t>(std::clamp<std::int16_t>(m.elementCount, 0, 255));
  for (const kit::MLine::Segment& s : m.segments) {
    MLineFields::Vertex v;
    v.position = D(s.position), v.direction = D(s.direction), v.miter = D(s.miter);
    v.elementParams = s.elementParams, v.fillParams = s.fillParams;
    // Each vertex must carry as many parameter entries as the count says. With a count of 3, a
    // segment with two entries gets an empty third one, and one with four loses the last.
    v.elementParams.resize(f.lineCount), v.fillParams.resize(f.lineCount);
    f.vertices.push_back(std::move(v));
  }
  // The handle is preferred to the name, as with the block of a dimension.
  f.style = m.style.value != 0 ? m.style.value : names.MLineStyle(m.styleName);
  return f;
}

ShapeFields ShapeOf(const kit::Shape& s, const NameLookup& names) {
  ShapeFields f;
  f.insertion = D(s.insertion), f.scale = s.size, f.rotation = s.rotation, f.widthFactor = s.widthFactor;
  f.oblique = s.oblique, f.thickness = s.thickness, f.normal = D(s.normal);
  f.number = static_cast<std::uint16_t>(s.number);
  // The model's shape gives no style name to look up, so without a handle the lookup is asked for
  // a shape file.
  f.style = s.style.value != 0 ? s.style.value : names.ShapeFile();
  return f;
}

ImageFields ImageOf(const kit::Image& i) {
  ImageFields f;
  f.classVersion = static_cast<std::uint32_t>(i.classVersion);
  f.insertion = D(i.insertion), f.uVector = D(i.uVector), f.vVector = D(i.vVector), f.size = D(i.size);
  f.display = static_cast<std::uint16_t>(i.display), f.clipping = i.clipping != 0;
  f.brightness = Byte(i.brightness), f.contrast = Byte(i.contrast), f.fade = Byte(i.fade);
  // Any value other than 2, a polygon, is written as 1, a rectangle given by two opposite corners.
  f.clipType = i.clipType == 2 ? 2 : 1;
  for (const kit::Point2& p : i.clipBoundary) f.clip.push_back(D(p));
  // For an image of 640 by 480 the corners become (-0.5, -0.5) and (639.5, 479.5), half a pixel
  // beyond the outermost centres. A single point is not enough for a rectangle and is replaced as
  // well.
  if (f.clipType == 1 && f.clip.size() < 2) {
    // No boundary given: the whole image, whose pixel centres run from 0 to the size less one.
    f.clip = {{-0.5, -0.5}, {f.size.x - 0.5, f.size.y - 0.5}};
  }
  // A rectangle is cut to its first two points; a polygon keeps all of its own.
  f.clip.resize(f.clipType == 1 ? 2 : f.clip.size());
  f.imageDef = i.imageDef.value, f.reactor = i.imageDefReactor.value;
  return f;
}

Ole2FrameFields Ole2FrameOf(const kit::Ole2Frame& o) {
  Ole2FrameFields f;
  f.oleType = static_cast<std::uint16_t>(o.oleType), f.mode = static_cast<std::uint16_t>(o.tileMode);
  f.data = o.data;
  return f;
}

ProxyFields ProxyOf(const kit::Proxy& p) {
  ProxyFields f;
  f.classId = static_cast<std::uint32_t>(p.applicationClassId);
  f.drawingFormat = static_cast<std::uint32_t>(p.drawingFormat), f.fromDxf = p.originalFormat != 0;
  f.data = p.data;
  // The bit count may end inside the last byte but not go past the data. For 10 bytes, 77 stays
  // 77, 100 is lowered to 80, and 0 or less means all 80.
  f.dataBits = p.dataBits > 0 ? static_cast<std::uint64_t>(p.dataBits) : std::uint64_t{p.data.size()} * 8;
  f.dataBits = std::min<std::uint64_t>(f.dataBits, std::uint64_t{p.data.size()} * 8);
  for (const kit::Tag& t : p.objectIds) {
    // Groups outside 330 to 369 name no object, such as the 94 with which ProxyFrom ends the list.
    // Text that does not parse as a handle is skipped too.
    if (t.code < 330 || t.code > 369) continue;
    const auto handle = kit::Handle::FromHex(t.text);
    if (!handle) continue;
    // 330 soft and 340 hard pointers, 350 soft and 360 hard owners, as the codes of a reference say.
    const std::uint8_t code = t.code < 340 ? 4 : (t.code < 350 ? 5 : (t.code < 360 ? 2 : 3));
    f.references.push_back({code, handle->value});
  }
  return f;
}

}  // namespace mbx::kit::dwg
