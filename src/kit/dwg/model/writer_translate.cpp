// A save in another version than the one read: the file's own non-graphical objects are carried across through
// their field lists, and the objects of kinds the version written lacks are left out with what they own.
//
// Which side holds what: the model holds the tables, the blocks with their entities and the image definitions, and
// writes them as on any save. The file holds every other non-graphical object: its dictionary tree (the named-object
// dictionary, its children, the extension dictionaries and the dictionaries with a default), layouts with their plot
// settings, plot style placeholders, materials, multiline styles, groups, variables and extension records, and the
// entities that no block holds, which applications keep in dictionaries: those are carried as its objects are, with
// their common part as the file has it. The objects the audit made for the model in their place are not written, so
// that nothing is there twice.

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kit/dwg/container/header_variables.h"
#include "kit/dwg/fields/plain_object_fields.h"
#include "kit/dwg/fields/style_fields.h"
#include "kit/dwg/model/writer.h"
#include "kit/dwg/objects/extended_data.h"

namespace mbx::kit::dwg {
namespace {

std::string KindName(std::uint16_t type, const std::vector<ClassDef>& classes) {
  const std::string_view name = TypeName(type, classes);
  return name.empty() ? fmt::format("type {}", type) : std::string(name);
}

// An entity's own picture as the file holds it; empty for none.
std::vector<std::uint8_t> GraphicsOf(const ObjectRecord& record, const ObjectStreams& streams, Version v) {
  std::vector<std::uint8_t> graphics(streams.graphicsBits / 8);
  if (graphics.empty()) return graphics;
  BitReader r(record.body, v, record.fileOffset);
  r.SeekBit(streams.graphicsStart);
  r.RawBytes(graphics.data(), graphics.size());
  return graphics;
}

// The tag of `code` among those of an entity's common part that the model keeps as a DXF gave them, before any
// subclass or under AcDbEntity; none where the entity has none.
const kit::Tag* CommonPartTag(const kit::Entity& e, int code) {
  if (!e.extras) return nullptr;
  std::string_view subclass;
  for (const kit::Tag& t : e.extras->unknownTags) {
    if (t.code == 100) subclass = t.text;
    if (t.code == code && (subclass.empty() || subclass == "AcDbEntity")) return &t;
  }
  return nullptr;
}

std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

}  // namespace

void ModelWriter::PlanTranslation() {
  translating_ = true;
  for (const auto& o : db_.objects) {
    if (!kit::As<kit::ImageDef>(o.get()) && o->dxfName != "IMAGEDEF_REACTOR") replaced_.insert(o->handle.value);
  }
  struct Seen {
    std::string name;
    std::uint64_t owner = 0;
  };
  std::map<std::uint64_t, Seen> seen;
  std::map<std::string, std::size_t> leftOutKinds;
  ByKind notHeld;  // with the first one's reason
  std::vector<std::uint64_t> lost;
  // Objects of kinds that nothing here reads, which may be an application's own, and what the entities name.
  std::set<std::uint64_t> unknown, namedByEntities, entities;
  // Objects of known kinds that hold more than their field lists read, which applications may extend: they go as
  // the objects of unknown kinds do.
  std::set<std::uint64_t> pastFields;
  std::multimap<std::uint64_t, std::uint64_t> namedByUnknown;  // the unknown objects that name an object
  for (const auto& [handle, record] : source_->objects) {
    std::uint16_t type = 0;
    ObjectHead head;
    try {
      OpenObject open(*source_, record);
      head = open.Head();
      type = head.type;
      if (head.isEntity) {
        entities.insert(handle);
        NameWhatItNames(open, head, namedByEntities);
      } else if (type >= 500 && FindObjectKind(KindName(type, source_->classes)) == nullptr) {
        std::set<std::uint64_t> names;
        NameWhatItNames(open, head, names);
        for (const std::uint64_t n : names) namedByUnknown.emplace(n, handle);
      }
    } catch (const std::exception&) {
      BitReader r(record.body, source_->version, record.fileOffset);
      type = r.BS();
      seen[handle] = {KindName(type, source_->classes), 0};
      lost.push_back(handle);
      continue;
    }
    if (head.isEntity && head.colour.transparency && AtLeast(source_->version, Version::R2004)) {
      transparencies_.emplace(handle, *head.colour.transparency);
    }
    if (head.isEntity && head.colourBook != 0) colourBooks_.emplace(handle, head.colourBook);
    Seen& s = seen[handle];
    s.name = KindName(type, source_->classes), s.owner = head.owner;
    if (objectHandles_.contains(handle)) continue;  // the model writes it
    const ObjectKind* kind = FindObjectKind(s.name);
    if (kind != nullptr && !kind->HeldBy(v_)) {
      leftOut_.insert(handle);
      ++leftOutKinds[s.name];
    } else if (kind != nullptr && kind->Translates(source_->version) && !source_->undecoded.contains(handle) &&
               (!head.isEntity || source_->modelled.contains(handle) || HeldByNoBlock(head))) {
      if (!head.isEntity && RunsPast(*kind, record, handle)) {
        pastFields.insert(handle), unknown.insert(handle);
        lost.push_back(handle);
      } else if (std::string why = NotHeldWhy(*kind, record, handle, false); !why.empty()) {
        leftOut_.insert(handle);
        Count(notHeld, s.name, std::move(why));
      } else if (!head.isEntity || HeldByNoBlock(head)) {
        translated_.insert(handle);  // an entity of a block is written with its block, through TranslateEntity
        if (type == T(ObjectType::View)) fileViews_.push_back(handle);
      }
    } else if (!(Rewritten(record) || TranslatedByModel(type, s.name)) || source_->undecoded.contains(handle)) {
      if (kind == nullptr && !head.isEntity && !source_->undecoded.contains(handle)) unknown.insert(handle);
      lost.push_back(handle);
    }
  }
  // An object of an unknown kind that hangs from the dictionaries, through other such objects, and that no entity
  // names, is some application's data: it goes with what it owns, and only the application misses it. One that
  // names no owner belongs to such an object that names it.
  std::map<std::string, std::size_t> unknownKinds;
  std::set<std::uint64_t> applicationData;
  const auto isDictionary = [&](std::uint64_t h) {
    const auto found = seen.find(h);
    return found != seen.end() && (found->second.name == "DICTIONARY" || found->second.name == "ACDBDICTIONARYWDFLT");
  };
  // So is an object of a kind known here that owns such objects (the evaluation graph of a dynamic block, which owns
  // its parameters, actions and grips): carried, it would lose them, so where it too hangs from the dictionaries and
  // no entity names it, it goes with all it owns. A graph that a solid's history owns stays, and refuses the save;
  // so does an entity that owns such objects.
  std::set<std::uint64_t> holders;
  for (const std::uint64_t handle : unknown) {
    const std::uint64_t owner = seen.at(handle).owner;
    if (translated_.contains(owner) && !isDictionary(owner) && !entities.contains(owner)) holders.insert(owner);
  }
  std::set<std::uint64_t> candidates = unknown;
  candidates.insert(holders.begin(), holders.end());
  for (bool grew = true; grew;) {
    grew = false;
    for (const std::uint64_t handle : candidates) {
      if (applicationData.contains(handle) || namedByEntities.contains(handle)) continue;
      const std::uint64_t owner = seen.at(handle).owner;
      bool belongs = applicationData.contains(owner) || isDictionary(owner);
      if (!belongs && (owner == 0 || !seen.contains(owner))) {
        const auto [from, to] = namedByUnknown.equal_range(handle);
        belongs = std::any_of(from, to, [&](const auto& n) { return applicationData.contains(n.second); });
      }
      if (belongs) applicationData.insert(handle), grew = true;
    }
  }
  std::map<std::string, std::size_t> holderKinds, pastKinds;
  for (const std::uint64_t handle : applicationData) {
    leftOut_.insert(handle), translated_.erase(handle);
    const std::string& name = seen.at(handle).name;
    ++(holders.contains(handle) ? holderKinds : pastFields.contains(handle) ? pastKinds : unknownKinds)[name];
  }
  // What an object left out owns goes with it, down every level: its extension dictionary, that dictionary's
  // records, a dictionary's entries.
  std::size_t owned = 0;
  const auto leaveOutWhatTheyOwn = [&] {
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [handle, s] : seen) {
        if (s.owner == 0 || leftOut_.contains(handle) || !leftOut_.contains(s.owner)) continue;
        leftOut_.insert(handle), translated_.erase(handle);
        ++owned, grew = true;
      }
    }
  };
  leaveOutWhatTheyOwn();
  // An object that means nothing without what it names goes when that is left out, with what it owns.
  for (bool grew = true; grew;) {
    grew = false;
    for (const std::uint64_t handle : std::vector<std::uint64_t>(translated_.begin(), translated_.end())) {
      const std::string& name = seen.at(handle).name;
      const ObjectKind* kind = FindObjectKind(name);
      if (!kind->needsWhatItNames) continue;
      if (std::string why = NotHeldWhy(*kind, source_->objects.at(handle), handle, true); !why.empty()) {
        leftOut_.insert(handle), translated_.erase(handle);
        Count(notHeld, name, std::move(why));
        grew = true;
      }
    }
    leaveOutWhatTheyOwn();
  }
  for (std::uint64_t handle : lost) {
    if (leftOut_.contains(handle)) continue;
    // What reading could not decode although it knows the kind, or found under another handle than its own, is said
    // as such rather than counted with the kinds carried only in their own version.
    if (std::string refusal = UndecodedRefusal(handle); !refusal.empty()) {
      throw DwgWriteError(fmt::format("{}, and a save as DWG {} cannot carry it across; nothing was written", refusal,
                                      VersionName(v_)));
    }
    Unwritable(seen.at(handle).name);
  }
  for (const auto& [handle, s] : seen) ownedBy_.emplace(s.owner, std::pair{s.name, handle});
  if (!unwritable_.empty()) {
    std::string list;
    for (const auto& [n, count] : unwritable_) list += fmt::format("{}{} {}", list.empty() ? "" : ", ", count, n);
    throw DwgWriteError(
        fmt::format("saving a DWG {} drawing as DWG {} would lose objects that are carried only in their own "
                    "version ({}); nothing was written: save it as DWG {}",
                    VersionName(source_->version), VersionName(v_), list, VersionName(source_->version)));
  }
  // A newer version than the file's holds dictionaries that the file lacks (colour books, materials and visual
  // styles from 2004 on): the audit's are written and the file's root lists them.
  HeaderVariables file;
  file.Read(source_->headerVariables, source_->version, WindowsCodePage(source_->codePage), 0);
  fileRoot_ = file.HandleOf("NAMED_OBJECTS");
  const auto* modelRoot = db_.objects.empty() ? nullptr : kit::As<kit::Dictionary>(db_.objects.front().get());
  if (modelRoot != nullptr && translated_.contains(fileRoot_)) {
    OpenObject open(*source_, source_->objects.at(fileRoot_));
    CarriedDictionaryFields root;
    open.Read(root);
    std::set<std::string> names;
    for (const std::string& n : root.names) names.insert(Key(n));
    for (const auto& e : modelRoot->entries) {
      if (names.contains(Key(e.name)) || e.object.IsNull()) continue;
      grafted_.emplace_back(e.name, e.object.value);
      Graft(e.object.value);
    }
  }
  // The reason names the oldest version known to hold the kind, not the version written: that is the version that
  // brought it, or an older one whose files later programs save it into.
  for (const auto& [name, count] : leftOutKinds) {
    const std::optional<Version> since = FindObjectKind(name)->since;
    warnings_.push_back(fmt::format(
        "{} {} {} left out of the DWG {} drawing: {}", count, name, count == 1 ? "object" : "objects", VersionName(v_),
        since ? fmt::format("the kind is written only from DWG {} on, the first version known to hold it",
                            VersionName(*since))
              : std::string("the kind came after DWG 2007, the latest version written")));
  }
  for (const auto& [name, count] : unknownKinds) {
    warnings_.push_back(
        fmt::format("{} {} {} of an application left out of the DWG {} drawing: the kind is not "
                    "known here",
                    count, name, count == 1 ? "object" : "objects", VersionName(v_)));
  }
  for (const auto& [name, count] : pastKinds) {
    warnings_.push_back(
        fmt::format("{} {} {} left out of the DWG {} drawing: {} more than the fields of the kind "
                    "known here, and no entity names {}",
                    count, name, count == 1 ? "object" : "objects", VersionName(v_),
                    count == 1 ? "it holds" : "they hold", count == 1 ? "it" : "them"));
  }
  for (const auto& [name, count] : holderKinds) {
    warnings_.push_back(fmt::format("{} {} {} left out of the DWG {} drawing: {} objects of kinds not known here",
                                    count, name, count == 1 ? "object" : "objects", VersionName(v_),
                                    count == 1 ? "it owns" : "they own"));
  }
  for (const auto& [name, why] : notHeld) {
    warnings_.push_back(fmt::format("{} {} {} left out of the DWG {} drawing: {}{}", why.first, name,
                                    why.first == 1 ? "object" : "objects", VersionName(v_), why.second,
                                    why.first == 1 ? "" : " (the first)"));
  }
  if (owned > 0) {
    warnings_.push_back(fmt::format("{} that the objects left out owned {} left out with them",
                                    Plural(owned, "object", "objects"), owned == 1 ? "was" : "were"));
  }
}

