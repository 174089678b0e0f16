#include "kit/dwg/drawing_writer.h"

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#include <fmt/format.h>

#include "base/replace_file.h"
#include "kit/dwg/container_write.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/entity_export.h"
#include "kit/dwg/entity_fields.h"
#include "kit/dwg/entity_import.h"
#include "kit/dwg/extended_data.h"
#include "kit/dwg/header_variables.h"
#include "kit/dwg/object_export.h"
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
class ModelWriter final : public NameLookup {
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
    BitReader r(record.body, source_->version, record.fileOffset);
    const std::uint16_t type = r.BS();
    const std::string_view name = TypeName(type, source_->classes);
    return RewrittenFromModel(type, name);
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
    // R14 has no layouts or plot styles; the classes its hatches, polylines and images need come as they are written.
    if (!AtLeast(v_, Version::R2000)) return;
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
    if (carry_ && !source_->objects.empty()) next_ = std::max(next_, source_->objects.rbegin()->first + 1);
    auto track = [&](kit::Handle h) { next_ = std::max(next_, h.value + 1); };
    for (const auto& b : db_.blocks) {
      track(b->handle), track(b->begin.handle), track(b->end.handle);
      for (const auto& e : b->entities) track(e->handle);
    }
    for (const auto& o : db_.objects) track(o->handle), objectHandles_.insert(o->handle.value);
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

  std::uint64_t Block(std::string_view name) const override { return Find(names_.blocks, name); }
  std::uint64_t DimStyle(std::string_view name) const override {
    if (const auto* r = db_.dimStyles.Find(name)) return r->handle.value;
    if (!carry_) return 0;
    // The model of a file read holds no dimension styles: they are the file's own.
    if (!sourceDimStyles_) {
      sourceDimStyles_.emplace();
      for (const auto& [handle, record] : source_->objects) {
        BitReader r(record.body, source_->version, record.fileOffset);
        if (r.BS() == T(ObjectType::DimStyle)) (*sourceDimStyles_)[Key(StyleName(*source_, handle))] = handle;
      }
    }
    const auto found = sourceDimStyles_->find(Key(name));
    return found != sourceDimStyles_->end() ? found->second : 0;
  }
  std::uint64_t TextStyle(std::string_view name) const override { return Find(names_.styles, name); }
  std::uint64_t ShapeFile() const override {
    for (const auto& r : db_.textStyles) {
      if (r->flags & 1) return r->handle.value;
    }
    return Find(names_.styles, "Standard");
  }
  std::uint64_t MLineStyle(std::string_view name) const override {
    for (const auto& o : db_.objects) {
      if (const auto* m = kit::As<kit::MLineStyle>(o.get()); m && Key(m->name) == Key(name)) return m->handle.value;
    }
    for (const auto& o : db_.objects) {
      if (kit::As<kit::MLineStyle>(o.get())) return o->handle.value;  // the drawing's first
    }
    return 0;
  }

  void Put(std::uint64_t handle, std::vector<std::uint8_t> body) {
    if (handle == 0) throw std::logic_error("an object without a handle reached the DWG writer");
    visited_.insert(handle);
    content_.objects[handle] = std::move(body);
  }

  template <class F>
  void PutObject(const ObjectFrame& frame, F& fields) {
    RefuseTakenHandle(frame);
    visited_.insert(frame.handle);
    if constexpr (requires(const F& file) { fields.KeepUnmodelled(file); }) KeepFromSource(frame, fields);
    if (FromSource(frame.handle) && !Regenerated(frame.type) && Unchanged(frame, fields)) return;  // its bits stay
    Put(frame.handle, BuildObject(v_, codePage_, frame, fields));
  }

  // An object of the model written over a carried object of another kind would lose that object: two objects were
  // given one handle. An entity may be rewritten as another kind of entity, and an object of a class may be read as
  // a fixed kind, so only an entity over an object (or the reverse) and two fixed kinds of object are compared.
  void RefuseTakenHandle(const ObjectFrame& frame) const {
    if (!FromSource(frame.handle)) return;
    const ObjectRecord& record = source_->objects.at(frame.handle);
    BitReader r(record.body, source_->version, record.fileOffset);
    const std::uint16_t type = r.BS();
    if (type == frame.type) return;
    const bool entity = IsEntityType(type, source_->classes), entityNow = IsEntityType(frame.type, content_.classes);
    if (entity == entityNow && (entity || type >= 500 || frame.type >= 500)) return;
    throw DwgWriteError(
        fmt::format("the handle {:X} of a {} is also held by a {} of the drawing read; nothing was "
                    "written",
                    frame.handle, TypeName(frame.type, content_.classes), TypeName(type, source_->classes)));
  }

