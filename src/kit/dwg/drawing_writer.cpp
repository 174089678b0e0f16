#include "kit/dwg/drawing_writer.h"

#include <map>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#include <fmt/format.h>

#include "base/replace_file.h"
#include "kit/dwg/container_write.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/entity_fields.h"
#include "kit/dwg/extended_data.h"
#include "kit/dwg/header_variables.h"
#include "kit/dwg/object_fields.h"
#include "kit/dwg/object_head.h"
#include "kit/dwg/object_reader.h"
#include "kit/dwg/object_types.h"
#include "kit/dwg/object_writer.h"
#include "kit/dwg/table_fields.h"

namespace mbx::kit::dwg {
namespace {

Point3 D(const kit::Point3& p) { return {p.x, p.y, p.z}; }
Point2 D(const kit::Point2& p) { return {p.x, p.y}; }
std::uint16_t T(ObjectType t) { return static_cast<std::uint16_t>(t); }

struct NoFields {
  template <class A>
  void Fields(A&) {}
};

struct BlockNameFields {
  std::string name;
  template <class A>
  void Fields(A& a) {
    a.T(name);
  }
};

/// A POLYLINE's own fields followed by what it owns.
struct PolylineWithVertices {
  OwnedVertices& owned;
  Polyline2dFields* flat;
  Polyline3dFields* spatial;
  template <class A>
  void Fields(A& a) {
    if (flat) flat->Fields(a);
    if (spatial) spatial->Fields(a);
    owned.Fields(a);
  }
  template <class A>
  void Handles(A& a) {
    owned.Handles(a);
  }
};

Colour ToColour(const kit::Color& c) {
  Colour colour;
  colour.index = c.index;
  if (c.rgb) colour.rgb = 0xC2000000u | (*c.rgb & 0xFFFFFF);
  return colour;
}

// Writes the model's objects in named steps: classes, handles of what the model does not hold, tables, blocks with
// their entities, objects, and the header variables that point at all of them.
class ModelWriter {
 public:
  ModelWriter(const Database& db, Version version, const Container* source)
      : db_(db), v_(version), codePage_(db.codePage.number), source_(source) {
    carry_ = source != nullptr && source->version == version;
  }

  ContainerContent Run() {
    if (carry_) {
      Carry();
    } else if (source_ != nullptr) {
      RefuseLostObjects();
    }
    PlanClasses();
    PlanHandles();
    WriteTables();
    WriteBlocks();
    WriteObjects();
    WriteHeader();
    if (carry_) DropDeleted();
    content_.version = v_;
    content_.codePage = 30;
    return std::move(content_);
  }

 private:
  // --- carrying what the model does not hold ------------------------------------------------------------------------
  // A save in the version read starts from the file's own objects, classes and header variables, so that every object
  // the model does not understand keeps its bits; the writer then adds and replaces only what the model changed.
  void Carry() {
    for (const auto& [handle, record] : source_->objects) content_.objects[handle] = record.body;
    content_.classes = source_->classes;
    for (const ClassDef& c : content_.classes) classNumbers_[c.dxfName] = c.number;
    content_.header.Read(source_->headerVariables, v_, WindowsCodePage(source_->codePage), 0);
  }

  // An entity that reading put into the model and that the model no longer wrote was deleted: it stays deleted.
  void DropDeleted() {
    for (const auto& [handle, record] : source_->objects) {
      if (visited_.count(handle) == 0 && source_->modelled.count(handle) != 0) content_.objects.erase(handle);
    }
  }

  bool FromSource(std::uint64_t handle) const { return carry_ && source_->objects.count(handle) != 0; }

  // Whether the model rewrites objects of this kind from what it holds: such an object of the file that the model
  // no longer holds was deleted, and one that it holds is written anew.
  bool Rewritten(const ObjectRecord& record) const {
    static const std::set<std::uint16_t> rewritten = [] {
      std::set<std::uint16_t> types;
      for (ObjectType t : {ObjectType::Text,        ObjectType::Attrib,
                           ObjectType::AttDef,      ObjectType::Block,
                           ObjectType::EndBlk,      ObjectType::SeqEnd,
                           ObjectType::Insert,      ObjectType::MInsert,
                           ObjectType::Vertex2d,    ObjectType::Vertex3d,
                           ObjectType::Polyline2d,  ObjectType::Polyline3d,
                           ObjectType::Arc,         ObjectType::Circle,
                           ObjectType::Line,        ObjectType::Point,
                           ObjectType::Face3d,      ObjectType::Solid,
                           ObjectType::Trace,       ObjectType::Ellipse,
                           ObjectType::Spline,      ObjectType::Ray,
                           ObjectType::XLine,       ObjectType::Dictionary,
                           ObjectType::MText,       ObjectType::BlockControl,
                           ObjectType::BlockHeader, ObjectType::LayerControl,
                           ObjectType::Layer,       ObjectType::StyleControl,
                           ObjectType::Style,       ObjectType::LinetypeControl,
                           ObjectType::Linetype,    ObjectType::ViewControl,
                           ObjectType::UcsControl,  ObjectType::VportControl,
                           ObjectType::Vport,       ObjectType::AppIdControl,
                           ObjectType::AppId,       ObjectType::DimStyleControl,
                           ObjectType::DimStyle,    ObjectType::VpEntHdrControl,
                           ObjectType::VpEntHdr,    ObjectType::MLineStyle,
                           ObjectType::LwPolyline}) {
        types.insert(T(t));
      }
      return types;
    }();
    BitReader r(record.body, source_->version, record.fileOffset);
    const std::uint16_t type = r.BS();
    const std::string_view name = TypeName(type, source_->classes);
    return rewritten.count(type) != 0 || name == "LWPOLYLINE" || name == "LAYOUT" || name == "ACDBPLACEHOLDER" ||
           name == "ACDBDICTIONARYWDFLT";
  }

