/*
 * Repairs a drawing in place through one short-lived object that runs a fixed sequence of passes
 * over a shared database and a shared report. Handles are settled first, then tables and their
 * records, then blocks, dictionaries and layouts, and last the names and handles by which
 * entities, layers and objects refer to them. Later passes lean on what earlier ones made, so the
 * order matters. Most passes look a thing up, create it when absent and record a finding, while
 * standard items a new drawing lacks are mostly added without one.
 */
#include "kit/model/audit.h"

#include <array>
#include <charconv>
#include <set>

#include "base/utf8.h"

namespace mbx::kit {

namespace {

// Serves a single run: the report is moved out at the end, and the database must outlive the
// object because only a reference is held.
class Auditor {
 public:
  explicit Auditor(Database& db) : db_(db) {}

  // Table objects need handles before StandardRecords, because EnsureRecord copies the table's
  // handle into each new record as owner. Dictionaries must precede the three passes that
  // dereference NamedObjects(). References comes last, as it resolves names against the tables and
  // multiline styles completed before it.
  AuditReport Run() {
    // The file's seed is reserved before reindexing, since reindexing may hand out new handles and
    // these must not fall in the reserved range.
    FileSeed();
    TellRenumbered(db_.ReindexHandles());
    TableObjects();
    StandardRecords();
    NameBlocks();
    Dictionaries();
    VersionDictionaries();
    ImageDictionary();
    Layouts();
    References();
    // The move has to be explicit: a member is not moved from implicitly on return, so the
    // findings would be copied.
    return std::move(report_);
  }

 private:
  // The handle stays null for findings that belong to no single object, such as a missing table
  // record.
  void Error(std::string what, Handle h = {}) { report_.errors.push_back({std::move(what), h}); }

  // A handle that two objects share names one of them only: the later one, as a reader of the file meets them, is
  // given a new handle, and the user is told which.
  void TellRenumbered(const std::vector<Database::Renumbered>& renumbered) {
    if (renumbered.empty()) return;
    std::string text = std::to_string(renumbered.size()) +
                       (renumbered.size() == 1 ? " object shares its handle with one before it and is"
                                               : " objects share their handle with one before them and are") +
                       " given a new one:";
    // Caps how many objects are named one by one. With seven renumbered, the text counts seven,
    // lists five and ends in "and 2 more".
    constexpr std::size_t kNamed = 5;
    for (std::size_t i = 0; i < renumbered.size() && i < kNamed; ++i) {
      const Database::Renumbered& r = renumbered[i];
      // The finding is filed under the new handle, because the old one now means the earlier
      // object that kept it.
      Error("shared handle " + r.was.Hex() + " given the new handle " + r.now.Hex(), r.now);
      text += std::string(i == 0 ? " " : ", ") + KindOf(r.ref) + " " + r.was.Hex() + " as " + r.now.Hex();
    }
    if (renumbered.size() > kNamed) text += " and " + std::to_string(renumbered.size() - kNamed) + " more";
    report_.told.push_back(std::move(text));
  }

  // The type tag must be tested before each downcast, as it alone tells what the pointer refers
  // to. Entities and objects of unknown type give the name they were read with; an object with an
  // empty name falls through to the plain word "object".
  static std::string KindOf(const ObjectRef& ref) {
    if (ref.object != nullptr && ref.type == ObjectRef::Type::Entity) {
      const auto& e = static_cast<const Entity&>(*ref.object);
      if (const auto* u = As<UnknownEntity>(&e)) return u->dxfName;
      return EntityKindName(e.kind);
    }
    if (ref.object != nullptr && ref.type == ObjectRef::Type::Object) {
      const auto& o = static_cast<const DbObject&>(*ref.object);
      if (!o.dxfName.empty()) return o.dxfName;
    }
    switch (ref.type) {
      case ObjectRef::Type::Record:
        return "table record";
      case ObjectRef::Type::Table:
        return "table";
      default:
        return "object";
    }
  }

