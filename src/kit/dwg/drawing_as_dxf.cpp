#include "kit/dwg/drawing_as_dxf.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/model/left_out.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/objects_as_dxf.h"
#include "kit/dwg/tags/entity_tags.h"
#include "kit/dwg/tags/surface_tags.h"
#include "kit/dwg/tags/view_tags.h"
#include "kit/model/block_entities.h"
#include "kit/model/curve_entities.h"
#include "kit/model/other_entities.h"

namespace mbx::kit::dwg {
namespace {

class DxfTagging {
 public:
  DxfTagging(Database& db, const Container& source, Version to) : db_(db), source_(source), to_(to) {}

  std::vector<std::string> Run() {
    // The objects first, so that what the entities name of them is held.
    placed_ = PlaceObjectsForDxf(db_, source_, to_);
    held_ = HandlesOf(db_);
    PlaceViews();
    held_ = HandlesOf(db_);
    for (const auto& block : db_.blocks) {
      viewports_ = 0;
      for (const auto& entity : block->entities) {
        auto* e = kit::As<kit::UnknownEntity>(entity.get());
        if (e == nullptr || e->erased || (e->extras && !e->extras->unknownTags.empty())) continue;
        const auto record = source_.objects.find(e->handle.value);
        if (record == source_.objects.end()) continue;
        Tag(*e, record->second);
      }
    }
    LeaveOutWhatTheyOwn();
    CountObjectsNotHeld();
    for (const auto& block : db_.blocks) {
      for (const auto& e : block->entities) {
        if (e->erased) continue;
        KeepCommonPart(*e);
        if (auto* insert = kit::As<kit::Insert>(e.get())) {
          for (kit::Attrib& a : insert->attributes) KeepCommonPart(a);
        }
      }
    }
    return Sentences();
  }

 private:
  void Tag(kit::UnknownEntity& e, const ObjectRecord& record) {
    std::optional<kit::TagList> tags;
    try {
      OpenObject object(source_, record);
      tags = TagsOf(e.dxfName, object);
      if (!tags) {
        Count(e, "the kind is not written as DXF here");
        return;
      }
    } catch (const NotHeld& x) {
      Count(e, x.what());
      return;
    } catch (const std::exception& x) {
      Count(e, fmt::format("it cannot be written as DXF here: {}", x.what()));
      return;
    }
    e.Extras().unknownTags = std::move(*tags);
  }