// A multiline names its style by handle, which only a save that carries the file's styles across keeps valid. A
// hatch names its boundary objects, some of which a change of version may leave out, and its gradient needs 2004.
bool ModelWriter::TranslatedByModel(std::uint16_t type, std::string_view name) {
  return type == T(ObjectType::MLine) || name == "HATCH";
}

void ModelWriter::TranslateHatch(HatchFields& hatch) {
  for (HatchFields::Loop& loop : hatch.loops) {
    std::erase_if(loop.boundary, [&](std::uint64_t b) { return b != 0 && !Written(b); });
  }
  if (hatch.gradient != 0 && !AtLeast(v_, Version::R2004)) ++gradientsFilled_;
}

void ModelWriter::KeepTransparency(ObjectFrame& frame) const {
  const auto found = transparencies_.find(frame.handle);
  if (found == transparencies_.end()) return;
  if (AtLeast(v_, Version::R2004)) {
    frame.colour.transparency = found->second;
  } else {
    ++transparenciesDropped_;
  }
}

void ModelWriter::KeepTaggedTransparency(ObjectFrame& frame, const kit::Entity& e) const {
  const kit::Tag* t = CommonPartTag(e, 440);
  if (t == nullptr) return;
  if (AtLeast(v_, Version::R2004)) {
    frame.colour.transparency = static_cast<std::uint32_t>(t->Integer());
  } else {
    ++transparenciesDropped_;
  }
}

