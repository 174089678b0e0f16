#include "kit/dwg/objects_as_dxf.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "base/byte_cursor.h"
#include "kit/dwg/container/header_variables.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/model/left_out.h"
#include "kit/dwg/objects/extended_data.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/tags/dim_assoc.h"
#include "kit/dwg/tags/field_tags.h"
#include "kit/dwg/tags/history_tags.h"
#include "kit/dwg/tags/leader_context.h"
#include "kit/dwg/tags/object_tags.h"
#include "kit/dwg/tags/table_content_tags.h"
#include "kit/model/block_entities.h"
#include "kit/model/curve_entities.h"

namespace mbx::kit::dwg {

std::set<std::uint64_t> HandlesOf(const Database& db) {
  std::set<std::uint64_t> held;
  const auto add = [&](const kit::ObjectBase& o) { held.insert(o.handle.value); };
  const auto table = [&](const auto& t) {
    add(t.table);
    for (const auto& r : t) add(*r);
  };
  table(db.viewports), table(db.linetypes), table(db.layers), table(db.textStyles), table(db.views);
  table(db.ucss), table(db.appIds), table(db.dimStyles), table(db.blocks);
  for (const auto& block : db.blocks) {
    add(block->begin), add(block->end);
    for (const auto& e : block->entities) {
      add(*e);
      if (const auto* insert = kit::As<kit::Insert>(e.get())) {
        for (const kit::Attrib& a : insert->attributes) add(a);
        if (!insert->attributes.empty()) held.insert(insert->seqEndHandle.value);
      }
      if (const auto* polyline = kit::As<kit::Polyline>(e.get())) {
        for (const kit::Vertex& v : polyline->vertices) held.insert(v.handle.value);
        held.insert(polyline->seqEndHandle.value);
      }
    }
    for (const auto& d : block->dependents) add(*d.entity);
  }
  for (const auto& o : db.objects) add(*o);
  held.erase(0);
  return held;
}

namespace {

// The kinds placed here, each as the model's class or as its tags.
constexpr std::string_view kPlaced[] = {
    "DICTIONARY",
    "ACDBDICTIONARYWDFLT",
    "LAYOUT",
    "MLINESTYLE",
    "XRECORD",
    "SCALE",
    "DICTIONARYVAR",
    "GROUP",
    "RASTERVARIABLES",
    "WIPEOUTVARIABLES",
    "MLEADERSTYLE",
    "VISUALSTYLE",
    "MATERIAL",
    "TABLESTYLE",
    "CELLSTYLEMAP",
    "SORTENTSTABLE",
    "SUN",
    "DATATABLE",
    "ACDBPLACEHOLDER",
    "TABLECONTENT",
    "TABLEGEOMETRY",
    "ACDB_LEADEROBJECTCONTEXTDATA_CLASS",
    "FIELD",
    "FIELDLIST",
    "DIMASSOC",
};

bool Placed(std::string_view name) {
  return std::find(std::begin(kPlaced), std::end(kPlaced), name) != std::end(kPlaced) || IsHistoryKind(name);
}

// Whether a tag of the code names an object: the codes of handles but 5 and 105, which give an object's own handle
// or, after its subclass, a value such as the handle an entity sorts as.
bool IsLink(int code) {
  return (code >= 320 && code <= 369) || (code >= 390 && code <= 399) || code == 480 || code == 481;
}

// A reason that the list of an object could not be read fully, thrown where it reads less than the object holds.
struct ReadShort : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Placing {
 public:
  Placing(Database& db, const Container& source, Version to)
      : db_(db), source_(source), to_(to), model_(HandlesOf(db)) {}

  PlacedObjects Run() {
    Choose();
    Build();
    for (const auto& [handle, name] : IncompleteHistories(built_, [this](std::uint64_t h) { return Present(h); })) {
      LeaveOut(handle, name, "it owns a part of a solid's history that is left out, and a history goes whole");
    }
    LeaveOutWhatTheLeftOutOwn();
    Relink();
    Insert();
    return {Sentences(), std::move(leftOut_)};
  }

