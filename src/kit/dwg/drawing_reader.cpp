#include "kit/dwg/drawing_reader.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/utf8.h"
#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/container/header_variables.h"
#include "kit/dwg/fields/colour_object.h"
#include "kit/dwg/fields/entity_fields.h"
#include "kit/dwg/fields/mesh_fields.h"
#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/fields/other_entity_fields.h"
#include "kit/dwg/fields/table_fields.h"
#include "kit/dwg/model/entity_import.h"
#include "kit/dwg/model/header_tags.h"
#include "kit/dwg/objects/extended_data.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/objects/types.h"

namespace mbx::kit::dwg {
namespace {

kit::Point3 P(const Point3& p) { return {p.x, p.y, p.z}; }
kit::Point2 P(const Point2& p) { return {p.x, p.y}; }

kit::Color ToColor(const Colour& c) {
  kit::Color colour;
  colour.index = c.index;
  if ((c.rgb >> 24) == 0xC2) colour.rgb = c.rgb & 0xFFFFFF;
  colour.name = c.colourName;
  return colour;
}

/// "2A, 2B and 7 more": the handles a warning names, the first eight of them.
std::string ListedHandles(const std::vector<std::uint64_t>& handles) {
  constexpr std::size_t kListed = 8;
  std::string text;
  for (std::size_t i = 0; i < handles.size() && i < kListed; ++i) {
    text += fmt::format("{}{:X}", i == 0 ? "" : ", ", handles[i]);
  }
  if (handles.size() > kListed) text += fmt::format(" and {} more", handles.size() - kListed);
  return text;
}

// The heads of all objects in handle order. The container hands its objects over in that order, so a vector that is
// searched by halves holds them without a node and an allocation per object, which a map would cost on every read.
class HeadTable {
 public:
  using Entry = std::pair<std::uint64_t, ObjectHead>;
  void Reserve(std::size_t count) { entries_.reserve(count); }
  void Add(std::uint64_t handle, const ObjectHead& head) { entries_.emplace_back(handle, head); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  std::vector<Entry>::const_iterator Find(std::uint64_t handle) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), handle,
                                     [](const Entry& e, std::uint64_t h) { return e.first < h; });
    return it != entries_.end() && it->first == handle ? it : entries_.end();
  }

 private:
  std::vector<Entry> entries_;
};

// Builds the model from the container in named steps: tables first, so that entities can name their layers.
class ModelBuilder {
 public:
  explicit ModelBuilder(const Container& c) : c_(c), db_(std::make_unique<Database>()) {}

  std::unique_ptr<Database> Build() {
    db_->fileType = 0;
    db_->fileVersion = ModelVersion(c_.version);
    db_->version = db_->fileVersion;
    db_->codePage = CodePage{WindowsCodePage(c_.codePage)};
    for (const ClassDef& cls : c_.classes) {
      ClassEntry e;
      e.dxfName = cls.dxfName;
      e.cppName = cls.cppName;
      e.application = cls.applicationName;
      e.flags = cls.proxyFlags;
      e.instanceCount = static_cast<std::int32_t>(cls.instanceCount);
      e.wasProxy = cls.wasZombie;
      e.isEntity = cls.itemClassId == 0x1F2;
      db_->classes.push_back(std::move(e));
    }
    ReadHeads();
    ReadTables();
    ReadBlocks();
    ReadImageDefinitions();
    ReserveFileHandles();
    ReadHeader();
    WarnUndecoded();
    WarnUnplaced();
    WarnUnreadColours();
    WarnSplitViews();
    return std::move(db_);
  }

  /// The objects that could not be decoded.
  std::set<std::uint64_t> TakeUndecoded() { return std::move(undecoded_); }

 private:
  struct UndecodedKind {
    std::vector<std::uint64_t> handles;
    std::string reason;  // the first object's
  };

  // An object that cannot be decoded does not cost the drawing: its bits stay in the container, which a save in its
  // version carries, a save in another version refuses to lose it, and the reader's warnings count it by kind.
  template <class Decode>
  bool Decoding(std::uint64_t handle, std::uint16_t type, Decode&& decode) {
    try {
      decode();
      return true;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      if (undecoded_.insert(handle).second) {
        const std::string_view name = TypeName(type, c_.classes);
        UndecodedKind& kind = undecodedKinds_[name.empty() ? fmt::format("type {}", type) : std::string(name)];
        kind.handles.push_back(handle);
        if (kind.reason.empty()) kind.reason = e.what();
      }
      return false;
    }
  }

  void WarnSplitViews() {
    if (splitViews_.empty()) return;
    std::string handles;
    for (std::uint64_t h : splitViews_) handles += fmt::format("{}{:X}", handles.empty() ? "" : ", ", h);
    db_->warnings.push_back(
        fmt::format("{} of the model space split in several {} not held (handle{} {}): a save writes the first view of "
                    "each name only",
                    splitViews_.size() == 1 ? "1 view" : fmt::format("{} views", splitViews_.size()),
                    splitViews_.size() == 1 ? "is" : "are", splitViews_.size() == 1 ? "" : "s", handles));
  }

  void WarnUndecoded() {
    for (const auto& [name, kind] : undecodedKinds_) {
      const std::string handles = ListedHandles(kind.handles);
      db_->warnings.push_back(fmt::format(
          "{} {} object{} could not be decoded and {} kept as {} bits (handle{} {}): {}", kind.handles.size(), name,
          kind.handles.size() == 1 ? "" : "s", kind.handles.size() == 1 ? "is" : "are",
          kind.handles.size() == 1 ? "its" : "their", kind.handles.size() == 1 ? "" : "s", handles, kind.reason));
    }
  }

  // The type of an object whose head may be unreadable: the first field of its body, or 0.
  std::uint16_t StoredType(const ObjectRecord& record) const {
    try {
      BitReader r(record.body, c_.version, record.fileOffset);
      return r.BS();
    } catch (const std::exception&) {
      return 0;
    }
  }