  // The tags of an entity of the kind `name`, or none where no list here writes the kind as tags. Throws NotHeld
  // where the version written cannot hold it.
  std::optional<kit::TagList> TagsOf(const std::string& name, OpenObject& object) {
    if (const ObjectKind* kind = FindObjectKind(name); kind != nullptr && !kind->HeldBy(to_)) {
      if (!kind->since) throw NotHeld("the kind came after 2007, the last version written here");
      throw NotHeld(fmt::format("the kind is written only from DXF {} on, the first version known to hold it",
                                VersionName(*kind->since)));
    }
    if (name == "3DSOLID") {
      Solid3dFields f;
      object.Read(f);
      kit::TagList tags = ShapeTags(f.shape, source_.version, to_);
      // Before 2007 the solid names no history; its history names the solid as its owner, as a DXF before 2007 has it.
      const std::uint64_t history = f.history != 0 ? f.history : HistoryOf(object.Head().handle);
      if (AtLeast(to_, Version::R2007)) {
        tags.emplace_back(100, "AcDb3dSolid");
        if (Held(history)) tags.emplace_back(350, kit::Handle(history).Hex());
      }
      if (history != 0 && !Held(history)) ++withoutHistory_;
      return tags;
    }
    if (name == "REGION" || name == "BODY") {
      ModelerEntityFields f;
      object.Read(f);
      return ShapeTags(f.shape, source_.version, to_);
    }
    if (name == "TOLERANCE") {
      ToleranceFields f;
      object.Read(f);
      return ToleranceTags(f, DimStyleName(f.dimStyle));
    }
    if (name == "WIPEOUT") {
      WipeoutFields f;
      object.Read(f);
      // A wipeout names no image; a link to an object that the model does not hold would dangle.
      if (!Held(f.imageDef)) f.imageDef = 0;
      if (!Held(f.reactor)) f.reactor = 0;
      return WipeoutTags(f);
    }
    if (name == "VIEWPORT") {
      ViewportFields f;
      object.Read(f);
      for (std::uint64_t* h :
           {&f.clipBoundary, &f.namedUcs, &f.baseUcs, &f.background, &f.visualStyle, &f.shadePlot, &f.sun}) {
        if (!Held(*h)) *h = 0;
      }
      std::erase_if(f.frozenLayers, [&](std::uint64_t h) { return !Held(h); });
      if (!AtLeast(to_, Version::R2000) && AtLeast(source_.version, Version::R2000)) ++withoutView_;
      // A layout numbers its viewports in their order, the first the sheet's own.
      return ViewportTags(f, ++viewports_, source_.version, to_);
    }
    if (name == "MULTILEADER") {
      MultiLeaderFields f;
      object.Read(f);
      // Links to what the DXF does not hold name nothing, as a change of version drops them.
      MLeaderContext& c = f.context;
      if (f.style != 0 && !Held(f.style)) ++withoutStyle_;
      for (std::uint64_t* h :
           {&c.text.style, &c.block.block, &f.style, &f.leaderLinetype, &f.arrowBlock, &f.textStyle, &f.block}) {
        if (!Held(*h)) *h = 0;
      }
      for (auto& arrow : f.arrows) {
        if (!Held(arrow.block)) arrow.block = 0;
      }
      for (auto& label : f.labels) {
        if (!Held(label.attributeDefinition)) label.attributeDefinition = 0;
      }
      return MultiLeaderTags(f);
    }
    if (name == "ACAD_TABLE") {
      TableEntityFields f;
      object.Read(f);
      const kit::BlockRecord* block = nullptr;
      for (const auto& b : db_.blocks) {
        if (b->handle.value == f.insert.block) block = b.get();
      }
      if (block == nullptr) throw NotHeld("the block that draws it is not in the drawing");
      if (!Held(f.tableStyle)) f.tableStyle = 0;
      // From 2007 on a cell holds a value, which goes into the DXF as the text that earlier versions hold.
      KindTranslation t{source_.version,
                        Version::R2004,
                        WindowsCodePage(source_.codePage),
                        static_cast<std::uint8_t>(source_.codePage),
                        [&](std::uint64_t h) { return Held(h); },
                        object.Head().handle,
                        {},
                        {},
                        {},
                        0,
                        {}};
      f.Translate(t);
      return TableTags(f, block->name, [&](std::uint64_t h) {
        for (const auto& style : db_.textStyles) {
          if (style->handle.value == h) return style->name;
        }
        return std::string();
      });
    }
    if (std::optional<AnySurfaceFields> surface = SurfaceFieldsOf(name)) {
      if (const ObjectKind* kind = FindObjectKind(name); kind != nullptr && !kind->Translates(source_.version)) {
        throw NotHeld(fmt::format("the kind is laid out otherwise in a DWG {}, which is not read here",
                                  VersionName(source_.version)));
      }
      std::visit([&](auto& f) { object.Read(f); }, *surface);
      kit::TagList tags = SurfaceTags(*surface, source_.version, to_);
      if (HasSecondBody(*surface)) ++withoutSecondBody_[name];
      return tags;
    }
    if (name == "LIGHT") {
      LightFields f;
      object.Read(f);
      return LightTags(f);
    }
    return std::nullopt;
  }

  // The history that the solid of `handle` owns, or none.
  std::uint64_t HistoryOf(std::uint64_t handle) const {
    for (const auto& o : db_.objects) {
      if (o->dxfName == "ACSH_HISTORY_CLASS" && o->owner.value == handle) return o->handle.value;
    }
    return 0;
  }

  // The file's named views, which the model holds as the tags of their records: each in the form of the version, and
  // what the version has no place for counted.
  void PlaceViews() {
    for (const auto& [handle, record] : source_.objects) {
      try {
        OpenObject object(source_, record);
        if (object.Head().type != static_cast<std::uint16_t>(ObjectType::View)) continue;
        ViewFields f;
        if (object.Read(f) != 0 || object.HandleBitsLeft() >= 8) {
          throw std::runtime_error("it holds more than its field list reads");
        }
        KindTranslation t{
            source_.version, to_, WindowsCodePage(source_.codePage), 30, [this](std::uint64_t h) { return Held(h); },
            handle,          {}};
        t.without = [this](std::string what) { CountWithout("VIEW", std::move(what)); };
        f.TranslateDropping(t, [this](std::string what) { CountWithout("VIEW", std::move(what)); });
        auto view = std::make_unique<kit::OtherRecord>();
        view->name = f.name;
        view->flags = static_cast<std::int16_t>((f.paperSpace ? 1 : 0) | (f.xrefDependent ? 16 : 0));
        view->handle = kit::Handle(handle), view->owner = db_.views.table.handle;
        for (std::uint64_t r : object.Head().reactors) view->Extras().reactors.emplace_back(r);
        if (object.Head().extensionDictionary != 0) {
          view->Extras().extensionDictionary = kit::Handle(object.Head().extensionDictionary);
        }
        view->Extras().unknownTags = ViewTags(f, to_, [this](std::uint64_t h) { return Held(h); });
        if (db_.views.Add(std::move(view)) == nullptr) ++notHeld_["VIEW"];  // a name given twice
      } catch (const std::exception&) {
        // counted with the other objects the DXF lacks
      }
    }
  }