 private:
  struct Candidate {
    std::uint64_t handle;
    std::string name;
  };

  // The file's objects that the model lacks and that are not entities, each placed or left out by its kind.
  void Choose() {
    for (const auto& [handle, record] : source_.objects) {
      if (model_.contains(handle)) continue;
      std::string name;
      try {
        OpenObject object(source_, record);
        if (object.Head().isEntity) continue;  // the entities' own business
        name = std::string(object.TypeName());
      } catch (const std::exception&) {
        continue;  // counted with the other objects the DXF lacks
      }
      // A kind that the version cannot hold is left out for that reason, whether or not it is written here.
      const ObjectKind* kind = FindObjectKind(name);
      if (kind != nullptr && !kind->HeldBy(to_)) {
        LeaveOut(handle, name,
                 kind->since ? fmt::format("the kind is written only from DXF {} on, the first version known to hold "
                                           "it",
                                           VersionName(*kind->since))
                             : std::string("the kind came after 2007, the last version written here"));
        continue;
      }
      if (!Placed(name)) continue;
      if (kind != nullptr && !kind->Translates(source_.version)) {
        LeaveOut(handle, name,
                 fmt::format("the kind is laid out otherwise in a DWG {}, which is not read here",
                             VersionName(source_.version)));
        continue;
      }
      chosen_.push_back({handle, std::move(name)});
      placing_.insert(handle);
    }
  }

  void Build() {
    for (const Candidate& c : chosen_) {
      try {
        OpenObject object(source_, source_.objects.at(c.handle));
        std::unique_ptr<kit::DbObject> placed = Make(c.name, object);
        const ObjectHead& head = object.Head();
        placed->handle = kit::Handle(head.handle), placed->owner = kit::Handle(head.owner);
        Extras(*placed, head);
        built_.push_back(std::move(placed));
      } catch (const NotHeld& x) {
        LeaveOut(c.handle, c.name, x.what());
      } catch (const std::exception& x) {
        LeaveOut(c.handle, c.name, fmt::format("its fields cannot be read here: {}", x.what()));
      }
    }
  }

  template <class F>
  static F Read(OpenObject& object) {
    F f{};
    const std::uint64_t left = object.Read(f);
    if (left != 0 || object.HandleBitsLeft() >= 8) {
      throw ReadShort(fmt::format("it holds more than its field list reads ({} data bits, {} handle bits)", left,
                                  object.HandleBitsLeft()));
    }
    return f;
  }