  // The model leaves out objects it does not hold (dimension styles, objects of absent applications), which a save
  // carries as they are: no new object may take their handles, nor one the file's seed has already given.
  void ReserveFileHandles() {
    std::uint64_t seed = c_.objects.empty() ? 1 : c_.objects.rbegin()->first + 1;
    try {
      HeaderVariables header;
      header.Read(c_.headerVariables, c_.version, WindowsCodePage(c_.codePage), 0);
      seed = std::max(seed, header.HandleOf("HANDSEED"));
    } catch (const std::exception&) {
      // header variables the model cannot read: the objects alone fix the seed
    }
    db_->ReserveHandlesBelow(kit::Handle(seed));
  }

  // The drawing's settings, as the DXF variables the model holds: a save as DXF writes them, a save as DWG of
  // another version takes them from the file itself.
  void ReadHeader() {
    HeaderVariables header;
    try {
      header.Read(c_.headerVariables, c_.version, WindowsCodePage(c_.codePage), 0);
    } catch (const std::exception&) {
      db_->warnings.push_back("the header variables could not be read: the drawing's settings are the standard ones");
      return;
    }
    header.ReadTemplate(c_.opaque.templateData, c_.version);
    const auto nameOf = [&](std::uint64_t handle) -> std::string {
      if (handle == 0) return {};
      const auto in = [&](const auto& table) -> std::string {
        for (const auto& r : table) {
          if (r->handle.value == handle) return r->name;
        }
        return {};
      };
      for (std::string name :
           {in(db_->layers), in(db_->linetypes), in(db_->textStyles), in(db_->blocks), in(db_->ucss)}) {
        if (!name.empty()) return name;
      }
      return StyleName(c_, handle);
    };
    for (kit::HeaderVariable& v : HeaderAsTags(header, c_.version, nameOf)) {
      const auto held = std::find_if(db_->header.begin(), db_->header.end(),
                                     [&](const kit::HeaderVariable& h) { return h.name == v.name; });
      if (held != db_->header.end())
        *held = std::move(v);
      else
        db_->header.push_back(std::move(v));
    }
  }

  void ReadHeads() {
    heads_.Reserve(c_.objects.size());
    for (const auto& entry : c_.objects) {
      const std::uint64_t handle = entry.first;
      const ObjectRecord& record = entry.second;  // named, not bound, so that lambdas may capture it
      Decoding(handle, StoredType(record), [&] {
        OpenObject object(c_, record);
        heads_.Add(handle, object.Head());
        const ObjectHead& head = object.Head();
        if (head.isEntity && head.entityMode == 0) children_[head.owner].push_back(handle);
      });
    }
  }

  template <class F>
  F Fields(std::uint64_t handle, F fields = {}) {
    OpenObject object(c_, c_.objects.at(handle));
    object.Read(fields);
    return fields;
  }

  template <class F>
  F RecordOf(std::uint64_t handle) {
    return Fields<F>(handle);
  }

  template <class Record>
  void Common(Record& record, const ObjectHead& head, const RecordFields& f) {
    record.handle = kit::Handle(head.handle);
    record.owner = kit::Handle(head.owner);
    record.name = f.name;
    record.flags = static_cast<std::int16_t>((f.flag64 ? 64 : 0) | (f.xrefDependent ? 16 : 0));
    Extras(record, head);
  }

  void Extras(ObjectBase& object, const ObjectHead& head) {
    for (const ExtendedData& eed : head.extendedData) {
      kit::XData xdata;
      xdata.application = NameOf(eed.application, "");
      if (xdata.application.empty()) {
        throw FormatError(fmt::format("object {:X} has extended data of application {:X}, which is not registered",
                                      head.handle, eed.application));
      }
      xdata.items = DecodeExtendedData(eed.bytes, c_.version, WindowsCodePage(c_.codePage), 0,
                                       [&](std::uint64_t layer) { return NameOf(layer, "0"); });
      object.Extras().xdata.push_back(std::move(xdata));
    }
    if (!head.reactors.empty()) {
      for (std::uint64_t r : head.reactors) object.Extras().reactors.emplace_back(r);
    }
    if (head.extensionDictionary != 0) object.Extras().extensionDictionary = kit::Handle(head.extensionDictionary);
  }

  void ReadTables() {
    // Application names first: extended data names them.
    DecodeEach(&ModelBuilder::ReadAppIdName, ObjectType::AppId);
    // Linetypes and styles next: layers and entities refer to them by handle.
    DecodeEach(&ModelBuilder::ReadRecord);
    DecodeEach(&ModelBuilder::ReadLayer, ObjectType::Layer);
  }

  // Reads with `read` each object of the type `only` (of every type when none is given), skipping those already
  // found undecodable; one that fails to decode is counted and costs only itself.
  void DecodeEach(void (ModelBuilder::*read)(std::uint64_t, const ObjectHead&),
                  std::optional<ObjectType> only = std::nullopt) {
    for (const auto& entry : heads_) {
      const std::uint64_t handle = entry.first;
      const ObjectHead& head = entry.second;  // named, not bound, so that the lambda may capture it
      if (only && static_cast<ObjectType>(head.type) != *only) continue;
      if (!undecoded_.contains(handle)) Decoding(handle, head.type, [&] { (this->*read)(handle, head); });
    }
  }

  void ReadAppIdName(std::uint64_t handle, const ObjectHead&) { names_[handle] = RecordOf<AppIdFields>(handle).name; }

