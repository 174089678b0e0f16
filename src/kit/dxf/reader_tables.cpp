// The TABLES and OBJECTS sections.
#include <numbers>
#include <utility>

#include "kit/dxf/reader_state.h"

namespace mbx::kit::dxf {

namespace {

// Fills the database's symbol tables and its list of objects from the tag stream. `ReadTables`
// chooses a table by name and passes it to `ReadTable`, which reads the table's own tags and then
// its records; `ReadObjects` chooses a reader by object type. All of them share the one current
// tag in `Reader`: a record or object reader consumes tags up to the next 0 and pushes that back,
// so the caller has to fetch it again before deciding what follows. What a record's or object's
// lambda refuses is kept through `StoreUnknown` rather than lost.
constexpr double kDegrees = std::numbers::pi / 180.0;

Handle HandleOf(const RawTag& t) { return Handle(static_cast<std::uint64_t>(ParseHandleText(t.text))); }

/// Reads a record's tags; `take` handles the record's own codes. DIMSTYLE records give their handle with 105.
template <class R, class F>
void ReadRecordTags(Reader& r, R& record, F&& take) {
  ObjectParse parse;
  while (r.NextTag()) {
    const RawTag& t = r.tag;
    if (t.code == 0) {
      // The 0 belongs to the next record or to the end of the table; `ReadTable` fetches it again
      // with `RequireTag`.
      r.stream.PushBack();
      break;
    }
    // Tested before `TakeCommon`, and only while no handle is set, so a 105 that follows a handle
    // goes on to the steps below.
    if (t.code == 105 && record.handle.IsNull()) {
      record.handle = HandleOf(t);
      continue;
    }
    if (r.TakeCommon(record, nullptr, parse)) continue;
    // Only the first non-empty name counts. A later 2 is offered to `take` and, if refused there,
    // kept as an unknown tag.
    if (t.code == 2 && record.name.empty()) {
      record.name = r.Text();
      continue;
    }
    if (t.code == 70 && (!parse.sawSubclass || parse.subclass != "AcDbSymbolTable")) {
      record.flags = static_cast<std::int16_t>(t.integer);
      continue;
    }
    if (!take()) r.StoreUnknown(record, parse);
  }
}

// Tags are read first and the description is looked up afterwards, because it sits in extended
// data, which is attached to the layer only while its tags are being read.
void ReadLayer(Reader& r, Layer& l) {
  ReadRecordTags(r, l, [&] {
    const RawTag& t = r.tag;
    switch (t.code) {
      case 62:
        // The sign carries the on/off state and the magnitude the colour: -7 gives `off` = true
        // and index 7, while 7 gives `off` = false and the same index.
        l.off = t.integer < 0;
        l.color.index = static_cast<std::int16_t>(t.integer < 0 ? -t.integer : t.integer);
        return true;
      case 420:
        // Only the low 24 bits are kept, so a negative or oversized integer still leaves a plain
        // RGB value.
        l.color.rgb = static_cast<std::uint32_t>(t.integer) & 0xFFFFFF;
        return true;
      case 6:
        l.linetype = r.Text();
        return true;
      case 290:
        l.plottable = t.integer != 0;
        return true;
      case 370:
        l.lineWeight = static_cast<std::int16_t>(t.integer);
        return true;
      case 390:
        l.plotStyle = HandleOf(t);
        return true;
      case 347:
        l.material = HandleOf(t);
        return true;
      default:
        return false;
    }
  });
  // The description is the second item, hence the size check before `items[1]`. An item that is
  // not a string leaves `description` as it was.
  if (const XData* x = l.FindXData("AcAecLayerStandard"); x && x->items.size() >= 2) {
    if (const auto* text = std::get_if<std::string>(&x->items[1].value)) l.description = *text;
  }
}

// The element codes depend on order: 49 opens an element, and the codes after it describe that one
// until the next 49.
void ReadLinetype(Reader& r, Linetype& lt) {
  ReadRecordTags(r, lt, [&] {
    const RawTag& t = r.tag;
    // Looked up anew for each tag, since `push_back` may move the elements and would leave an
    // older pointer dangling. It is null before the first 49; the element codes then return false,
    // so the tag is kept as unknown.
    Linetype::Element* last = lt.elements.empty() ? nullptr : &lt.elements.back();
    switch (t.code) {
      case 3:
        lt.description = r.Text();
        return true;
      case 72:
      case 73:
        return true;  // alignment is always 'A'; the count follows from the elements
      case 40:
        lt.patternLength = t.real;
        return true;
      case 49:
        lt.elements.push_back({t.real});
        return true;
      case 74:
        if (last) last->complexType = static_cast<std::int16_t>(t.integer);
        return last != nullptr;
      case 75:
        if (last) last->shapeNumber = static_cast<std::int16_t>(t.integer);
        return last != nullptr;
      case 340:
        if (last) last->style = HandleOf(t);
        return last != nullptr;
      case 46:
        if (last) last->scale = t.real;
        return last != nullptr;
      case 50:
        // The file gives degrees and the model holds radians: 90 becomes about 1.5708.
        if (last) last->rotation = t.real * kDegrees;
        return last != nullptr;
      case 44:
        if (last) last->offsetX = t.real;
        return last != nullptr;
      case 45:
        if (last) last->offsetY = t.real;
        return last != nullptr;
      case 9:
        if (last) last->text = r.Text();
        return last != nullptr;
      default:
        return false;
    }
  });
}

void ReadTextStyle(Reader& r, TextStyle& s) {
  ReadRecordTags(r, s, [&] {
    const RawTag& t = r.tag;
    switch (t.code) {
      case 40:
        s.fixedHeight = t.real;
        return true;
      case 41:
        s.widthFactor = t.real;
        return true;
      case 50:
        s.oblique = t.real * kDegrees;
        return true;
      case 71:
        s.generation = static_cast<std::int16_t>(t.integer);
        return true;
      case 42:
        s.lastHeight = t.real;
        return true;
      case 3:
        s.fontFile = r.Text();
        return true;
      case 4:
        s.bigFontFile = r.Text();
        return true;
      default:
        return false;
    }
  });
  // The typeface comes from the first extended data item under "ACAD", and only if that item is a
  // string; otherwise `typeface` is left alone.
  if (const XData* x = s.FindXData("ACAD"); x && !x->items.empty()) {
    if (const auto* text = std::get_if<std::string>(&x->items[0].value)) s.typeface = *text;
  }
}

// Each coordinate arrives as a tag of its own, with y at the x code plus 10 and z at plus 20: 16,
// 26 and 36 make up `viewDirection`. A coordinate that is absent keeps the record's initial value.
void ReadViewport(Reader& r, ViewportRecord& v) {
  ReadRecordTags(r, v, [&] {
    const RawTag& t = r.tag;
    switch (t.code) {
      case 10:
        v.lowerLeft.x = t.real;
        return true;
      case 20:
        v.lowerLeft.y = t.real;
        return true;
      case 11:
        v.upperRight.x = t.real;
        return true;
      case 21:
        v.upperRight.y = t.real;
        return true;
      case 12:
        v.center.x = t.real;
        return true;
      case 22:
        v.center.y = t.real;
        return true;
      case 16:
        v.viewDirection.x = t.real;
        return true;
      case 26:
        v.viewDirection.y = t.real;
        return true;
      case 36:
        v.viewDirection.z = t.real;
        return true;
      case 17:
        v.target.x = t.real;
        return true;
      case 27:
        v.target.y = t.real;
        return true;
      case 37:
        v.target.z = t.real;
        return true;
      case 40:
        v.height = t.real;
        return true;
      case 41:
        v.aspectRatio = t.real;
        return true;
      default:
        return false;
    }
  });
}

void ReadBlockRecord(Reader& r, BlockRecord& b) {
  ReadRecordTags(r, b, [&] {
    const RawTag& t = r.tag;
    switch (t.code) {
      case 340:
        b.layout = HandleOf(t);
        return true;
      case 70:
        b.insertUnits = static_cast<std::int16_t>(t.integer);
        return true;
      case 280:
        b.explodable = t.integer != 0;
        return true;
      case 281:
        b.scalable = t.integer != 0;
        return true;
      case 310:
        // The preview may be split over several 310 tags, so each one is appended, in file order.
        // The stream's kind is passed along because text and binary files carry the bytes
        // differently.
        AppendBinary(b.preview, t, r.stream.IsBinary());
        return true;
      default:
        return false;
    }
  });
}

template <class R, class F>
void ReadTable(Reader& r, SymbolTable<R>& table, std::string_view recordName, F&& readRecord) {
  ObjectParse parse;
  while (r.NextTag()) {
    // Leaves the loop without a push back, because the record loop below starts by examining this
    // very tag.
    if (r.tag.code == 0) break;
    if (r.TakeCommon(table.table, nullptr, parse)) continue;
    // A 2 that comes after a subclass marker is not dropped here but kept as an unknown tag of the
    // table.
    if (r.tag.code == 70 || (r.tag.code == 2 && !parse.sawSubclass)) continue;  // count and name follow from place
    r.StoreUnknown(table.table, parse);
  }
  // On each pass `r.tag` is a tag that has been fetched but not handled yet; the `RequireTag` at
  // the bottom keeps this true for the next pass.
  while (true) {
    if (r.IsZero("ENDTAB")) return;
    if (r.IsZero("ENDSEC") || r.IsZero("EOF")) {
      // The table was not closed by ENDTAB. The tag is returned to the stream so that `ReadTables`
      // meets an ENDSEC itself and ends the section.
      r.stream.PushBack();
      return;
    }
    if (r.tag.code != 0) r.stream.Fail(ResultCode::BadDxfFile, "a table record was expected");
    auto record = std::make_unique<R>();
    // Has to be settled before the record is read, since reading replaces `r.tag` and with it the
    // record's type name.
    const bool ours = r.Trimmed() == recordName;
    if (ours) {
      readRecord(*record);
    } else {
      ReadRecordTags(r, *record, [] { return false; });  // a stray record of another table is read and dropped
    }
    if (ours) {
      // A nameless record is named after its place among those stored so far: with two in the
      // table it becomes "_3".
      if (record->name.empty()) record->name = "_" + std::to_string(table.Size() + 1);
      if (R* existing = table.Find(record->name)) {
        // A duplicate name: the first stays, unless this one is the block record the file's blocks refer to.
        (void)existing;
      } else {
        table.Add(std::move(record));
      }
    }
    r.RequireTag("inside a table");
  }
}

}  // namespace

void Reader::ReadTables() {
  while (true) {
    RequireTag("inside the tables");
    if (IsZero("ENDSEC")) return;
    if (tag.code == 999) continue;
    if (!IsZero("TABLE")) stream.Fail(ResultCode::BadDxfFile, "a table was expected");
    RequireTag("inside a table");
    if (tag.code != 2) stream.Fail(ResultCode::BadDxfFile, "a table has no name");
    // A copy, not the view `Trimmed` returns, because `ReadTable` compares every record type with
    // this name long after the tag has moved on.
    const std::string name(Trimmed());
    if (name == "LAYER") {
      ReadTable(*this, db.layers, "LAYER", [&](Layer& l) { ReadLayer(*this, l); });
    } else if (name == "LTYPE") {
      ReadTable(*this, db.linetypes, "LTYPE", [&](Linetype& l) { ReadLinetype(*this, l); });
    } else if (name == "STYLE") {
      ReadTable(*this, db.textStyles, "STYLE", [&](TextStyle& s) { ReadTextStyle(*this, s); });
    } else if (name == "VPORT") {
      ReadTable(*this, db.viewports, "VPORT", [&](ViewportRecord& v) { ReadViewport(*this, v); });
    } else if (name == "APPID") {
      // The lambda refuses everything, so beyond the common tags, name and flags, whatever the
      // record holds is kept as unknown tags.
      ReadTable(*this, db.appIds, "APPID", [&](AppId& a) { ReadRecordTags(*this, a, [] { return false; }); });
    } else if (name == "BLOCK_RECORD") {
      ReadTable(*this, db.blocks, "BLOCK_RECORD", [&](BlockRecord& b) { ReadBlockRecord(*this, b); });
    } else {
      SymbolTable<OtherRecord>* table = name == "VIEW"       ? &db.views
                                        : name == "UCS"      ? &db.ucss
                                        : name == "DIMSTYLE" ? &db.dimStyles
                                                             : nullptr;
      // A table of any other name still has to be read through to bring the stream to its end; its
      // records go into this local table and vanish with it.
      SymbolTable<OtherRecord> ignored;
      ReadTable(*this, table ? *table : ignored, name,
                [&](OtherRecord& o) { ReadRecordTags(*this, o, [] { return false; }); });
    }
  }
}

namespace {

// Passes a null entity to `ReadTags`, so the properties common to entities are not read for
// objects.
template <class O, class F>
void ReadObjectTags(Reader& r, O& object, F&& take, bool keepMarkers = false) {
  r.ReadTags(object, nullptr, std::forward<F>(take), keepMarkers);
}

// An entry is spread over two tags, a name (3) followed by a handle (350 or 360), so the name is
// held in `pendingName` until its handle arrives.
std::unique_ptr<DbObject> ReadDictionary(Reader& r, std::string_view type) {
  auto d = std::make_unique<Dictionary>();
  d->dxfName = std::string(type);
  std::string pendingName;
  ReadObjectTags(r, *d, [&](const ObjectParse& parse) {
    // Tags before any subclass marker are accepted too. Once a marker has named another subclass,
    // as in a dictionary with a default, its tags are kept as unknown ones.
    if (parse.subclass != "AcDbDictionary" && parse.sawSubclass) return false;
    const RawTag& t = r.tag;
    switch (t.code) {
      case 280:
        d->hardOwner = t.integer != 0;
        return true;
      case 281:
        d->cloning = static_cast<std::int16_t>(t.integer);
        return true;
      case 3:
        pendingName = r.Text();
        return true;
      case 350:
      case 360:
        // A single 360 entry marks the whole dictionary as hard owner, even if an earlier 280 said
        // 0.
        if (t.code == 360) d->hardOwner = true;
        d->entries.push_back({pendingName, HandleOf(t)});
        // Cleared so that a handle without a name of its own gets an empty name instead of
        // repeating the previous entry's.
        pendingName.clear();
        return true;
      default:
        return false;
    }
  });
  return d;
}

std::unique_ptr<DbObject> ReadLayout(Reader& r) {
  auto l = std::make_unique<Layout>();
  ReadObjectTags(r, *l, [&](const ObjectParse& parse) {
    // Stricter than the dictionary: nothing is taken before the AcDbLayout marker. The plot
    // settings that precede it in a layout use codes such as 1 and 70 with other meanings, and
    // would otherwise overwrite the name and flags.
    if (parse.subclass != "AcDbLayout") return false;
    const RawTag& t = r.tag;
    switch (t.code) {
      case 1:
        l->name = r.Text();
        return true;
      case 70:
        l->flags = static_cast<std::int16_t>(t.integer);
        return true;
      case 71:
        l->tabOrder = static_cast<std::int16_t>(t.integer);
        return true;
      case 10:
        l->limitsMin.x = t.real;
        return true;
      case 20:
        l->limitsMin.y = t.real;
        return true;
      case 11:
        l->limitsMax.x = t.real;
        return true;
      case 21:
        l->limitsMax.y = t.real;
        return true;
      case 14:
        l->extentsMin.x = t.real;
        return true;
      case 24:
        l->extentsMin.y = t.real;
        return true;
      case 34:
        l->extentsMin.z = t.real;
        return true;
      case 15:
        l->extentsMax.x = t.real;
        return true;
      case 25:
        l->extentsMax.y = t.real;
        return true;
      case 35:
        l->extentsMax.z = t.real;
        return true;
      case 330:
        // `TakeCommon` sees every tag first, so only a 330 that it declined arrives here.
        l->blockRecord = HandleOf(t);
        return true;
      case 331:
        l->lastViewport = HandleOf(t);
        return true;
      default:
        return false;
    }
  });
  return l;
}

std::unique_ptr<DbObject> ReadMLineStyle(Reader& r) {
  auto s = std::make_unique<MLineStyle>();
  // Drops any elements a new style starts with, so that the list holds just those from the file.
  s->elements.clear();
  ReadObjectTags(r, *s, [&](const ObjectParse&) {
    const RawTag& t = r.tag;
    switch (t.code) {
      case 2:
        s->name = r.Text();
        return true;
      case 70:
        s->flags = static_cast<std::int16_t>(t.integer);
        return true;
      case 3:
        s->description = r.Text();
        return true;
      case 62:
        // The meaning of 62 depends on position. For the sequence 62=3, 49=0.5, 62=1, 49=-0.5,
        // 62=5, the fill colour is 3 and the two elements get colours 1 and 5.
        if (s->elements.empty()) {
          s->fillColor = static_cast<std::int16_t>(t.integer);
        } else {
          s->elements.back().color = static_cast<std::int16_t>(t.integer);
        }
        return true;
      case 51:
        s->startAngle = t.real * kDegrees;
        return true;
      case 52:
        s->endAngle = t.real * kDegrees;
        return true;
      case 71:
        // The element count is taken but not stored, as the 49 tags themselves determine it.
        return true;
      case 49:
        // Colour and linetype start with these defaults and stay so unless a 62 or 6 follows
        // before the next 49.
        s->elements.push_back({t.real, 256, "BYLAYER"});
        return true;
      case 6:
        if (s->elements.empty()) return false;
        s->elements.back().linetype = r.Text();
        return true;
      default:
        return false;
    }
  });
  return s;
}

}  // namespace

// Every pass starts with a fetched, unhandled tag. The object readers push back the 0 that ends
// their object, and the `RequireTag` after storing fetches it again as the start of the next one.
void Reader::ReadObjects() {
  RequireTag("inside the objects");
  while (true) {
    if (IsZero("ENDSEC")) return;
    if (IsZero("EOF")) stream.Fail(ResultCode::UnexpectedEndOfFile, "the objects section is not closed");
    if (tag.code != 0) {
      RequireTag("inside the objects");
      continue;  // stray tags between objects
    }
    // Copied because reading the object replaces the tag, while the type is still needed for
    // `dxfName`.
    const std::string type(Trimmed());
    std::unique_ptr<DbObject> object;
    if (type == "DICTIONARY" || type == "ACDBDICTIONARYWDFLT") {
      object = ReadDictionary(*this, type);
    } else if (type == "LAYOUT") {
      object = ReadLayout(*this);
    } else if (type == "MLINESTYLE") {
      object = ReadMLineStyle(*this);
    } else if (type == "IMAGEDEF") {
      auto def = std::make_unique<ImageDef>();
      FieldBinder binder(codec, stream.IsBinary());
      // The fields are given to the binder before reading starts; each tag that `TakeCommon`
      // leaves is then offered to it together with the current subclass.
      def->Fields(binder);
      ReadObjectTags(*this, *def, [&](const ObjectParse& parse) { return binder.Take(tag, parse.subclass); });
      object = std::move(def);
    } else {
      auto other = std::make_unique<UnknownObject>();
      other->dxfName = type;
      // An object of any other type loses nothing for want of a reader: the lambda refuses each
      // tag, so it is stored as unknown, and the subclass markers are kept among them.
      ReadObjectTags(
          *this, *other, [](const ObjectParse&) { return false; }, true);
      object = std::move(other);
    }
    // Objects are stored in file order, without any check for duplicates.
    db.objects.push_back(std::move(object));
    RequireTag("inside the objects");
  }
}

}  // namespace mbx::kit::dxf