void ModelWriter::KeepMaterial(ObjectFrame& frame, const kit::Entity& e) const {
  std::uint64_t material = 0;
  bool held = false;
  if (source_ == nullptr) {
    const kit::Tag* t = CommonPartTag(e, 347);
    if (t == nullptr) return;
    material = kit::Handle::FromHex(t->text).value_or(kit::Handle{}).value;
    held = (objectHandles_.contains(material) || taggedBodies_.contains(material)) &&
           !omittedObjects_.contains(material) && !leftOut_.contains(material);
  } else {
    const auto found = source_->objects.find(frame.handle);
    if (found == source_->objects.end()) return;
    try {
      const OpenObject open(*source_, found->second);
      if (open.Head().isEntity) material = open.Head().material;
    } catch (const std::exception&) {
      return;  // an entity that does not read as the file's is written with the model's fields alone
    }
    held = source_->objects.contains(material) && Written(material) && !omittedObjects_.contains(material);
  }
  if (material == 0) return;
  if (AtLeast(v_, Version::R2007) && held) {
    frame.material = material;
  } else {
    ++materialsDropped_;
  }
}

void ModelWriter::KeepColourBook(ObjectFrame& frame) const {
  const auto found = colourBooks_.find(frame.handle);
  if (found == colourBooks_.end()) return;
  if (AtLeast(v_, Version::R2004) && Written(found->second)) {
    frame.colourBook = found->second;
  } else {
    ++booksDropped_;
  }
}