  void ReadRecord(std::uint64_t handle, const ObjectHead& head) {
    switch (static_cast<ObjectType>(head.type)) {
      case ObjectType::Linetype: {
        const auto f = RecordOf<LinetypeFields>(handle);
        auto record = std::make_unique<kit::Linetype>();
        Common(*record, head, f);
        record->description = f.description;
        record->patternLength = f.patternLength;
        for (const auto& d : f.dashes) {
          kit::Linetype::Element e;
          e.length = d.length;
          e.complexType = static_cast<std::int16_t>(d.shapeFlags);
          e.shapeNumber = static_cast<std::int16_t>(d.shapeNumber);
          e.style = kit::Handle(d.style);
          e.scale = d.scale;
          e.rotation = d.rotation;
          e.offsetX = d.offsetX;
          e.offsetY = d.offsetY;
          record->elements.push_back(e);
        }
        names_[handle] = f.name;
        db_->linetypes.Add(std::move(record));
        break;
      }
      case ObjectType::Style: {
        const auto f = RecordOf<StyleFields>(handle);
        auto record = std::make_unique<kit::TextStyle>();
        Common(*record, head, f);
        record->fixedHeight = f.fixedHeight;
        record->widthFactor = f.widthFactor;
        record->oblique = f.oblique;
        record->lastHeight = f.lastHeight;
        record->generation = f.generation;
        record->fontFile = f.font;
        record->bigFontFile = f.bigFont;
        if (f.shapeFile) record->flags |= 1;
        if (f.vertical) record->flags |= 4;
        names_[handle] = f.name;
        db_->textStyles.Add(std::move(record));
        break;
      }
      case ObjectType::Vport: {
        // Every view of the table, so that a drawing whose model space is split keeps each; a save in the file's
        // version keeps their bits, and one in another version reads the fields the model lacks from the file.
        const auto f = RecordOf<VportFields>(handle);
        auto record = std::make_unique<kit::ViewportRecord>();
        Common(*record, head, f);
        record->lowerLeft = P(f.lowerLeft), record->upperRight = P(f.upperRight), record->center = P(f.viewCenter);
        record->viewDirection = P(f.viewDirection), record->target = P(f.viewTarget);
        record->height = f.viewHeight, record->aspectRatio = f.aspectRatio;
        // The model holds one view of a name: the views past the first of a model space split in several are not.
        if (db_->viewports.Add(std::move(record)) == nullptr) splitViews_.push_back(handle);
        break;
      }
      case ObjectType::AppId: {
        const auto f = RecordOf<AppIdFields>(handle);
        auto record = std::make_unique<kit::AppId>();
        Common(*record, head, f);
        names_[handle] = f.name;
        db_->appIds.Add(std::move(record));
        break;
      }
      case ObjectType::BlockHeader: {
        const auto f = RecordOf<BlockHeaderFields>(handle);
        names_[handle] = BlockName(f);
        break;
      }
      case ObjectType::DimStyle: {
        // The model holds a dimension style by its name; its variables stay in the file, where a save finds
        // them by the style's handle.
        const auto f = RecordOf<RecordFields>(handle);
        auto record = std::make_unique<kit::OtherRecord>();
        Common(*record, head, f);
        names_[handle] = f.name;
        db_->dimStyles.Add(std::move(record));
        break;
      }
      // The tables' own objects, so that a save keeps them.
      case ObjectType::BlockControl:
        db_->blocks.table.handle = kit::Handle(handle);
        break;
      case ObjectType::LayerControl:
        db_->layers.table.handle = kit::Handle(handle);
        break;
      case ObjectType::StyleControl:
        db_->textStyles.table.handle = kit::Handle(handle);
        break;
      case ObjectType::LinetypeControl:
        db_->linetypes.table.handle = kit::Handle(handle);
        break;
      case ObjectType::ViewControl:
        db_->views.table.handle = kit::Handle(handle);
        break;
      case ObjectType::UcsControl:
        db_->ucss.table.handle = kit::Handle(handle);
        break;
      case ObjectType::VportControl:
        db_->viewports.table.handle = kit::Handle(handle);
        break;
      case ObjectType::AppIdControl:
        db_->appIds.table.handle = kit::Handle(handle);
        break;
      case ObjectType::DimStyleControl:
        db_->dimStyles.table.handle = kit::Handle(handle);
        break;
      default:
        break;
    }
  }

  void ReadLayer(std::uint64_t handle, const ObjectHead& head) {
    const auto f = RecordOf<LayerFields>(handle);
    auto layer = std::make_unique<kit::Layer>();
    Common(*layer, head, f);
    layer->color = ToColor(f.colour);
    layer->off = (f.flags & 2) || layer->color.index < 0;
    if (layer->color.index < 0) layer->color.index = static_cast<std::int16_t>(-layer->color.index);
    layer->flags = static_cast<std::int16_t>(layer->flags | ((f.flags & 1) ? kit::Layer::Frozen : 0) |
                                             ((f.flags & 4) ? kit::Layer::FrozenInNewViewports : 0) |
                                             ((f.flags & 8) ? kit::Layer::Locked : 0));
    layer->plottable = (f.flags & 16) != 0;
    if (AtLeast(c_.version, Version::R2000)) {
      layer->lineWeight = LineWeightFromIndex(static_cast<std::uint8_t>((f.flags >> 5) & 0x1F));
    }
    layer->linetype = NameOf(f.linetype, "Continuous");
    layer->plotStyle = kit::Handle(f.plotStyle);
    layer->material = kit::Handle(f.material);
    // The description travels as extended data, in DWG as in DXF.
    if (const kit::XData* x = layer->FindXData("AcAecLayerStandard"); x && x->items.size() >= 2) {
      if (const auto* text = std::get_if<std::string>(&x->items[1].value)) layer->description = *text;
    }
    names_[handle] = f.name;
    db_->layers.Add(std::move(layer));
  }

  std::string NameOf(std::uint64_t handle, std::string_view fallback) const {
    const auto found = names_.find(handle);
    return found != names_.end() ? found->second : std::string(fallback);
  }

  struct BlockEntityName {
    std::string name;
    template <class A>
    void Fields(A& a) {
      a.T(name);
    }
  };

  // Anonymous blocks and the paper spaces after the first keep only the stem of their name in the record ("*D",
  // "*Paper_Space"); their BLOCK entity holds the whole name, which tells them apart ("*D3", "*Paper_Space0").
  std::string BlockName(const BlockHeaderFields& record) {
    if (heads_.Find(record.block) == heads_.end()) return record.name;
    const std::string whole = Fields<BlockEntityName>(record.block).name;
    const bool longer = whole.size() > record.name.size() &&
                        EqualsNoCase(std::string_view(whole).substr(0, record.name.size()), record.name);
    return longer ? whole : record.name;
  }