  void CountWithout(const std::string& kind, std::string what) {
    auto& [count, first] = without_[kind];
    if (count++ == 0) first = std::move(what);
  }

  // What the model does not hold of an entity's common part, and a DXF of the version does, goes among the tags of
  // that part: its transparency from 2004 on, its own material from 2007 on. Where the version lacks it, it is
  // counted.
  void KeepCommonPart(kit::Entity& e) {
    const auto record = source_.objects.find(e.handle.value);
    if (record == source_.objects.end()) return;
    std::optional<std::uint32_t> transparency;
    std::uint64_t material = 0;
    try {
      const OpenObject object(source_, record->second);
      if (!object.Head().isEntity) return;
      transparency = object.Head().colour.transparency, material = object.Head().material;
    } catch (const std::exception&) {
      return;  // counted with the entities it stands for, or written as the model reads it
    }
    kit::TagList common;
    if (transparency) {
      if (AtLeast(to_, Version::R2004)) {
        common.emplace_back(440, std::int64_t{static_cast<std::int32_t>(*transparency)});
      } else {
        ++opaque_;
      }
    }
    if (material != 0) {
      if (AtLeast(to_, Version::R2007) && Held(material)) {
        common.emplace_back(347, kit::Handle(material).Hex());
      } else {
        ++withoutMaterial_;
      }
    }
    if (common.empty()) return;
    kit::TagList& tags = e.Extras().unknownTags;
    // Into the entity's run of its common part, or a run of its own.
    auto at = std::find_if(tags.begin(), tags.end(),
                           [](const kit::Tag& t) { return t.code == 100 && t.text == "AcDbEntity"; });
    if (at == tags.end()) {
      at = tags.insert(std::find_if(tags.begin(), tags.end(), [](const kit::Tag& t) { return t.code == 100; }),
                       kit::Tag(100, "AcDbEntity"));
    }
    tags.insert(at + 1, common.begin(), common.end());
  }

  // Whether the model holds the object of a handle, which the DXF then holds too.
  bool Held(std::uint64_t h) const { return h != 0 && held_.contains(h); }

  std::string DimStyleName(std::uint64_t handle) const {
    for (const auto& d : db_.dimStyles) {
      if (d->handle.value == handle) return d->name;
    }
    return "Standard";
  }

  void Count(kit::UnknownEntity& e, std::string why) {
    e.erased = true;
    leftOut_.insert(e.handle.value);
    auto& [count, first] = leftOutKinds_[e.dxfName];
    if (count++ == 0) first = std::move(why);
  }

  // An entity left out takes its extension dictionary with it, and what the dictionary owns.
  void LeaveOutWhatTheyOwn() {
    owned_ = kit::dwg::LeaveOutWhatTheyOwn(db_.objects, leftOut_, [](kit::DbObject& o) { o.erased = true; });
  }

  // The objects of the file that the model does not hold, which a save in DWG carries as their bits, by kind.
  void CountObjectsNotHeld() {
    for (const auto& [handle, record] : source_.objects) {
      if (Held(handle) || leftOut_.contains(handle) || placed_.leftOut.contains(handle)) continue;
      std::string name;
      try {
        name = std::string(OpenObject(source_, record).TypeName());
      } catch (const std::exception&) {
        name = "undecodable";
      }
      // The viewports' entity headers are a table of the DWG alone, which no DXF has.
      if (name == "VP_ENT_HDR" || name == "VP_ENT_HDR_CONTROL") continue;
      ++notHeld_[name.empty() ? "of no known kind" : name];
    }
  }