  // Another version: every object of the file that the model holds no field list for would be lost.
  void RefuseLostObjects() {
    for (const auto& [handle, record] : source_->objects) {
      if (Rewritten(record)) continue;
      BitReader r(record.body, source_->version, record.fileOffset);
      const std::uint16_t type = r.BS();
      const std::string_view name = TypeName(type, source_->classes);
      Unwritable(name.empty() ? fmt::format("type {}", type) : std::string(name));
    }
    if (!unwritable_.empty()) {
      std::string list;
      for (const auto& [n, count] : unwritable_) list += fmt::format("{}{} {}", list.empty() ? "" : ", ", count, n);
      throw DwgWriteError(
          fmt::format("saving a {} drawing as {} would lose objects that are carried only in their "
                      "own version ({}); save it as {} or nothing was written",
                      VersionCode(source_->version), VersionCode(v_), list, VersionCode(source_->version)));
    }
  }

  // --- classes --------------------------------------------------------------------------------------------------
  void PlanClasses() {
    if (!AtLeast(v_, Version::R2000)) return;  // R14 writes none of the objects that need classes
    if (!carry_) {
      for (const ClassEntry& e : db_.classes) AddClass(e.dxfName, e.cppName, e.application, e.isEntity, e.flags);
    }
    AddClass("ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", "Mondrabex Classes", false, 0);
    AddClass("ACDBPLACEHOLDER", "AcDbPlaceHolder", "Mondrabex Classes", false, 0);
    AddClass("LAYOUT", "AcDbLayout", "Mondrabex Classes", false, 0);
  }

  void AddClass(const std::string& dxf, const std::string& cpp, const std::string& app, bool entity, int flags) {
    if (classNumbers_.count(dxf)) return;
    ClassDef c;
    std::uint16_t highest = 499;
    for (const ClassDef& k : content_.classes) highest = std::max(highest, k.number);
    c.number = static_cast<std::uint16_t>(highest + 1);
    c.proxyFlags = static_cast<std::uint16_t>(flags);
    c.dxfName = dxf;
    c.cppName = cpp;
    c.applicationName = app;
    c.itemClassId = entity ? 0x1F2 : 0x1F3;
    classNumbers_[dxf] = c.number;
    content_.classes.push_back(std::move(c));
  }

  // --- handles --------------------------------------------------------------------------------------------------
  std::uint64_t Fresh() { return next_++; }

  void PlanHandles() {
    next_ = std::max<std::uint64_t>(db_.HandleSeed().value, 1);
    auto track = [&](kit::Handle h) { next_ = std::max(next_, h.value + 1); };
    for (const auto& b : db_.blocks) {
      track(b->handle), track(b->begin.handle), track(b->end.handle);
      for (const auto& e : b->entities) track(e->handle);
    }
    for (const auto& o : db_.objects) track(o->handle);
    vpEntHdrControl_ = Fresh();
    for (const auto& r : db_.linetypes) names_.linetypes[Key(r->name)] = r->handle.value;
    for (const auto& r : db_.layers) names_.layers[Key(r->name)] = r->handle.value;
    for (const auto& r : db_.textStyles) names_.styles[Key(r->name)] = r->handle.value;
    for (const auto& r : db_.blocks) names_.blocks[Key(r->name)] = r->handle.value;
    for (const auto& r : db_.appIds) names_.appIds[Key(r->name)] = r->handle.value;
  }

  static std::string Key(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
  }

  std::uint64_t Find(const std::unordered_map<std::string, std::uint64_t>& names, std::string_view name) const {
    const auto it = names.find(Key(name));
    return it == names.end() ? 0 : it->second;
  }

  void Put(std::uint64_t handle, std::vector<std::uint8_t> body) {
    if (handle == 0) throw std::logic_error("an object without a handle reached the DWG writer");
    visited_.insert(handle);
    content_.objects[handle] = std::move(body);
  }

  template <class F>
  void PutObject(const ObjectFrame& frame, F& fields) {
    visited_.insert(frame.handle);
    if (FromSource(frame.handle) && !Regenerated(frame.type) && Unchanged(frame, fields)) return;  // its bits stay
    Put(frame.handle, BuildObject(v_, codePage_, frame, fields));
  }

  // Whether the model still holds what the file has: the file's entity, read through the same field list and
  // written again, gives the body the model gives. Its own bits then stay, with what the model does not hold; an
  // object edited in the model is written anew, lest the edit be lost.
  template <class F>
  bool Unchanged(const ObjectFrame& frame, const F& fields) const {
    if constexpr (!std::is_default_constructible_v<F>) {
      return true;  // a list bound to the model's own containers cannot take the file's object
    } else {
      // Records and dictionaries hold fields the model does not, and keep their bits.
      return !frame.isEntity || SameAsSource(frame, fields);
    }
  }