void ModelWriter::KeepCarriedColourBook(ObjectFrame& frame) const {
  const auto found = source_->objects.find(frame.handle);
  if (!AtLeast(v_, Version::R2004) || found == source_->objects.end()) return;
  try {
    const OpenObject open(*source_, found->second);
    const ObjectHead& head = open.Head();
    if (head.isEntity && source_->objects.contains(head.colourBook)) frame.colourBook = head.colourBook;
  } catch (const std::exception&) {
    // an entity that does not read as the file's is written with the model's colour alone
  }
}

void ModelWriter::WarnOfTranslatedEntities() {
  if (gradientsFilled_ > 0) {
    warnings_.push_back(fmt::format("{} written as {} in the DWG {} drawing: gradients came with DWG 2004",
                                    Plural(gradientsFilled_, "HATCH object", "HATCH objects"),
                                    gradientsFilled_ == 1 ? "a solid fill" : "solid fills", VersionName(v_)));
  }
  if (transparenciesDropped_ > 0) {
    warnings_.push_back(fmt::format("{} written opaque in the DWG {} drawing: transparency came with DWG 2004",
                                    Plural(transparenciesDropped_, "entity", "entities"), VersionName(v_)));
  }
  if (booksDropped_ > 0) {
    warnings_.push_back(fmt::format(
        "{} written in the DWG {} drawing without {} book colours, with their colour indexes: colour objects came "
        "with DWG 2004",
        Plural(booksDropped_, "entity", "entities"), VersionName(v_), booksDropped_ == 1 ? "its" : "their"));
  }
  if (trueColoursDropped_ > 0) {
    warnings_.push_back(fmt::format(
        "{} written in the DWG {} drawing with the colour index nearest to {} true colour{}, or {} own index: true "
        "colours came with DWG 2004",
        Plural(trueColoursDropped_, "entity", "entities"), VersionName(v_), trueColoursDropped_ == 1 ? "its" : "their",
        trueColoursDropped_ == 1 ? "" : "s", trueColoursDropped_ == 1 ? "its" : "their"));
  }
  if (bookNamesDropped_ > 0) {
    const bool one = bookNamesDropped_ == 1;
    warnings_.push_back(fmt::format(
        "{} written in the DWG {} drawing with {} colour{} but without the name{} of {} book colour{}: a DXF names a "
        "book colour without the colour object that a DWG links",
        Plural(bookNamesDropped_, "entity", "entities"), VersionName(v_), one ? "its" : "their", one ? "" : "s",
        one ? "" : "s", one ? "its" : "their", one ? "" : "s"));
  }
  if (materialsDropped_ > 0) {
    const bool one = materialsDropped_ == 1;
    warnings_.push_back(
        fmt::format("{} written in the DWG {} drawing with the material of {} layer{} in place of {} own: {}",
                    Plural(materialsDropped_, "entity", "entities"), VersionName(v_), one ? "its" : "their",
                    one ? "" : "s", one ? "its" : "their",
                    AtLeast(v_, Version::R2007) ? "the drawing does not hold the material named"
                                                : "an entity names a material of its own only from DWG 2007 on"));
  }
  WarnOfWhatIsWrittenWithout(writtenWithout_);
}

