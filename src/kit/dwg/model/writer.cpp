#include "kit/dwg/model/writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "kit/dwg/container/header_variables.h"
#include "kit/dwg/model/entity_import.h"

namespace mbx::kit::dwg {

ModelWriter::ModelWriter(const Database& db, Version version, const Container* source)
    : db_(db), v_(version), codePage_(db.codePage.number), source_(source) {
  carry_ = source != nullptr && source->version == version;
}

ContainerContent ModelWriter::Run() {
  try {
    return RunChecked();
  } catch (const NonFiniteValue& x) {
    // A NaN or an infinite number would be written where every reader takes a number: the drawing is refused by
    // the object that holds it.
    const std::string value = std::isnan(x.value) ? "NaN" : "an infinite number";
    throw DwgWriteError(
        fmt::format("the {} {:X} holds {} where a DWG holds a finite number, which it cannot be "
                    "written with; nothing was written",
                    TypeName(x.type, content_.classes), x.handle, value));
  }
}

ContainerContent ModelWriter::RunChecked() {
  RefuseOwnershipCycles();
  if (carry_) {
    RefuseUndecodedCarried();
    Carry();
  } else if (source_ != nullptr) {
    PlanTranslation();
  }
  PlanClasses();
  PlanHandles();
  if (source_ == nullptr) PlanTaggedAnnotation();
  if (!carry_) PlanObjects();
  WriteTables();
  WriteBlocks();
  WarnOfWhatIsWrittenWithout(entitiesWithout_);
  if (translating_ || source_ == nullptr) WarnOfTranslatedEntities();
  WriteObjects();
  WarnOfDroppedExtendedData();
  WarnOfWhatIsBroughtInRange();
  WriteHeader();
  if (carry_) DropDeleted();
  content_.version = v_;
  content_.codePage = 30;
  return std::move(content_);
}

Colour ModelWriter::ToColour(const kit::Color& c) {
  Colour colour;
  colour.index = c.index;
  if (c.rgb) colour.rgb = 0xC2000000u | (*c.rgb & 0xFFFFFF);
  return colour;
}

// A save in the version read starts from the file's own objects, classes and header variables, so that every object
// the model does not understand keeps its bits; the writer then adds and replaces only what the model changed.
void ModelWriter::Carry() {
  for (const auto& [handle, record] : source_->objects) content_.objects[handle] = record.body;
  content_.classes = source_->classes;
  for (const ClassDef& c : content_.classes) classNumbers_[c.dxfName] = c.number;
  content_.header.Read(source_->headerVariables, v_, WindowsCodePage(source_->codePage), 0);
  content_.header.ReadTemplate(source_->opaque.templateData, v_);
}

// An entity that reading put into the model and that the model no longer wrote was deleted: it stays deleted.
void ModelWriter::DropDeleted() {
  for (const auto& [handle, record] : source_->objects) {
    if (!visited_.contains(handle) && source_->modelled.contains(handle)) content_.objects.erase(handle);
  }
}

// Whether the model rewrites objects of this kind from what it holds: such an object of the file that the model
// no longer holds was deleted, and one that it holds is written anew.
bool ModelWriter::Rewritten(const ObjectRecord& record) const {
  BitReader r(record.body, source_->version, record.fileOffset);
  const std::uint16_t type = r.BS();
  const std::string_view name = TypeName(type, source_->classes);
  return RewrittenFromModel(type, name);
}

void ModelWriter::PlanClasses() {
  // R14 has no layouts or plot styles; the classes its hatches, polylines and images need come as they are written.
  // Its section is never empty, as in real files, since a reader may take an empty one for a damaged one: the
  // variable dictionary's class heads it.
  if (!AtLeast(v_, Version::R2000)) {
    if (content_.classes.empty()) AddClass("DICTIONARYVAR", "AcDbDictionaryVar", "Mondrabex Classes", false, 0);
    return;
  }
  if (!carry_) {
    for (const ClassEntry& e : db_.classes) AddClass(e.dxfName, e.cppName, e.application, e.isEntity, e.flags);
  }
  AddClass("ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", "Mondrabex Classes", false, 0);
  AddClass("ACDBPLACEHOLDER", "AcDbPlaceHolder", "Mondrabex Classes", false, 0);
  AddClass("LAYOUT", "AcDbLayout", "Mondrabex Classes", false, 0);
}

void ModelWriter::AddClass(const std::string& dxf, const std::string& cpp, const std::string& app, bool entity,
                           int flags) {
  if (classNumbers_.contains(dxf)) return;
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

void ModelWriter::PlanHandles() {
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

std::string ModelWriter::Key(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

std::uint64_t ModelWriter::Find(const std::unordered_map<std::string, std::uint64_t>& names, std::string_view name) {
  const auto it = names.find(Key(name));
  return it == names.end() ? 0 : it->second;
}

std::uint64_t ModelWriter::DimStyle(std::string_view name) const {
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

std::uint64_t ModelWriter::ShapeFile() const {
  for (const auto& r : db_.textStyles) {
    if (r->flags & 1) return r->handle.value;
  }
  return Find(names_.styles, "Standard");
}

std::uint64_t ModelWriter::MLineStyle(std::string_view name) const {
  if (translating_) return FileEntry("ACAD_MLINESTYLE", name);  // the file's styles, not the audit's
  for (const auto& o : db_.objects) {
    if (const auto* m = kit::As<kit::MLineStyle>(o.get()); m && Key(m->name) == Key(name)) return m->handle.value;
  }
  for (const auto& o : db_.objects) {
    if (kit::As<kit::MLineStyle>(o.get())) return o->handle.value;  // the drawing's first
  }
  return 0;
}

void ModelWriter::Put(std::uint64_t handle, std::vector<std::uint8_t> body) {
  if (handle == 0) throw std::logic_error("an object without a handle reached the DWG writer");
  visited_.insert(handle);
  content_.objects[handle] = std::move(body);
}

// An object of the model written over a carried object of another kind would lose that object: two objects were
// given one handle. An entity may be rewritten as another kind of entity, and an object of a class may be read as
// a fixed kind, so only an entity over an object (or the reverse) and two fixed kinds of object are compared.
void ModelWriter::RefuseTakenHandle(const ObjectFrame& frame) const {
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

// What a carried save writes anew even when the file had it: the lists of blocks and records, which gain entries.
bool ModelWriter::Regenerated(std::uint16_t type) {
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

ObjectFrame ModelWriter::ObjectOf(std::uint16_t type, const kit::ObjectBase& o) {
  ObjectFrame f;
  f.type = type;
  f.handle = o.handle.value;
  f.owner = o.owner.value;
  Links(f, o);
  return f;
}

// The objects told of changes to this one, and its extension dictionary.
void ModelWriter::Links(ObjectFrame& f, const kit::ObjectBase& o) {
  if (!o.extras) return;
  for (kit::Handle r : o.extras->reactors) {
    if (r.value != 0) f.reactors.push_back(r.value);
  }
  f.extensionDictionary = o.extras->extensionDictionary.value;
}

// The number of a class that the drawing may not have declared yet.
std::uint16_t ModelWriter::ClassType(const std::string& dxf) {
  if (const KnownClass* k = FindKnownClass(dxf)) {
    AddClass(k->dxfName, k->cppName, k->application, k->entity, k->flags);
  } else if (!classNumbers_.contains(dxf)) {
    // Before 2000 the classes come as their objects are written: one that the DXF declares, as it declares it.
    const auto declared =
        std::find_if(db_.classes.begin(), db_.classes.end(), [&](const ClassEntry& e) { return e.dxfName == dxf; });
    if (declared != db_.classes.end()) {
      AddClass(declared->dxfName, declared->cppName, declared->application, declared->isEntity, declared->flags);
    }
  }
  return classNumbers_.at(dxf);
}

void ModelWriter::Unwritable(const std::string& name, std::uint64_t handle) {
  visited_.insert(handle);
  if (!FromSource(handle)) ++unwritable_[name];  // a carried object keeps its bits
}

void ModelWriter::ThrowIfUnwritable() const {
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

}  // namespace mbx::kit::dwg