  // The seed a file read gives: handles below it may be referred to by what the model does not hold, so new objects
  // start above it.
  void FileSeed() {
    const HeaderVariable* seed = db_.FindHeader("$HANDSEED");
    if (seed == nullptr) return;
    for (const Tag& t : seed->values) {
      // Values under other codes are passed over, and text that is not a hexadecimal handle
      // reserves nothing.
      if (t.code != 5) continue;
      if (const auto h = Handle::FromHex(t.text)) db_.ReserveHandlesBelow(*h);
    }
  }

  // An existing table handle is kept and a null one is replaced and claimed. The owner of every
  // record is rewritten either way, so records agree with their table whatever owner they came
  // with.
  template <class T>
  void EnsureTableObject(SymbolTable<T>& table) {
    if (table.table.handle.IsNull()) {
      table.table.handle = db_.NewHandle();
      db_.Claim(table.table.handle, {ObjectRef::Type::Table, &table.table});
    }
    for (auto& r : table) r->owner = table.table.handle;
  }

  void TableObjects() {
    EnsureTableObject(db_.viewports), EnsureTableObject(db_.linetypes), EnsureTableObject(db_.layers);
    EnsureTableObject(db_.textStyles), EnsureTableObject(db_.views), EnsureTableObject(db_.ucss);
    EnsureTableObject(db_.appIds), EnsureTableObject(db_.dimStyles), EnsureTableObject(db_.blocks);
  }

  // Returns the record of that name, adding it if needed. The table's own handle must be set
  // already, since it becomes the owner. The pointer returned by Add is used afterwards because
  // the local unique_ptr has given up the record by then.
  template <class T>
  T& EnsureRecord(SymbolTable<T>& table, std::string_view name, bool report = true) {
    if (T* found = table.Find(name)) return *found;
    if (report) Error("missing table record " + std::string(name));
    auto record = std::make_unique<T>();
    record->name = std::string(name);
    record->handle = db_.NewHandle();
    record->owner = table.table.handle;
    T* added = table.Add(std::move(record));
    db_.Claim(added->handle, {ObjectRef::Type::Record, added});
    return *added;
  }

  void StandardRecords() {
    // Must be read before the next line, which adds a layer. A drawing without layers gets "0"
    // silently; one that has layers but lacks "0" gets a finding.
    const bool fresh = db_.layers.Size() == 0;  // a new drawing is not an error
    EnsureRecord(db_.layers, "0", !fresh);
    EnsureRecord(db_.linetypes, "ByBlock", false);
    EnsureRecord(db_.linetypes, "ByLayer", false);
    Linetype& continuous = EnsureRecord(db_.linetypes, "Continuous", false);
    // Only an empty description is filled, so one the drawing already has survives.
    if (continuous.description.empty()) continuous.description = "Solid line";
    EnsureRecord(db_.textStyles, "Standard", false);
    EnsureRecord(db_.dimStyles, "Standard", false);
    EnsureRecord(db_.appIds, "ACAD", false);
    ViewportRecord& active = EnsureRecord(db_.viewports, "*Active", false);
    (void)active;
    // NameBlocks runs later and fills in any begin or end handle that these blocks still lack.
    for (const char* name : {"*Model_Space", "*Paper_Space"}) {
      if (!db_.blocks.Has(name)) db_.AddBlock(name);
    }
  }

  void NameBlocks() {
    // The counter runs on across blocks. If "*U1" is taken, the first nameless block becomes "*U2"
    // and the search for the next starts at "*U3".
    int n = 0;
    for (auto& block : db_.blocks) {
      if (block->name.empty()) {
        std::string name;
        do {
          name = "*U" + std::to_string(++n);
        } while (db_.blocks.Has(name));
        Error("block without a name renamed " + name, block->handle);
        // The change goes through the table rather than straight to the name field, because the
        // table is what looks blocks up by name.
        db_.blocks.Rename(*block, name);
      }
      // The begin and end markers are objects with handles of their own, checked separately so
      // that one present handle is kept when the other is null.
      if (block->begin.handle.IsNull()) {
        block->begin.handle = db_.NewHandle();
        db_.Claim(block->begin.handle, {ObjectRef::Type::Other, &block->begin});
      }
      if (block->end.handle.IsNull()) {
        block->end.handle = db_.NewHandle();
        db_.Claim(block->end.handle, {ObjectRef::Type::Other, &block->end});
      }
    }
  }