void ModelWriter::Graft(std::uint64_t handle) {
  if (!replaced_.erase(handle)) return;
  for (const auto& o : db_.objects) {
    if (o->owner.value == handle) Graft(o->handle.value);
  }
}

void ModelWriter::KeepWrittenLinks(ObjectFrame& frame) const {
  std::erase_if(frame.reactors, [&](std::uint64_t r) { return !Written(r); });
  if (!Written(frame.extensionDictionary)) frame.extensionDictionary = 0;
}

std::uint16_t ModelWriter::TargetType(std::uint16_t type, std::string_view name) {
  if (type < 500) return type;
  const std::string dxf(name);
  if (!classNumbers_.contains(dxf)) {
    const auto c = std::find_if(source_->classes.begin(), source_->classes.end(),
                                [&](const ClassDef& k) { return k.number == type; });
    if (c == source_->classes.end())
      throw DwgWriteError(fmt::format("no class of the drawing read has the number {}", type));
    AddClass(c->dxfName, c->cppName, c->applicationName, c->itemClassId == 0x1F2, c->proxyFlags);
  }
  return classNumbers_.at(dxf);
}

bool ModelWriter::RunsPast(const ObjectKind& kind, const ObjectRecord& record, std::uint64_t handle) {
  try {
    OpenObject open(*source_, record);
    ObjectFrame f;
    f.type = open.Head().type;  // what is built is thrown away, as above
    f.handle = handle;
    const KindTranslation t{source_->version, v_, codePage_, 30, [](std::uint64_t) { return true; }, handle, {}};
    kind.translate(open, f, t);
  } catch (const RunsPastFields&) {
    return true;
  } catch (const std::exception&) {
    // Any other fault is the translation's own, said when the object is translated.
  }
  return false;
}

// Only a save in an older version can meet a value it cannot hold, and only once the objects left out are known can
// an object lose what it names; the object is then read once more.
std::string ModelWriter::NotHeldWhy(const ObjectKind& kind, const ObjectRecord& record, std::uint64_t handle,
                                    bool byWhatItNames) {
  if (!byWhatItNames && AtLeast(v_, source_->version)) return {};
  try {
    OpenObject open(*source_, record);
    ObjectFrame f;
    f.type = open.Head().type;  // what is built is thrown away: no class is added for it
    f.handle = handle;
    KindTranslation t{
        source_->version, v_, codePage_, 30, [&](std::uint64_t h) { return !byWhatItNames || Written(h); }, handle, {}};
    kind.translate(open, f, t);
  } catch (const NotHeld& e) {
    return e.what();
  } catch (const std::exception&) {
    // Refused by name when the object is translated.
  }
  return {};
}

