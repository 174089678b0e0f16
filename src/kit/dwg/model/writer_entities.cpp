// Blocks with their BLOCK and ENDBLK and the entities between them.

#include <cctype>

#include <fmt/format.h>

#include "kit/dwg/container/preview.h"
#include "kit/dwg/model/writer.h"
#include "kit/dwg/objects/extended_data.h"
#include "kit/dwg/objects/head.h"

namespace mbx::kit::dwg {

void ModelWriter::WriteBlocks() {
  // Inserts name their block by handle; a block lists its inserts from 2000 on.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> inserts;
  for (const auto& b : db_.blocks) {
    for (const auto& e : b->entities) {
      if (const auto* insert = kit::As<kit::Insert>(e.get())) {
        inserts[Find(names_.blocks, insert->blockName)].push_back(e->handle.value);
      }
    }
  }
  std::vector<std::uint64_t> others;
  std::uint64_t model = 0, paper = 0;
  for (const auto& b : db_.blocks) {
    if (b->IsModelSpace()) {
      model = b->handle.value;
    } else if (b->IsPaperSpace() && paper == 0 && b->name.size() == std::string_view("*Paper_Space").size()) {
      paper = b->handle.value;
    } else {
      others.push_back(b->handle.value);
    }
  }
  {
    ControlFields f;
    f.entries = others;
    f.extraCount = 2;
    f.extra[0] = model, f.extra[1] = paper;
    ObjectFrame frame = ObjectOf(T(ObjectType::BlockControl), db_.blocks.table);
    frame.owner = 0;
    PutObject(frame, f);
  }
  modelSpace_ = model, paperSpace_ = paper;
  for (const auto& b : db_.blocks) WriteBlock(*b, inserts[b->handle.value]);
}

void ModelWriter::WriteBlock(const kit::BlockRecord& b, const std::vector<std::uint64_t>& inserts) {
  const std::uint64_t own = b.handle.value;
  // Entities of a kind that the version written lacks are left out, from their block too.
  std::vector<const kit::Entity*> entities;
  for (const auto& e : b.entities) {
    if (translating_ ? Written(e->handle.value) : !leftOut_.contains(e->handle.value)) entities.push_back(e.get());
  }
  std::vector<std::uint64_t> entityHandles;
  for (const kit::Entity* e : entities) entityHandles.push_back(e->handle.value);
  BlockHeaderFields f;
  Record(f, b);
  // As in real files, the record of an anonymous block or of a paper space after the first holds the stem of its
  // name ("*D", "*Paper_Space"), and its BLOCK the whole ("*D3", "*Paper_Space0"): a reader that takes the record's
  // name as it stands fails on a whole one.
  if (f.name.size() > 1 && f.name.front() == '*') {
    while (f.name.size() > 2 && std::isdigit(static_cast<unsigned char>(f.name.back()))) f.name.pop_back();
  }
  f.anonymous = b.blockFlags & 1, f.hasAttributes = b.blockFlags & 2, f.isXref = b.blockFlags & 4;
  f.isOverlay = b.blockFlags & 8;
  f.basePoint = D(b.basePoint), f.xrefPath = b.xrefPath, f.description = b.description;
  f.block = b.begin.handle.value, f.endBlock = b.end.handle.value, f.layout = b.layout.value;
  f.insertUnits = static_cast<std::uint16_t>(b.insertUnits), f.explodable = b.explodable;
  if (translating_) {
    // The file's layout, or the audit's where the file has none for the block and its layouts are grafted on.
    f.layout = SourceLayout(own);
    if (f.layout == 0 && Written(b.layout.value)) f.layout = b.layout.value;
  }
  if (AtLeast(v_, Version::R2004)) {
    f.entities = entityHandles;
  } else {
    f.entities = {entityHandles.empty() ? 0 : entityHandles.front(), entityHandles.empty() ? 0 : entityHandles.back()};
  }
  if (AtLeast(v_, Version::R2000)) f.inserts = inserts;
  ObjectFrame frame = ObjectOf(T(ObjectType::BlockHeader), b);
  frame.owner = db_.blocks.table.handle.value;
  PutObject(frame, f);

  // BLOCK and ENDBLK: entities of the block, on its layer. Those of the two spaces name no owner, as in real files:
  // model space's hold a null one, paper space's say paper space. A reader may take a BLOCK that names its record
  // for a block of its own and read the space's entities into it, leaving the space empty.
  const std::uint64_t layer = LayerOf(b.blockLayer);
  const bool space = own == modelSpace_ || own == paperSpace_;
  ObjectFrame begin;
  begin.type = T(ObjectType::Block), begin.handle = b.begin.handle.value, begin.isEntity = true;
  begin.entityMode = own == paperSpace_ ? 1 : 0, begin.owner = space ? 0 : own, begin.layer = layer;
  BlockNameFields name{b.name};
  PutObject(begin, name);
  ObjectFrame end = begin;
  end.type = T(ObjectType::EndBlk), end.handle = b.end.handle.value;
  NoFields nothing;
  PutObject(end, nothing);

  const std::uint8_t mode = own == modelSpace_ ? 2 : (own == paperSpace_ ? 1 : 0);
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const kit::Entity& e = *entities[i];
    ObjectFrame ef = EntityFrame(e, mode, own);
    ef.previous = i > 0 ? entityHandles[i - 1] : 0;
    ef.next = i + 1 < entityHandles.size() ? entityHandles[i + 1] : 0;
    // A carried entity keeps its bits, links included, and must name the neighbours it is written between (a new
    // entity after it, or others where the file's chain ran otherwise than the order read), or readers that follow
    // the links stop short or stray into what the block record does not list.
    if (!AtLeast(v_, Version::R2004) && FromSource(e.handle.value)) Relink(e.handle.value, ef.previous, ef.next);
    WriteEntity(e, ef);
  }
}