  // An entry counts only if it leads to a dictionary. When the name is absent, its handle resolves
  // to nothing, or it leads to another kind of object, a new dictionary owned by the parent is set
  // under that name.
  Dictionary& EnsureDictionary(Dictionary& parent, std::string_view name) {
    if (DbObject* found = FindObject(parent.Find(name))) {
      if (auto* dict = As<Dictionary>(found)) return *dict;
    }
    auto dict = std::make_unique<Dictionary>();
    auto& added = static_cast<Dictionary&>(db_.AddObject(std::move(dict), parent.handle));
    parent.Set(std::string(name), added.handle);
    return added;
  }

  // Gives null for a handle that belongs to a record, table or entity, so callers can pass the
  // result straight to a type test.
  DbObject* FindObject(Handle h) {
    const ObjectRef ref = db_.Find(h);
    return ref.type == ObjectRef::Type::Object ? static_cast<DbObject*>(ref.object) : nullptr;
  }

  void Dictionaries() {
    if (!db_.NamedObjects()) {
      // A drawing with no objects at all is taken as new, and its missing root is not reported.
      if (!db_.objects.empty()) Error("the named-object dictionary is missing");
      auto root = std::make_unique<Dictionary>();
      root->handle = db_.NewHandle();
      // The pointer is claimed before the unique_ptr is moved into the list; it stays valid
      // because the move transfers ownership and leaves the dictionary where it is.
      db_.Claim(root->handle, {ObjectRef::Type::Object, root.get()});
      db_.objects.insert(db_.objects.begin(), std::move(root));
    }
    Dictionary& root = *db_.NamedObjects();
    root.owner = {};
    EnsureDictionary(root, "ACAD_GROUP");
    Dictionary& styles = EnsureDictionary(root, "ACAD_MLINESTYLE");
    // MLineStyleOf falls back on this entry, so it has to exist before References runs.
    if (!FindObject(styles.Find("Standard"))) {
      auto style = std::make_unique<MLineStyle>();
      style->name = "Standard";
      auto& added = db_.AddObject(std::move(style), styles.handle);
      styles.Set("Standard", added.handle);
    }
    EnsureDictionary(root, "ACAD_PLOTSETTINGS");
    // The placeholder and its dictionary refer to each other. The placeholder is added first
    // without an owner, so that its handle can go into the dictionary both as the entry "Normal"
    // and under code 340; its owner is filled in once the dictionary has a handle.
    if (!FindObject(root.Find("ACAD_PLOTSTYLENAME"))) {
      auto plot = std::make_unique<UnknownObject>();
      plot->dxfName = "ACDBPLACEHOLDER";
      auto& placeholder = db_.AddObject(std::move(plot), {});
      auto names = std::make_unique<Dictionary>();
      names->dxfName = "ACDBDICTIONARYWDFLT";
      names->Set("Normal", placeholder.handle);
      names->Extras().unknownTags = {{100, std::string("AcDbDictionaryWithDefault")}, {340, placeholder.handle.Hex()}};
      auto& added = db_.AddObject(std::move(names), root.handle);
      placeholder.owner = added.handle;
      root.Set("ACAD_PLOTSTYLENAME", added.handle);
    }
    EnsureDictionary(root, "ACAD_LAYOUT");
  }

  // From 2004 on a drawing holds the colour book, material and visual style dictionaries, and the three materials
  // that layers and entities fall back on.
  void VersionDictionaries() {
    if (db_.version < Version::AC1018) return;
    Dictionary& root = *db_.NamedObjects();
    EnsureDictionary(root, "ACAD_COLOR");
    Dictionary& materials = EnsureDictionary(root, "ACAD_MATERIAL");
    for (const char* name : {"ByBlock", "ByLayer", "Global"}) {
      // Any object found under the name is accepted, whatever its type, so materials read from a
      // file are left untouched.
      if (FindObject(materials.Find(name))) continue;
      auto material = std::make_unique<UnknownObject>();
      material->dxfName = "MATERIAL";
      material->Extras().unknownTags = MaterialTags(name);
      auto& added = db_.AddObject(std::move(material), materials.handle);
      added.Extras().reactors.push_back(materials.handle);
      materials.Set(name, added.handle);
    }
    EnsureClass("MATERIAL", "AcDbMaterial", "ObjectDBX Classes", 1153);
    EnsureDictionary(root, "ACAD_VISUALSTYLE");
  }