void ModelWriter::Count(ByKind& counts, const std::string& kind, std::string said) {
  auto& [count, first] = counts[kind];
  if (count++ == 0) first = std::move(said);
}

KindTranslation ModelWriter::TranslationOf(std::uint64_t handle) const {
  KindTranslation t{source_->version, v_, codePage_, 30, [this](std::uint64_t h) { return Written(h); }, handle, {}};
  t.shadedStyle = [this](std::uint64_t style) { return ShadedStyle(style); };
  return t;
}

void ModelWriter::TranslateObjects() {
  KindTranslation t = TranslationOf(0);
  if (!grafted_.empty()) t.addedEntries[fileRoot_] = grafted_;
  const int sourceCodePage = WindowsCodePage(source_->codePage);
  std::map<std::string, std::size_t> failed;
  std::string firstFailure;
  ByKind without;
  std::string current;
  t.without = [&](std::string what) { Count(without, current, std::move(what)); };
  for (const std::uint64_t handle : translated_) {
    const ObjectRecord& record = source_->objects.at(handle);
    OpenObject open(*source_, record);
    const ObjectHead& head = open.Head();
    const std::string name(open.TypeName());
    current = name;
    try {
      ObjectFrame f;
      f.type = TargetType(head.type, name);
      f.handle = handle;
      f.owner = head.owner;
      f.reactors = head.reactors;
      f.extensionDictionary = head.extensionDictionary;
      f.extensionDictionaryPlace = !head.noExtensionDictionary;
      KeepWrittenLinks(f);
      if (head.isEntity) KeepEntityPart(f, open);
      for (const ExtendedData& x : head.extendedData) {
        const auto items = DecodeExtendedData(x.bytes, source_->version, sourceCodePage, 0,
                                              [&](std::uint64_t layer) { return LayerName(layer); });
        f.extendedData.emplace_back(
            x.application, EncodeExtendedData(items, v_, codePage_, [&](const std::string& l) { return LayerOf(l); }));
      }
      t.handle = handle;
      Put(handle, FindObjectKind(name)->translate(open, f, t));
    } catch (const std::exception& e) {
      if (failed[name]++ == 0 && firstFailure.empty()) firstFailure = fmt::format("{:X}: {}", handle, e.what());
    }
  }
  if (!failed.empty()) {
    std::string list;
    for (const auto& [n, count] : failed) list += fmt::format("{}{} {}", list.empty() ? "" : ", ", count, n);
    throw DwgWriteError(fmt::format(
        "saving a DWG {} drawing as DWG {} would lose objects that do not read as their kind ({}; the first, {}); "
        "nothing was written: save it as DWG {}",
        VersionName(source_->version), VersionName(v_), list, firstFailure, VersionName(source_->version)));
  }
  WarnOfWhatIsWrittenWithout(without);
}

void ModelWriter::NameWhatItNames(OpenObject& open, const ObjectHead& head, std::set<std::uint64_t>& named) {
  if (head.isEntity) {
    for (const std::uint64_t h : {head.layer, head.linetype, head.plotStyle, head.material}) named.insert(h);
  }
  // The handles after the common ones are the object's own references, whatever its kind: read them all.
  BitReader& handles = open.Streams().handles;
  try {
    while (handles.BitsLeft() >= 8) named.insert(handles.H().Resolve(head.handle));
  } catch (const std::exception&) {
    // the rest of the window is no handle: what was read stands
  }
}

bool ModelWriter::HeldByNoBlock(const ObjectHead& head) const {
  if (!head.isEntity || head.entityMode != 0) return false;
  const auto owner = source_->objects.find(head.owner);
  if (owner == source_->objects.end()) return false;
  try {
    return OpenObject(*source_, owner->second).Head().type != T(ObjectType::BlockHeader);
  } catch (const std::exception&) {
    return false;  // an owner that does not read is no dictionary either
  }
}

std::string ModelWriter::LayerName(std::uint64_t layer) const {
  for (const auto& l : db_.layers) {
    if (l->handle.value == layer) return l->name;
  }
  return "0";
}