void ModelWriter::Relink(std::uint64_t handle, std::uint64_t previous, std::uint64_t next) {
  const auto found = source_->objects.find(handle);
  if (found == source_->objects.end()) {
    throw DwgWriteError(fmt::format("entity {:X} is not in the drawing read; nothing was written", handle));
  }
  const ObjectRecord& record = found->second;
  ObjectStreams streams(record.body, v_, record.fileOffset, WindowsCodePage(source_->codePage));
  const ObjectHead head = ReadObjectHead(streams, source_->classes);
  const std::uint64_t totalBits = std::uint64_t{record.body.size()} * 8;
  // Only an entity's own links can be given anew; anything else under its handle is a handle given twice.
  if (!head.isEntity || head.noLinksBit >= streams.handleStreamStart || streams.handleStreamStart > head.linksStart ||
      head.linksStart > head.linksEnd || head.linksEnd > totalBits) {
    throw DwgWriteError(
        fmt::format("handle {:X} of an entity is held by another object of the drawing read; "
                    "nothing was written",
                    handle));
  }
  const bool implied = head.noLinks && previous + 1 == handle && next == handle + 1;
  if (implied || (!head.noLinks && head.previous == previous && head.next == next)) return;  // already so
  BitWriter out(v_);
  out.CopyBits(record.body, 0, head.noLinksBit);
  out.B(false);  // the links are given from now on
  out.CopyBits(record.body, head.noLinksBit + 1, streams.handleStreamStart - head.noLinksBit - 1);
  out.CopyBits(record.body, streams.handleStreamStart, head.linksStart - streams.handleStreamStart);
  out.H({4, previous});
  out.H({4, next});
  out.CopyBits(record.body, head.linksEnd, totalBits - head.linksEnd);
  content_.objects[handle] = out.Release();
}

std::uint64_t ModelWriter::LayerOf(const std::string& name) const {
  const std::uint64_t h = Find(names_.layers, name);
  return h != 0 ? h : Find(names_.layers, "0");
}

