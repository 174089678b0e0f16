// The non-graphical objects: dictionaries, layouts, multiline styles, materials, image definitions and plot style
// placeholders.

#include "kit/dwg/model_writer.h"

namespace mbx::kit::dwg {

void ModelWriter::WriteObjects() {
  if (carry_) return;  // the file's own dictionaries, layouts and other objects are carried
  if (translating_) TranslateObjects();
  // Before 2000 there are no layouts or plot styles; dictionaries must not point at them.
  std::set<std::uint64_t> omitted;
  if (!AtLeast(v_, Version::R2000)) {
    for (const auto& o : db_.objects) {
      if (kit::As<kit::Layout>(o.get()) || o->dxfName == "ACDBPLACEHOLDER" || o->dxfName == "ACDBDICTIONARYWDFLT") {
        omitted.insert(o->handle.value);
      }
    }
  }
  // Materials came with 2004; the ones every new drawing of that version holds are left out of older ones.
  if (!AtLeast(v_, Version::R2004)) {
    for (const auto& o : db_.objects) {
      if (IsStandardMaterial(*o)) omitted.insert(o->handle.value);
    }
  }
  for (const auto& o : db_.objects) {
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
    } else if (o->dxfName == "MATERIAL") {
      if (omitted.contains(o->handle.value)) continue;
      std::optional<MaterialFields> f = MaterialOf(*o);
      if (!f || !AtLeast(v_, Version::R2004)) {
        Unwritable("MATERIAL");
        continue;
      }
      PutObject(ObjectOf(ClassType("MATERIAL"), *o), *f);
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
    } else {
      Unwritable(o->dxfName.empty() ? std::string("object") : o->dxfName);
    }
  }
}

}  // namespace mbx::kit::dwg
