/*
 * Parses DXF bytes tag by tag into a Database. The main loop hands each section to its reader,
 * which has to consume the tags up to its ENDSEC; a section of another name is kept as raw tags.
 * The methods share one current tag and one stream, so a method that reads a tag too far pushes it
 * back for the next. The header sets the codec that later text is decoded with. Once the sections
 * are read, dependent entities are separated and the audit runs, in that order, before the
 * database is handed out.
 */
#include "kit/dxf/dxf_reader.h"

#include <cstring>
#include <fstream>

#include "kit/dxf/binary_sentinel.h"
#include "kit/dxf/reader_state.h"
#include "kit/model/audit.h"

namespace mbx::kit::dxf {

Reader::Reader(std::span<const std::uint8_t> bytes, Database& database) : stream(bytes), db(database) {
  db.fileType = stream.IsBinary() ? 2 : 1;
}

// The view points into the text of the current tag, so a caller that needs it after the next read
// has to copy it.
std::string_view Reader::Trimmed() const {
  std::string_view t = tag.text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// For places where another tag must follow. The argument completes the message, as in "the file
// ends inside a class".
void Reader::RequireTag(const char* what) {
  if (!NextTag()) stream.Fail(ResultCode::UnexpectedEndOfFile, std::string("the file ends ") + what);
}

// Reads sections until the EOF tag. Running out of tags before it is an error however much was
// read, and so is an EOF that comes before any section. Comment tags (999) are passed over between
// sections.
void Reader::Run() {
  bool sawSection = false;
  while (NextTag()) {
    if (tag.code == 999) continue;
    if (IsZero("EOF")) {
      if (!sawSection) stream.Fail(ResultCode::BadDxfFile, "the file has no sections");
      return;  // whatever follows is not part of the drawing
    }
    if (!IsZero("SECTION")) {
      stream.Fail(ResultCode::BadDxfFile, "a section was expected, not group code " + std::to_string(tag.code) + " \"" +
                                              std::string(Trimmed().substr(0, 40)) + "\"");
    }
    sawSection = true;
    RequireTag("inside a section");
    if (tag.code != 2) stream.Fail(ResultCode::BadDxfFile, "a section has no name");
    const std::string name(Trimmed());
    if (name == "HEADER") {
      ReadHeader();
    } else if (name == "CLASSES") {
      ReadClasses();
    } else if (name == "TABLES") {
      ReadTables();
    } else if (name == "BLOCKS") {
      ReadBlocks();
    } else if (name == "ENTITIES") {
      ReadEntities();
    } else if (name == "OBJECTS") {
      ReadObjects();
    } else {
      ReadOtherSection(name);
    }
  }
  stream.Fail(ResultCode::UnexpectedEndOfFile, sawSection ? "the file ends without EOF" : "the file is empty");
}

// Stores each variable as its name, under code 9, and the tags that follow it. The pointer to the
// current variable is taken anew after each push_back, which may move the elements. Tags before
// the first name are dropped.
void Reader::ReadHeader() {
  HeaderVariable* current = nullptr;
  while (true) {
    RequireTag("inside the header");
    if (IsZero("ENDSEC")) return;
    if (tag.code == 0) stream.Fail(ResultCode::BadDxfFile, "the header is not closed");
    if (tag.code == 9) {
      db.header.push_back({std::string(Trimmed()), {}});
      current = &db.header.back();
      continue;
    }
    if (!current) continue;
    current->values.push_back(ToTag());
    if (current->name == "$ACADVER" && tag.code == 1) {
      db.fileVersion = VersionFromText(Trimmed());
      if (db.fileVersion == Version::Unknown) {
        const std::string_view v = Trimmed();
        // A version that is not recognised is placed by comparing the text: below AC1009 it counts
        // as AC1006, above AC1032 (say AC1040) as AC1032, and in between as AC1009.
        db.fileVersion = v < "AC1009" ? Version::AC1006 : v > "AC1032" ? Version::AC1032 : Version::AC1009;
      }
      // Text decoded from here on is taken as UTF-8 for AC1021 and later, and otherwise by the
      // code page that $DWGCODEPAGE names.
      codec.utf8 = db.fileVersion >= Version::AC1021;
      db.version = db.fileVersion;
    } else if (current->name == "$DWGCODEPAGE" && tag.code == 3) {
      db.codePage = CodePageFromName(Trimmed());
      codec.page = db.codePage;
    }
  }
}

// The inner loop stops on the code 0 tag that opens the next class or ends the section, and the
// outer loop tests that same tag. This is why a tag is required once before the loop and not at
// the top of it.
void Reader::ReadClasses() {
  RequireTag("inside the classes");
  while (true) {
    if (IsZero("ENDSEC")) return;
    if (!IsZero("CLASS")) stream.Fail(ResultCode::BadDxfFile, "a class was expected");
    ClassEntry entry;
    while (true) {
      RequireTag("inside a class");
      if (tag.code == 0) break;
      switch (tag.code) {
        case 1:
          entry.dxfName = Text();
          break;
        case 2:
          entry.cppName = Text();
          break;
        case 3:
          entry.application = Text();
          break;
        case 90:
          entry.flags = static_cast<std::int32_t>(tag.integer);
          break;
        case 91:
          entry.instanceCount = static_cast<std::int32_t>(tag.integer);
          break;
        case 280:
          entry.wasProxy = tag.integer != 0;
          break;
        case 281:
          entry.isEntity = tag.integer != 0;
          break;
        default:
          break;
      }
    }
    db.classes.push_back(std::move(entry));
  }
}

// Keeps the tags in file order, those of code 0 included, so that the writer can put the section
// back between its own SECTION and ENDSEC. An EOF tag in here means that the ENDSEC is missing.
void Reader::ReadOtherSection(std::string name) {
  OtherSection section{std::move(name), {}};
  while (true) {
    RequireTag("inside a section");
    if (IsZero("ENDSEC")) break;
    if (IsZero("EOF")) stream.Fail(ResultCode::UnexpectedEndOfFile, "a section is not closed");
    section.tags.push_back(ToTag());
  }
  db.otherSections.push_back(std::move(section));
}

// Copies the current tag into the model's form by the type of its group code. Text goes through
// the codec, a handle is only trimmed, and binary data becomes a string of bytes marked as such.
Tag Reader::ToTag() const {
  switch (tag.type) {
    case TagType::Real:
      return Tag(tag.code, tag.real);
    case TagType::Int16:
    case TagType::Int32:
    case TagType::Int64:
    case TagType::Int8:
    case TagType::Bool:
      return Tag(tag.code, tag.integer);
    case TagType::Binary: {
      std::vector<std::uint8_t> bytes;
      AppendBinary(bytes, tag, stream.IsBinary());
      return Tag(tag.code, std::string(bytes.begin(), bytes.end()), Tag::Kind::Binary);
    }
    case TagType::Handle:
      return Tag(tag.code, std::string(Trimmed()));
    case TagType::Text:
      break;
  }
  return Tag(tag.code, Text());
}

// Keeps a tag that no field takes, with a 100 marker before the first one of each subclass, so
// that the writer can put it back under the right subclass. Two tags in A and one in B are stored
// as 100 A, t1, t2, 100 B, t3; tags before the first subclass get no marker.
void Reader::StoreUnknown(ObjectBase& object, ObjectParse& parse) const {
  TagList& list = object.Extras().unknownTags;
  if (parse.sawSubclass && (list.empty() || parse.lastUnknownSubclass != parse.subclass)) {
    list.emplace_back(100, parse.subclass);
  }
  parse.lastUnknownSubclass = parse.subclass;
  list.push_back(ToTag());
}

void Reader::SkipToNextObject() {
  while (NextTag()) {
    if (tag.code == 0) {
      stream.PushBack();
      return;
    }
  }
}

// Entered with the 1001 tag already current, which is why the loop reads at its bottom. It runs to
// the next code 0, which it pushes back for the caller, so extended data has to be the last part
// of an object.
void Reader::ReadXData(ObjectBase& object) {
  XData* current = nullptr;
  std::vector<XData>& all = object.Extras().xdata;
  do {
    if (tag.code == 0) {
      stream.PushBack();
      return;
    }
    if (tag.code == 1001) {
      all.push_back({Text(), {}});
      current = &all.back();
      continue;
    }
    if (!current || tag.code < 1000) continue;  // stray tags inside extended data are dropped
    XDataItem item{tag.code, std::string()};
    if (tag.code >= 1010 && tag.code <= 1013) {
      Point3 p{tag.real, 0, 0};
      // The reads below overwrite the current tag, so its code is saved: 1010 expects 1020 and
      // then 1030. A point that stops early keeps 0 for the missing axes, and the tag found in
      // their place goes back to the stream.
      const int code = tag.code;
      for (int axis = 1; axis <= 2; ++axis) {
        RequireTag("inside extended data");
        if (tag.code != code + 10 * axis) {
          stream.PushBack();
          break;
        }
        (axis == 1 ? p.y : p.z) = tag.real;
      }
      item.value = p;
    } else {
      switch (TagTypeOf(tag.code)) {
        case TagType::Real:
          item.value = tag.real;
          break;
        case TagType::Int16:
          item.value = static_cast<std::int16_t>(tag.integer);
          break;
        case TagType::Int32:
          item.value = static_cast<std::int32_t>(tag.integer);
          break;
        case TagType::Binary: {
          Bytes bytes;
          AppendBinary(bytes, tag, stream.IsBinary());
          item.value = std::move(bytes);
          break;
        }
        case TagType::Handle:
          item.value = std::string(Trimmed());
          break;
        default:
          item.value = tag.code == 1005 ? std::string(Trimmed()) : Text();
          break;
      }
    }
    current->items.push_back(std::move(item));
  } while (NextTag());
}

// Takes the current tag if it is one that objects share or, given an entity, one of the common
// entity properties. True means that the tag is consumed, false that the caller has to treat it as
// data of its own. A code's meaning depends on its place, so the subclass seen last decides what
// is accepted.
bool Reader::TakeCommon(ObjectBase& object, Entity* entity, ObjectParse& parse) {
  switch (tag.code) {
    case 5:
      if (!object.handle.IsNull() || parse.sawSubclass) break;  // a later 5 is data (sort handles)
      object.handle = Handle(static_cast<std::uint64_t>(ParseHandleText(tag.text)));
      if (object.handle.IsNull()) object.handle = Handle(0);
      return true;
    case 100:
      parse.subclass = std::string(Trimmed());
      parse.sawSubclass = true;
      // Here the marker is stored even if no unknown tag follows it. Noting it as the last one
      // keeps StoreUnknown from adding it a second time.
      if (parse.keepMarkers) {
        object.Extras().unknownTags.emplace_back(100, parse.subclass);
        parse.lastUnknownSubclass = parse.subclass;
      }
      return true;
    case 102: {
      const std::string_view name = Trimmed();
      if (name == "{ACAD_REACTORS" || name == "{ACAD_XDICTIONARY") {
        const bool reactors = name == "{ACAD_REACTORS";
        while (true) {
          RequireTag("inside an application group");
          // The closing 102 ends the group. A code 0 means that the group was never closed, and it
          // goes back to the stream so that the next object is not lost.
          if (tag.code == 102 || tag.code == 0) break;
          const Handle h(static_cast<std::uint64_t>(ParseHandleText(tag.text)));
          if (reactors) {
            object.Extras().reactors.push_back(h);
          } else {
            object.Extras().extensionDictionary = h;
          }
        }
        if (tag.code == 0) stream.PushBack();
        return true;
      }
      // Another application's group: kept whole, in place.
      StoreUnknown(object, parse);
      while (true) {
        RequireTag("inside an application group");
        if (tag.code == 0) {
          stream.PushBack();
          break;
        }
        StoreUnknown(object, parse);
        if (tag.code == 102) break;
      }
      return true;
    }
    case 330:
      // Only the first 330 outside a group and before any marker is the owner; a later one, such
      // as a layout's link to its block record, is left as data.
      if (!parse.sawSubclass && object.owner.IsNull()) {
        object.owner = Handle(static_cast<std::uint64_t>(ParseHandleText(tag.text)));
        return true;
      }
      break;
    case 1001:
      ReadXData(object);
      return true;
    default:
      break;
  }
  // Codes such as 8, 48 or 60 stand for these properties only before the first marker or inside
  // AcDbEntity; under another subclass they are that subclass's own data.
  if (!entity || (parse.sawSubclass && parse.subclass != "AcDbEntity")) return false;
  switch (tag.code) {
    case 8:
      entity->layer = Text();
      return true;
    case 6:
      entity->linetype = Text();
      return true;
    case 62:
      entity->color.index = static_cast<std::int16_t>(tag.integer);
      return true;
    case 420:
      entity->color.rgb = static_cast<std::uint32_t>(tag.integer) & 0xFFFFFF;
      return true;
    case 430:
      entity->color.name = Text();
      return true;
    case 370:
      entity->lineWeight = static_cast<std::int16_t>(tag.integer);
      return true;
    case 48:
      entity->linetypeScale = tag.real;
      return true;
    case 60:
      entity->invisible = tag.integer != 0;
      return true;
    case 67:
      entity->paperSpace = tag.integer != 0;
      return true;
    default:
      return false;
  }
}

BlockRecord& Reader::EnsureBlock(std::string_view name) {
  if (BlockRecord* found = db.blocks.Find(name)) return *found;
  auto record = std::make_unique<BlockRecord>();
  record->name = std::string(name);
  return *db.blocks.Add(std::move(record));
}

// Moves out of each block the entities that an MText names in its ACAD extended data, as 1005
// handles between a BEGIN and an END string. Each goes to the block's dependents beside the handle
// of its MText; the others keep their order.
void Reader::SeparateDependents() {
  for (auto& block : db.blocks) {
    std::unordered_map<std::uint64_t, Handle> masterOf;
    for (const auto& e : block->entities) {
      const XData* x = e->kind == EntityKind::MText ? e->FindXData("ACAD") : nullptr;
      if (!x) continue;
      bool inList = false;
      for (const XDataItem& item : x->items) {
        const auto* text = std::get_if<std::string>(&item.value);
        if (item.code == 1000 && text) {
          if (*text == "ACAD_MTEXT_COLUMNS_BEGIN" || *text == "ACAD_MTEXT_TEXT_BORDERS_BEGIN") inList = true;
          if (*text == "ACAD_MTEXT_COLUMNS_END" || *text == "ACAD_MTEXT_TEXT_BORDERS_END") inList = false;
        } else if (inList && item.code == 1005 && text) {
          // An MText naming itself is ignored, and emplace keeps the first master where two of
          // them name the same handle.
          if (const auto h = Handle::FromHex(*text); h && *h != e->handle) masterOf.emplace(h->value, e->handle);
        }
      }
    }
    if (masterOf.empty()) continue;
    std::vector<std::unique_ptr<Entity>> kept;
    for (auto& e : block->entities) {
      auto it = masterOf.find(e->handle.value);
      if (it != masterOf.end() && e->handle) {
        block->dependents.push_back({it->second, std::move(e)});
      } else {
        kept.push_back(std::move(e));
      }
    }
    block->entities = std::move(kept);
  }
}

std::unique_ptr<Database> ReadDxf(std::span<const std::uint8_t> bytes) {
  auto db = std::make_unique<Database>();
  db->fileVersion = Version::AC1009;  // a file without $ACADVER is at most R12
  db->version = Version::AC1009;
  Reader reader(bytes, *db);
  reader.Run();
  // Matches entities by the handles that the file gives, so it has to run before the audit, which
  // may change them.
  reader.SeparateDependents();
  // What the audit changed of what the file gave (a handle that two objects share) is told whatever is written.
  for (std::string& told : Audit(*db).told) db->warnings.push_back(std::move(told));
  return db;
}

std::unique_ptr<Database> ReadDxfFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileException(ResultCode::CantOpenFile, path);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw FileException(ResultCode::CantOpenFile, path);
  in.seekg(0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    throw FileException(ResultCode::FileInternalError, path, "read failed");
  }
  auto db = ReadDxf(bytes);
  db->fileName = path.string();
  return db;
}

// Checks for the binary sentinel, then lets the first tag that is not a comment decide. At most
// 4096 bytes are parsed, which bounds the work on large input; a tag that cannot be read there
// makes the answer false instead of raising an error.
bool LooksLikeDxf(std::span<const std::uint8_t> bytes) {
  const auto sentinel = BinarySentinel();
  if (bytes.size() >= sentinel.size() && std::memcmp(bytes.data(), sentinel.data(), sentinel.size()) == 0) return true;
  try {
    TagStream s(bytes.subspan(0, std::min<std::size_t>(bytes.size(), 4096)));
    RawTag t;
    while (s.Next(t)) {
      if (t.code == 999) continue;
      return t.code == 0 && t.text.find("SECTION") != std::string_view::npos;
    }
  } catch (const DxfError&) {
  }
  return false;
}

}  // namespace mbx::kit::dxf