void ModelWriter::NameLinetype(ObjectFrame& f, const std::string& linetype) const {
  const std::string lt = Key(linetype);
  if (lt == "BYLAYER" || lt.empty()) {
    f.linetypeFlags = 0;
  } else if (lt == "BYBLOCK") {
    f.linetypeFlags = 1;
  } else if (lt == "CONTINUOUS") {
    f.linetypeFlags = 2;
  } else if (const std::uint64_t h = Find(names_.linetypes, linetype); h != 0) {
    f.linetypeFlags = 3, f.linetype = h;
  }
  if (!AtLeast(v_, Version::R2000) && f.linetypeFlags != 0) {
    f.linetype =
        Find(names_.linetypes, f.linetypeFlags == 1 ? "ByBlock" : (f.linetypeFlags == 2 ? "Continuous" : linetype));
    if (f.linetype == 0) f.linetypeFlags = 0;
  }
}

ObjectFrame ModelWriter::EntityFrame(const kit::Entity& e, std::uint8_t mode, std::uint64_t owner) const {
  ObjectFrame f;
  f.handle = e.handle.value;
  f.isEntity = true;
  f.entityMode = mode;
  f.owner = owner;
  f.colour = ToColour(e.color);
  // Before 2004 an entity holds a colour index alone: a true colour goes as the index nearest to it, where the entity
  // gives none but by layer or by block, and is counted.
  if (e.color.rgb && !AtLeast(v_, Version::R2004)) {
    if (f.colour.index == 0 || f.colour.index == 256) f.colour.index = NearestIndex(*e.color.rgb);
    ++trueColoursDropped_;
  }
  f.linetypeScale = e.linetypeScale;
  f.layer = LayerOf(e.layer);
  NameLinetype(f, e.linetype);
  f.invisibility = e.invisible ? 1 : 0;
  f.lineWeight = LineWeightIndex(e.lineWeight);
  f.extendedData = ExtendedDataOf(e);
  Links(f, e);
  if (translating_) KeepTransparency(f);
  if (source_ == nullptr) KeepTaggedTransparency(f, e);
  KeepMaterial(f, e);
  // A colour that still has its book's name is the one read: the entity names the file's colour object again.
  if (!e.color.name.empty() && translating_) KeepColourBook(f);
  if (!e.color.name.empty() && carry_) KeepCarriedColourBook(f);
  // A DXF names a book colour by its name alone, where a DWG links the colour object that holds it: the entity keeps
  // its colour, and the name is counted.
  if (!e.color.name.empty() && source_ == nullptr) ++bookNamesDropped_;
  return f;
}

std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> ModelWriter::ExtendedDataOf(
    const kit::ObjectBase& o) const {
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> out;
  const auto* list = o.XDataList();
  if (list == nullptr) return out;
  for (const kit::XData& x : *list) {
    const std::uint64_t app = Find(names_.appIds, x.application);
    if (app == 0) {
      throw DwgWriteError(
          fmt::format("object {} has extended data of \"{}\", which is not a registered "
                      "application; nothing was written",
                      o.handle.Hex(), x.application));
    }
    // A coordinate that follows no point of its own (a 1021 after the 1011 and its 1021 and 1031) has no place in a
    // DWG's extended data, which stores each point whole: it is left out and counted.
    std::vector<kit::XDataItem> items;
    for (const kit::XDataItem& item : x.items) {
      if (item.code >= 1020 && item.code <= 1033 && item.code % 10 <= 3) {
        Count(extendedDataDropped_, x.application,
              fmt::format(
                  "a {} of object {} is the coordinate of no point: a DWG stores each {} with its own {} and {}",
                  item.code, o.handle.Hex(), 1010 + item.code % 10, 1020 + item.code % 10, 1030 + item.code % 10));
        continue;
      }
      items.push_back(item);
    }
    std::vector<std::uint8_t> bytes;
    try {
      bytes = EncodeExtendedData(items, v_, codePage_, [&](const std::string& layer) { return LayerOf(layer); });
    } catch (const std::exception& e) {
      throw DwgWriteError(
          fmt::format("object {} has extended data of \"{}\" that a DWG cannot hold ({}); nothing was "
                      "written",
                      o.handle.Hex(), x.application, e.what()));
    }
    if (bytes.size() > 0x7FFF) {
      throw DwgWriteError(
          fmt::format("object {} has more than 32767 bytes of extended data of \"{}\"", o.handle.Hex(), x.application));
    }
    out.emplace_back(app, std::move(bytes));
  }
  return out;
}

