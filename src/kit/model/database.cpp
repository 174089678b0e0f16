/*
 * Implements the drawing's handle index, its header variables and the calls that add blocks,
 * entities, objects, layers and applications. Each adding call settles a handle first, claims it
 * in the index under the object's address and then sets the owner. NewHandle only hands out a
 * number; Claim is what records it, so the two go together. After bulk changes made without these
 * calls, ReindexHandles builds the index afresh from the model itself. The index holds plain
 * pointers and owns nothing.
 */
#include "kit/model/database.h"

#include <algorithm>
#include <functional>

#include "base/utf8.h"
#include "kit/model/audit.h"
#include "kit/model/kit_error.h"

namespace mbx::kit {

// The version is set before the audit runs, so the audit sees a drawing that already knows its
// version.
std::unique_ptr<Database> Database::NewDrawing(Version version) {
  auto db = std::make_unique<Database>();
  db->version = version;
  db->fileVersion = version;
  Audit(*db);  // the audit makes every standard table, record, block, layout and dictionary
  return db;
}

// The pointer goes into the header vector, so a SetHeader call that appends a variable can leave
// it dangling.
const HeaderVariable* Database::FindHeader(std::string_view name) const {
  for (const HeaderVariable& v : header) {
    if (EqualsNoCase(v.name, name)) return &v;
  }
  return nullptr;
}

// A variable that exists keeps its place and the spelling of its name; only its values are
// replaced. A new one goes to the end.
void Database::SetHeader(std::string_view name, TagList values) {
  for (HeaderVariable& v : header) {
    if (EqualsNoCase(v.name, name)) {
      v.values = std::move(values);
      return;
    }
  }
  header.push_back({std::string(name), std::move(values)});
}

Point3 Database::HeaderPoint(std::string_view name, Point3 fallback) const {
  const HeaderVariable* v = FindHeader(name);
  if (!v) return fallback;
  // Starting from the fallback lets each coordinate default by itself: values holding only codes
  // 10 and 20 give their x and y with the fallback's z.
  Point3 p = fallback;
  for (const Tag& t : v->values) {
    if (t.code == 10) p.x = t.Real();
    if (t.code == 20) p.y = t.Real();
    if (t.code == 30) p.z = t.Real();
  }
  return p;
}

void Database::SetHeaderPoint(std::string_view name, const Point3& p, bool is2d) {
  TagList values;
  values.reserve(3);
  // The first pair spells out its type because the element type of the braced list is deduced from
  // it; the other two convert to it.
  for (const auto& [code, value] : {std::pair<std::int16_t, double>{10, p.x}, {20, p.y}, {30, p.z}}) {
    if (code == 30 && is2d) break;
    values.emplace_back(code, value);
  }
  SetHeader(name, std::move(values));
}

BlockRecord* Database::ModelSpace() { return blocks.Find("*Model_Space"); }
const BlockRecord* Database::ModelSpace() const { return blocks.Find("*Model_Space"); }
BlockRecord* Database::PaperSpace() { return blocks.Find("*Paper_Space"); }

Entity& Database::Append(BlockRecord& block, std::unique_ptr<Entity> entity) {
  Entity& e = *entity;
  // A handle the entity brings along is kept if it is still free. A null or taken one is replaced,
  // so appending never displaces an object already in the index.
  if (e.handle.IsNull() || !Claim(e.handle, {ObjectRef::Type::Entity, &e})) {
    e.handle = NewHandle();
    Claim(e.handle, {ObjectRef::Type::Entity, &e});
  }
  e.owner = block.handle;
  e.paperSpace = block.IsPaperSpace();
  if (auto* insert = As<Insert>(&e)) {
    for (Attrib& a : insert->attributes) {
      // The index stores the address of the attribute inside its insert, so code that later moves
      // the attributes has to reindex.
      if (a.handle.IsNull() || !Claim(a.handle, {ObjectRef::Type::Entity, &a})) {
        a.handle = NewHandle();
        Claim(a.handle, {ObjectRef::Type::Entity, &a});
      }
      a.owner = e.handle;
    }
    if (!insert->attributes.empty() && insert->seqEndHandle.IsNull()) insert->seqEndHandle = NewHandle();
  }
  if (auto* polyline = As<Polyline>(&e)) {
    for (Vertex& v : polyline->vertices) {
      // Vertices are claimed with an empty reference: the number is taken, but Find yields no
      // object for it.
      if (v.handle.IsNull() || !Claim(v.handle, {})) {
        v.handle = NewHandle();
        Claim(v.handle, {});
      }
    }
    if (polyline->seqEndHandle.IsNull() || !Claim(polyline->seqEndHandle, {})) {
      polyline->seqEndHandle = NewHandle();
      Claim(polyline->seqEndHandle, {});
    }
  }
  block.entities.push_back(std::move(entity));
  return e;
}

BlockRecord* Database::AddBlock(std::string name) {
  auto record = std::make_unique<BlockRecord>();
  record->name = std::move(name);
  BlockRecord* added = blocks.Add(std::move(record));
  // A refused name returns before any handle is drawn, so it uses up no numbers.
  if (!added) return nullptr;
  added->handle = NewHandle();
  Claim(added->handle, {ObjectRef::Type::Record, added});
  added->owner = blocks.table.handle;
  added->begin.handle = NewHandle();
  Claim(added->begin.handle, {ObjectRef::Type::Other, &added->begin});
  added->end.handle = NewHandle();
  Claim(added->end.handle, {ObjectRef::Type::Other, &added->end});
  added->begin.owner = added->end.owner = added->handle;
  return added;
}

// The order of calls matters: NamedObjects looks only at the first object, so the named-object
// dictionary has to be added before any other.
DbObject& Database::AddObject(std::unique_ptr<DbObject> object, Handle owner) {
  DbObject& o = *object;
  if (o.handle.IsNull() || !Claim(o.handle, {ObjectRef::Type::Object, &o})) {
    o.handle = NewHandle();
    Claim(o.handle, {ObjectRef::Type::Object, &o});
  }
  o.owner = owner;
  objects.push_back(std::move(object));
  return o;
}

Dictionary* Database::NamedObjects() { return objects.empty() ? nullptr : As<Dictionary>(objects.front().get()); }

AppId& Database::RegisterApplication(std::string_view name) {
  // The lookup comes first because the code below uses the result of Add without testing it, which
  // relies on the name being absent.
  if (AppId* found = appIds.Find(name)) return *found;
  auto record = std::make_unique<AppId>();
  record->name = std::string(name);
  record->handle = NewHandle();
  record->owner = appIds.table.handle;
  AppId* added = appIds.Add(std::move(record));
  Claim(added->handle, {ObjectRef::Type::Record, added});
  return *added;
}

Layer& Database::AddLayer(std::string_view name) {
  if (Layer* found = layers.Find(name)) return *found;
  auto record = std::make_unique<Layer>();
  record->name = std::string(name);
  record->handle = NewHandle();
  record->owner = layers.table.handle;
  Layer* added = layers.Add(std::move(record));
  Claim(added->handle, {ObjectRef::Type::Record, added});
  return *added;
}

Handle Database::NewHandle() {
  while (index_.contains(Handle(nextHandle_))) ++nextHandle_;
  return Handle(nextHandle_++);
}

bool Database::Claim(Handle h, ObjectRef ref) {
  if (h.IsNull()) return false;
  // The first holder wins: emplace leaves an existing entry as it is and reports the failure.
  if (!index_.emplace(h, ref).second) return false;
  // Keeps the next number above every claimed one: claiming 50 while the next is 20 makes it 51.
  if (h.value >= nextHandle_) nextHandle_ = h.value + 1;
  return true;
}

ObjectRef Database::Find(Handle h) const {
  auto it = index_.find(h);
  return it == index_.end() ? ObjectRef{} : it->second;
}

ObjectRef Database::Open(Handle h) const {
  if (h.IsNull()) throw KitError(ResultCode::NullObjectId);
  const ObjectRef ref = Find(h);
  // Vertex and sequence-end handles are indexed without an object, so opening one ends here too.
  if (!ref.object) throw KitError(ResultCode::InvalidInput, "no object has the handle " + h.Hex());
  if (ref.object->erased) throw KitError(ResultCode::WasErased, h.Hex());
  return ref;
}

namespace {
// Visits every handle-carrying object in writing order; `visit` returns the handle slot and what it points at.
template <class F>
void ForEachObject(Database& db, F&& visit) {
  // The visiting order decides who keeps a handle that occurs twice: tables and their records come
  // before the contents of blocks, and objects come last.
  auto table = [&](auto& t) {
    visit(t.table.handle, ObjectRef{ObjectRef::Type::Table, &t.table});
    for (auto& r : t) visit(r->handle, ObjectRef{ObjectRef::Type::Record, r.get()});
  };
  table(db.viewports), table(db.linetypes), table(db.layers), table(db.textStyles), table(db.views), table(db.ucss);
  table(db.appIds), table(db.dimStyles), table(db.blocks);
  for (auto& block : db.blocks) {
    visit(block->begin.handle, ObjectRef{ObjectRef::Type::Other, &block->begin});
    for (auto& e : block->entities) {
      visit(e->handle, ObjectRef{ObjectRef::Type::Entity, e.get()});
      if (auto* insert = As<Insert>(e.get())) {
        for (Attrib& a : insert->attributes) visit(a.handle, ObjectRef{ObjectRef::Type::Entity, &a});
        // An insert without attributes is given no sequence-end handle.
        if (!insert->attributes.empty()) visit(insert->seqEndHandle, ObjectRef{});
      }
      if (auto* polyline = As<Polyline>(e.get())) {
        for (Vertex& v : polyline->vertices) visit(v.handle, ObjectRef{});
        visit(polyline->seqEndHandle, ObjectRef{});
      }
    }
    for (auto& d : block->dependents) visit(d.entity->handle, ObjectRef{ObjectRef::Type::Entity, d.entity.get()});
    visit(block->end.handle, ObjectRef{ObjectRef::Type::Other, &block->end});
  }
  for (auto& o : db.objects) visit(o->handle, ObjectRef{ObjectRef::Type::Object, o.get()});
}

// A block owns its begin, its end and its entities; an insert owns its attributes.
void SetOwners(BlockRecord& block) {
  block.begin.owner = block.end.owner = block.handle;
  for (auto& e : block.entities) {
    e->owner = block.handle;
    if (auto* insert = As<Insert>(e.get())) {
      for (Attrib& a : insert->attributes) a.owner = e->handle;
    }
  }
}
}  // namespace

void Database::ReserveHandlesBelow(Handle seed) {
  // Both maxima only grow, so a lower seed given later changes nothing.
  reservedBelow_ = std::max(reservedBelow_, seed.value);
  nextHandle_ = std::max(nextHandle_, reservedBelow_);
}

std::vector<Database::Renumbered> Database::ReindexHandles() {
  index_.clear();
  nextHandle_ = reservedBelow_;  // the handles of what the model does not hold stay taken
  // Holds the addresses of handle slots, so nothing may be added to or removed from the model
  // between the two passes.
  std::vector<Handle*> unplaced;
  // Keep every handle the file gave, first come first served; then number the rest after the highest and after every
  // reserved one.
  ForEachObject(*this, [&](Handle& h, ObjectRef ref) {
    if (h.IsNull() || !Claim(h, ref)) unplaced.push_back(&h);
  });
  std::vector<Renumbered> renumbered;
  std::size_t next = 0;
  ForEachObject(*this, [&](Handle& h, ObjectRef ref) {
    // Both passes visit in the same order, so one cursor is enough to match the slots. With
    // handles 5, null, 5, 9 and nothing reserved, the first pass keeps 5 and 9; this one gives 10
    // and 11, and reports only the change from 5 to 11.
    if (next < unplaced.size() && unplaced[next] == &h) {
      const Handle was = h;
      h = NewHandle();
      Claim(h, ref);
      if (!was.IsNull()) renumbered.push_back({ref, was, h});
      ++next;
    }
  });
  // Owners follow from where each object sits.
  auto tableOwners = [&](auto& t) {
    for (auto& r : t) r->owner = t.table.handle;
  };
  tableOwners(viewports), tableOwners(linetypes), tableOwners(layers), tableOwners(textStyles), tableOwners(views);
  tableOwners(ucss), tableOwners(appIds), tableOwners(dimStyles), tableOwners(blocks);
  // Owners are set last because the passes above may have changed the handles they copy.
  for (auto& block : blocks) SetOwners(*block);
  return renumbered;
}

}  // namespace mbx::kit
