// The non-graphical objects: dictionaries, layouts, multiline styles, materials, image definitions and plot style
// placeholders.

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "kit/dwg/model/left_out.h"
#include "kit/dwg/model/writer.h"
#include "kit/dwg/tags/dim_assoc.h"
#include "kit/dwg/tags/field_tags.h"
#include "kit/dwg/tags/leader_context.h"
#include "kit/dwg/tags/objects.h"
#include "kit/dwg/tags/solid_history.h"
#include "kit/dwg/tags/spatial_filter.h"
#include "kit/dwg/tags/table_content_tags.h"
#include "kit/dwg/tags/tables.h"
#include "kit/dwg/tags/viewport.h"
#include "kit/model/curve_entities.h"

namespace mbx::kit::dwg {

void ModelWriter::PlanObjects() {
  std::set<std::uint64_t>& omitted = omittedObjects_;
  // Before 2000 there are no layouts or plot styles; dictionaries must not point at them.
  if (!AtLeast(v_, Version::R2000)) {
    for (const auto& o : db_.objects) {
      if (kit::As<kit::Layout>(o.get()) || o->dxfName == "ACDBPLACEHOLDER" || o->dxfName == "ACDBDICTIONARYWDFLT") {
        omitted.insert(o->handle.value);
      }
    }
  }
  if (source_ == nullptr) PlanTaggedShapes(omitted);
  PlanTaggedObjects(omitted);
  PlanTaggedViewports();
}

void ModelWriter::WriteObjects() {
  if (carry_) return;  // the file's own dictionaries, layouts and other objects are carried
  if (translating_) TranslateObjects();
  const std::set<std::uint64_t>& omitted = omittedObjects_;
  for (const auto& o : db_.objects) {
    if (omitted.contains(o->handle.value) && o->kind == kit::ObjectKind::Unknown) continue;
    if (leftOut_.contains(o->handle.value)) continue;  // owned by what was left out: a shape's own dictionary
    // A file read in another version holds its own tree: of the model's objects only the image definitions are
    // written, since the model keeps their reactors.
    if (replaced_.contains(o->handle.value)) continue;
    if (const auto* d = kit::As<kit::Dictionary>(o.get())) {
      DictionaryWithDefaultFields f;
      f.cloning = static_cast<std::uint16_t>(d->cloning), f.hardOwner = d->hardOwner ? 1 : 0;
      for (const auto& e : d->entries) {
        if (omitted.contains(e.object.value)) continue;
        f.names.push_back(e.name), f.items.push_back(e.object.value);
      }
      // A dictionary grafted onto the file's tree hangs from the file's root.
      const bool grafted =
          std::any_of(grafted_.begin(), grafted_.end(), [&](const auto& g) { return g.second == d->handle.value; });
      auto frameOf = [&](std::uint16_t type) {
        ObjectFrame frame = ObjectOf(type, *d);
        if (grafted) frame.owner = fileRoot_, frame.reactors = {fileRoot_};
        return frame;
      };
      if (d->dxfName == "ACDBDICTIONARYWDFLT") {
        if (!classNumbers_.contains(d->dxfName)) continue;
        f.defaultEntry = d->entries.empty() ? 0 : d->entries.front().object.value;
        PutObject(frameOf(classNumbers_.at(d->dxfName)), f);
      } else {
        DictionaryFields& plain = f;
        PutObject(frameOf(T(ObjectType::Dictionary)), plain);
      }
    } else if (const auto* l = kit::As<kit::Layout>(o.get())) {
      if (!classNumbers_.contains("LAYOUT")) continue;
      LayoutFields f = LayoutOf(*l);
      InRange(f, *l);
      if (leftOut_.contains(f.lastViewport)) f.lastViewport = 0;  // a viewport that the version cannot hold
      PutObject(ObjectOf(classNumbers_.at("LAYOUT"), *l), f);
    } else if (const auto* m = kit::As<kit::MLineStyle>(o.get())) {
      MLineStyleFields f = MLineStyleOf(*m);
      PutObject(ObjectOf(T(ObjectType::MLineStyle), *m), f);
    } else if (const auto* def = kit::As<kit::ImageDef>(o.get())) {
      ImageDefFields f = ImageDefOf(*def);
      ObjectFrame frame = ObjectOf(ClassType("IMAGEDEF"), *def);
      if (translating_ && InSource(def->handle.value)) TakeSourceLinks(frame);
      for (std::uint64_t r : imageReactors_[def->handle.value]) {
        if (std::find(frame.reactors.begin(), frame.reactors.end(), r) == frame.reactors.end()) {
          frame.reactors.push_back(r);
        }
      }
      PutObject(frame, f);
    } else if (o->dxfName == "IMAGEDEF_REACTOR") {
      ImageDefReactorFields f;
      ObjectFrame frame = ObjectOf(ClassType("IMAGEDEF_REACTOR"), *o);
      if (translating_ && InSource(o->handle.value)) TakeSourceLinks(frame);
      PutObject(frame, f);
    } else if (o->dxfName == "ACDBPLACEHOLDER" && !AtLeast(v_, Version::R2000)) {
      continue;  // plot styles came with 2000, as layouts did
    } else if (o->dxfName == "ACDBPLACEHOLDER" && classNumbers_.contains(o->dxfName)) {
      NoFields nothing;
      PutObject(ObjectOf(classNumbers_.at(o->dxfName), *o), nothing);
    } else if (const auto body = taggedBodies_.find(o->handle.value); body != taggedBodies_.end()) {
      Put(o->handle.value, std::move(body->second));
    } else {
      Unwritable(o->dxfName.empty() ? std::string("object") : o->dxfName);
    }
  }
}

std::optional<std::vector<std::uint8_t>> ModelWriter::BuildTagged(const kit::DbObject& o,
                                                                  const std::set<std::uint64_t>& entityHandles,
                                                                  std::string& why) {
  try {
    const auto ClassType = [this](const std::string& dxf) {
      try {
        return this->ClassType(dxf);
      } catch (const std::out_of_range&) {
        throw std::runtime_error(fmt::format("the drawing declares no class {} for it", dxf));
      }
    };
    const auto build = [&](std::uint16_t type, auto fields) {
      return BuildObject(v_, codePage_, ObjectOf(type, o), fields);
    };
    if (o.dxfName == "DICTIONARYVAR") return build(ClassType("DICTIONARYVAR"), DictionaryVarOf(o));
    if (o.dxfName == "SCALE") return build(ClassType("SCALE"), ScaleOf(o));
    if (o.dxfName == "MLEADERSTYLE") return build(ClassType("MLEADERSTYLE"), MLeaderStyleOf(o, v_));
    if (o.dxfName == "MATERIAL") {
      MaterialFields f = MaterialOfTags(o);
      KindTranslation t{Version::R2007, v_, codePage_, 30, [](std::uint64_t) { return true; }, o.handle.value, {}};
      t.without = [&](std::string what) { Count(taggedWithout_, "MATERIAL", std::move(what)); };
      f.Translate(t);
      return build(ClassType("MATERIAL"), f);
    }
    if (o.dxfName == "GROUP") {
      GroupFields f = GroupOf(o);
      std::erase_if(f.entities, [&](std::uint64_t h) { return !entityHandles.contains(h); });  // erased ones
      return build(T(ObjectType::Group), f);
    }
    if (o.dxfName == "SORTENTSTABLE") {
      // Its pairs of an entity not written, or of none, go as on a change of version.
      SortEntsTableFields f = SortEntsTableOf(o);
      const auto written = [&](std::uint64_t h) { return entityHandles.contains(h); };
      f.Translate({Version::R2007, v_, codePage_, 30, written, o.handle.value, {}});
      return build(ClassType("SORTENTSTABLE"), f);
    }
    if (o.dxfName == "RASTERVARIABLES") return build(ClassType("RASTERVARIABLES"), RasterVariablesOf(o));
    if (o.dxfName == "WIPEOUTVARIABLES") return build(ClassType("WIPEOUTVARIABLES"), WipeoutVariablesOf(o));
    if (o.dxfName == "SUN") return build(ClassType("SUN"), SunOf(o, v_));
    if (o.dxfName == "XRECORD") return build(T(ObjectType::XRecord), XrecordOf(o, v_, codePage_));
    if (o.dxfName == "SPATIAL_FILTER") return build(ClassType("SPATIAL_FILTER"), SpatialFilterOfTags(o));
    if (o.dxfName == "ACAD_PROXY_OBJECT") return BuildTaggedProxy(o);
    if (o.dxfName == "VISUALSTYLE") {
      std::size_t later = 0;
      VisualStyleFields f = VisualStyleOf(o, v_, later);
      if (later > 0) {
        Count(taggedWithout_, "VISUALSTYLE", fmt::format("the {} properties that came after DWG 2007", later));
      }
      return build(ClassType("VISUALSTYLE"), f);
    }
    if (o.dxfName == "TABLEGEOMETRY") return build(ClassType("TABLEGEOMETRY"), TableGeometryOfTags(o));
    if (o.dxfName == "TABLECONTENT") return build(ClassType("TABLECONTENT"), TableContentOfTags(o, v_, codePage_));
    // A DWG names the class DATATABLE whatever name the DXF gives it, as the drawings' own DWG files do.
    if (o.dxfName == "DATATABLE" || o.dxfName == "ACDBDATATABLE")
      return build(ClassType("DATATABLE"), DataTableOfTags(o));
    if (o.dxfName == "CELLSTYLEMAP") return build(ClassType("CELLSTYLEMAP"), CellStyleMapOf(o));
    if (o.dxfName == "TABLESTYLE") {
      Version form = Version::R2004;
      TableStyleFields f = TableStyleOf(o, *this, form);
      f.Translate({form, v_, codePage_, 30, [](std::uint64_t) { return true; }, o.handle.value, {}});
      return build(ClassType("TABLESTYLE"), f);
    }
    if (auto history = BuildTaggedHistory(o)) return history;
    if (o.dxfName == "ACDB_LEADEROBJECTCONTEXTDATA_CLASS") {
      LeaderContextFields f = LeaderContextOfTags(o);
      const auto held = [this](std::uint64_t h) { return objectHandles_.contains(h); };
      f.Translate({Version::R2007, v_, codePage_, 30, held, o.handle.value, {}});
      return build(ClassType(o.dxfName), f);
    }
    if (o.dxfName == "FIELD" || o.dxfName == "FIELDLIST" || o.dxfName == "DIMASSOC") {
      // What they name that the drawing does not hold they name no more; a field that owns such a field, or a link
      // whose dimension or every object is gone, is left out.
      const auto held = [&](std::uint64_t h) {
        if (h == 0) return false;
        if (entityHandles.contains(h) || db_.Find(kit::Handle(h)).object != nullptr) return true;
        for (const auto& b : db_.blocks) {  // a vertex of a polyline, which a link snaps to
          for (const auto& e : b->entities) {
            const auto* polyline = kit::As<kit::Polyline>(e.get());
            if (polyline != nullptr && entityHandles.contains(e->handle.value) &&
                std::any_of(polyline->vertices.begin(), polyline->vertices.end(),
                            [&](const kit::Vertex& v) { return v.handle.value == h; })) {
              return true;
            }
          }
        }
        return false;
      };
      const auto find = [&](std::uint64_t h) -> const kit::DbObject* {
        const kit::ObjectRef r = db_.Find(kit::Handle(h));
        return r.type == kit::ObjectRef::Type::Object ? static_cast<const kit::DbObject*>(r.object) : nullptr;
      };
      if (o.dxfName == "FIELDLIST") {
        FieldListFields f = FieldListOfTags(o);
        std::erase_if(f.fields, [&](std::uint64_t h) { return !FieldWritten(h, v_, codePage_, held, find); });
        return build(ClassType("FIELDLIST"), f);
      }
      if (o.dxfName == "DIMASSOC") {
        DimAssocFields f = DimAssocOfTags(o);
        f.Translate({v_, v_, codePage_, 30, held, o.handle.value, {}});
        return build(ClassType("DIMASSOC"), f);
      }
      return build(ClassType("FIELD"), FieldForVersion(o, v_, codePage_, held, find));
    }
  } catch (const std::exception& e) {
    why = e.what();
    return std::nullopt;
  }
  const ObjectKind* kind = FindObjectKind(o.dxfName);
  if (kind == nullptr) {
    why = "the kind is not known here";
  } else if (!kind->HeldBy(v_)) {
    why = kind->since ? fmt::format("the kind is written only from DWG {} on, the first version known to hold it",
                                    VersionName(*kind->since))
                      : std::string("the kind came after DWG 2007, the latest version written");
  } else {
    why = "the kind is not carried from a DXF drawing here";
  }
  return std::nullopt;
}

// Objects that the model keeps as their tags, as read from DXF: those of the kinds that have a field list are built
// now; one that cannot be, which hangs from the dictionaries and which nothing the model writes names, is left out
// with what it owns and counted by kind, and any other refuses the save when its turn comes.
void ModelWriter::PlanTaggedObjects(std::set<std::uint64_t>& omitted) {
  std::set<std::uint64_t> named, entityHandles;
  for (const auto& b : db_.blocks) {
    for (const auto& e : b->entities) {
      if (leftOut_.contains(e->handle.value)) continue;  // a shape the version cannot hold
      entityHandles.insert(e->handle.value);
      if (!e->extras) continue;
      const auto* unknown = kit::As<kit::UnknownEntity>(e.get());
      const bool viewport = unknown != nullptr && unknown->dxfName == "VIEWPORT";
      std::string_view subclass;
      for (const kit::Tag& t : e->extras->unknownTags) {
        if (t.code == 100) subclass = t.text;
        // Before 2007 a viewport names no background, visual style, shade plot or sun, and no entity a material.
        if (viewport && !AtLeast(v_, Version::R2007) &&
            (t.code == 332 || t.code == 333 || t.code == 348 || t.code == 361))
          continue;
        if (t.code == 347 && !AtLeast(v_, Version::R2007) && (subclass.empty() || subclass == "AcDbEntity")) continue;
        if (kit::TagTypeOf(t.code) == kit::TagType::Handle) {
          if (const auto h = kit::Handle::FromHex(t.text)) named.insert(h->value);
        }
      }
    }
  }
  if (AtLeast(v_, Version::R2007)) {
    for (const auto& l : db_.layers) named.insert(l->material.value);  // stored from 2007 on
  }
  std::map<std::uint64_t, const kit::DbObject*> byHandle;
  for (const auto& o : db_.objects) byHandle.emplace(o->handle.value, o.get());
  std::map<std::uint64_t, std::pair<std::string, std::string>> failed;  // kind and why, by handle
  for (const auto& o : db_.objects) {
    if (o->kind != kit::ObjectKind::Unknown || o->dxfName == "IMAGEDEF_REACTOR" || o->dxfName == "ACDBPLACEHOLDER" ||
        replaced_.contains(o->handle.value) || omitted.contains(o->handle.value)) {
      continue;
    }
    std::string why;
    if (auto body = BuildTagged(*o, entityHandles, why)) {
      taggedBodies_.emplace(o->handle.value, std::move(*body));
    } else {
      failed.emplace(o->handle.value, std::pair{o->dxfName.empty() ? std::string("object") : o->dxfName, why});
    }
  }
  ByKind leftOut;
  std::set<std::uint64_t> gone;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [handle, what] : failed) {
      if (gone.contains(handle) || named.contains(handle)) continue;
      const auto owner = byHandle.find(byHandle.at(handle)->owner.value);
      if (owner == byHandle.end() || !(kit::As<kit::Dictionary>(owner->second) || gone.contains(owner->first)))
        continue;
      gone.insert(handle), grew = true;
      Count(leftOut, what.first, what.second);
    }
  }
  // What they own goes with them.
  const std::size_t owned =
      LeaveOutWhatTheyOwn(db_.objects, gone, [&](const kit::DbObject& o) { taggedBodies_.erase(o.handle.value); });
  omitted.insert(gone.begin(), gone.end());
  leftOut_.insert(gone.begin(), gone.end());  // what names them, the entities too, names them no more
  for (const auto& [name, why] : leftOut) {
    const bool application = why.second == "the kind is not known here";
    const bool ofTheKind = why.second.starts_with("the kind");  // said of every one, not of the first
    warnings_.push_back(fmt::format("{} {} {}{} left out of the DWG {} drawing: {}{}", why.first, name,
                                    why.first == 1 ? "object" : "objects", application ? " of an application" : "",
                                    VersionName(v_), why.second, why.first == 1 || ofTheKind ? "" : " (the first)"));
  }
  if (owned > 0) warnings_.push_back(OwnedLeftOutSentence(owned, "objects"));
  for (const auto& [name, what] : taggedWithout_) {
    warnings_.push_back(fmt::format("{} {} {} written in the DWG {} drawing without {}", what.first, name,
                                    what.first == 1 ? "object" : "objects", VersionName(v_), what.second));
  }
}