  template <class F>
  bool SameAsSource(const ObjectFrame& frame, const F& fields) const {
    try {
      OpenObject open(*source_, source_->objects.at(frame.handle));
      const ObjectHead& h = open.Head();
      if (h.type != frame.type) return false;
      F before{};
      open.Read(before);
      ObjectFrame was = frame;
      was.owner = h.owner, was.entityMode = h.entityMode, was.colour = h.colour;
      was.linetypeScale = h.linetypeScale, was.linetypeFlags = h.linetypeFlags, was.linetype = h.linetype;
      was.layer = h.layer, was.invisibility = h.invisibility, was.lineWeight = h.lineWeight;
      was.extendedData.clear();
      for (const ExtendedData& x : h.extendedData) was.extendedData.emplace_back(x.application, x.bytes);
      F now = fields;
      return BuildObject(v_, codePage_, frame, now) == BuildObject(v_, codePage_, was, before);
    } catch (const std::exception&) {
      return false;  // unreadable as the model reads it: the model's version is the one to keep
    }
  }

  // What a carried save writes anew even when the file had it: the lists of blocks and records, which gain entries.
  static bool Regenerated(std::uint16_t type) {
    switch (static_cast<ObjectType>(type)) {
      case ObjectType::BlockControl:
      case ObjectType::BlockHeader:
      case ObjectType::LayerControl:
      case ObjectType::LinetypeControl:
      case ObjectType::StyleControl:
      case ObjectType::AppIdControl:
        return true;
      default:
        return false;
    }
  }

  ObjectFrame ObjectOf(std::uint16_t type, const kit::ObjectBase& o) const {
    ObjectFrame f;
    f.type = type;
    f.handle = o.handle.value;
    f.owner = o.owner.value;
    return f;
  }

  // --- tables ---------------------------------------------------------------------------------------------------
  template <class Table>
  void Control(ObjectType type, const Table& table, std::vector<std::uint64_t> extra = {}) {
    ControlFields f;
    for (const auto& r : table) {
      if (std::find(extra.begin(), extra.end(), r->handle.value) == extra.end()) f.entries.push_back(r->handle.value);
    }
    f.extraCount = static_cast<int>(extra.size());
    for (std::size_t i = 0; i < extra.size() && i < 2; ++i) f.extra[i] = extra[i];
    ObjectFrame frame = ObjectOf(T(type), table.table);
    frame.owner = 0;
    PutObject(frame, f);
  }

  static void Record(RecordFields& f, const kit::TableRecord& r) {
    f.name = r.name;
    f.flag64 = (r.flags & 64) != 0;
    f.xrefDependent = (r.flags & 16) != 0;
  }

  void WriteTables() {
    const std::uint64_t byBlock = Find(names_.linetypes, "ByBlock");
    const std::uint64_t byLayer = Find(names_.linetypes, "ByLayer");
    Control(ObjectType::LinetypeControl, db_.linetypes, {byBlock, byLayer});
    for (const auto& r : db_.linetypes) {
      LinetypeFields f;
      Record(f, *r);
      f.description = r->description;
      f.patternLength = r->patternLength;
      for (const auto& e : r->elements) {
        LinetypeFields::Dash d;
        d.length = e.length, d.shapeNumber = static_cast<std::uint16_t>(e.shapeNumber);
        d.shapeFlags = static_cast<std::uint16_t>(e.complexType & ~2);  // dash texts are not written
        d.scale = e.scale, d.rotation = e.rotation, d.offsetX = e.offsetX, d.offsetY = e.offsetY;
        d.style = e.style.value;
        f.dashes.push_back(d);
      }
      ObjectFrame frame = ObjectOf(T(ObjectType::Linetype), *r);
      frame.owner = db_.linetypes.table.handle.value;
      PutObject(frame, f);
    }
    Control(ObjectType::LayerControl, db_.layers);
    for (const auto& r : db_.layers) {
      LayerFields f;
      Record(f, *r);
      f.colour = ToColour(r->color);
      if (r->off && f.colour.index > 0) f.colour.index = static_cast<std::int16_t>(-f.colour.index);
      f.flags = static_cast<std::uint16_t>(((r->flags & kit::Layer::Frozen) ? 1 : 0) | (r->off ? 2 : 0) |
                                           ((r->flags & kit::Layer::FrozenInNewViewports) ? 4 : 0) |
                                           ((r->flags & kit::Layer::Locked) ? 8 : 0) | (r->plottable ? 16 : 0) |
                                           (LineWeightIndex(r->lineWeight) << 5));
      f.linetype = Find(names_.linetypes, r->linetype);
      if (f.linetype == 0) f.linetype = Find(names_.linetypes, "Continuous");
      f.plotStyle = r->plotStyle.value;
      ObjectFrame frame = ObjectOf(T(ObjectType::Layer), *r);
      frame.owner = db_.layers.table.handle.value;
      PutObject(frame, f);
    }
    Control(ObjectType::StyleControl, db_.textStyles);
    for (const auto& r : db_.textStyles) {
      StyleFields f;
      Record(f, *r);
      f.shapeFile = (r->flags & 1) != 0;
      f.vertical = (r->flags & 4) != 0;
      f.fixedHeight = r->fixedHeight, f.widthFactor = r->widthFactor, f.oblique = r->oblique;
      f.lastHeight = r->lastHeight, f.generation = static_cast<std::uint8_t>(r->generation);
      f.font = r->fontFile, f.bigFont = r->bigFontFile;
      ObjectFrame frame = ObjectOf(T(ObjectType::Style), *r);
      frame.owner = db_.textStyles.table.handle.value;
      PutObject(frame, f);
    }
    Control(ObjectType::AppIdControl, db_.appIds);
    for (const auto& r : db_.appIds) {
      AppIdFields f;
      Record(f, *r);
      ObjectFrame frame = ObjectOf(T(ObjectType::AppId), *r);
      frame.owner = db_.appIds.table.handle.value;
      PutObject(frame, f);
    }
    Control(ObjectType::VportControl, db_.viewports);
    for (const auto& r : db_.viewports) {
      VportFields f;
      Record(f, *r);
      f.lowerLeft = D(r->lowerLeft), f.upperRight = D(r->upperRight), f.viewCenter = D(r->center);
      f.viewDirection = D(r->viewDirection), f.viewTarget = D(r->target);
      f.viewHeight = r->height, f.aspectRatio = r->aspectRatio;
      ObjectFrame frame = ObjectOf(T(ObjectType::Vport), *r);
      frame.owner = db_.viewports.table.handle.value;
      PutObject(frame, f);
    }
    Control(ObjectType::DimStyleControl, db_.dimStyles);
    for (const auto& r : db_.dimStyles) {
      DimStyleFields f;
      Record(f, *r);
      f.textStyle = Find(names_.styles, "Standard");
      ObjectFrame frame = ObjectOf(T(ObjectType::DimStyle), *r);
      frame.owner = db_.dimStyles.table.handle.value;
      PutObject(frame, f);
    }
    // Views and user coordinate systems carry no fields in the model; their tables are written empty.
    ControlFields none;
    ObjectFrame viewFrame = ObjectOf(T(ObjectType::ViewControl), db_.views.table);
    viewFrame.owner = 0;
    PutObject(viewFrame, none);
    ObjectFrame ucsFrame = ObjectOf(T(ObjectType::UcsControl), db_.ucss.table);
    ucsFrame.owner = 0;
    PutObject(ucsFrame, none);
    if (!AtLeast(v_, Version::R2004) && !carry_) {
      ObjectFrame frame;
      frame.type = T(ObjectType::VpEntHdrControl);
      frame.handle = vpEntHdrControl_;
      PutObject(frame, none);
    }
  }