// The tables are the model's, so the entity names its layer and linetype by name among those written, as an entity
// of the model does.
void ModelWriter::KeepEntityPart(ObjectFrame& f, OpenObject& open) const {
  const ObjectHead& head = open.Head();
  f.isEntity = true, f.entityMode = head.entityMode;
  f.extensionDictionaryPlace = false;  // an entity's flag says only whether it has a dictionary
  f.colour = head.colour, f.colour.transparency.reset();
  f.linetypeScale = head.linetypeScale, f.invisibility = head.invisibility, f.lineWeight = head.lineWeight;
  f.layer = LayerOf(LayerName(head.layer));
  std::string linetype = "ByLayer";
  if (AtLeast(source_->version, Version::R2000) ? head.linetypeFlags == 3 : !head.linetypeByLayer) {
    for (const auto& l : db_.linetypes) {
      if (l->handle.value == head.linetype) linetype = l->name;
    }
  } else if (head.linetypeFlags < 3) {
    static constexpr const char* kFixed[3] = {"ByLayer", "ByBlock", "Continuous"};
    linetype = kFixed[head.linetypeFlags];
  }
  NameLinetype(f, linetype);
  KeepTransparency(f);
  KeepColourBook(f);
  f.graphics = GraphicsOf(source_->objects.at(head.handle), open.Streams(), source_->version);
}

void ModelWriter::WarnOfWhatIsWrittenWithout(const ByKind& without) {
  for (const auto& [name, what] : without) {
    warnings_.push_back(fmt::format("{} {} {} written in the DWG {} drawing without {}", what.first, name,
                                    what.first == 1 ? "object" : "objects", VersionName(v_), what.second));
  }
}

bool ModelWriter::TranslateEntity(const kit::UnknownEntity& e, ObjectFrame f) {
  const std::uint64_t handle = e.handle.value;
  if (!InSource(handle)) return false;
  const ObjectKind* kind = FindObjectKind(e.dxfName);
  if (kind == nullptr || !kind->Translates(source_->version)) return false;
  const ObjectRecord& record = source_->objects.at(handle);
  OpenObject open(*source_, record);
  f.graphics = GraphicsOf(record, open.Streams(), source_->version);
  f.type = TargetType(open.Head().type, e.dxfName);
  KeepWrittenLinks(f);
  RefuseTakenHandle(f);
  visited_.insert(handle);
  KindTranslation t = TranslationOf(handle);
  t.acadApplication = Find(names_.appIds, "ACAD");
  t.without = [&](std::string what) { Count(writtenWithout_, e.dxfName, std::move(what)); };
  t.owned = [this](std::uint64_t owner, std::string_view name) -> std::uint64_t {
    const auto [from, to] = ownedBy_.equal_range(owner);
    for (auto o = from; o != to; ++o) {
      if (o->second.first == name && Written(o->second.second)) return o->second.second;
    }
    return 0;
  };
  try {
    Put(handle, kind->translate(open, f, t));
  } catch (const std::exception& x) {
    throw DwgWriteError(fmt::format(
        "saving a DWG {} drawing as DWG {} would lose an entity that cannot be carried into it ({} {:X}: {}); "
        "nothing was written: save it as DWG {}",
        VersionName(source_->version), VersionName(v_), e.dxfName, handle, x.what(), VersionName(source_->version)));
  }
  return true;
}

void ModelWriter::TakeSourceLinks(ObjectFrame& frame) const {
  OpenObject open(*source_, source_->objects.at(frame.handle));
  const ObjectHead& head = open.Head();
  frame.owner = head.owner, frame.reactors = head.reactors, frame.extensionDictionary = head.extensionDictionary;
}