  // A material as a new drawing has it: its name and, for the global one, maps scaled to the size of its tiles.
  static TagList MaterialTags(std::string_view name) {
    TagList tags{{100, std::string("AcDbMaterial")}, {1, std::string(name)}};
    if (name == "Global") {
      // The float literal is widened on purpose of value: the result is the single-precision
      // neighbour of 0.0208, not the double closest to it.
      const double tile = static_cast<double>(0.0208f);
      for (const std::int16_t code : std::array<std::int16_t, 4>{43, 49, 142, 144}) {
        for (int i = 0; i < 16; ++i) {
          // Each code carries a 4 by 4 matrix as sixteen tags in a row. Indices 0, 5, 10 and 15
          // are the diagonal; the first two hold the tile size and the last two hold 1, so only
          // two axes are scaled.
          const bool diagonal = i % 5 == 0;
          tags.push_back({code, diagonal ? (i < 10 ? tile : 1.0) : 0.0});
        }
      }
    }
    tags.push_back({94, std::int64_t{63}});
    return tags;
  }

  // Matching is by DXF name without regard to case. An entry already there is kept as it is, even
  // if its other fields differ from those given.
  void EnsureClass(std::string_view dxf, std::string_view cpp, std::string_view application, std::int32_t flags) {
    for (const ClassEntry& c : db_.classes) {
      if (EqualsNoCase(c.dxfName, dxf)) return;
    }
    ClassEntry c;
    c.dxfName = std::string(dxf), c.cppName = std::string(cpp), c.application = std::string(application);
    c.flags = flags;
    db_.classes.push_back(std::move(c));
  }

  // Every image definition stands in the image dictionary, which it names among the objects told of its changes.
  void ImageDictionary() {
    // The definitions are gathered before anything is created, because EnsureDictionary may add to
    // the very list being walked. A drawing without images leaves early and gets no image
    // dictionary.
    std::vector<ImageDef*> definitions;
    for (auto& o : db_.objects) {
      if (auto* def = As<ImageDef>(o.get())) definitions.push_back(def);
    }
    if (definitions.empty()) return;
    Dictionary& root = *db_.NamedObjects();
    // Has to be asked before EnsureDictionary, after which the dictionary is there in either case.
    // It keeps the reactors of a dictionary that was already present.
    const bool existed = As<Dictionary>(FindObject(root.Find("ACAD_IMAGE_DICT"))) != nullptr;
    Dictionary& images = EnsureDictionary(root, "ACAD_IMAGE_DICT");
    if (!existed) images.Extras().reactors = {root.handle};
    for (ImageDef* def : definitions) {
      bool listed = false;
      // The search is by handle, so a definition listed under any name keeps that name.
      for (const auto& e : images.entries) listed = listed || e.object == def->handle;
      if (!listed) images.Set(UniqueImageName(images, *def), def->handle);
      def->owner = images.handle;
      // Only what the drawing holds can be told: the image dictionary first, then the images' reactors.
      std::vector<Handle> reactors{images.handle};
      // The dictionary's handle is skipped here because it already stands first. Reactors of
      // dictionary, A and a handle that resolves to nothing become dictionary and A.
      if (def->extras) {
        for (Handle r : def->extras->reactors) {
          if (r != images.handle && db_.Find(r).object != nullptr) reactors.push_back(r);
        }
      }
      def->Extras().reactors = std::move(reactors);
    }
  }

