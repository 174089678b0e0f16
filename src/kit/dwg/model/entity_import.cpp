/*
 * Turns an opened DWG object into an entity of the model, the reverse of what the export functions
 * do. ImportEntity is the way in: it picks a reader by type number or else by type name, and the
 * reader has the OpenObject fill a field struct, then copies that over. Handles of styles and
 * blocks become names through a callback that asks the caller's names first and StyleName second.
 * Hatch patterns, arc dimensions and helices come out partly or wholly as DXF tags, whose order is
 * part of the result.
 */
#include "kit/dwg/model/entity_import.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "kit/dwg/fields/dimension_fields.h"
#include "kit/dwg/fields/hatch_fields.h"
#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/fields/other_entity_fields.h"
#include "kit/model/area_entities.h"
#include "kit/model/block_entities.h"
#include "kit/model/other_entities.h"
#include "kit/model/text_entities.h"

namespace mbx::kit::dwg {
namespace {

kit::Point3 P(const Point3& p) { return {p.x, p.y, p.z}; }
kit::Point2 P(const Point2& p) { return {p.x, p.y}; }
// Rebuilds a point from its flat part and a height that is stored elsewhere or taken as 0.
kit::Point3 At(const Point2& p, double z) { return {p.x, p.y, z}; }

constexpr double kToDegrees = 180 / std::numbers::pi;

// Searches the table that DimensionType indexes, so the result is the kind that leads back to this
// type. A type that is not in the table gives 0.
int KindOf(ObjectType type) {
  for (std::size_t kind = 0; kind < kDimensionKindTypes.size(); ++kind) {
    if (kDimensionKindTypes[kind] == type) return static_cast<int>(kind);
  }
  return 0;
}

std::unique_ptr<kit::Entity> DimensionFrom(OpenObject& o, const HandleNames& names) {
  DimensionFields f;
  // The type comes from the object's head, not from the field list, and is set ahead of the read
  // so that it is in place while the fields are read.
  f.type = static_cast<ObjectType>(o.Head().type);
  o.Read(f);
  auto d = std::make_unique<kit::Dimension>();
  // Bit 1 of the stored flags is inverted on its way to 128, while 2 goes to 32 as it is. Kind 2
  // with flags 2 and no ordinate flag gives 2 + 128 + 32 = 162; with flags 3 it gives 34.
  d->dimensionType = static_cast<std::int16_t>(KindOf(f.type) | ((f.flags & 1) ? 0 : 128) | ((f.flags & 2) ? 32 : 0) |
                                               ((f.ordinateFlags & 1) ? 64 : 0));
  d->normal = P(f.normal);
  d->textMidpoint = At(f.textMidpoint, f.elevation);
  d->text = f.text, d->textRotation = f.textRotation, d->horizontalDirection = f.horizontalDirection;
  d->attachment = static_cast<std::int16_t>(f.attachment);
  d->lineSpacingStyle = static_cast<std::int16_t>(f.lineSpacingStyle), d->lineSpacingFactor = f.lineSpacingFactor;
  d->measurement = f.measurement;
  // No height is stored with this point, so z is 0, whereas point16 below takes the elevation of
  // the text.
  d->insertionPoint = At(f.insertionPoint, 0);
  d->definitionPoint = P(f.point10), d->point13 = P(f.point13), d->point14 = P(f.point14);
  d->point15 = P(f.point15), d->point16 = At(f.point16, f.elevation);
  d->oblique = f.obliqueAngle, d->angle = f.rotation, d->leaderLength = f.leaderLength;
  d->dimStyle = names(f.dimStyle, "Standard");
  d->blockName = names(f.block, "");
  // The handle is kept next to the name, and DimensionOf prefers it when the entity is written
  // again.
  d->block = kit::Handle(f.block);
  return d;
}

std::unique_ptr<kit::Entity> LeaderFrom(OpenObject& o, const HandleNames& names) {
  LeaderFields f;
  o.Read(f);
  auto l = std::make_unique<kit::Leader>();
  l->creation = static_cast<std::int16_t>(f.annotationType), l->pathType = static_cast<std::int16_t>(f.pathType);
  for (const Point3& p : f.points) l->vertices.push_back(P(p));
  l->normal = P(f.normal), l->horizontalDirection = P(f.xDirection), l->blockOffset = P(f.blockOffset);
  l->textHeight = f.boxHeight, l->textWidth = f.boxWidth;
  // The flags become 0 or 1 because LeaderOf compares the hook line direction with exactly 1.
  l->hooklineDirection = f.hookOnXDirection ? 1 : 0, l->arrowhead = f.arrowhead ? 1 : 0, l->hookline = f.hookline;
  l->color = static_cast<std::int16_t>(f.byBlockColour);
  l->annotation = kit::Handle(f.annotation);
  l->dimStyle = names(f.dimStyle, "Standard");
  return l;
}

// The pattern, pixel size, seed points and gradient as the tags that follow the pattern type in DXF.
kit::TagList PatternTags(const HatchFields& f, bool derived) {
  kit::TagList tags;
  // A solid fill has no pattern lines, so the tags 52 to 49 are left out for it altogether, counts
  // included.
  if (!f.solid) {
    tags.emplace_back(52, f.patternAngle * kToDegrees), tags.emplace_back(41, f.patternScale);
    tags.emplace_back(77, f.doubled ? 1 : 0), tags.emplace_back(78, static_cast<int>(f.lines.size()));
    for (const HatchFields::PatternLine& l : f.lines) {
      // 53 has to lead, since PatternOf opens a new line on it and adds the tags that follow to
      // that line.
      tags.emplace_back(53, l.angle * kToDegrees), tags.emplace_back(43, l.base.x), tags.emplace_back(44, l.base.y);
      tags.emplace_back(45, l.offset.x), tags.emplace_back(46, l.offset.y);
      tags.emplace_back(79, static_cast<int>(l.dashes.size()));
      for (double d : l.dashes) tags.emplace_back(49, d);
    }
  }
  // The pixel size is written only if one of the loops is flagged as derived, which HatchFrom
  // finds out beforehand.
  if (derived) tags.emplace_back(47, f.pixelSize);
  // Written even when there are no seeds. PatternOf takes a 10 or 20 for a seed only after it has
  // met this tag.
  tags.emplace_back(98, static_cast<int>(f.seeds.size()));
  for (const Point2& p : f.seeds) tags.emplace_back(10, p.x), tags.emplace_back(20, p.y);
  // The gradient's tags appear as a block or not at all; with gradient at 0 its other fields are
  // dropped.
  if (f.gradient != 0) {
    tags.emplace_back(450, static_cast<std::int64_t>(f.gradient)), tags.emplace_back(451, std::int64_t{f.reserved});
    tags.emplace_back(452, static_cast<std::int64_t>(f.singleColour));
    tags.emplace_back(453, static_cast<int>(f.gradientColours.size()));
    tags.emplace_back(460, f.gradientAngle), tags.emplace_back(461, f.gradientShift);
    tags.emplace_back(462, f.gradientTint);
    for (const HatchFields::GradientColour& c : f.gradientColours) {
      tags.emplace_back(463, c.shift), tags.emplace_back(63, static_cast<int>(c.colour.index));
      // Only a value marked with 0xC2 in its top byte holds a true colour: 0xC2FF8000 gives
      // 0xFF8000. Without the mark the index in 63 stands alone.
      if ((c.colour.rgb >> 24) == 0xC2) tags.emplace_back(421, static_cast<std::int64_t>(c.colour.rgb & 0xFFFFFF));
    }
    tags.emplace_back(470, f.gradientName);
  }
  return tags;
}

kit::HatchEdge EdgeFrom(const HatchFields::Edge& e) {
  switch (e.type) {
    case 2:
      return kit::HatchArcEdge{P(e.a), e.radius, e.startAngle, e.endAngle, e.counterClockwise};
    case 3:
      // For an ellipse the radius field holds the ratio of the axes, as EdgeOf stores it.
      return kit::HatchEllipseEdge{P(e.a), P(e.b), e.radius, e.startAngle, e.endAngle, e.counterClockwise};
    case 4: {
      kit::HatchSplineEdge s;
      s.degree = static_cast<std::int32_t>(e.degree), s.rational = e.rational, s.periodic = e.periodic;
      s.knots = e.knots, s.weights = e.weights;
      for (const Point2& p : e.controlPoints) s.controlPoints.push_back(P(p));
      return s;
    }
    // Takes type 1 and also any number that is not known, so each stored edge yields one edge of
    // the model and their order is kept.
    default:
      return kit::HatchLineEdge{P(e.a), P(e.b)};
  }
}

std::unique_ptr<kit::Entity> HatchFrom(OpenObject& o) {
  HatchFields f;
  o.Read(f);
  auto h = std::make_unique<kit::Hatch>();
  h->elevation = {0, 0, f.elevation}, h->normal = P(f.normal);
  h->patternName = f.pattern, h->solidFill = f.solid, h->associative = f.associative;
  h->style = static_cast<std::int16_t>(f.style), h->patternType = static_cast<std::int16_t>(f.patternType);
  bool derived = false;
  for (const HatchFields::Loop& l : f.loops) {
    kit::HatchLoop loop;
    loop.flags = static_cast<std::int32_t>(l.flags);
    // Bit 4 marks a derived loop. One such loop is enough for the whole hatch to get its pixel
    // size tag.
    derived = derived || (l.flags & 4);
    // Bit 2 says that the loop is a polyline. Only the matching half of the stored loop is read:
    // points and bulges, or edges.
    if (l.flags & 2) {
      loop.closed = l.closed;
      for (const Point2& p : l.points) loop.points.push_back(P(p));
      loop.bulges = l.bulges;
    } else {
      for (const HatchFields::Edge& e : l.edges) loop.edges.push_back(EdgeFrom(e));
    }
    for (std::uint64_t b : l.boundary) loop.sourceBoundary.emplace_back(b);
    h->loops.push_back(std::move(loop));
  }
  // Comes after the loops because it needs to know whether any of them was derived. HatchOf hands
  // the same tags to PatternOf when it writes.
  h->patternTags = PatternTags(f, derived);
  return h;
}

std::unique_ptr<kit::Entity> MLineFrom(OpenObject& o, const HandleNames& names) {
  MLineFields f;
  o.Read(f);
  auto m = std::make_unique<kit::MLine>();
  m->scale = f.scale, m->justification = f.justification, m->start = P(f.base), m->normal = P(f.normal);
  m->flags = static_cast<std::int16_t>(f.flags), m->elementCount = f.lineCount;
  // Parameters are taken over without a check against the line count; MLineOf evens them out when
  // it writes.
  for (const MLineFields::Vertex& v : f.vertices) {
    kit::MLine::Segment s;
    s.position = P(v.position), s.direction = P(v.direction), s.miter = P(v.miter);
    s.elementParams = v.elementParams, s.fillParams = v.fillParams;
    m->segments.push_back(std::move(s));
  }
  m->style = kit::Handle(f.style);
  // Both the handle and the name are kept. The fallback is used when no name is found for the
  // handle.
  m->styleName = names(f.style, "STANDARD");
  return m;
}

std::unique_ptr<kit::Entity> ShapeFrom(OpenObject& o) {
  ShapeFields f;
  o.Read(f);
  auto s = std::make_unique<kit::Shape>();
  s->insertion = P(f.insertion), s->size = f.scale, s->rotation = f.rotation, s->widthFactor = f.widthFactor;
  s->oblique = f.oblique, s->thickness = f.thickness, s->normal = P(f.normal);
  s->number = static_cast<std::int16_t>(f.number);
  // Kept as a bare handle with no name beside it, which is why ShapeOf turns to the lookup only
  // when this is 0.
  s->style = kit::Handle(f.style);
  return s;
}

std::unique_ptr<kit::Entity> ImageFrom(OpenObject& o) {
  ImageFields f;
  o.Read(f);
  auto i = std::make_unique<kit::Image>();
  i->classVersion = static_cast<std::int32_t>(f.classVersion);
  i->insertion = P(f.insertion), i->uVector = P(f.uVector), i->vVector = P(f.vVector), i->size = P(f.size);
  i->display = static_cast<std::int16_t>(f.display), i->clipping = f.clipping ? 1 : 0;
  i->brightness = f.brightness, i->contrast = f.contrast, i->fade = f.fade;
  i->clipType = static_cast<std::int16_t>(f.clipType);
  // A rectangular boundary arrives as two opposite corners and a polygon as its points; clipType
  // tells how to read the list.
  for (const Point2& p : f.clip) i->clipBoundary.push_back(P(p));
  i->imageDef = kit::Handle(f.imageDef), i->imageDefReactor = kit::Handle(f.reactor);
  return i;
}

/// The little-endian double at `at` of `bytes`, which holds it.
double DoubleAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint64_t bits = 0;
  // The lowest byte comes first. Each is widened to 64 bits before the shift, because shifting an
  // int by 32 or more is undefined. Six zero bytes followed by 0xF0 and 0x3F give
  // 0x3FF0000000000000, which is 1.0. The caller has to make sure that eight bytes are there.
  for (std::size_t i = 0; i < 8; ++i) bits |= std::uint64_t{bytes[at + i]} << (8 * i);
  return std::bit_cast<double>(bits);
}

/// A frame's data opens with two bytes and its four corners, upper left, upper right, lower right and lower left, each
/// as three doubles: the upper left and lower right are the corners that a DXF gives in groups 10 and 11. Data too
/// short for them, or corners that are not numbers, leave the frame without corners.
void ReadFrameCorners(kit::Ole2Frame& e) {
  // A corner takes 24 bytes, so the upper left starts at 2 and the lower right, the third, at 2 +
  // 48 = 50. The four corners end at 98, and the size is tested against that before any byte is
  // read.
  constexpr std::size_t kUpperLeft = 2, kLowerRight = kUpperLeft + 2 * 24;
  if (e.data.size() < kUpperLeft + 4 * 24) return;
  const auto point = [&](std::size_t at) {
    return kit::Point3{DoubleAt(e.data, at), DoubleAt(e.data, at + 8), DoubleAt(e.data, at + 16)};
  };
  // All six numbers are checked before either corner is assigned, so the frame gets both corners
  // or neither.
  const kit::Point3 upperLeft = point(kUpperLeft), lowerRight = point(kLowerRight);
  for (const double d : {upperLeft.x, upperLeft.y, upperLeft.z, lowerRight.x, lowerRight.y, lowerRight.z}) {
    if (!std::isfinite(d)) return;
  }
  e.upperLeft = upperLeft, e.lowerRight = lowerRight;
}

std::unique_ptr<kit::Entity> Ole2FrameFrom(OpenObject& o) {
  Ole2FrameFields f;
  o.Read(f);
  auto e = std::make_unique<kit::Ole2Frame>();
  e->oleType = static_cast<std::int16_t>(f.oleType), e->tileMode = static_cast<std::int16_t>(f.mode);
  e->data = f.data;
  // Reads from the entity's copy of the data and so has to follow the assignment above. The data
  // itself stays whole, and it is what Ole2FrameOf writes.
  ReadFrameCorners(*e);
  return e;
}

std::unique_ptr<kit::Entity> ProxyFrom(OpenObject& o) {
  ProxyFields f;
  o.Read(f);
  auto p = std::make_unique<kit::Proxy>();
  p->applicationClassId = static_cast<std::int32_t>(f.classId);
  p->drawingFormat = static_cast<std::int32_t>(f.drawingFormat), p->originalFormat = f.fromDxf ? 1 : 0;
  p->data = f.data, p->dataBits = static_cast<std::int32_t>(f.dataBits);
  for (const ProxyFields::Reference& r : f.references) {
    // The code of the reference gives the group: 330 soft and 340 hard pointers, 350 soft and 360 hard owners.
    const int code = r.code == 2 ? 350 : (r.code == 3 ? 360 : (r.code == 5 ? 340 : 330));
    // The model keeps references as text, a group code with the handle in hexadecimal, which
    // ProxyOf parses back into code and handle.
    p->objectIds.emplace_back(code, kit::Handle(r.handle).Hex());
  }
  // A 94 with 0 ends the list in DXF. ProxyOf passes over it, as it lies outside the groups of
  // references.
  p->objectIds.emplace_back(94, 0);
  // The entity's picture lies in the common part, before its own fields.
  const ObjectStreams& s = o.Streams();
  if (s.graphicsBits != 0) {
    // A second reader over the same bytes is placed at the picture by bit position, so the
    // object's own reader is not moved. It gets the same file version and base offset as the
    // first.
    BitReader r(s.data.Bytes(), s.data.FileVersion(), s.data.BaseOffset());
    r.SeekBit(s.graphicsStart);
    // Whole bytes only: a picture of 85 bits gives 10 bytes. The buffer must have its size before
    // RawBytes fills it.
    p->graphics.resize(s.graphicsBits / 8);
    r.RawBytes(p->graphics.data(), p->graphics.size());
  }
  return p;
}

// DXF spaces the coordinates of a point ten codes apart: code 10 gives 10, 20 and 30, and code 210
// gives 210, 220 and 230.
void PointTags(kit::TagList& tags, int code, const Point3& p) {
  tags.emplace_back(code, p.x), tags.emplace_back(code + 10, p.y), tags.emplace_back(code + 20, p.z);
}

// An arc dimension and a helix have no class of their own in the model: they stay unknown entities that carry their
// fields as the tags a DXF file gives them, so that both files' readings are one from here on.
std::unique_ptr<kit::Entity> TaggedEntity(std::string dxfName, kit::TagList tags) {
  auto e = std::make_unique<kit::UnknownEntity>();
  e->dxfName = std::move(dxfName);
  e->Extras().unknownTags = std::move(tags);
  return e;
}

std::unique_ptr<kit::Entity> ArcDimensionFrom(OpenObject& o, const HandleNames& names) {
  ArcDimensionFields f;
  o.Read(f);
  const DimensionFields& d = f.dimension;
  kit::TagList tags;
  // The two group 100 markers keep the parts apart. Codes 70 and 71 occur in both with different
  // meanings, so a tag must stay under its own marker.
  tags.emplace_back(100, "AcDbDimension");
  tags.emplace_back(2, names(d.block, ""));
  PointTags(tags, 10, f.point10);
  PointTags(tags, 11, {d.textMidpoint.x, d.textMidpoint.y, d.elevation});
  // The kind of an arc dimension counts as 5, the angular one of three points it is drawn like.
  tags.emplace_back(70, 5 | ((d.flags & 1) ? 0 : 128) | ((d.flags & 2) ? 32 : 0));
  tags.emplace_back(71, static_cast<int>(d.attachment)), tags.emplace_back(42, d.measurement);
  // An empty text and a rotation of 0 are the defaults, so their tags are left out instead of
  // being written with those values.
  if (!d.text.empty()) tags.emplace_back(1, d.text);
  if (d.textRotation != 0) tags.emplace_back(53, d.textRotation * kToDegrees);
  tags.emplace_back(3, names(d.dimStyle, "Standard"));
  PointTags(tags, 210, d.normal);
  tags.emplace_back(100, "AcDbArcDimension");
  PointTags(tags, 13, f.point13), PointTags(tags, 14, f.point14), PointTags(tags, 15, f.point15);
  // Under this marker 70 says whether the arc is partial and 71 whether there is a leader, unlike
  // the flags and attachment above.
  tags.emplace_back(70, f.partial ? 1 : 0), tags.emplace_back(40, f.startParameter);
  tags.emplace_back(41, f.endParameter), tags.emplace_back(71, f.leader ? 1 : 0);
  PointTags(tags, 16, f.point16), PointTags(tags, 17, f.point17);
  return TaggedEntity("ARC_DIMENSION", std::move(tags));
}

std::unique_ptr<kit::Entity> HelixFrom(OpenObject& o) {
  HelixFields f;
  o.Read(f);
  const SplineFields& s = f.spline;
  kit::TagList tags;
  tags.emplace_back(100, "AcDbSpline");
  // The normal is not taken from the spline's fields but set to the z axis.
  PointTags(tags, 210, {0, 0, 1});
  // The bits are those DXF uses for a spline: closed and rational give 1 + 4 = 5.
  const int flags = (s.closed ? 1 : 0) | (s.periodic ? 2 : 0) | (s.rational ? 4 : 0);
  tags.emplace_back(70, flags), tags.emplace_back(71, static_cast<int>(s.degree));
  // The counts are taken from the vectors and precede the values, so they agree with the number of
  // 40, 10 and 11 tags that follow in this part.
  tags.emplace_back(72, static_cast<int>(s.knots.size())),
      tags.emplace_back(73, static_cast<int>(s.controlPoints.size()));
  tags.emplace_back(74, static_cast<int>(s.fitPoints.size()));
  tags.emplace_back(42, s.knotTolerance), tags.emplace_back(43, s.controlTolerance);
  if (!s.fitPoints.empty()) tags.emplace_back(44, s.fitTolerance);
  for (double k : s.knots) tags.emplace_back(40, k);
  for (double w : s.weights) tags.emplace_back(41, w);
  for (const Point3& p : s.controlPoints) PointTags(tags, 10, p);
  for (const Point3& p : s.fitPoints) PointTags(tags, 11, p);
  // From here on the codes 10, 11, 40, 41 and 42 mean the axis base, start, radius, turns and turn
  // height instead of the spline's points, knots, weights and tolerance. Moving a tag across this
  // marker would change its meaning.
  tags.emplace_back(100, "AcDbHelix");
  tags.emplace_back(90, static_cast<std::int64_t>(f.majorVersion));
  tags.emplace_back(91, static_cast<std::int64_t>(f.maintenanceVersion));
  PointTags(tags, 10, f.axisBase), PointTags(tags, 11, f.start), PointTags(tags, 12, f.axis);
  tags.emplace_back(40, f.radius), tags.emplace_back(41, f.turns), tags.emplace_back(42, f.turnHeight);
  tags.emplace_back(290, f.counterClockwise ? 1 : 0), tags.emplace_back(280, static_cast<int>(f.constraint));
  return TaggedEntity("HELIX", std::move(tags));
}

}  // namespace