void ModelWriter::WarnOfDroppedExtendedData() {
  for (const auto& [application, what] : extendedDataDropped_) {
    warnings_.push_back(fmt::format("{} {} of \"{}\" left out of the DWG {} drawing: {}{}", what.first,
                                    what.first == 1 ? "value of extended data" : "values of extended data", application,
                                    VersionName(v_), what.second, what.first == 1 ? "" : " (the first)"));
  }
}

void ModelWriter::WriteEntity(const kit::Entity& e, ObjectFrame f) {
  auto put = [&](ObjectType type, auto fields) {
    f.type = T(type);
    PutObject(f, fields);
  };
  switch (e.kind) {
    case kit::EntityKind::Line:
      return put(ObjectType::Line, LineOf(static_cast<const kit::Line&>(e)));
    case kit::EntityKind::Point:
      return put(ObjectType::Point, PointOf(static_cast<const kit::PointEntity&>(e)));
    case kit::EntityKind::Circle:
      return put(ObjectType::Circle, CircleOf(static_cast<const kit::Circle&>(e)));
    case kit::EntityKind::Arc:
      return put(ObjectType::Arc, ArcOf(static_cast<const kit::Arc&>(e)));
    case kit::EntityKind::Ellipse: {
      EllipseFields ellipse = EllipseOf(static_cast<const kit::Ellipse&>(e));
      InRange(ellipse, e.handle.value);
      return put(ObjectType::Ellipse, ellipse);
    }
    case kit::EntityKind::Ray: {
      const auto& x = static_cast<const kit::Ray&>(e);
      return put(ObjectType::Ray, RayFields{D(x.base), D(x.direction)});
    }
    case kit::EntityKind::XLine: {
      const auto& x = static_cast<const kit::XLine&>(e);
      return put(ObjectType::XLine, RayFields{D(x.base), D(x.direction)});
    }
    case kit::EntityKind::Solid: {
      const auto& x = static_cast<const kit::Solid&>(e);
      return put(ObjectType::Solid, SolidOf(x.corners, x.thickness, x.normal));
    }
    case kit::EntityKind::Trace: {
      const auto& x = static_cast<const kit::Trace&>(e);
      return put(ObjectType::Trace, SolidOf(x.corners, x.thickness, x.normal));
    }
    case kit::EntityKind::Face3d:
      return put(ObjectType::Face3d, Face3dOf(static_cast<const kit::Face3d&>(e)));
    case kit::EntityKind::Text:
      return put(ObjectType::Text, TextOf(static_cast<const kit::Text&>(e).text, *this));
    case kit::EntityKind::AttDef: {
      const auto& x = static_cast<const kit::AttDef&>(e);
      AttribFields a;
      static_cast<TextFields&>(a) = TextOf(x.text, *this);
      a.definition = true, a.tag = x.tag, a.prompt = x.prompt, a.flags = static_cast<std::uint8_t>(x.flags);
      a.fieldLength = static_cast<std::uint16_t>(x.fieldLength);
      return put(ObjectType::AttDef, a);
    }
    case kit::EntityKind::MText: {
      const kit::MText text = WithBackgroundOfTags(static_cast<const kit::MText&>(e));
      // Before 2004 a text has nothing behind it.
      if (text.backgroundFlags != 0 && !AtLeast(v_, Version::R2004)) {
        Count(entitiesWithout_, "MTEXT", (text.backgroundFlags & 3) != 0 ? "their background fill" : "their frame");
      }
      return put(ObjectType::MText, MTextOf(text, *this));
    }
    case kit::EntityKind::Insert:
      return WriteInsert(static_cast<const kit::Insert&>(e), f);
    case kit::EntityKind::LwPolyline: {
      LwPolylineFields p = LwPolylineOf(static_cast<const kit::LwPolyline&>(e));
      // Before 2000 it is an object of a class, as hatches are.
      f.type = AtLeast(v_, Version::R2000) ? T(ObjectType::LwPolyline) : ClassType("LWPOLYLINE");
      return PutObject(f, p);
    }
    case kit::EntityKind::Polyline:
      return WritePolyline(static_cast<const kit::Polyline&>(e), f);
    case kit::EntityKind::Spline:
      return put(ObjectType::Spline, SplineOf(static_cast<const kit::Spline&>(e)));
    case kit::EntityKind::Dimension: {
      DimensionFields d = DimensionOf(static_cast<const kit::Dimension&>(e), *this);
      f.type = T(d.type);
      return PutObject(f, d);
    }
    case kit::EntityKind::Leader: {
      LeaderFields l = LeaderOf(static_cast<const kit::Leader&>(e), *this);
      f.type = T(ObjectType::Leader);
      return PutObject(f, l);
    }
    case kit::EntityKind::Hatch: {
      HatchFields h = HatchOf(static_cast<const kit::Hatch&>(e));
      if (translating_) TranslateHatch(h);
      // Before 2000 a hatch is an object of a class, as the files of that version have it.
      f.type = AtLeast(v_, Version::R2000) ? T(ObjectType::Hatch) : ClassType("HATCH");
      return PutObject(f, h);
    }
    case kit::EntityKind::MLine: {
      const auto& line = static_cast<const kit::MLine&>(e);
      MLineFields m = MLineOf(line, *this);
      // A style of the file that the version written cannot hold gives way to the file's style of the same name.
      if (translating_ && (!Written(m.style) || !InSource(m.style))) m.style = MLineStyle(line.styleName);
      f.type = T(ObjectType::MLine);
      return PutObject(f, m);
    }
    case kit::EntityKind::Shape: {
      ShapeFields s = ShapeOf(static_cast<const kit::Shape&>(e), *this);
      f.type = T(ObjectType::Shape);
      return PutObject(f, s);
    }
    case kit::EntityKind::Image:
      return WriteImage(static_cast<const kit::Image&>(e), f);
    case kit::EntityKind::Ole2Frame: {
      Ole2FrameFields o = Ole2FrameOf(static_cast<const kit::Ole2Frame&>(e));
      f.type = T(ObjectType::Ole2Frame);
      if (translating_ && !AtLeast(v_, Version::R2000)) {
        KeepFromSource(f, o);
        if (o.mode != 0 || o.unknown != 0) {
          Count(
              writtenWithout_, "OLE2FRAME",
              fmt::format("the mode and the last byte that a DWG R14 frame has no place for (the first, {:X}: {}, {})",
                          f.handle, o.mode, o.unknown));
        }
      }
      return PutObject(f, o);
    }
    case kit::EntityKind::Proxy: {
      const auto& x = static_cast<const kit::Proxy&>(e);
      ProxyFields p = ProxyOf(x);
      f.type = T(ObjectType::ProxyEntity);
      if (!AtLeast(v_, Version::R2000)) {
        // Before 2000 there is no place for the class in the proxy's fields: it is stored as an entity of its class.
        try {
          f.type = DeclaredClass("ACAD_PROXY_ENTITY", x.handle.value, p.classId);
        } catch (const std::runtime_error&) {
          return Unwritable("ACAD_PROXY_ENTITY", x.handle.value);
        }
      }
      f.graphics = x.graphics;
      PutObject(f, p);
      if (const auto written = content_.objects.find(f.handle);
          f.type != T(ObjectType::ProxyEntity) && written != content_.objects.end()) {
        if (std::string why = ProxyNotOfItsClass("ACAD_PROXY_ENTITY", f.handle, f.type, written->second);
            !why.empty()) {
          throw DwgWriteError(why + "; nothing was written");
        }
      }
      return;
    }
    default: {
      // An entity that the model keeps as it was read: carried from a DWG of another version, or built from the tags
      // of a DXF through the field list of its kind.
      if (const auto* unknown = kit::As<kit::UnknownEntity>(&e)) {
        if (WriteTaggedShape(*unknown, f)) return;
        if (translating_ && TranslateEntity(*unknown, f)) return;
        if (!translating_ && !carry_ && WriteTaggedEntity(*unknown, f)) return;
        if (source_ == nullptr && WriteTaggedAnnotation(*unknown, f)) return;
        if (WriteTaggedTable(*unknown, f)) return;
        return Unwritable(unknown->dxfName, e.handle.value);
      }
      return Unwritable(std::string(kit::EntityKindName(e.kind)), e.handle.value);
    }
  }
}