namespace {

// The exchange format gives every viewport of 2007 and later a lighting, which a viewport drawn as a wireframe does
// not show: into an older version such a viewport goes without it, counted, where one that is shaded is left out.
void DropUnseenLighting(TaggedViewport& viewport, const KindTranslation& t) {
  ViewportFields& f = viewport.fields;
  if (viewport.form != Version::R2007 || AtLeast(t.to, Version::R2007) || f.lighting.IsDefault()) return;
  if (f.renderMode != 0 || (f.visualStyle != 0 && t.shadedStyle && !t.shadedStyle(f.visualStyle).empty())) return;
  f.lighting = ViewLighting{};
  if (t.without) {
    t.without(
        fmt::format("the lighting of a viewport drawn as a wireframe, which a DWG {} viewport has no place "
                    "for and does not show (the first, {:X})",
                    VersionName(t.to), t.handle));
  }
}

}  // namespace

KindTranslation ModelWriter::TaggedTranslation(std::uint64_t handle, Version from) const {
  KindTranslation t{from,
                    v_,
                    codePage_,
                    30,
                    [this](std::uint64_t h) {
                      return taggedHandles_.contains(h) && !omittedObjects_.contains(h) && !leftOut_.contains(h);
                    },
                    handle,
                    {}};
  t.acadApplication = Find(names_.appIds, "ACAD");
  // A visual style shows more than the wireframe of older views but for the two-dimensional one (its type 4).
  t.shadedStyle = [this](std::uint64_t style) -> std::string {
    for (const auto& o : db_.objects) {
      if (o->handle.value != style || o->dxfName != "VISUALSTYLE" || !o->extras) continue;
      std::string name;
      std::optional<std::int64_t> type;
      for (const kit::Tag& tag : o->extras->unknownTags) {
        if (tag.code == 2 && name.empty()) name = tag.text;
        if (tag.code == 70 && !type) type = tag.Integer();
      }
      if (type == 4) return {};
      return name.empty() ? fmt::format("{:X}", style) : name;
    }
    return {};
  };
  return t;
}