  void ReadBlocks() {
    DecodeEach(&ModelBuilder::ReadBlockRecord, ObjectType::BlockHeader);
    PlaceEntities();
  }

  void ReadBlockRecord(std::uint64_t handle, const ObjectHead& head) {
    const auto f = RecordOf<BlockHeaderFields>(handle);
    auto block = std::make_unique<kit::BlockRecord>();
    Common(*block, head, f);
    block->name = names_.at(handle);
    block->blockFlags = static_cast<std::int16_t>((f.anonymous ? 1 : 0) | (f.hasAttributes ? 2 : 0) |
                                                  (f.isXref ? 4 : 0) | (f.isOverlay ? 8 : 0));
    block->basePoint = P(f.basePoint);
    block->description = f.description;
    block->xrefPath = f.xrefPath;
    block->layout = kit::Handle(f.layout);
    block->insertUnits = static_cast<std::int16_t>(f.insertUnits);
    block->explodable = f.explodable;
    block->preview = f.preview;
    block->begin.handle = kit::Handle(f.block);
    block->begin.owner = block->handle;
    block->end.handle = kit::Handle(f.endBlock);
    block->end.owner = block->handle;
    if (const auto it = heads_.Find(f.block); it != heads_.end()) {
      block->blockLayer = NameOf(it->second.layer, "0");
    }
    blockHandles_[block->name] = handle;
    kit::BlockRecord* added = db_->blocks.Add(std::move(block));
    if (added != nullptr) {
      blocks_[handle] = added;
      if (AtLeast(c_.version, Version::R2004)) owned_[handle] = f.entities;
      if (added->IsModelSpace()) modelSpace_ = handle;
      // Entities that say paper space are in the one named so whole, where later layouts are "*Paper_Space0" and
      // on; a file may list that one after them.
      const auto whole = [](const kit::BlockRecord& b) { return EqualsNoCase(b.name, "*Paper_Space"); };
      if (added->IsPaperSpace() && (paperSpace_ == 0 || (whole(*added) && !whole(*blocks_.at(paperSpace_))))) {
        paperSpace_ = handle;
      }
    }
  }

  void PlaceEntities() {
    // From 2004 on a block lists the entities it owns, in drawing order: that list decides.
    std::unordered_map<std::uint64_t, std::uint64_t> placed;  // entity, block
    if (!owned_.empty()) placed.reserve(heads_.end() - heads_.begin());
    for (const auto& [blockHandle, list] : owned_) {
      kit::BlockRecord* block = blocks_.at(blockHandle);
      for (std::uint64_t handle : list) {
        const auto head = heads_.Find(handle);
        if (head == heads_.end() || IsSubEntity(head->second.type)) continue;  // an unreadable head is counted
        if (!head->second.isEntity) {
          Unplaced(handle, head->second.type, "is not an entity, though block {:X} lists it", blockHandle);
          continue;
        }
        if (const auto [where, first] = placed.emplace(handle, blockHandle); !first) {
          // A damaged list: the entity stays in the block that listed it first, rather than the drawing being lost.
          db_->warnings.push_back(fmt::format("entity {:X} is listed by blocks {:X} and {:X}; it is kept in {:X}",
                                              handle, where->second, blockHandle, where->second));
          continue;
        }
        std::unique_ptr<kit::Entity> entity;
        if (!Decoding(handle, head->second.type, [&] { entity = MakeEntity(handle, head->second); })) continue;
        entity->owner = kit::Handle(blockHandle);
        entity->paperSpace = block->IsPaperSpace();
        block->entities.push_back(std::move(entity));
      }
    }
    // Otherwise entities name their block, or say model or paper space.
    for (const auto& entry : heads_) {
      const std::uint64_t handle = entry.first;
      const ObjectHead& head = entry.second;  // named, not bound, so that lambdas may capture it
      if (!head.isEntity || IsSubEntity(head.type) || placed.contains(handle)) continue;
      if (!owned_.empty() && (head.entityMode != 0 || owned_.contains(head.owner))) continue;  // not in its list
      std::uint64_t owner = head.owner;
      if (head.entityMode == 2) owner = modelSpace_;
      if (head.entityMode == 1) owner = paperSpace_;
      const auto block = blocks_.find(owner);
      if (block == blocks_.end()) continue;  // BLOCK, ENDBLK or an entity of no block: not drawn
      std::unique_ptr<kit::Entity> entity;
      if (!Decoding(handle, head.type, [&] { entity = MakeEntity(handle, head); }) || !entity) continue;
      placed.emplace(handle, owner);
      entity->owner = kit::Handle(owner);
      entity->paperSpace = head.entityMode == 1;
      block->second->entities.push_back(std::move(entity));
    }
    // What neither way placed of a space or a block is counted, so that no entity of the file's drawing is passed
    // over in silence. An object of an entity's class that names no block (a plot setting of a layout) is no part
    // of one.
    for (const auto& [handle, head] : heads_) {
      if (!head.isEntity || IsSubEntity(head.type) || placed.contains(handle) || undecoded_.contains(handle)) continue;
      if (head.entityMode != 0) {
        Unplaced(handle, head.type, "says it is in {} space, whose block does not list it",
                 head.entityMode == 1 ? "paper" : "model");
      } else if (blocks_.contains(head.owner)) {
        Unplaced(handle, head.type, "names block {:X}, which does not list it", head.owner);
      }
    }
  }

  // An entity that no block holds is not drawn; it is counted by kind, with the reason of the first of its kind.
  template <class... Args>
  void Unplaced(std::uint64_t handle, std::uint16_t type, fmt::format_string<Args...> reason, Args&&... args) {
    const std::string_view name = TypeName(type, c_.classes);
    UndecodedKind& kind = unplacedKinds_[name.empty() ? fmt::format("type {}", type) : std::string(name)];
    kind.handles.push_back(handle);
    if (kind.reason.empty())
      kind.reason = fmt::format("{:X} ", handle) + fmt::format(reason, std::forward<Args>(args)...);
  }