// An image, and the reactor by which its definition knows it when the model holds none.
void ModelWriter::WriteImage(const kit::Image& x, ObjectFrame f) {
  ImageFields fields = ImageOf(x);
  InRange(fields, x, "IMAGE");
  if (fields.reactor == 0 || (!objectHandles_.contains(fields.reactor) && !FromSource(fields.reactor))) {
    if (fields.reactor == 0) fields.reactor = Fresh();
    ObjectFrame reactor;
    reactor.type = ClassType("IMAGEDEF_REACTOR");
    reactor.handle = fields.reactor;
    reactor.owner = f.handle;
    ImageDefReactorFields r;
    PutObject(reactor, r);
  }
  if (fields.imageDef != 0) imageReactors_[fields.imageDef].push_back(fields.reactor);
  f.type = ClassType("IMAGE");
  PutObject(f, fields);
}

void ModelWriter::WriteInsert(const kit::Insert& x, ObjectFrame f) {
  InsertFields in;
  in.insertion = D(x.insertion), in.scale = D(x.scale), in.rotation = x.rotation, in.normal = D(x.normal);
  in.multiple = x.IsMultiple();
  in.columns = static_cast<std::uint16_t>(x.columnCount), in.rows = static_cast<std::uint16_t>(x.rowCount);
  in.columnSpacing = x.columnSpacing, in.rowSpacing = x.rowSpacing;
  in.block = Find(names_.blocks, x.blockName);
  in.hasAttributes = !x.attributes.empty();
  std::vector<std::uint64_t> attribs;
  for (const auto& a : x.attributes) attribs.push_back(a.handle.value);
  const std::uint64_t seqEnd = x.seqEndHandle.value != 0 ? x.seqEndHandle.value : (in.hasAttributes ? Fresh() : 0);
  if (in.hasAttributes) {
    in.attributes = AtLeast(v_, Version::R2004) ? attribs : std::vector<std::uint64_t>{attribs.front(), attribs.back()};
    in.seqEnd = seqEnd;
  }
  f.type = T(in.multiple ? ObjectType::MInsert : ObjectType::Insert);
  PutObject(f, in);
  if (!in.hasAttributes) return;
  for (std::size_t i = 0; i < x.attributes.size(); ++i) {
    const kit::Attrib& a = x.attributes[i];
    ObjectFrame af = EntityFrame(a, 0, f.handle);
    af.type = T(ObjectType::Attrib);
    af.previous = i > 0 ? attribs[i - 1] : 0;
    af.next = i + 1 < attribs.size() ? attribs[i + 1] : 0;
    AttribFields fields;
    static_cast<TextFields&>(fields) = TextOf(a.text, *this);
    fields.tag = a.tag, fields.flags = static_cast<std::uint8_t>(a.flags);
    fields.fieldLength = static_cast<std::uint16_t>(a.fieldLength);
    PutObject(af, fields);
  }
  WriteSeqEnd(seqEnd, f);
}