  // An entity of the file keeps the fields that the model does not hold, so that an edit of the others loses none.
  template <class F>
  void KeepFromSource(const ObjectFrame& frame, F& fields) const {
    if (!FromSource(frame.handle)) return;
    try {
      OpenObject open(*source_, source_->objects.at(frame.handle));
      if (open.Head().type != frame.type) return;
      F file{};
      if constexpr (requires { file.type = fields.type; }) file.type = fields.type;
      open.Read(file);
      fields.KeepUnmodelled(file);
    } catch (const std::exception&) {
      // unreadable as the model reads it: the model's fields stand alone
    }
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
      if constexpr (requires { before.type = fields.type; }) before.type = fields.type;  // the kind fixes the list
      open.Read(before);
      ObjectFrame was = frame;
      was.owner = h.owner, was.entityMode = h.entityMode, was.colour = h.colour;
      was.linetypeScale = h.linetypeScale, was.linetypeFlags = h.linetypeFlags, was.linetype = h.linetype;
      was.layer = h.layer, was.invisibility = h.invisibility, was.lineWeight = h.lineWeight;
      was.reactors = h.reactors, was.extensionDictionary = h.extensionDictionary;
      if (!AtLeast(v_, Version::R2000)) was.linetypeFlags = h.linetypeByLayer ? 0 : 3;  // R14 keeps only a flag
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
    Links(f, o);
    return f;
  }

  // The objects told of changes to this one, and its extension dictionary.
  static void Links(ObjectFrame& f, const kit::ObjectBase& o) {
    if (!o.extras) return;
    for (kit::Handle r : o.extras->reactors) {
      if (r.value != 0) f.reactors.push_back(r.value);
    }
    f.extensionDictionary = o.extras->extensionDictionary.value;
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

  // A table: its control object, then each record with the common record fields and the own ones `fill` gives.
  template <class Fields, class Table, class Fill>
  void Records(ObjectType control, ObjectType record, const Table& table, Fill&& fill,
               std::vector<std::uint64_t> extra = {}) {
    Control(control, table, std::move(extra));
    for (const auto& r : table) {
      Fields f;
      Record(f, *r);
      fill(f, *r);
      ObjectFrame frame = ObjectOf(T(record), *r);
      frame.owner = table.table.handle.value;
      PutObject(frame, f);
    }
  }

  void WriteTables() {
    const std::uint64_t byBlock = Find(names_.linetypes, "ByBlock");
    const std::uint64_t byLayer = Find(names_.linetypes, "ByLayer");
    Records<LinetypeFields>(
        ObjectType::LinetypeControl, ObjectType::Linetype, db_.linetypes,
        [&](LinetypeFields& f, const kit::Linetype& r) {
          f.description = r.description;
          f.patternLength = r.patternLength;
          for (const auto& e : r.elements) {
            LinetypeFields::Dash d;
            d.length = e.length, d.shapeNumber = static_cast<std::uint16_t>(e.shapeNumber);
            d.shapeFlags = static_cast<std::uint16_t>(e.complexType & ~2);  // dash texts are not written
            d.scale = e.scale, d.rotation = e.rotation, d.offsetX = e.offsetX, d.offsetY = e.offsetY;
            d.style = e.style.value;
            f.dashes.push_back(d);
          }
        },
        {byBlock, byLayer});
    Records<LayerFields>(
        ObjectType::LayerControl, ObjectType::Layer, db_.layers, [&](LayerFields& f, const kit::Layer& r) {
          f.colour = ToColour(r.color);
          if (r.off && f.colour.index > 0) f.colour.index = static_cast<std::int16_t>(-f.colour.index);
          f.flags = static_cast<std::uint16_t>(((r.flags & kit::Layer::Frozen) ? 1 : 0) | (r.off ? 2 : 0) |
                                               ((r.flags & kit::Layer::FrozenInNewViewports) ? 4 : 0) |
                                               ((r.flags & kit::Layer::Locked) ? 8 : 0) | (r.plottable ? 16 : 0) |
                                               (LineWeightIndex(r.lineWeight) << 5));
          f.linetype = Find(names_.linetypes, r.linetype);
          if (f.linetype == 0) f.linetype = Find(names_.linetypes, "Continuous");
          f.plotStyle = r.plotStyle.value;
        });
    Records<StyleFields>(ObjectType::StyleControl, ObjectType::Style, db_.textStyles,
                         [&](StyleFields& f, const kit::TextStyle& r) {
                           f.shapeFile = (r.flags & 1) != 0;
                           f.vertical = (r.flags & 4) != 0;
                           f.fixedHeight = r.fixedHeight, f.widthFactor = r.widthFactor, f.oblique = r.oblique;
                           f.lastHeight = r.lastHeight, f.generation = static_cast<std::uint8_t>(r.generation);
                           f.font = r.fontFile, f.bigFont = r.bigFontFile;
                         });
    Records<AppIdFields>(ObjectType::AppIdControl, ObjectType::AppId, db_.appIds, [](AppIdFields&, const auto&) {});
    Records<VportFields>(ObjectType::VportControl, ObjectType::Vport, db_.viewports,
                         [&](VportFields& f, const auto& r) {
                           f.lowerLeft = D(r.lowerLeft), f.upperRight = D(r.upperRight), f.viewCenter = D(r.center);
                           f.viewDirection = D(r.viewDirection), f.viewTarget = D(r.target);
                           f.viewHeight = r.height, f.aspectRatio = r.aspectRatio;
                         });
    Records<DimStyleFields>(ObjectType::DimStyleControl, ObjectType::DimStyle, db_.dimStyles,
                            [&](DimStyleFields& f, const auto&) { f.textStyle = Find(names_.styles, "Standard"); });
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
    const std::uint64_t previous = head.noLinks ? (handle > 1 ? handle - 1 : 0) : head.previous;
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
    Links(f, e);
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

  void WriteEntity(const kit::Entity& e, ObjectFrame f) {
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
      case kit::EntityKind::Ellipse:
        return put(ObjectType::Ellipse, EllipseOf(static_cast<const kit::Ellipse&>(e)));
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
      case kit::EntityKind::MText:
        return put(ObjectType::MText, MTextOf(static_cast<const kit::MText&>(e), *this));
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
        // Before 2000 a hatch is an object of a class, as the files of that version have it.
        f.type = AtLeast(v_, Version::R2000) ? T(ObjectType::Hatch) : ClassType("HATCH");
        return PutObject(f, h);
      }
      case kit::EntityKind::MLine: {
        MLineFields m = MLineOf(static_cast<const kit::MLine&>(e), *this);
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
        return PutObject(f, o);
      }
      case kit::EntityKind::Proxy: {
        const auto& x = static_cast<const kit::Proxy&>(e);
        ProxyFields p = ProxyOf(x);
        f.type = T(ObjectType::ProxyEntity);
        f.graphics = x.graphics;
        return PutObject(f, p);
      }
      default:
        Unwritable(kit::As<kit::UnknownEntity>(&e) ? kit::As<kit::UnknownEntity>(&e)->dxfName
                                                   : std::string(kit::EntityKindName(e.kind)),
                   e.handle.value);
        return;
    }
  }