  std::unique_ptr<kit::DbObject> Make(const std::string& name, OpenObject& object) {
    const HeldObject held = [this](std::uint64_t h) { return Present(h); };
    if (name == "DICTIONARY" || name == "ACDBDICTIONARYWDFLT") {
      auto d = std::make_unique<kit::Dictionary>();
      d->dxfName = name;
      DictionaryWithDefaultFields f;
      if (name == "DICTIONARY") {
        static_cast<DictionaryFields&>(f) = Read<DictionaryFields>(object);
      } else {
        f = Read<DictionaryWithDefaultFields>(object);
      }
      const bool r14 = !AtLeast(source_.version, Version::R2000);
      d->hardOwner =
          r14 ? std::any_of(f.codes.begin(), f.codes.end(),
                            [](std::uint8_t c) { return c == static_cast<std::uint8_t>(RefCode::HardOwner); })
              : f.hardOwner != 0;
      d->cloning = static_cast<std::int16_t>(f.cloning);
      for (std::size_t i = 0; i < f.names.size() && i < f.items.size(); ++i) {
        d->entries.push_back({f.names[i], kit::Handle(f.items[i])});
      }
      if (name == "ACDBDICTIONARYWDFLT") {
        d->Extras().unknownTags = {{100, "AcDbDictionaryWithDefault"}, {340, kit::Handle(f.defaultEntry).Hex()}};
      }
      return d;
    }
    if (name == "LAYOUT") {
      const auto f = Read<LayoutFields>(object);
      auto l = std::make_unique<kit::Layout>();
      l->name = f.name, l->flags = static_cast<std::int16_t>(f.flags);
      l->tabOrder = static_cast<std::int16_t>(f.tabOrder);
      l->blockRecord = kit::Handle(f.blockRecord), l->lastViewport = kit::Handle(f.lastViewport);
      l->limitsMin = {f.limitsMin.x, f.limitsMin.y}, l->limitsMax = {f.limitsMax.x, f.limitsMax.y};
      l->extentsMin = {f.extentsMin.x, f.extentsMin.y, f.extentsMin.z};
      l->extentsMax = {f.extentsMax.x, f.extentsMax.y, f.extentsMax.z};
      l->Extras().unknownTags = LayoutTags(f, to_, held);
      return l;
    }
    if (name == "MLINESTYLE") return MLineStyleOf(Read<MLineStyleFields>(object));
    auto o = std::make_unique<kit::UnknownObject>();
    o->dxfName = name;
    kit::TagList tags;
    if (auto history = HistoryTagsOf(name, object, source_.version, to_, held)) {
      o->Extras().unknownTags = std::move(*history);
      return o;
    }
    if (name == "XRECORD") {
      tags = XrecordTags(Read<XrecordFields>(object), source_.version, to_, WindowsCodePage(source_.codePage), held);
    } else if (name == "SCALE") {
      tags = ScaleTags(Read<ScaleFields>(object));
    } else if (name == "DICTIONARYVAR") {
      tags = DictionaryVarTags(Read<DictionaryVarFields>(object));
    } else if (name == "GROUP") {
      tags = GroupTags(Read<GroupFields>(object), held);
    } else if (name == "RASTERVARIABLES") {
      tags = RasterVariablesTags(Read<RasterVariablesFields>(object));
    } else if (name == "WIPEOUTVARIABLES") {
      tags = WipeoutVariablesTags(Read<WipeoutVariablesFields>(object));
    } else if (name == "MLEADERSTYLE") {
      tags = MLeaderStyleTags(Read<MLeaderStyleFields>(object), held);
    } else if (name == "MATERIAL") {
      const auto f = Read<MaterialFields>(object);
      const MaterialFields plain;
      if (!AtLeast(to_, Version::R2007) &&
          std::tie(f.colourBleed, f.indirectBump, f.reflectance, f.transmittance) !=
              std::tie(plain.colourBleed, plain.indirectBump, plain.reflectance, plain.transmittance)) {
        ++unlitMaterials_;
      }
      tags = MaterialTags(f, to_);
    } else if (name == "CELLSTYLEMAP") {
      tags = CellStyleMapTags(Read<CellStyleMapFields>(object), held);
    } else if (name == "SUN") {
      tags = SunTags(Read<SunFields>(object));
    } else if (name == "DATATABLE") {
      tags = DataTableTags(Read<DataTableFields>(object), held);
    } else if (name == "SORTENTSTABLE") {
      tags = SortEntsTableTags(Read<SortEntsTableFields>(object), held);
    } else if (name == "TABLESTYLE") {
      tags = TableStyleTags(
          Read<TableStyleFields>(object), to_,
          [this](std::uint64_t h) {
            const std::string style = NameOf(db_.textStyles, h);
            return style.empty() ? std::string("Standard") : style;
          },
          indexedColours_, unformattedRows_);
    } else if (name == "TABLECONTENT" || name == "TABLEGEOMETRY") {
      tags = TableDataTags(name, object, held);
    } else if (name == "ACDB_LEADEROBJECTCONTEXTDATA_CLASS") {
      tags = LeaderContextTags(Read<LeaderContextFields>(object));
    } else if (name == "FIELD" || name == "FIELDLIST" || name == "DIMASSOC") {
      tags = FieldOrLinkTags(name, object, held);
    } else if (name == "VISUALSTYLE") {
      tags = VisualStyleTags(Read<VisualStyleFields>(object), indexedColours_);
    } else {
      (void)Read<BareObjectFields>(object);  // a placeholder holds nothing of its own
    }
    if (!tags.empty()) o->Extras().unknownTags = std::move(tags);
    return o;
  }