  // An image is listed under its file's name without folder and extension, made unique.
  static std::string UniqueImageName(const Dictionary& images, const ImageDef& def) {
    // Both kinds of slash are cut at, and only the last extension goes: "pics/site.plan.png" gives
    // "site.plan". A leading dot is not an extension, so ".png" stays whole, and a path ending in
    // a slash yields "Image".
    std::string stem = def.fileName;
    if (const auto cut = stem.find_last_of("/\\"); cut != std::string::npos) stem.erase(0, cut + 1);
    if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
    if (stem.empty()) stem = "Image";
    std::string name = stem;
    // The first image takes the bare name and clashes count from 2: "site", "site_2", "site_3".
    for (int n = 2; !images.Find(name).IsNull(); ++n) name = stem + "_" + std::to_string(n);
    return name;
  }

  // Each layout block is matched in three steps: by its own link, by a dictionary entry whose
  // layout points back at the block, and failing both by a newly made layout. Whichever applies,
  // the links in both directions are rewritten at the end so that they agree.
  void Layouts() {
    Dictionary& root = *db_.NamedObjects();
    Dictionary& layouts = EnsureDictionary(root, "ACAD_LAYOUT");
    std::int16_t tab = 0;
    for (auto& block : db_.blocks) {
      if (!block->IsLayout()) continue;
      auto* layout = As<Layout>(FindObject(block->layout));
      if (!layout) {
        // A layout may exist and only lack the link back from its block.
        for (const auto& entry : layouts.entries) {
          auto* candidate = As<Layout>(FindObject(entry.object));
          if (candidate && candidate->blockRecord == block->handle) layout = candidate;
        }
      }
      if (!layout) {
        // Both versions must reach AC1015, so a drawing that came from an older format gains its
        // layouts without a finding.
        if (db_.version >= Version::AC1015 && db_.fileVersion >= Version::AC1015 && db_.objects.size() > 8) {
          Error("layout missing for " + block->name, block->handle);
        }
        auto made = std::make_unique<Layout>();
        made->name = block->IsModelSpace() ? "Model" : UniqueLayoutName(layouts);
        made->tabOrder = block->IsModelSpace() ? std::int16_t{0} : ++tab;
        made->blockRecord = block->handle;
        made->Extras().unknownTags = DefaultPlotSettings(block->IsModelSpace());
        auto& added = static_cast<Layout&>(db_.AddObject(std::move(made), layouts.handle));
        layouts.Set(added.name, added.handle);
        layout = &added;
      }
      layout->blockRecord = block->handle;
      block->layout = layout->handle;
    }
  }

  // Takes the lowest free number: with "Layout1" and "Layout3" present it returns "Layout2".
  static std::string UniqueLayoutName(const Dictionary& layouts) {
    for (int n = 1;; ++n) {
      std::string name = "Layout" + std::to_string(n);
      if (layouts.Find(name).IsNull()) return name;
    }
  }

  static TagList DefaultPlotSettings(bool model) {
    // Strings and integers are given their exact types so that each value lands in the intended
    // alternative of the tag. Model and paper space differ in code 70 alone, where 1712 is 688
    // plus 1024.
    return {{100, std::string("AcDbPlotSettings")},
            {1, std::string()},
            {2, std::string("none_device")},
            {4, std::string()},
            {6, std::string()},
            {40, 0.0},
            {41, 0.0},
            {42, 0.0},
            {43, 0.0},
            {44, 0.0},
            {45, 0.0},
            {46, 0.0},
            {47, 0.0},
            {48, 0.0},
            {49, 0.0},
            {140, 0.0},
            {141, 0.0},
            {142, 1.0},
            {143, 1.0},
            {70, std::int64_t{model ? 1712 : 688}},
            {72, std::int64_t{0}},
            {73, std::int64_t{0}},
            {74, std::int64_t{5}},
            {7, std::string()},
            {75, std::int64_t{16}},
            {76, std::int64_t{0}},
            {77, std::int64_t{2}},
            {78, std::int64_t{300}},
            {147, 1.0},
            {148, 0.0},
            {149, 0.0}};
  }