  // An image, and the reactor by which its definition knows it when the model holds none.
  void WriteImage(const kit::Image& x, ObjectFrame f) {
    ImageFields fields = ImageOf(x);
    if (fields.reactor == 0 || (!objectHandles_.count(fields.reactor) && !FromSource(fields.reactor))) {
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

  // The number of a class that the drawing may not have declared yet.
  std::uint16_t ClassType(const std::string& dxf) {
    if (const KnownClass* k = FindKnownClass(dxf))
      AddClass(k->dxfName, k->cppName, k->application, k->entity, k->flags);
    return classNumbers_.at(dxf);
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
      static_cast<TextFields&>(fields) = TextOf(a.text, *this);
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
        LayoutFields f = LayoutOf(*l);
        PutObject(ObjectOf(classNumbers_.at("LAYOUT"), *l), f);
      } else if (const auto* m = kit::As<kit::MLineStyle>(o.get())) {
        MLineStyleFields f = MLineStyleOf(*m);
        PutObject(ObjectOf(T(ObjectType::MLineStyle), *m), f);
      } else if (const auto* def = kit::As<kit::ImageDef>(o.get())) {
        ImageDefFields f = ImageDefOf(*def);
        ObjectFrame frame = ObjectOf(ClassType("IMAGEDEF"), *def);
        for (std::uint64_t r : imageReactors_[def->handle.value]) {
          if (std::find(frame.reactors.begin(), frame.reactors.end(), r) == frame.reactors.end()) {
            frame.reactors.push_back(r);
          }
        }
        PutObject(frame, f);
      } else if (o->dxfName == "IMAGEDEF_REACTOR") {
        ImageDefReactorFields f;
        PutObject(ObjectOf(ClassType("IMAGEDEF_REACTOR"), *o), f);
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
  std::set<std::uint64_t> visited_;        // handles the model wrote or kept this time
  std::set<std::uint64_t> objectHandles_;  // the model's non-graphical objects
  mutable std::optional<std::unordered_map<std::string, std::uint64_t>> sourceDimStyles_;  // by name, when carried
  std::map<std::uint64_t, std::vector<std::uint64_t>> imageReactors_;                      // by image definition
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