  // --- blocks and entities --------------------------------------------------------------------------------------
  void WriteBlocks() {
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

  void WriteBlock(const kit::BlockRecord& b, const std::vector<std::uint64_t>& inserts) {
    const std::uint64_t own = b.handle.value;
    std::vector<std::uint64_t> entityHandles;
    for (const auto& e : b.entities) entityHandles.push_back(e->handle.value);
    BlockHeaderFields f;
    Record(f, b);
    f.anonymous = b.blockFlags & 1, f.hasAttributes = b.blockFlags & 2, f.isXref = b.blockFlags & 4;
    f.isOverlay = b.blockFlags & 8;
    f.basePoint = D(b.basePoint), f.xrefPath = b.xrefPath, f.description = b.description;
    f.block = b.begin.handle.value, f.endBlock = b.end.handle.value, f.layout = b.layout.value;
    f.insertUnits = static_cast<std::uint16_t>(b.insertUnits), f.explodable = b.explodable;
    if (AtLeast(v_, Version::R2004)) {
      f.entities = entityHandles;
    } else {
      f.entities = {entityHandles.empty() ? 0 : entityHandles.front(),
                    entityHandles.empty() ? 0 : entityHandles.back()};
    }
    if (AtLeast(v_, Version::R2000)) f.inserts = inserts;
    ObjectFrame frame = ObjectOf(T(ObjectType::BlockHeader), b);
    frame.owner = db_.blocks.table.handle.value;
    PutObject(frame, f);

    // BLOCK and ENDBLK: entities of the block, on its layer.
    const std::uint64_t layer = LayerOf(b.blockLayer);
    ObjectFrame begin;
    begin.type = T(ObjectType::Block), begin.handle = b.begin.handle.value, begin.isEntity = true;
    begin.entityMode = 0, begin.owner = own, begin.layer = layer;
    BlockNameFields name{b.name};
    PutObject(begin, name);
    ObjectFrame end = begin;
    end.type = T(ObjectType::EndBlk), end.handle = b.end.handle.value;
    NoFields nothing;
    PutObject(end, nothing);

    const std::uint8_t mode = own == modelSpace_ ? 2 : (own == paperSpace_ ? 1 : 0);
    for (std::size_t i = 0; i < b.entities.size(); ++i) {
      const kit::Entity& e = *b.entities[i];
      // A carried entity followed by a new one must name it as its next, or readers that follow links stop short.
      if (!AtLeast(v_, Version::R2004) && FromSource(e.handle.value) && i + 1 < b.entities.size() &&
          !FromSource(entityHandles[i + 1])) {
        Relink(e.handle.value, entityHandles[i + 1]);
      }
      ObjectFrame ef = EntityFrame(e, mode, own);
      ef.previous = i > 0 ? entityHandles[i - 1] : 0;
      ef.next = i + 1 < entityHandles.size() ? entityHandles[i + 1] : 0;
      WriteEntity(e, ef);
    }
  }

  void Relink(std::uint64_t handle, std::uint64_t next) {
    const ObjectRecord& record = source_->objects.at(handle);
    ObjectStreams streams(record.body, v_, record.fileOffset, WindowsCodePage(source_->codePage));
    const ObjectHead head = ReadObjectHead(streams, source_->classes);
    const std::uint64_t previous = head.noLinks ? (handle > 1 ? handle - 1 : 0) : head.previous;
    const std::uint64_t totalBits = std::uint64_t{record.body.size()} * 8;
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

  std::uint64_t LayerOf(const std::string& name) const {
    const std::uint64_t h = Find(names_.layers, name);
    return h != 0 ? h : Find(names_.layers, "0");
  }

  ObjectFrame EntityFrame(const kit::Entity& e, std::uint8_t mode, std::uint64_t owner) const {
    ObjectFrame f;
    f.handle = e.handle.value;
    f.isEntity = true;
    f.entityMode = mode;
    f.owner = owner;
    f.colour = ToColour(e.color);
    f.linetypeScale = e.linetypeScale;
    f.layer = LayerOf(e.layer);
    const std::string lt = Key(e.linetype);
    if (lt == "BYLAYER" || lt.empty()) {
      f.linetypeFlags = 0;
    } else if (lt == "BYBLOCK") {
      f.linetypeFlags = 1;
    } else if (lt == "CONTINUOUS") {
      f.linetypeFlags = 2;
    } else if (const std::uint64_t h = Find(names_.linetypes, e.linetype); h != 0) {
      f.linetypeFlags = 3, f.linetype = h;
    }
    if (!AtLeast(v_, Version::R2000) && f.linetypeFlags != 0) {
      f.linetype =
          Find(names_.linetypes, f.linetypeFlags == 1 ? "ByBlock" : (f.linetypeFlags == 2 ? "Continuous" : e.linetype));
      if (f.linetype == 0) f.linetypeFlags = 0;
    }
    f.invisibility = e.invisible ? 1 : 0;
    f.lineWeight = LineWeightIndex(e.lineWeight);
    f.extendedData = ExtendedDataOf(e);
    return f;
  }

  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> ExtendedDataOf(const kit::ObjectBase& o) const {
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
      auto bytes = EncodeExtendedData(x.items, v_, codePage_, [&](const std::string& layer) { return LayerOf(layer); });
      if (bytes.size() > 0x7FFF) {
        throw DwgWriteError(fmt::format("object {} has more than 32767 bytes of extended data of \"{}\"",
                                        o.handle.Hex(), x.application));
      }
      out.emplace_back(app, std::move(bytes));
    }
    return out;
  }

  TextFields Text(const kit::TextData& t) const {
    TextFields f;
    f.elevation = t.insertion.z;
    f.insertion = {t.insertion.x, t.insertion.y};
    if (t.horizontal != 0 || t.vertical != 0) f.alignment = {t.alignment.x, t.alignment.y};
    f.normal = D(t.normal), f.thickness = t.thickness, f.oblique = t.oblique, f.rotation = t.rotation;
    f.height = t.height, f.widthFactor = t.widthFactor, f.text = t.value;
    f.generation = static_cast<std::uint16_t>(t.generation), f.horizontal = static_cast<std::uint16_t>(t.horizontal);
    f.vertical = static_cast<std::uint16_t>(t.vertical);
    f.style = Find(names_.styles, t.style);
    if (f.style == 0) f.style = Find(names_.styles, "Standard");
    return f;
  }

  void WriteEntity(const kit::Entity& e, ObjectFrame f) {
    switch (e.kind) {
      case kit::EntityKind::Line: {
        const auto& x = static_cast<const kit::Line&>(e);
        LineFields l{D(x.start), D(x.end), x.thickness, D(x.normal)};
        f.type = T(ObjectType::Line);
        return PutObject(f, l);
      }
      case kit::EntityKind::Point: {
        const auto& x = static_cast<const kit::PointEntity&>(e);
        PointFields p{D(x.position), x.thickness, D(x.normal), x.xAxisAngle};
        f.type = T(ObjectType::Point);
        return PutObject(f, p);
      }
      case kit::EntityKind::Circle: {
        const auto& x = static_cast<const kit::Circle&>(e);
        CircleFields c{D(x.center), x.radius, x.thickness, D(x.normal)};
        f.type = T(ObjectType::Circle);
        return PutObject(f, c);
      }
      case kit::EntityKind::Arc: {
        const auto& x = static_cast<const kit::Arc&>(e);
        ArcFields a;
        a.center = D(x.center), a.radius = x.radius, a.thickness = x.thickness, a.normal = D(x.normal);
        a.startAngle = x.startAngle, a.endAngle = x.endAngle;
        f.type = T(ObjectType::Arc);
        return PutObject(f, a);
      }
      case kit::EntityKind::Ellipse: {
        const auto& x = static_cast<const kit::Ellipse&>(e);
        EllipseFields el{D(x.center), D(x.majorAxis), D(x.normal), x.ratio, x.startParam, x.endParam};
        f.type = T(ObjectType::Ellipse);
        return PutObject(f, el);
      }
      case kit::EntityKind::Ray:
      case kit::EntityKind::XLine: {
        RayFields r;
        if (const auto* ray = kit::As<kit::Ray>(&e)) {
          r.base = D(ray->base), r.direction = D(ray->direction);
          f.type = T(ObjectType::Ray);
        } else {
          const auto& x = static_cast<const kit::XLine&>(e);
          r.base = D(x.base), r.direction = D(x.direction);
          f.type = T(ObjectType::XLine);
        }
        return PutObject(f, r);
      }
      case kit::EntityKind::Solid:
      case kit::EntityKind::Trace: {
        SolidFields s;
        const std::array<kit::Point3, 4>* corners;
        if (const auto* solid = kit::As<kit::Solid>(&e)) {
          corners = &solid->corners, s.thickness = solid->thickness, s.normal = D(solid->normal);
          f.type = T(ObjectType::Solid);
        } else {
          const auto& x = static_cast<const kit::Trace&>(e);
          corners = &x.corners, s.thickness = x.thickness, s.normal = D(x.normal);
          f.type = T(ObjectType::Trace);
        }
        s.elevation = (*corners)[0].z;
        for (int i = 0; i < 4; ++i) s.corners[i] = {(*corners)[i].x, (*corners)[i].y};
        return PutObject(f, s);
      }
      case kit::EntityKind::Face3d: {
        const auto& x = static_cast<const kit::Face3d&>(e);
        Face3dFields face;
        for (int i = 0; i < 4; ++i) face.corners[i] = D(x.corners[i]);
        face.invisibleEdges = static_cast<std::uint16_t>(x.invisibleEdges);
        f.type = T(ObjectType::Face3d);
        return PutObject(f, face);
      }
      case kit::EntityKind::Text: {
        TextFields t = Text(static_cast<const kit::Text&>(e).text);
        f.type = T(ObjectType::Text);
        return PutObject(f, t);
      }
      case kit::EntityKind::AttDef: {
        const auto& x = static_cast<const kit::AttDef&>(e);
        AttribFields a;
        static_cast<TextFields&>(a) = Text(x.text);
        a.definition = true, a.tag = x.tag, a.prompt = x.prompt, a.flags = static_cast<std::uint8_t>(x.flags);
        a.fieldLength = static_cast<std::uint16_t>(x.fieldLength);
        f.type = T(ObjectType::AttDef);
        return PutObject(f, a);
      }
      case kit::EntityKind::MText: {
        const auto& x = static_cast<const kit::MText&>(e);
        MTextFields m;
        m.insertion = D(x.insertion), m.normal = D(x.normal), m.xAxis = D(x.xDirection);
        if (x.xDirection.Length() == 0) m.xAxis = {std::cos(x.rotation), std::sin(x.rotation), 0};
        m.rectWidth = x.referenceWidth, m.height = x.height, m.attachment = static_cast<std::uint16_t>(x.attachment);
        m.direction = static_cast<std::uint16_t>(x.drawingDirection), m.text = x.value;
        m.lineSpacingStyle = static_cast<std::uint16_t>(x.lineSpacingStyle), m.lineSpacing = x.lineSpacingFactor;
        m.style = Find(names_.styles, x.style);
        if (m.style == 0) m.style = Find(names_.styles, "Standard");
        f.type = T(ObjectType::MText);
        return PutObject(f, m);
      }
      case kit::EntityKind::Insert:
        return WriteInsert(static_cast<const kit::Insert&>(e), f);
      case kit::EntityKind::LwPolyline: {
        const auto& x = static_cast<const kit::LwPolyline&>(e);
        LwPolylineFields p;
        p.flags =
            static_cast<std::uint16_t>((x.IsClosed() ? 512 : 0) | ((x.flags & kit::LwPolyline::Plinegen) ? 256 : 0));
        p.constantWidth = x.constantWidth, p.elevation = x.elevation, p.thickness = x.thickness;
        p.normal = D(x.normal);
        for (const auto& pt : x.points) p.points.push_back(D(pt));
        bool anyBulge = false;
        for (double b : x.bulges) anyBulge = anyBulge || b != 0;
        if (anyBulge) p.bulges = x.bulges;
        for (const auto& w : x.widths) p.widths.emplace_back(w.start, w.end);
        f.type = T(ObjectType::LwPolyline);
        return PutObject(f, p);
      }
      case kit::EntityKind::Polyline:
        return WritePolyline(static_cast<const kit::Polyline&>(e), f);
      case kit::EntityKind::Spline: {
        const auto& x = static_cast<const kit::Spline&>(e);
        SplineFields s;
        s.degree = static_cast<std::uint32_t>(x.degree);
        s.closed = x.flags & kit::Spline::Closed, s.periodic = x.flags & kit::Spline::Periodic;
        s.rational = x.flags & kit::Spline::Rational;
        s.knotTolerance = x.knotTolerance, s.controlTolerance = x.controlTolerance, s.fitTolerance = x.fitTolerance;
        s.knots = x.knots, s.weights = x.weights;
        for (const auto& p : x.controlPoints) s.controlPoints.push_back(D(p));
        if (s.controlPoints.empty() && !x.fitPoints.empty()) {
          s.scenario = 2;
          for (const auto& p : x.fitPoints) s.fitPoints.push_back(D(p));
          s.startTangent = D(x.startTangent), s.endTangent = D(x.endTangent);
        }
        f.type = T(ObjectType::Spline);
        return PutObject(f, s);
      }
      default:
        Unwritable(kit::As<kit::UnknownEntity>(&e) ? kit::As<kit::UnknownEntity>(&e)->dxfName
                                                   : std::string(kit::EntityKindName(e.kind)),
                   e.handle.value);
        return;
    }
  }

  void WriteInsert(const kit::Insert& x, ObjectFrame f) {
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
      in.attributes =
          AtLeast(v_, Version::R2004) ? attribs : std::vector<std::uint64_t>{attribs.front(), attribs.back()};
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
      static_cast<TextFields&>(fields) = Text(a.text);
      fields.tag = a.tag, fields.flags = static_cast<std::uint8_t>(a.flags);
      fields.fieldLength = static_cast<std::uint16_t>(a.fieldLength);
      PutObject(af, fields);
    }
    WriteSeqEnd(seqEnd, f);
  }