void ModelWriter::PlanTaggedViewports() {
  if (translating_ || carry_) return;
  for (const auto& r : db_.layers) taggedHandles_.insert(r->handle.value);
  for (const auto& r : db_.ucss) taggedHandles_.insert(r->handle.value);
  for (const auto& o : db_.objects) taggedHandles_.insert(o->handle.value);
  for (const auto& b : db_.blocks) {
    for (const auto& e : b->entities) taggedHandles_.insert(e->handle.value);
  }
  ByKind notHeld, without;
  for (const auto& b : db_.blocks) {
    for (const auto& e : b->entities) {
      const auto* unknown = kit::As<kit::UnknownEntity>(e.get());
      if (unknown == nullptr || unknown->dxfName != "VIEWPORT") continue;
      try {
        TaggedViewport viewport = ViewportOfTags(*unknown);
        KindTranslation t = TaggedTranslation(e->handle.value, viewport.form);
        std::string lacks;  // all it is written without, once for the viewport
        t.without = [&](std::string what) { lacks += (lacks.empty() ? "" : "; ") + what; };
        ObjectFrame frame;
        frame.extendedData = ExtendedDataOf(*e);
        DropUnseenLighting(viewport, t);
        viewport.fields.Translate(t, frame);
        if (!lacks.empty()) Count(without, "VIEWPORT", std::move(lacks));
      } catch (const NotHeld& x) {
        leftOut_.insert(e->handle.value);
        Count(notHeld, "VIEWPORT", x.what());
      } catch (const std::exception&) {
        // refused by name when its turn to be written comes
      }
    }
  }
  for (const auto& [name, why] : notHeld) {
    warnings_.push_back(fmt::format("{} {} {} left out of the DWG {} drawing: {}{}", why.first, name,
                                    why.first == 1 ? "entity" : "entities", VersionName(v_), why.second,
                                    why.first == 1 ? "" : " (the first)"));
  }
  for (const auto& [name, what] : without) {
    warnings_.push_back(fmt::format("{} {} {} written in the DWG {} drawing without {}", what.first, name,
                                    what.first == 1 ? "entity" : "entities", VersionName(v_), what.second));
  }
}