  // A table's content, in the form of its values that the DXF version holds, or its geometry.
  kit::TagList TableDataTags(const std::string& name, OpenObject& object, const HeldObject& held) {
    if (name == "TABLEGEOMETRY") return TableGeometryTags(Read<TableGeometryFields>(object), held);
    return TableContentTags(
        Read<TableContentFields>(object),
        {source_.version, to_, WindowsCodePage(source_.codePage), 30, held, object.Head().handle, {}});
  }

  // A field, the list of fields or a dimension's link, in the form of the version written and naming only what the
  // DXF holds: one that cannot be said so throws `NotHeld`, and is left out for that reason.
  kit::TagList FieldOrLinkTags(const std::string& name, OpenObject& object, const HeldObject& held) {
    KindTranslation t{source_.version, to_, WindowsCodePage(source_.codePage), 30, held, object.Head().handle, {}};
    if (name == "FIELDLIST") return FieldListTags(Read<FieldListFields>(object), held);
    if (name == "DIMASSOC") {
      auto f = Read<DimAssocFields>(object);
      f.Translate(t);
      return DimAssocTags(f, held);
    }
    auto f = Read<FieldFields>(object);
    t.written = [&](std::uint64_t h) { return held(h) && FieldSaid(h, {object.Head().handle}); };
    f.Translate(t);
    return FieldTags(f, to_, WindowsCodePage(source_.codePage), t.written);
  }