  void WriteSeqEnd(std::uint64_t handle, const ObjectFrame& parent) {
    ObjectFrame s = parent;
    s.type = T(ObjectType::SeqEnd), s.handle = handle, s.entityMode = 0, s.owner = parent.handle;
    s.previous = s.next = 0;
    NoFields nothing;
    PutObject(s, nothing);
  }

  void WritePolyline(const kit::Polyline& x, ObjectFrame f) {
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
    const bool is3d = x.Is3dPolyline();
    if (is3d) {
      spatial.flags = static_cast<std::uint8_t>(x.IsClosed() ? 1 : 0);
      spatial.curveFlags = static_cast<std::uint8_t>(x.curveType);
      f.type = T(ObjectType::Polyline3d);
    } else {
      flat.flags = static_cast<std::uint16_t>(x.flags), flat.curveType = static_cast<std::uint16_t>(x.curveType);
      flat.startWidth = x.defaultStartWidth, flat.endWidth = x.defaultEndWidth, flat.thickness = x.thickness;
      flat.elevation = x.elevation.z, flat.normal = D(x.normal);
      f.type = T(ObjectType::Polyline2d);
    }
    PolylineWithVertices both{owned, is3d ? nullptr : &flat, is3d ? &spatial : nullptr};
    PutObject(f, both);
    for (std::size_t i = 0; i < x.vertices.size(); ++i) {
      const kit::Vertex& v = x.vertices[i];
      ObjectFrame vf = f;
      vf.handle = vertices[i], vf.entityMode = 0, vf.owner = f.handle;
      vf.previous = i > 0 ? vertices[i - 1] : 0;
      vf.next = i + 1 < vertices.size() ? vertices[i + 1] : 0;
      if (is3d) {
        Vertex3dFields vx;
        vx.flags = static_cast<std::uint8_t>(v.flags | kit::Vertex::Polyline3d), vx.position = D(v.position);
        vf.type = T(ObjectType::Vertex3d);
        PutObject(vf, vx);
      } else {
        Vertex2dFields vx;
        vx.flags = static_cast<std::uint8_t>(v.flags), vx.position = D(v.position);
        vx.startWidth = v.startWidth, vx.endWidth = v.endWidth, vx.bulge = v.bulge, vx.tangent = v.tangent;
        vf.type = T(ObjectType::Vertex2d);
        PutObject(vf, vx);
      }
    }
    WriteSeqEnd(seqEnd, f);
  }