bool ModelWriter::WriteTaggedEntity(const kit::UnknownEntity& e, ObjectFrame& f) {
  if (e.dxfName != "VIEWPORT") return false;
  try {
    TaggedViewport viewport = ViewportOfTags(e);
    KindTranslation t = TaggedTranslation(e.handle.value, viewport.form);
    t.without = [](std::string) {};  // counted by the plan
    ViewportFields& fields = viewport.fields;
    // What the viewport names and the drawing does not hold it names no more, in the version of its tags too.
    std::erase_if(fields.frozenLayers, [&](std::uint64_t layer) { return !t.written(layer); });
    for (std::uint64_t* h : {&fields.clipBoundary, &fields.namedUcs, &fields.baseUcs, &fields.background,
                             &fields.visualStyle, &fields.shadePlot, &fields.sun}) {
      if (*h != 0 && !t.written(*h)) *h = 0;
    }
    DropUnseenLighting(viewport, t);
    fields.Translate(t, f);
    f.type = T(ObjectType::Viewport);
    PutObject(f, fields);
  } catch (const std::exception& x) {
    throw DwgWriteError(fmt::format("the VIEWPORT {:X} cannot be written as DWG {}: {}; nothing was written",
                                    e.handle.value, VersionName(v_), x.what()));
  }
  return true;
}

}  // namespace mbx::kit::dwg