// Opens the style object itself and reads its name. An empty result covers every way of not
// getting one: a handle of 0, a handle that is not in the container, an object of another type, or
// one that raises FormatError.
std::string StyleName(const Container& container, std::uint64_t handle) {
  const auto found = container.objects.find(handle);
  if (handle == 0 || found == container.objects.end()) return {};
  try {
    OpenObject o(container, found->second);
    // The head is checked before the fields are read, since the bytes of another type would make
    // no sense as a dimension style.
    if (o.Head().type == static_cast<std::uint16_t>(ObjectType::DimStyle)) {
      DimStyleFields f;
      o.Read(f);
      return f.name;
    }
    if (o.Head().type == static_cast<std::uint16_t>(ObjectType::MLineStyle)) {
      MLineStyleFields f;
      o.Read(f);
      return f.name;
    }
  } catch (const FormatError&) {
    // an unreadable style leaves the name to the fallback
  }
  return {};
}

std::unique_ptr<kit::Entity> ImportEntity(OpenObject& object, const Container& container, const HandleNames& known) {
  // Wraps the caller's lookup for the readers. It is asked with an empty fallback so that a miss
  // can be told from a real name; then the style object is tried, and the reader's own fallback
  // comes last. References are captured, so the wrapper must not outlive this call.
  const HandleNames names = [&](std::uint64_t handle, const char* fallback) {
    std::string name = known(handle, "");
    if (name.empty()) name = StyleName(container, handle);
    return name.empty() ? std::string(fallback) : name;
  };
  // Types told by their number go first, and the seven dimension types share one reader that works
  // out the kind from the type.
  switch (static_cast<ObjectType>(object.Head().type)) {
    case ObjectType::DimensionOrdinate:
    case ObjectType::DimensionLinear:
    case ObjectType::DimensionAligned:
    case ObjectType::DimensionAngular3Pt:
    case ObjectType::DimensionAngular2Ln:
    case ObjectType::DimensionRadius:
    case ObjectType::DimensionDiameter:
      return DimensionFrom(object, names);
    case ObjectType::Leader:
      return LeaderFrom(object, names);
    case ObjectType::MLine:
      return MLineFrom(object, names);
    case ObjectType::Shape:
      return ShapeFrom(object);
    case ObjectType::Ole2Frame:
      return Ole2FrameFrom(object);
    case ObjectType::ProxyEntity:
      return ProxyFrom(object);
    default:
      break;
  }
  // The remaining readers are chosen by the type's name, which has to match exactly, capitals
  // included.
  const std::string_view name = object.TypeName();
  if (name == "HATCH") return HatchFrom(object);
  if (name == "IMAGE") return ImageFrom(object);
  if (name == "ARC_DIMENSION") return ArcDimensionFrom(object, names);
  if (name == "HELIX") return HelixFrom(object);
  // Null tells the caller that the type has no reader here; none of the object's fields have been
  // read by then.
  return nullptr;
}

}  // namespace mbx::kit::dwg