  // --- objects --------------------------------------------------------------------------------------------------
  void WriteObjects() {
    if (carry_) return;  // the file's own dictionaries, layouts and other objects are carried
    // Before 2000 there are no layouts or plot styles; dictionaries must not point at them.
    std::set<std::uint64_t> omitted;
    if (!AtLeast(v_, Version::R2000)) {
      for (const auto& o : db_.objects) {
        if (kit::As<kit::Layout>(o.get()) || o->dxfName == "ACDBPLACEHOLDER" || o->dxfName == "ACDBDICTIONARYWDFLT") {
          omitted.insert(o->handle.value);
        }
      }
    }
    for (const auto& o : db_.objects) {
      if (const auto* d = kit::As<kit::Dictionary>(o.get())) {
        DictionaryWithDefaultFields f;
        f.cloning = static_cast<std::uint16_t>(d->cloning), f.hardOwner = d->hardOwner ? 1 : 0;
        for (const auto& e : d->entries) {
          if (omitted.count(e.object.value)) continue;
          f.names.push_back(e.name), f.items.push_back(e.object.value);
        }
        if (d->dxfName == "ACDBDICTIONARYWDFLT") {
          if (!classNumbers_.count(d->dxfName)) continue;
          f.defaultEntry = d->entries.empty() ? 0 : d->entries.front().object.value;
          PutObject(ObjectOf(classNumbers_.at(d->dxfName), *d), f);
        } else {
          DictionaryFields& plain = f;
          PutObject(ObjectOf(T(ObjectType::Dictionary), *d), plain);
        }
      } else if (const auto* l = kit::As<kit::Layout>(o.get())) {
        if (!classNumbers_.count("LAYOUT")) continue;
        LayoutFields f;
        f.name = l->name, f.flags = static_cast<std::uint16_t>(l->flags),
        f.tabOrder = static_cast<std::uint16_t>(l->tabOrder);
        f.limitsMin = D(l->limitsMin), f.limitsMax = D(l->limitsMax);
        f.extentsMin = D(l->extentsMin), f.extentsMax = D(l->extentsMax);
        f.blockRecord = l->blockRecord.value, f.lastViewport = l->lastViewport.value;
        f.pageSetup = "";
        PutObject(ObjectOf(classNumbers_.at("LAYOUT"), *l), f);
      } else if (const auto* m = kit::As<kit::MLineStyle>(o.get())) {
        MLineStyleFields f;
        f.name = m->name, f.description = m->description, f.flags = static_cast<std::uint16_t>(m->flags);
        f.fill.index = m->fillColor, f.startAngle = m->startAngle, f.endAngle = m->endAngle;
        for (const auto& e : m->elements) {
          MLineStyleFields::Element el;
          el.offset = e.offset, el.colour.index = e.color;
          el.linetypeIndex = static_cast<std::int16_t>(
              Key(e.linetype) == "BYLAYER" ? 32767 : (Key(e.linetype) == "BYBLOCK" ? 32766 : 0));
          f.elements.push_back(el);
        }
        PutObject(ObjectOf(T(ObjectType::MLineStyle), *m), f);
      } else if (o->dxfName == "ACDBPLACEHOLDER" && !AtLeast(v_, Version::R2000)) {
        continue;  // plot styles came with 2000, as layouts did
      } else if (o->dxfName == "ACDBPLACEHOLDER" && classNumbers_.count(o->dxfName)) {
        NoFields nothing;
        PutObject(ObjectOf(classNumbers_.at(o->dxfName), *o), nothing);
      } else {
        Unwritable(o->dxfName.empty() ? std::string("object") : o->dxfName);
      }
    }
  }