  void WarnUnplaced() {
    for (const auto& [name, kind] : unplacedKinds_) {
      const std::string handles = ListedHandles(kind.handles);
      const bool one = kind.handles.size() == 1;
      db_->warnings.push_back(fmt::format("{} {} object{} in no block {} not drawn (handle{} {}): {}",
                                          kind.handles.size(), name, one ? "" : "s", one ? "is" : "are", one ? "" : "s",
                                          handles, kind.reason));
    }
  }

  // Image definitions, and the reactors by which they know their images, so that images keep what they show in a
  // drawing saved in another version.
  void ReadImageDefinitions() {
    for (const auto& entry : heads_) {
      const std::uint64_t handle = entry.first;
      const ObjectHead& head = entry.second;  // named, not bound, so that lambdas may capture it
      Decoding(handle, head.type, [&] { ReadImageObject(handle, head); });
    }
  }

  void ReadImageObject(std::uint64_t handle, const ObjectHead& head) {
    const std::string_view name = TypeName(head.type, c_.classes);
    if (name == "IMAGEDEF") {
      const auto f = Fields<ImageDefFields>(handle);
      auto def = std::make_unique<kit::ImageDef>();
      def->classVersion = static_cast<std::int32_t>(f.classVersion), def->fileName = f.fileName;
      def->sizePixels = P(f.size), def->pixelSize = P(f.pixelSize), def->loaded = f.loaded ? 1 : 0;
      def->resolutionUnits = f.resolutionUnits;
      AddObject(std::move(def), head);
    } else if (name == "IMAGEDEF_REACTOR") {
      auto reactor = std::make_unique<kit::UnknownObject>();
      reactor->dxfName = "IMAGEDEF_REACTOR";
      AddObject(std::move(reactor), head);
    }
  }

  void AddObject(std::unique_ptr<kit::DbObject> object, const ObjectHead& head) {
    object->handle = kit::Handle(head.handle);
    object->owner = kit::Handle(head.owner);
    Extras(*object, head);
    db_->objects.push_back(std::move(object));
  }

  static bool IsSubEntity(std::uint16_t type) {
    switch (static_cast<ObjectType>(type)) {
      case ObjectType::Attrib:
      case ObjectType::Block:
      case ObjectType::EndBlk:
      case ObjectType::SeqEnd:
      case ObjectType::Vertex2d:
      case ObjectType::Vertex3d:
      case ObjectType::VertexMesh:
      case ObjectType::VertexPface:
      case ObjectType::VertexPfaceFace:
        return true;
      default:
        return false;
    }
  }

  void CommonEntity(kit::Entity& e, const ObjectHead& head) {
    e.handle = kit::Handle(head.handle);
    e.invisible = head.invisibility & 1;
    e.lineWeight = LineWeightFromIndex(head.lineWeight);
    e.color = head.colourBook != 0 ? BookColour(head) : ToColor(head.colour);
    e.linetypeScale = head.linetypeScale;
    e.layer = NameOf(head.layer, "0");
    if (AtLeast(c_.version, Version::R2000)) {
      static constexpr const char* kFixed[3] = {"ByLayer", "ByBlock", "Continuous"};
      e.linetype = head.linetypeFlags == 3 ? NameOf(head.linetype, "ByLayer") : kFixed[head.linetypeFlags];
    } else {
      e.linetype = head.linetypeByLayer ? "ByLayer" : NameOf(head.linetype, "ByLayer");
    }
    Extras(e, head);
  }

  // The colour of the colour object an entity names, each object read once. An object that cannot be read costs
  // the entity only its colour's name and true colour: it keeps the index stored beside the handle, and is counted.
  kit::Color BookColour(const ObjectHead& head) {
    auto [known, first] = bookColours_.try_emplace(head.colourBook);
    if (first) {
      try {
        const auto record = c_.objects.find(head.colourBook);
        if (record == c_.objects.end()) throw FormatError("no such object");
        OpenObject object(c_, record->second);
        if (object.TypeName() != "DBCOLOR") throw FormatError(fmt::format("a {} object", object.TypeName()));
        ColourObjectFields f;
        object.Read(f);
        known->second = f;
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        // counted below, with the entities that name it
      }
    }
    if (!known->second) {
      unreadColours_.push_back(head.handle);
      return ToColor(head.colour);
    }
    return ColourOfObject(*known->second, head.colour.index);
  }

  void WarnUnreadColours() {
    if (unreadColours_.empty()) return;
    const std::string handles = ListedHandles(unreadColours_);
    const bool one = unreadColours_.size() == 1;
    db_->warnings.push_back(fmt::format(
        "{} entit{} name{} a colour object that cannot be read and keep{} the index colour stored beside it (handle{} "
        "{})",
        unreadColours_.size(), one ? "y" : "ies", one ? "s" : "", one ? "s" : "", one ? "" : "s", handles));
  }

  static void SetText(kit::TextData& t, const TextFields& f,
                      const std::unordered_map<std::uint64_t, std::string>& names) {
    t.insertion = {f.insertion.x, f.insertion.y, f.elevation};
    t.alignment = {f.alignment.x, f.alignment.y, f.elevation};
    t.height = f.height;
    t.rotation = f.rotation;
    t.widthFactor = f.widthFactor;
    t.oblique = f.oblique;
    t.thickness = f.thickness;
    t.value = f.text;
    const auto style = names.find(f.style);
    t.style = style != names.end() ? style->second : "Standard";
    t.generation = static_cast<std::int16_t>(f.generation);
    t.horizontal = static_cast<std::int16_t>(f.horizontal);
    t.vertical = static_cast<std::int16_t>(f.vertical);
    t.normal = P(f.normal);
  }

  std::unique_ptr<kit::Entity> MakeEntity(std::uint64_t handle, const ObjectHead& head) {
    std::unique_ptr<kit::Entity> made = MakeGeometry(handle, head);
    if (made) CommonEntity(*made, head);
    return made;
  }