std::uint64_t ModelWriter::SourceLayout(std::uint64_t block) const {
  if (!InSource(block)) return 0;  // a new block of the model: no layout of the file is its own
  try {
    OpenObject open(*source_, source_->objects.at(block));
    if (open.Head().type != T(ObjectType::BlockHeader)) return 0;
    BlockHeaderFields f;
    open.Read(f);
    return Written(f.layout) && InSource(f.layout) ? f.layout : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::uint64_t ModelWriter::SourceSun(std::uint64_t record, std::uint64_t table) const {
  if (!InSource(record)) return 0;
  // The sun, the extension record, its dictionary, and the table whose extension dictionary that is: a sun at most
  // three levels below the record or the table; the first of the file's order where several are.
  std::uint64_t found = 0;
  std::vector<std::uint64_t> level = {record};
  if (table != 0) level.push_back(table);
  for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
    std::vector<std::uint64_t> below;
    for (const std::uint64_t owner : level) {
      const auto [from, to] = ownedBy_.equal_range(owner);
      for (auto o = from; o != to; ++o) {
        const auto& [name, handle] = o->second;
        if (name == "SUN" && Written(handle) && (found == 0 || handle < found)) found = handle;
        below.push_back(handle);
      }
    }
    level = std::move(below);
  }
  return found;
}

std::string ModelWriter::ShadedStyle(std::uint64_t handle) const {
  constexpr std::uint32_t kTwoDimensionalWireframe = 4;
  if (!InSource(handle)) return {};
  try {
    OpenObject open(*source_, source_->objects.at(handle));
    if (open.TypeName() != "VISUALSTYLE") return {};
    VisualStyleFields style;
    open.Read(style);
    if (style.type == kTwoDimensionalWireframe) return {};
    return style.description.value.empty() ? fmt::format("{:X}", handle) : style.description.value;
  } catch (const std::exception&) {
    return fmt::format("{:X}", handle);  // unread: not known to be the wireframe
  }
}

std::uint64_t ModelWriter::FileEntry(std::string_view dictionary, std::string_view name) const {
  auto entry = [&](std::uint64_t of, std::string_view key) -> std::uint64_t {
    if (!InSource(of)) return 0;
    try {
      OpenObject open(*source_, source_->objects.at(of));
      DictionaryFields d;
      open.Read(d);
      for (std::size_t i = 0; i < d.names.size() && i < d.items.size(); ++i) {
        if (Key(d.names[i]) == Key(key)) return Written(d.items[i]) ? d.items[i] : 0;
      }
    } catch (const std::exception&) {
      // a dictionary that does not read gives no entry
    }
    return 0;
  };
  HeaderVariables file;
  try {
    file.Read(source_->headerVariables, source_->version, WindowsCodePage(source_->codePage), 0);
  } catch (const std::exception&) {
    return 0;
  }
  return entry(entry(file.HandleOf("NAMED_OBJECTS"), dictionary), name);
}

// R14 names the arrow blocks of the dimension variables, 2000 on refer to them; a variable the version written has
// no place for is counted in a warning by name.
void ModelWriter::CarryHeaderAcrossVersions(HeaderVariables& h) {
  const bool wasR14 = !AtLeast(source_->version, Version::R2000), isR14 = !AtLeast(v_, Version::R2000);
  for (const char* name : {"DIMBLK", "DIMBLK1", "DIMBLK2"}) {
    if (wasR14 && !isR14) {
      const auto* text = std::get_if<std::string>(h.Find(name));
      const std::uint64_t block = text != nullptr && !text->empty() ? Block(*text) : 0;
      if (block != 0)
        h.SetHandle(name, block);
      else
        h.Erase(name);
    } else if (!wasR14 && isR14) {
      const std::uint64_t block = h.HandleOf(name);
      h.Set(name, block != 0 ? BlockName(block) : std::string());
    }
  }
  // 2000 renamed two dimension variables, as the dimension styles' fields.
  for (const auto& [r14, later] : {std::pair{"DIMUNIT", "DIMLUNIT"}, std::pair{"DIMFIT", "DIMATFIT"}}) {
    const char* from = wasR14 ? r14 : later;
    if (wasR14 == isR14) break;
    if (const HeaderValue* v = h.Find(from)) h.Set(wasR14 ? later : r14, *v);
  }
  if (!AtLeast(v_, Version::R2004)) {
    std::vector<std::string> trueColours;
    for (const auto& [name, value] : h.Values()) {
      const auto* c = std::get_if<Colour>(&value);
      if (c != nullptr && (c->rgb >> 24) == 0xC2) trueColours.push_back(name);
    }
    if (!trueColours.empty()) {
      warnings_.push_back(
          fmt::format("the true colour of {} left out of the DWG {} drawing, which holds colour indexes only: {}",
                      Plural(trueColours.size(), "header variable", "header variables"), VersionName(v_),
                      fmt::join(trueColours, ", ")));
    }
  }
  const std::vector<std::string> kept = HeaderVariables::Settings(v_);
  const std::set<std::string> target(kept.begin(), kept.end());
  std::vector<std::string> lacking;
  for (const std::string& name : HeaderVariables::Settings(source_->version)) {
    const bool renamed =
        wasR14 != isR14 && (name == "DIMUNIT" || name == "DIMFIT" || name == "DIMLUNIT" || name == "DIMATFIT");
    if (!target.contains(name) && !renamed) lacking.push_back(name);
  }
  if (lacking.empty()) return;
  warnings_.push_back(fmt::format("{} left out of the DWG {} drawing, which has no place for {}: {}",
                                  Plural(lacking.size(), "header variable", "header variables"), VersionName(v_),
                                  lacking.size() == 1 ? "it" : "them", fmt::join(lacking, ", ")));
}

}  // namespace mbx::kit::dwg