  void Unwritable(const std::string& name) { ++unwritable_[name]; }
  void Unwritable(const std::string& name, std::uint64_t handle) {
    visited_.insert(handle);
    if (!FromSource(handle)) ++unwritable_[name];  // a carried object keeps its bits
  }

  // --- header ---------------------------------------------------------------------------------------------------
  void WriteHeader() {
    HeaderVariables& h = content_.header;
    if (carry_) {
      std::uint64_t seed = std::max(next_, h.HandleOf("HANDSEED"));
      if (!content_.objects.empty()) seed = std::max(seed, content_.objects.rbegin()->first + 1);
      h.SetHandle("HANDSEED", seed);
      content_.handleSeed = seed;
      ThrowIfUnwritable();
      return;
    }
    h.SetHandle("HANDSEED", next_);
    h.SetHandle("CLAYER", LayerOf("0"));
    h.SetHandle("TEXTSTYLE", Find(names_.styles, "Standard"));
    h.SetHandle("DIMTXSTY", Find(names_.styles, "Standard"));
    h.SetHandle("CELTYPE", Find(names_.linetypes, "ByLayer"));
    h.SetHandle("BYLAYER", Find(names_.linetypes, "ByLayer"));
    h.SetHandle("BYBLOCK", Find(names_.linetypes, "ByBlock"));
    h.SetHandle("CONTINUOUS", Find(names_.linetypes, "Continuous"));
    if (const auto* ds = db_.dimStyles.Find("Standard")) h.SetHandle("DIMSTYLE", ds->handle.value);
    h.SetHandle("BLOCK_CONTROL", db_.blocks.table.handle.value);
    h.SetHandle("LAYER_CONTROL", db_.layers.table.handle.value);
    h.SetHandle("STYLE_CONTROL", db_.textStyles.table.handle.value);
    h.SetHandle("LTYPE_CONTROL", db_.linetypes.table.handle.value);
    h.SetHandle("VIEW_CONTROL", db_.views.table.handle.value);
    h.SetHandle("UCS_CONTROL", db_.ucss.table.handle.value);
    h.SetHandle("VPORT_CONTROL", db_.viewports.table.handle.value);
    h.SetHandle("APPID_CONTROL", db_.appIds.table.handle.value);
    h.SetHandle("DIMSTYLE_CONTROL", db_.dimStyles.table.handle.value);
    if (!AtLeast(v_, Version::R2004)) h.SetHandle("VP_ENT_HDR_CONTROL", vpEntHdrControl_);
    h.SetHandle("MODEL_SPACE", modelSpace_);
    h.SetHandle("PAPER_SPACE", paperSpace_);
    if (!db_.objects.empty()) {
      const auto* root = kit::As<kit::Dictionary>(db_.objects.front().get());
      if (root != nullptr) {
        h.SetHandle("NAMED_OBJECTS", root->handle.value);
        for (const char* name : {"ACAD_GROUP", "ACAD_MLINESTYLE", "ACAD_LAYOUT", "ACAD_PLOTSETTINGS",
                                 "ACAD_PLOTSTYLENAME", "ACAD_MATERIAL", "ACAD_COLOR", "ACAD_VISUALSTYLE"}) {
          h.SetHandle(name, root->Find(name).value);
        }
        if (const auto styles = root->Find("ACAD_MLINESTYLE"); styles) {
          for (const auto& o : db_.objects) {
            if (o->handle == styles) {
              if (const auto* d = kit::As<kit::Dictionary>(o.get()); d && !d->entries.empty()) {
                h.SetHandle("CMLSTYLE", d->entries.front().object.value);
              }
            }
          }
        }
      }
    }
    for (const char* name : {"EXTMIN", "EXTMAX", "INSBASE"}) {
      const std::string dxf = std::string("$") + name;
      if (db_.FindHeader(dxf)) h.Set(name, D(db_.HeaderPoint(dxf)));
    }
    h.Set("CEPSNTYPE", std::int64_t{0});
    content_.handleSeed = next_;
    ThrowIfUnwritable();
  }