void ModelWriter::WriteSeqEnd(std::uint64_t handle, const ObjectFrame& parent) {
  ObjectFrame s = parent;
  s.type = T(ObjectType::SeqEnd), s.handle = handle, s.entityMode = 0, s.owner = parent.handle;
  s.previous = s.next = 0;
  NoFields nothing;
  PutObject(s, nothing);
}

void ModelWriter::WritePolyline(const kit::Polyline& x, ObjectFrame f) {
  std::vector<std::uint64_t> vertices;
  for (const auto& v : x.vertices) vertices.push_back(v.handle.value != 0 ? v.handle.value : Fresh());
  const std::uint64_t seqEnd = x.seqEndHandle.value != 0 ? x.seqEndHandle.value : Fresh();
  OwnedVertices owned;
  owned.vertices = AtLeast(v_, Version::R2004) || vertices.empty()
                       ? vertices
                       : std::vector<std::uint64_t>{vertices.front(), vertices.back()};
  if (!AtLeast(v_, Version::R2004) && vertices.empty()) owned.vertices = {0, 0};
  owned.seqEnd = seqEnd;
  Polyline2dFields flat;
  Polyline3dFields spatial;
  PolyfaceFields faces;
  PolygonMeshFields mesh;
  PolylineWithVertices both{owned};
  const PolylineForm form = FormOf(x);
  switch (form) {
    case PolylineForm::Spatial:
      spatial.flags = static_cast<std::uint8_t>(x.IsClosed() ? 1 : 0);
      spatial.curveFlags = static_cast<std::uint8_t>(x.curveType);
      f.type = T(ObjectType::Polyline3d), both.spatial = &spatial;
      break;
    case PolylineForm::Polyface:
      faces = PolyfaceOf(x);
      f.type = T(ObjectType::PolylinePface), both.faces = &faces;
      break;
    case PolylineForm::Mesh:
      mesh = PolygonMeshOf(x);
      f.type = T(ObjectType::PolylineMesh), both.mesh = &mesh;
      break;
    case PolylineForm::Flat:
      flat.flags = static_cast<std::uint16_t>(x.flags), flat.curveType = static_cast<std::uint16_t>(x.curveType);
      flat.startWidth = x.defaultStartWidth, flat.endWidth = x.defaultEndWidth, flat.thickness = x.thickness;
      flat.elevation = x.elevation.z, flat.normal = D(x.normal);
      f.type = T(ObjectType::Polyline2d), both.flat = &flat;
      break;
  }
  PutObject(f, both);
  for (std::size_t i = 0; i < x.vertices.size(); ++i) {
    const kit::Vertex& v = x.vertices[i];
    ObjectFrame vf = f;
    vf.handle = vertices[i], vf.entityMode = 0, vf.owner = f.handle;
    vf.previous = i > 0 ? vertices[i - 1] : 0;
    vf.next = i + 1 < vertices.size() ? vertices[i + 1] : 0;
    switch (form) {
      case PolylineForm::Spatial: {
        Vertex3dFields vx;
        vx.flags = static_cast<std::uint8_t>(v.flags | kit::Vertex::Polyline3d), vx.position = D(v.position);
        vf.type = T(ObjectType::Vertex3d);
        PutObject(vf, vx);
        break;
      }
      case PolylineForm::Polyface:
      case PolylineForm::Mesh: {
        if (IsFaceRecord(x, v)) {
          FaceRecordFields face = FaceRecordOf(v);
          vf.type = T(ObjectType::VertexPfaceFace);
          PutObject(vf, face);
        } else {
          Vertex3dFields vx = MeshVertexOf(x, v);
          vf.type = T(form == PolylineForm::Mesh ? ObjectType::VertexMesh : ObjectType::VertexPface);
          PutObject(vf, vx);
        }
        break;
      }
      case PolylineForm::Flat: {
        Vertex2dFields vx;
        vx.flags = static_cast<std::uint8_t>(v.flags), vx.position = D(v.position);
        vx.startWidth = v.startWidth, vx.endWidth = v.endWidth, vx.bulge = v.bulge, vx.tangent = v.tangent;
        vf.type = T(ObjectType::Vertex2d);
        PutObject(vf, vx);
        break;
      }
    }
  }
  WriteSeqEnd(seqEnd, f);
}

}  // namespace mbx::kit::dwg