  std::unique_ptr<kit::Entity> MakeGeometry(std::uint64_t handle, const ObjectHead& head) {
    switch (static_cast<ObjectType>(head.type)) {
      case ObjectType::Line: {
        const auto f = Fields<LineFields>(handle);
        auto e = std::make_unique<kit::Line>();
        e->start = P(f.start), e->end = P(f.end), e->thickness = f.thickness, e->normal = P(f.normal);
        return e;
      }
      case ObjectType::Circle: {
        const auto f = Fields<CircleFields>(handle);
        auto e = std::make_unique<kit::Circle>();
        e->center = P(f.center), e->radius = f.radius, e->thickness = f.thickness, e->normal = P(f.normal);
        return e;
      }
      case ObjectType::Arc: {
        const auto f = Fields<ArcFields>(handle);
        auto e = std::make_unique<kit::Arc>();
        e->center = P(f.center), e->radius = f.radius, e->thickness = f.thickness, e->normal = P(f.normal);
        e->startAngle = f.startAngle, e->endAngle = f.endAngle;
        return e;
      }
      case ObjectType::Point: {
        const auto f = Fields<PointFields>(handle);
        auto e = std::make_unique<kit::PointEntity>();
        e->position = P(f.position), e->thickness = f.thickness, e->normal = P(f.normal), e->xAxisAngle = f.xAxisAngle;
        return e;
      }
      case ObjectType::Ellipse: {
        const auto f = Fields<EllipseFields>(handle);
        auto e = std::make_unique<kit::Ellipse>();
        e->center = P(f.center), e->majorAxis = P(f.majorAxis), e->normal = P(f.normal), e->ratio = f.ratio;
        e->startParam = f.startParam, e->endParam = f.endParam;
        return e;
      }
      case ObjectType::Ray: {
        const auto f = Fields<RayFields>(handle);
        auto e = std::make_unique<kit::Ray>();
        e->base = P(f.base), e->direction = P(f.direction);
        return e;
      }
      case ObjectType::XLine: {
        const auto f = Fields<RayFields>(handle);
        auto e = std::make_unique<kit::XLine>();
        e->base = P(f.base), e->direction = P(f.direction);
        return e;
      }
      case ObjectType::Solid:
      case ObjectType::Trace: {
        const auto f = Fields<SolidFields>(handle);
        std::array<kit::Point3, 4> corners;
        for (int i = 0; i < 4; ++i) corners[i] = {f.corners[i].x, f.corners[i].y, f.elevation};
        if (head.type == static_cast<std::uint16_t>(ObjectType::Solid)) {
          auto e = std::make_unique<kit::Solid>();
          e->corners = corners, e->thickness = f.thickness, e->normal = P(f.normal);
          return e;
        }
        auto e = std::make_unique<kit::Trace>();
        e->corners = corners, e->thickness = f.thickness, e->normal = P(f.normal);
        return e;
      }
      case ObjectType::Face3d: {
        const auto f = Fields<Face3dFields>(handle);
        auto e = std::make_unique<kit::Face3d>();
        for (int i = 0; i < 4; ++i) e->corners[i] = P(f.corners[i]);
        e->invisibleEdges = static_cast<std::int16_t>(f.invisibleEdges);
        return e;
      }
      case ObjectType::Text: {
        const auto f = Fields<TextFields>(handle);
        auto e = std::make_unique<kit::Text>();
        SetText(e->text, f, names_);
        return e;
      }
      case ObjectType::AttDef: {
        AttribFields start;
        start.definition = true;
        const auto f = Fields<AttribFields>(handle, start);
        auto e = std::make_unique<kit::AttDef>();
        SetText(e->text, f, names_);
        e->tag = f.tag, e->prompt = f.prompt, e->flags = f.flags;
        e->fieldLength = static_cast<std::int16_t>(f.fieldLength);
        return e;
      }
      case ObjectType::MText: {
        const auto f = Fields<MTextFields>(handle);
        auto e = std::make_unique<kit::MText>();
        e->insertion = P(f.insertion), e->normal = P(f.normal), e->xDirection = P(f.xAxis);
        e->height = f.height, e->referenceWidth = f.rectWidth, e->lineSpacingFactor = f.lineSpacing;
        e->attachment = static_cast<std::int16_t>(f.attachment);
        e->drawingDirection = static_cast<std::int16_t>(f.direction);
        e->lineSpacingStyle = static_cast<std::int16_t>(f.lineSpacingStyle);
        e->value = f.text;
        e->style = NameOf(f.style, "Standard");
        e->backgroundFlags = static_cast<std::int32_t>(f.background);
        e->backgroundScale = f.backgroundScale;
        e->backgroundColour = ToColor(f.backgroundColour);
        e->backgroundTransparency = static_cast<std::int32_t>(f.backgroundTransparency);
        return e;
      }
      case ObjectType::Insert:
      case ObjectType::MInsert: {
        InsertFields start;
        start.multiple = head.type == static_cast<std::uint16_t>(ObjectType::MInsert);
        const auto f = Fields<InsertFields>(handle, start);
        auto e = std::make_unique<kit::Insert>();
        e->blockName = NameOf(f.block, "");
        e->insertion = P(f.insertion), e->scale = P(f.scale), e->rotation = f.rotation, e->normal = P(f.normal);
        e->columnCount = static_cast<std::int16_t>(f.columns), e->rowCount = static_cast<std::int16_t>(f.rows);
        e->columnSpacing = f.columnSpacing, e->rowSpacing = f.rowSpacing;
        e->seqEndHandle = kit::Handle(f.seqEnd);
        for (std::uint64_t child : children_[handle]) {
          const auto it = heads_.Find(child);
          if (it == heads_.end() || it->second.type != static_cast<std::uint16_t>(ObjectType::Attrib)) continue;
          const auto a = Fields<AttribFields>(child);
          kit::Attrib attrib;
          CommonEntity(attrib, it->second);
          attrib.owner = kit::Handle(handle);
          SetText(attrib.text, a, names_);
          attrib.tag = a.tag, attrib.flags = a.flags;
          attrib.fieldLength = static_cast<std::int16_t>(a.fieldLength);
          e->attributes.push_back(std::move(attrib));
        }
        return e;
      }
      case ObjectType::Polyline2d:
      case ObjectType::Polyline3d:
      case ObjectType::PolylinePface:
      case ObjectType::PolylineMesh:
        return MakePolyline(handle, head);
      case ObjectType::Spline: {
        const auto f = Fields<SplineFields>(handle);
        auto e = std::make_unique<kit::Spline>();
        e->degree = static_cast<std::int16_t>(f.degree);
        e->flags = static_cast<std::int16_t>(8 | (f.closed ? kit::Spline::Closed : 0) |
                                             (f.periodic ? kit::Spline::Periodic : 0) |
                                             (f.rational ? kit::Spline::Rational : 0));
        e->knotTolerance = f.knotTolerance, e->controlTolerance = f.controlTolerance;
        e->fitTolerance = f.fitTolerance;
        e->startTangent = P(f.startTangent), e->endTangent = P(f.endTangent);
        e->knots = f.knots, e->weights = f.weights;
        for (const Point3& p : f.controlPoints) e->controlPoints.push_back(P(p));
        for (const Point3& p : f.fitPoints) e->fitPoints.push_back(P(p));
        return e;
      }
      default:
        break;
    }
    const std::string_view name = TypeName(head.type, c_.classes);
    if (name == "LWPOLYLINE") {
      const auto f = Fields<LwPolylineFields>(handle);
      auto e = std::make_unique<kit::LwPolyline>();
      e->flags = static_cast<std::int16_t>(((f.flags & 512) ? kit::LwPolyline::Closed : 0) |
                                           ((f.flags & 256) ? kit::LwPolyline::Plinegen : 0));
      e->constantWidth = f.constantWidth, e->elevation = f.elevation, e->thickness = f.thickness;
      e->normal = P(f.normal);
      for (const Point2& p : f.points) e->points.push_back(P(p));
      e->bulges = f.bulges;
      if (!e->bulges.empty()) e->bulges.resize(e->points.size(), 0.0);
      for (const auto& w : f.widths) e->widths.push_back({w.first, w.second});
      if (!e->widths.empty()) e->widths.resize(e->points.size());
      return e;
    }
    {
      OpenObject object(c_, c_.objects.at(handle));
      auto names = [&](std::uint64_t h, const char* fallback) { return NameOf(h, fallback); };
      if (auto imported = ImportEntity(object, c_, names)) return imported;
    }
    auto e = std::make_unique<kit::UnknownEntity>();
    e->dxfName = name.empty() ? fmt::format("DWG_TYPE_{}", head.type) : std::string(name);
    return e;
  }