  void ThrowIfUnwritable() const {
    if (!unwritable_.empty()) {
      std::string list;
      std::size_t total = 0;
      for (const auto& [name, count] : unwritable_) {
        list += fmt::format("{}{} {}", list.empty() ? "" : ", ", count, name);
        total += count;
      }
      throw DwgWriteError(
          fmt::format("the drawing holds {} objects that cannot be written as DWG {} ({}); nothing was "
                      "written",
                      total, VersionCode(v_), list));
    }
  }

  struct Names {
    std::unordered_map<std::string, std::uint64_t> linetypes, layers, styles, blocks, appIds;
  };

  const Database& db_;
  Version v_;
  int codePage_;
  ContainerContent content_;
  std::map<std::string, std::uint16_t> classNumbers_;
  std::set<std::uint64_t> visited_;  // handles the model wrote or kept this time
  Names names_;
  std::uint64_t next_ = 1;
  std::uint64_t vpEntHdrControl_ = 0;
  std::uint64_t modelSpace_ = 0, paperSpace_ = 0;
  std::map<std::string, std::size_t> unwritable_;
  const Container* source_ = nullptr;
  bool carry_ = false;
};

}  // namespace

std::vector<std::uint8_t> WriteDwg(const Database& database, Version version, const Container* source) {
  if (source == nullptr) {
    if (const auto* kept = dynamic_cast<const SourceContainer*>(database.codecState.get())) source = &kept->container;
  }
  return WriteContainer(ModelWriter(database, version, source).Run());
}

std::vector<std::uint8_t> WriteDwg(const DwgDrawing& drawing, Version version) {
  return WriteDwg(*drawing.database, version, &drawing.source);
}

void WriteDwgFile(const Database& database, Version version, const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = WriteDwg(database, version);
  WriteFileReplacing(path, bytes);
}

}  // namespace mbx::kit::dwg