  // Runs in two stages. The walk over the blocks fixes layers, linetypes and styles at once but
  // only collects dimensions and inserts without a block, because adding blocks would change the
  // table being walked.
  void References() {
    // Ignores case, so inserts of "Door" and "DOOR" lead to one finding and one new block.
    std::set<std::string, NoCaseLess> missingBlocks;
    std::vector<Dimension*> dimensions;
    auto checkEntity = [&](Entity& e) {
      if (e.layer.empty()) e.layer = "0";
      // Adding the layer makes the next lookup succeed, so an undefined layer is reported once,
      // with the first entity found on it. Linetypes and text styles behave the same way.
      if (!db_.layers.Has(e.layer)) {
        Error("entity on an undefined layer " + e.layer, e.handle);
        db_.AddLayer(e.layer);
      }
      if (e.linetype.empty()) e.linetype = "ByLayer";
      if (!db_.linetypes.Has(e.linetype)) {
        Error("entity of an undefined linetype " + e.linetype, e.handle);
        EnsureRecord(db_.linetypes, e.linetype, false);
      }
      if (e.extras) {
        for (const XData& x : e.extras->xdata) RegisterApp(x.application, e.handle);
      }
      // Takes the name by reference so that an empty one is replaced in the entity itself.
      auto style = [&](std::string& name) {
        if (name.empty()) name = "Standard";
        if (!db_.textStyles.Has(name)) {
          Error("text of an undefined style " + name, e.handle);
          EnsureRecord(db_.textStyles, name, false);
        }
      };
      if (auto* t = As<Text>(&e)) style(t->text.style);
      if (auto* t = As<Attrib>(&e)) style(t->text.style);
      if (auto* t = As<AttDef>(&e)) style(t->text.style);
      if (auto* t = As<MText>(&e)) style(t->style);
      if (auto* mline = As<MLine>(&e)) MLineStyleOf(*mline);
      if (auto* dim = As<Dimension>(&e); dim && (dim->blockName.empty() || !db_.blocks.Has(dim->blockName))) {
        dimensions.push_back(dim);
      }
      if (auto* insert = As<Insert>(&e)) {
        if (insert->blockName.empty() || !db_.blocks.Has(insert->blockName)) missingBlocks.insert(insert->blockName);
      }
    };
    for (auto& block : db_.blocks) {
      for (auto& e : block->entities) {
        checkEntity(*e);
        // Attributes are held by their insert and not in the block's entity list, so they need a
        // visit of their own.
        if (auto* insert = As<Insert>(e.get())) {
          for (Attrib& a : insert->attributes) checkEntity(a);
        }
      }
    }
    for (Dimension* dim : dimensions) DimensionPicture(*dim);
    for (const std::string& name : missingBlocks) {
      if (name.empty()) continue;
      Error("insert of an undefined block " + name);
      db_.AddBlock(name);
    }
    auto recordXData = [&](auto& table) {
      for (auto& r : table) {
        if (r->extras) {
          for (const XData& x : r->extras->xdata) RegisterApp(x.application, r->handle);
        }
      }
    };
    recordXData(db_.layers), recordXData(db_.textStyles), recordXData(db_.linetypes), recordXData(db_.blocks);
    for (auto& o : db_.objects) {
      if (o->extras) {
        for (const XData& x : o->extras->xdata) RegisterApp(x.application, o->handle);
      }
    }
    // Comes after the entity walk, so layers added there are checked as well.
    for (auto& layer : db_.layers) {
      if (!layer->description.empty()) Description(*layer);
      if (!db_.linetypes.Has(layer->linetype)) {
        Error("layer of an undefined linetype " + layer->linetype, layer->handle);
        EnsureRecord(db_.linetypes, layer->linetype, false);
      }
      // Indices from 1 to 255 pass; 0, -3 and 256 would all become 7.
      if (layer->color.index <= 0 || layer->color.index > 255) {
        Error("layer colour out of range", layer->handle);
        layer->color.index = 7;
      }
    }
  }