  // What a polyline owns, in its own order, which handles need not follow where vertices were added later: from 2004
  // on its list of vertices gives it; before, its first vertex and each vertex's link to the next, as far as the
  // file stores links. What neither reaches follows in handle order.
  std::vector<std::uint64_t> VertexOrder(std::uint64_t polyline, const OwnedVertices& owned) {
    const std::vector<std::uint64_t>& children = children_[polyline];
    const std::set<std::uint64_t> mine(children.begin(), children.end());
    std::vector<std::uint64_t> order;
    std::set<std::uint64_t> placed;
    auto place = [&](std::uint64_t h) {
      if (!mine.contains(h) || !placed.insert(h).second) return false;
      order.push_back(h);
      return true;
    };
    if (AtLeast(c_.version, Version::R2004)) {
      for (std::uint64_t h : owned.vertices) place(h);
    } else if (!owned.vertices.empty()) {
      for (std::uint64_t h = owned.vertices.front(); place(h);) {
        const auto it = heads_.Find(h);
        if (it == heads_.end() || it->second.noLinks || h == owned.vertices.back()) break;
        h = it->second.next;
      }
    }
    for (std::uint64_t h : children) place(h);
    return order;
  }

  std::unique_ptr<kit::Entity> MakePolyline(std::uint64_t handle, const ObjectHead& head) {
    auto e = std::make_unique<kit::Polyline>();
    std::vector<std::uint64_t> order;
    switch (static_cast<ObjectType>(head.type)) {
      case ObjectType::Polyline3d: {
        const auto [f, owned] = Fields<OwningVertices<Polyline3dFields>>(handle);
        e->flags = static_cast<std::int16_t>((f.flags & 1 ? kit::Polyline::Closed : 0) | kit::Polyline::Is3d);
        e->curveType = f.curveFlags;
        order = VertexOrder(handle, owned);
        break;
      }
      case ObjectType::PolylinePface: {
        const auto [f, owned] = Fields<OwningVertices<PolyfaceFields>>(handle);
        e->flags = kit::Polyline::IsPolyface;
        e->meshM = static_cast<std::int16_t>(f.vertexCount), e->meshN = static_cast<std::int16_t>(f.faceCount);
        order = VertexOrder(handle, owned);
        break;
      }
      case ObjectType::PolylineMesh: {
        const auto [f, owned] = Fields<OwningVertices<PolygonMeshFields>>(handle);
        e->flags = static_cast<std::int16_t>(f.flags | kit::Polyline::Is3dMesh);
        e->curveType = static_cast<std::int16_t>(f.curveType);
        e->meshM = static_cast<std::int16_t>(f.mCount), e->meshN = static_cast<std::int16_t>(f.nCount);
        e->smoothM = static_cast<std::int16_t>(f.mDensity), e->smoothN = static_cast<std::int16_t>(f.nDensity);
        order = VertexOrder(handle, owned);
        break;
      }
      default: {
        const auto [f, owned] = Fields<OwningVertices<Polyline2dFields>>(handle);
        e->flags = static_cast<std::int16_t>(f.flags);
        e->curveType = static_cast<std::int16_t>(f.curveType);
        e->defaultStartWidth = f.startWidth, e->defaultEndWidth = f.endWidth, e->thickness = f.thickness;
        e->elevation = {0, 0, f.elevation};
        e->normal = P(f.normal);
        order = VertexOrder(handle, owned);
        break;
      }
    }
    for (std::uint64_t child : order) {
      const auto it = heads_.Find(child);
      if (it == heads_.end()) continue;
      kit::Vertex v;
      v.handle = kit::Handle(child);
      switch (static_cast<ObjectType>(it->second.type)) {
        case ObjectType::Vertex2d: {
          const auto f = Fields<Vertex2dFields>(child);
          v.position = P(f.position), v.startWidth = f.startWidth, v.endWidth = f.endWidth, v.bulge = f.bulge;
          v.tangent = f.tangent, v.flags = f.flags;
          break;
        }
        case ObjectType::Vertex3d: {
          const auto f = Fields<Vertex3dFields>(child);
          v.position = P(f.position), v.flags = static_cast<std::int16_t>(f.flags | kit::Vertex::Polyline3d);
          break;
        }
        case ObjectType::VertexMesh:
        case ObjectType::VertexPface: {
          // The flags are stored as a polyface or mesh vertex has them, so they say which it is.
          const auto f = Fields<Vertex3dFields>(child);
          v.position = P(f.position), v.flags = f.flags;
          break;
        }
        case ObjectType::VertexPfaceFace: {
          const auto f = Fields<FaceRecordFields>(child);
          v.flags = kit::Vertex::PolyfaceMesh;
          std::copy(f.vertices.begin(), f.vertices.end(), v.faceIndex);
          break;
        }
        case ObjectType::SeqEnd:
          e->seqEndHandle = kit::Handle(child);
          continue;
        default:
          continue;
      }
      e->vertices.push_back(v);
    }
    return e;
  }