  std::vector<std::string> Sentences() const {
    std::vector<std::string> said = placed_.said;
    for (const auto& [name, why] : leftOutKinds_) {
      said.push_back(fmt::format("{} {} {} left out of the DXF {} drawing: {}{}", why.first, name,
                                 why.first == 1 ? "entity" : "entities", VersionName(to_), why.second,
                                 why.first == 1 ? "" : " (the first)"));
    }
    if (owned_ > 0) said.push_back(OwnedLeftOutSentence(owned_, "entities"));
    if (withoutHistory_ > 0) {
      said.push_back(fmt::format("{} 3DSOLID written in the DXF {} drawing without the history of how {} made",
                                 withoutHistory_, VersionName(to_), withoutHistory_ == 1 ? "it was" : "they were"));
    }
    for (const auto& [name, count] : notHeld_) {
      said.push_back(
          fmt::format("{} {} {} of the DWG left out of the DXF {} drawing: the model holds {} as the DWG's "
                      "bits alone, which are not written as DXF here",
                      count, name, count == 1 ? "object" : "objects", VersionName(to_), count == 1 ? "it" : "them"));
    }
    for (const auto& [kind, what] : without_) {
      said.push_back(fmt::format("{} {} {} written in the DXF {} drawing without what it has no place for ({}{})",
                                 what.first, kind, what.first == 1 ? "record" : "records", VersionName(to_),
                                 what.first == 1 ? "" : "the first: ", what.second));
    }
    if (opaque_ > 0) {
      said.push_back(fmt::format("{} written opaque in the DXF {} drawing: transparency came with DXF 2004",
                                 opaque_ == 1 ? std::string("1 entity") : fmt::format("{} entities", opaque_),
                                 VersionName(to_)));
    }
    if (withoutMaterial_ > 0) {
      const bool one = withoutMaterial_ == 1;
      said.push_back(
          fmt::format("{} written in the DXF {} drawing with the material of {} layer{} in place of {} own: {}",
                      one ? std::string("1 entity") : fmt::format("{} entities", withoutMaterial_), VersionName(to_),
                      one ? "its" : "their", one ? "" : "s", one ? "its" : "their",
                      AtLeast(to_, Version::R2007) ? "the drawing does not hold the material named"
                                                   : "an entity names a material of its own only from DXF 2007 on"));
    }
    if (withoutStyle_ > 0) {
      said.push_back(
          fmt::format("{} MULTILEADER written in the DXF {} drawing without the multileader style {} "
                      "named, which the DXF lacks",
                      withoutStyle_, VersionName(to_), withoutStyle_ == 1 ? "it" : "they"));
    }
    for (const auto& [name, count] : withoutSecondBody_) {
      said.push_back(
          fmt::format("{} {} written in the DXF {} drawing without the second body of {} modeler data, "
                      "which a DXF has no place for",
                      count, name, VersionName(to_), count == 1 ? "its" : "their"));
    }
    if (withoutView_ > 0) {
      said.push_back(
          fmt::format("{} VIEWPORT written in the DXF R14 drawing with their windows alone, without the "
                      "views that the DWG gives them",
                      withoutView_));
    }
    return said;
  }

  Database& db_;
  const Container& source_;
  Version to_;
  std::set<std::uint64_t> leftOut_;
  std::map<std::string, std::pair<std::size_t, std::string>> leftOutKinds_;  ///< how many, and why the first
  std::size_t owned_ = 0;
  std::size_t withoutHistory_ = 0;
  std::size_t withoutView_ = 0;
  std::size_t withoutStyle_ = 0;
  std::map<std::string, std::pair<std::size_t, std::string>> without_;  ///< what records go without, by kind
  std::size_t opaque_ = 0;           ///< entities whose transparency the version has no place for
  std::size_t withoutMaterial_ = 0;  ///< entities whose own material the version cannot name
  std::set<std::uint64_t> held_;     ///< every handle of the model
  PlacedObjects placed_;
  std::map<std::string, std::size_t> notHeld_;
  std::map<std::string, std::size_t> withoutSecondBody_;  ///< surfaces, by kind
  int viewports_ = 0;                                     ///< of the block whose entities are tagged
};

}  // namespace

std::vector<std::string> PrepareForDxf(Database& db, kit::Version version) {
  const auto* kept = dynamic_cast<const SourceContainer*>(db.codecState.get());
  const std::optional<Version> to = VersionFromCode(kit::VersionText(version));
  if (kept == nullptr || !to) return {};
  return DxfTagging(db, kept->container, *to).Run();
}

}  // namespace mbx::kit::dwg