  /// A dimension is drawn by its block; one without gets the plain picture of its kind: the dimension line, the
  /// extension lines and the measurement.
  void DimensionPicture(Dimension& dim) {
    std::string name;
    // The empty test lets the loop start without a lookup. With "*D1" and "*D2" taken it stops at
    // "*D3".
    for (int n = 1; name.empty() || db_.blocks.Has(name); ++n) name = "*D" + std::to_string(n);
    BlockRecord* block = db_.AddBlock(name);
    block->blockFlags = BlockRecord::Anonymous;
    auto line = [&](const Point3& a, const Point3& b) {
      auto l = std::make_unique<Line>();
      // Colour by block makes the picture take on the colour of the dimension that shows it.
      l->start = a, l->end = b, l->color = Color::ByBlock();
      db_.Append(*block, std::move(l));
    };
    Point3 from = dim.point13, to = dim.point14, at = dim.definitionPoint;
    if (dim.Kind() == 0 || dim.Kind() == 1) {
      const Vector3 along = (to - from).Normalised();
      // The foot is the definition point projected onto the line through the two measured points,
      // which leaves the offset perpendicular to it. From (0,0) to (4,0) with the definition point
      // at (4,3), the foot is (4,0) and the offset (0,3); the lines run (0,0)-(0,3), (4,0)-(4,3)
      // and (0,3)-(4,3), and the measurement is 4.
      const Point3 foot = to + along * (at - to).Dot(along);
      const Vector3 offset = at - foot;
      line(from, from + offset), line(to, at), line(from + offset, at);
      dim.measurement = (to - from).Length();
    } else {
      line(at, dim.point15);
      dim.measurement = (dim.point15 - at).Length();
    }
    auto text = std::make_unique<MText>();
    text->insertion = dim.textMidpoint;
    text->attachment = 5;
    text->value = FormatMeasurement(dim.measurement);
    text->color = Color::ByBlock();
    db_.Append(*block, std::move(text));
    dim.blockName = name;
    if (dim.textMidpoint == Point3{}) dim.textMidpoint = at;
  }

  // Writes two decimals with a point whatever the locale: 1234.5 gives "1234.50". A value too long
  // for the buffer, such as 1e40, gives an empty string. The text is built from a range because
  // to_chars adds no terminator.
  static std::string FormatMeasurement(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(buffer, end) : std::string();
  }

  /// A multiline refers to its style by handle; a style the dictionary lacks falls back to the standard one.
  void MLineStyleOf(MLine& mline) {
    Dictionary& styles = EnsureDictionary(*db_.NamedObjects(), "ACAD_MLINESTYLE");
    // A handle that leads to a style wins over the name. Otherwise the name is looked up, and only
    // if that fails too does the multiline take "Standard". A finding is recorded only when a
    // handle had been given.
    if (As<MLineStyle>(FindObject(mline.style))) return;
    Handle h = styles.Find(mline.styleName);
    if (!As<MLineStyle>(FindObject(h))) {
      if (!mline.style.IsNull()) Error("multiline of an undefined style " + mline.styleName, mline.handle);
      h = styles.Find("Standard");
      mline.styleName = "Standard";
    }
    mline.style = h;
  }

  /// Files keep a layer's description as extended data; the field and that data are made to agree.
  void Description(Layer& layer) {
    const XData* x = layer.FindXData("AcAecLayerStandard");
    // The description is the second item; the count and type are tested first because the data may
    // hold fewer items or another kind of value. If it differs from the field, the field wins and
    // the data is rewritten.
    if (x && x->items.size() >= 2) {
      if (const auto* text = std::get_if<std::string>(&x->items[1].value); text && *text == layer.description) return;
    }
    // The application is registered here directly, as the check of layers' extended data has
    // already run by this point.
    db_.RegisterApplication("AcAecLayerStandard");
    layer.SetXData({"AcAecLayerStandard", {{1000, std::string()}, {1000, layer.description}}});
  }

  // Once registered, a name passes the test above, so each application is reported once, with the
  // first holder met.
  void RegisterApp(const std::string& name, Handle h) {
    if (name.empty() || db_.appIds.Has(name)) return;
    Error("extended data of an unregistered application " + name, h);
    db_.RegisterApplication(name);
  }

  Database& db_;
  AuditReport report_;
};

}  // namespace

// Each call uses a fresh auditor, so findings from one drawing do not carry over to the next.
AuditReport Audit(Database& db) { return Auditor(db).Run(); }

}  // namespace mbx::kit