  const Container& c_;
  std::unique_ptr<Database> db_;
  HeadTable heads_;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> children_;
  std::unordered_map<std::uint64_t, std::string> names_;
  std::map<std::string, std::uint64_t> blockHandles_;
  std::unordered_map<std::uint64_t, kit::BlockRecord*> blocks_;
  std::map<std::uint64_t, std::vector<std::uint64_t>> owned_;
  std::uint64_t modelSpace_ = 0, paperSpace_ = 0;
  std::set<std::uint64_t> undecoded_;
  std::vector<std::uint64_t> splitViews_;  // views of a name the model already holds
  std::map<std::string, UndecodedKind> undecodedKinds_;
  std::map<std::string, UndecodedKind> unplacedKinds_;  // entities no block holds, by kind
  std::unordered_map<std::uint64_t, std::optional<ColourObjectFields>> bookColours_;  // by the colour object
  std::vector<std::uint64_t> unreadColours_;  // entities whose colour object could not be read
};

}  // namespace

std::unique_ptr<Database> KeepSource(DwgDrawing drawing) {
  drawing.database->codecState = std::make_unique<SourceContainer>(std::move(drawing.source));
  return std::move(drawing.database);
}

DwgDrawing ReadDwg(std::span<const std::uint8_t> file) {
  DwgDrawing drawing;
  drawing.source = ReadContainer(file);
  ModelBuilder builder(drawing.source);
  drawing.database = builder.Build();
  drawing.source.undecoded = builder.TakeUndecoded();
  for (const auto& block : drawing.database->blocks) {
    // Blocks list their entities mostly in handle order, so each insertion is mostly at the end.
    for (const auto& e : block->entities)
      drawing.source.modelled.insert(drawing.source.modelled.end(), e->handle.value);
  }
  return drawing;
}

DwgDrawing ReadDwgFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw FormatError(fmt::format("cannot open {}", path.string()));
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    throw FormatError(fmt::format("cannot read {}", path.string()));
  }
  return ReadDwg(bytes);
}

std::vector<std::string> LeaveOutSettingsBeyond(Database& db, kit::Version version) {
  const auto from = VersionFromCode(kit::VersionText(db.fileVersion));
  const auto to = VersionFromCode(kit::VersionText(version));
  if (db.fileType != 0 || !from || !to) return {};
  std::vector<std::string> warnings;
  std::vector<std::string> trueColours;
  for (HeaderVariable& v : db.header) {
    if (std::erase_if(v.values, [](const Tag& t) { return t.code == 420; }) > 0)
      trueColours.push_back(v.name.substr(1));
  }
  if (!trueColours.empty()) {
    warnings.push_back(
        fmt::format("the true colour of {} header variable{} left out of the DXF {} file, which gives {} "
                    "by colour index: {}",
                    trueColours.size(), trueColours.size() == 1 ? "" : "s", VersionName(*to),
                    trueColours.size() == 1 ? "it" : "them", fmt::join(trueColours, ", ")));
  }
  const std::vector<std::string> kept = HeaderVariables::Settings(*to);
  std::set<std::string> held(kept.begin(), kept.end());
  std::set<std::string> beyond;
  for (const std::string& name : HeaderVariables::Settings(*from)) {
    if (!held.contains(name)) beyond.insert("$" + name);
  }
  if (beyond.contains("$FLAGS")) {
    beyond.erase("$FLAGS");
    for (const char* part :
         {"$CELWEIGHT", "$ENDCAPS", "$JOINSTYLE", "$LWDISPLAY", "$XEDIT", "$EXTNAMES", "$PSTYLEMODE", "$OLESTARTUP"}) {
      beyond.insert(part);
    }
  }
  std::vector<std::string> left;
  std::erase_if(db.header, [&](const HeaderVariable& v) {
    if (!beyond.contains(v.name)) return false;
    left.push_back(v.name.substr(1));
    return true;
  });
  if (!left.empty()) {
    warnings.push_back(fmt::format("{} header variable{} left out of the DXF {} file, which has no place for {}: {}",
                                   left.size(), left.size() == 1 ? "" : "s", VersionName(*to),
                                   left.size() == 1 ? "it" : "them", fmt::join(left, ", ")));
  }
  return warnings;
}

}  // namespace mbx::kit::dwg