  // Whether the object of a handle, where it is a field, can be said in the version written, down the fields it owns
  // (of which one that owns a field above it cannot).
  bool FieldSaid(std::uint64_t h, std::set<std::uint64_t> above = {}) {
    const auto record = source_.objects.find(h);
    if (record == source_.objects.end()) return true;
    if (!above.insert(h).second) return false;
    try {
      OpenObject child(source_, record->second);
      if (child.TypeName() != "FIELD") return true;
      auto f = Read<FieldFields>(child);
      const HeldObject said = [&](std::uint64_t o) { return Present(o) && FieldSaid(o, above); };
      f.Translate({source_.version, to_, WindowsCodePage(source_.codePage), 30, said, h, {}});
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  // A multiline style's elements name their linetypes by index, of which only by layer and by block have names
  // that do not depend on the table's order.
  std::unique_ptr<kit::DbObject> MLineStyleOf(const MLineStyleFields& f) {
    auto m = std::make_unique<kit::MLineStyle>();
    m->name = f.name, m->description = f.description, m->flags = static_cast<std::int16_t>(f.flags);
    m->fillColor = f.fill.index, m->startAngle = f.startAngle, m->endAngle = f.endAngle;
    m->elements.clear();
    for (const MLineStyleFields::Element& e : f.elements) {
      std::string linetype = "BYLAYER";
      if (e.linetypeIndex == 32766) {
        linetype = "BYBLOCK";
      } else if (e.linetypeIndex != 32767) {
        ++byLayerElements_;
      }
      m->elements.push_back({e.offset, e.colour.index, linetype});
    }
    return m;
  }

  // The object's links and extended data, as the reader gives those of the records.
  void Extras(kit::DbObject& o, const ObjectHead& head) {
    for (std::uint64_t r : head.reactors) o.Extras().reactors.emplace_back(r);
    if (head.extensionDictionary != 0) o.Extras().extensionDictionary = kit::Handle(head.extensionDictionary);
    for (const ExtendedData& eed : head.extendedData) {
      kit::XData xdata;
      xdata.application = NameOf(db_.appIds, eed.application);
      if (xdata.application.empty()) {
        throw FormatError(
            fmt::format("it has extended data of application {:X}, which is not registered", eed.application));
      }
      xdata.items = DecodeExtendedData(eed.bytes, source_.version, WindowsCodePage(source_.codePage), 0,
                                       [&](std::uint64_t layer) {
                                         const std::string name = NameOf(db_.layers, layer);
                                         return name.empty() ? std::string("0") : name;
                                       });
      o.Extras().xdata.push_back(std::move(xdata));
    }
  }

  template <class Table>
  static std::string NameOf(const Table& table, std::uint64_t handle) {
    for (const auto& r : table) {
      if (r->handle.value == handle) return r->name;
    }
    return {};
  }

  // Whether the DXF holds the object of a handle, once placing is done: the model's, and those placed here that are
  // not left out.
  bool Present(std::uint64_t h) const {
    return h != 0 && (model_.contains(h) || (placing_.contains(h) && !leftOut_.contains(h)));
  }

  void LeaveOut(std::uint64_t handle, const std::string& name, std::string why) {
    leftOut_.insert(handle);
    auto& [count, first] = kinds_[name];
    if (count++ == 0) first = std::move(why);
  }

  // What an object left out owns goes with it, as does what any object of the file that the DXF lacks owns.
  void LeaveOutWhatTheLeftOutOwn() {
    std::set<std::uint64_t> gone = leftOut_;
    for (const auto& [handle, record] : source_.objects) {
      if (!model_.contains(handle) && !placing_.contains(handle)) gone.insert(handle);
    }
    owned_ = LeaveOutWhatTheyOwn(built_, gone, [&](const kit::DbObject& o) { leftOut_.insert(o.handle.value); });
    std::erase_if(built_, [&](const auto& o) { return leftOut_.contains(o->handle.value); });
  }

  // What names an object that the DXF lacks names it no more: a dictionary's entry, a link among the tags, an
  // extension dictionary, a reactor. The model's own entities and records are relinked alike, since their extension
  // dictionaries are placed here.
  void Relink() {
    for (auto& o : built_) {
      if (auto* d = kit::As<kit::Dictionary>(o.get())) {
        std::erase_if(d->entries, [&](const kit::Dictionary::Entry& e) { return !Present(e.object.value); });
      }
      if (auto* l = kit::As<kit::Layout>(o.get()); l != nullptr && !Present(l->lastViewport.value)) {
        l->lastViewport = {};
      }
      kit::ObjectExtras& extras = o->Extras();
      for (kit::Tag& t : extras.unknownTags) {
        if (!IsLink(t.code)) continue;
        const std::uint64_t h = kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value;
        if (h != 0 && !Present(h)) t.text = "0";
      }
      if (o->dxfName == "ACDBDICTIONARYWDFLT") {
        // The default is the first entry left where the one the file names is not.
        auto* d = kit::As<kit::Dictionary>(o.get());
        for (kit::Tag& t : extras.unknownTags) {
          if (t.code == 340 && t.text == "0" && !d->entries.empty()) t.text = d->entries.front().object.Hex();
        }
      }
      if (o->dxfName == "GROUP")
        std::erase_if(extras.unknownTags, [](const kit::Tag& t) { return t.code == 340 && t.text == "0"; });
      if (o->dxfName == "FIELDLIST") DropUnlinkedFields(extras.unknownTags);
      Unlink(extras);
    }
    const auto relink = [&](kit::ObjectBase& o) {
      if (o.extras) Unlink(*o.extras);
    };
    const auto table = [&](auto& t) {
      for (auto& r : t) relink(*r);
    };
    table(db_.viewports), table(db_.linetypes), table(db_.layers), table(db_.textStyles), table(db_.views);
    table(db_.ucss), table(db_.appIds), table(db_.dimStyles), table(db_.blocks);
    for (auto& block : db_.blocks) {
      for (auto& e : block->entities) relink(*e);
    }
  }

  void Unlink(kit::ObjectExtras& extras) {
    if (extras.extensionDictionary && !Present(extras.extensionDictionary.value)) extras.extensionDictionary = {};
    std::erase_if(extras.reactors, [&](kit::Handle r) { return !Present(r.value); });
  }

  // The named-object dictionary goes first, as the model keeps it; the others in the file's order.
  void Insert() {
    HeaderVariables header;
    header.Read(source_.headerVariables, source_.version, WindowsCodePage(source_.codePage), 0);
    const std::uint64_t root = header.HandleOf("NAMED_OBJECTS");
    const auto first = std::find_if(built_.begin(), built_.end(), [&](const auto& o) {
      return o->handle.value == root && kit::As<kit::Dictionary>(o.get()) != nullptr;
    });
    if (first != built_.end()) std::rotate(built_.begin(), first, first + 1);
    std::vector<std::unique_ptr<kit::DbObject>> objects;
    for (auto& o : built_) {
      if (!db_.Claim(o->handle, {ObjectRef::Type::Object, o.get()})) continue;  // no handle is held twice
      objects.push_back(std::move(o));
    }
    for (auto& o : db_.objects) objects.push_back(std::move(o));
    db_.objects = std::move(objects);
  }

  std::vector<std::string> Sentences() const {
    std::vector<std::string> said;
    for (const auto& [name, why] : kinds_) {
      said.push_back(fmt::format("{} {} {} of the DWG left out of the DXF {} drawing: {}{}", why.first, name,
                                 why.first == 1 ? "object" : "objects", VersionName(to_), why.second,
                                 why.first == 1 || why.second.starts_with("the kind") ? "" : " (the first)"));
    }
    if (owned_ > 0) said.push_back(OwnedLeftOutSentence(owned_, "objects"));
    if (unlitMaterials_ > 0) {
      said.push_back(
          fmt::format("{} MATERIAL {} written in the DXF {} drawing without the lighting values that came "
                      "with 2007 (colour bleed, indirect bump, reflectance, transmittance)",
                      unlitMaterials_, unlitMaterials_ == 1 ? "object" : "objects", VersionName(to_)));
    }
    if (indexedColours_ > 0) {
      said.push_back(
          fmt::format("{} true {} of visual and table styles written in the DXF {} drawing as the index 7: "
                      "the DXF gives those colours by index alone",
                      indexedColours_, indexedColours_ == 1 ? "colour" : "colours", VersionName(to_)));
    }
    if (unformattedRows_ > 0) {
      said.push_back(
          fmt::format("{} TABLESTYLE {} written in the DXF {} drawing without the data format of their "
                      "cells, which came with 2007",
                      unformattedRows_, unformattedRows_ == 1 ? "row" : "rows", VersionName(to_)));
    }
    if (byLayerElements_ > 0) {
      said.push_back(
          fmt::format("{} MLINESTYLE {} written in the DXF {} drawing by layer, which the DWG names by "
                      "the index of a linetype",
                      byLayerElements_, byLayerElements_ == 1 ? "element" : "elements", VersionName(to_)));
    }
    return said;
  }

  Database& db_;
  const Container& source_;
  Version to_;
  std::set<std::uint64_t> model_;  ///< what the model held before
  std::vector<Candidate> chosen_;
  std::set<std::uint64_t> placing_;  ///< the handles of `chosen_`
  std::vector<std::unique_ptr<kit::DbObject>> built_;
  std::set<std::uint64_t> leftOut_;
  std::map<std::string, std::pair<std::size_t, std::string>> kinds_;  ///< how many, and why the first
  std::size_t owned_ = 0;
  std::size_t byLayerElements_ = 0;
  std::size_t unlitMaterials_ = 0;   ///< of 2007, written into an older DXF
  std::size_t indexedColours_ = 0;   ///< true colours of styles given as an index
  std::size_t unformattedRows_ = 0;  ///< of table styles, whose data format the DXF cannot hold
};

}  // namespace

PlacedObjects PlaceObjectsForDxf(Database& db, const Container& source, Version to) {
  return Placing(db, source, to).Run();
}

}  // namespace mbx::kit::dwg
