/*
 * Writes a Database as DXF, text or binary, through a sink that receives the output in pieces. The
 * sections go out in a fixed order, each record or object as a common head, its typed fields by
 * subclass and its extended data. Tags that the model only keeps are split into runs by subclass
 * and merged in after the typed fields of the same subclass; whatever is left follows at the end.
 * The target version decides which fields are written and whether text is UTF-8. The file variant
 * commits its output only after the whole drawing is written.
 */
#include "kit/dxf/dxf_writer.h"

#include <numbers>

#include "base/number_text.h"
#include "base/replace_file.h"
#include "base/utf8.h"
#include "kit/dxf/binary_sentinel.h"
#include "kit/dxf/writer_state.h"
#include "kit/model/kit_error.h"

namespace mbx::kit::dxf {

namespace {
constexpr double kToDegrees = 180.0 / std::numbers::pi;
}

// Splits the kept tags at their 100 markers into ranges that leave the marker itself out. The tags
// 8, 100 A, 5, 100 B give an unnamed run of the tag 8, a run A of the tag 5 and an empty run B.
// The runs refer to the tags in the extras, which must outlive them.
UnknownRuns::UnknownRuns(const ObjectExtras* extras) {
  if (!extras || extras->unknownTags.empty()) return;
  tags_ = &extras->unknownTags;
  const TagList& tags = *tags_;
  // Tags before the first marker form a run of their own; every marker starts one, even an empty one.
  std::size_t first = 0;
  while (first < tags.size() && tags[first].code != 100) ++first;
  if (first > 0) runs_.push_back({"", 0, first});
  for (std::size_t i = first; i < tags.size();) {
    std::size_t end = i + 1;
    while (end < tags.size() && tags[end].code != 100) ++end;
    runs_.push_back({tags[i].text, i + 1, end});
    i = end;
  }
}

// Writes the first run of this subclass that is still waiting, without its marker, which the
// caller has already written. A subclass that occurs twice needs a second call, or is left to
// EmitRest.
void UnknownRuns::Emit(TagWriter& w, std::string_view subclass) {
  for (Run& run : runs_) {
    if (run.done || run.subclass != subclass) continue;
    for (std::size_t i = run.begin; i < run.end; ++i) w.Write((*tags_)[i]);
    run.done = true;
    return;
  }
}

// Writes the runs that no Emit call claimed, in their stored order and with their markers, so that
// subclasses the writer has no fields for survive. It has to come after the Emit calls of the same
// object.
void UnknownRuns::EmitRest(TagWriter& w) {
  for (Run& run : runs_) {
    if (run.done) continue;
    if (!run.subclass.empty()) w.Raw(100, run.subclass);
    for (std::size_t i = run.begin; i < run.end; ++i) w.Write((*tags_)[i]);
    run.done = true;
  }
}

// The owner's 330 has to stand outside the reactor group and before the first subclass marker,
// since that is where the reader looks for it. The unnamed run follows here because its tags, too,
// came before any marker.
void Writer::Head(std::string_view type, const ObjectBase& object, UnknownRuns& runs, int handleCode) {
  w.Raw(0, type);
  w.HandleRef(handleCode, object.handle);
  if (object.extras && !object.extras->reactors.empty()) {
    w.Raw(102, "{ACAD_REACTORS");
    for (Handle h : object.extras->reactors) w.HandleRef(330, h);
    w.Raw(102, "}");
  }
  if (object.extras && object.extras->extensionDictionary) {
    w.Raw(102, "{ACAD_XDICTIONARY");
    w.HandleRef(360, object.extras->extensionDictionary);
    w.Raw(102, "}");
  }
  w.HandleRef(330, object.owner);
  runs.Emit(w, "");
}

// Has to be the last part of an object: once the reader meets a 1001, it drops codes below 1000
// until the next object starts.
void Writer::XData(const ObjectExtras* extras) {
  if (!extras) return;
  for (const kit::XData& x : extras->xdata) {
    w.Name(1001, x.application);
    for (const XDataItem& item : x.items) WriteXDataItem(item);
  }
}

void Writer::WriteXDataItem(const XDataItem& item) {
  // The group code fixes how the value is stored; a value of another kind is converted, never written under a code
  // that a binary reader would take for a different size.
  const int code = item.code;
  const TagType type = code == 1005 ? TagType::Handle : TagTypeOf(code);
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Point3>) {
          // A point under a point code keeps its three coordinates; under another real code only x
          // can be written, and under any other type the item is left out.
          if (code >= 1010 && code <= 1013) {
            w.Point(code, v);
          } else if (type == TagType::Real) {
            w.Real(code, v.x);
          }
        } else if constexpr (std::is_same_v<T, std::string>) {
          switch (type) {
            case TagType::Real:
              // Text that does not parse as a number becomes 0: "2.5" is written as 2.5 and "abc"
              // as 0.
              w.Real(code, ParseDouble(v).value_or(0.0));
              break;
            case TagType::Int16:
            case TagType::Int32:
              w.Int(code, ParseInt64(v).value_or(0));
              break;
            case TagType::Binary:
              w.Bytes(code, v);
              break;
            case TagType::Handle:
              w.Raw(code, Handle::FromHex(v).value_or(Handle()).Hex());
              break;
            default:
              w.Text(code, v);
              break;
          }
        } else if constexpr (std::is_same_v<T, Bytes>) {
          // Bytes have no sensible form under another type, so the item is left out there.
          if (type == TagType::Binary) {
            w.Bytes(code, std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
          }
        } else {
          // The remaining kinds are numbers. The cast to an integer cuts off the fraction, so 2.7
          // under an integer code is written as 2; a handle or binary code takes no number.
          switch (type) {
            case TagType::Real:
              w.Real(code, static_cast<double>(v));
              break;
            case TagType::Int16:
            case TagType::Int32:
              w.Int(code, static_cast<std::int64_t>(v));
              break;
            case TagType::Text:
              w.Text(code, FormatShortest(static_cast<double>(v)));
              break;
            default:
              break;
          }
        }
      },
      item.value);
}

void Writer::Run() {
  Header();
  Classes();
  Tables();
  Blocks();
  Entities();
  Objects();
  OtherSections();
  w.Raw(0, "EOF");
}

void Writer::Header() {
  w.Raw(0, "SECTION");
  w.Raw(2, "HEADER");
  w.Raw(9, "$ACADVER");
  w.Raw(1, VersionText(options.version));
  w.Raw(9, "$ACADMAINTVER");
  w.Int(70, options.version >= Version::AC1021 ? 105 : 6);
  w.Raw(9, "$DWGCODEPAGE");
  w.Raw(3, CodePageName(db.codePage));
  // These four are written from the options and the database itself. Copying the kept ones as well
  // would state them twice, perhaps with the version of the source file.
  const auto skip = [](std::string_view name) {
    return EqualsNoCase(name, "$ACADVER") || EqualsNoCase(name, "$ACADMAINTVER") ||
           EqualsNoCase(name, "$DWGCODEPAGE") || EqualsNoCase(name, "$HANDSEED");
  };
  bool sawHeader = false;
  for (const HeaderVariable& v : db.header) {
    if (skip(v.name) || v.name.empty()) continue;
    sawHeader = true;
    w.Name(9, v.name);
    for (const Tag& t : v.values) w.Write(t);
  }
  // The defaults go out only if no other variable was copied. A single kept variable is enough to
  // leave them out, so a drawing that was read does not gain values it never had.
  if (!sawHeader) {
    // A new drawing: the variables a reader looks for first.
    w.Raw(9, "$INSBASE"), w.Point(10, db.HeaderPoint("$INSBASE"));
    // By default the minimum lies above the maximum, which marks a box that holds nothing yet.
    w.Raw(9, "$EXTMIN"), w.Point(10, db.HeaderPoint("$EXTMIN", {1e20, 1e20, 1e20}));
    w.Raw(9, "$EXTMAX"), w.Point(10, db.HeaderPoint("$EXTMAX", {-1e20, -1e20, -1e20}));
    w.Raw(9, "$LIMMIN"), w.Point(10, Point2{0, 0});
    w.Raw(9, "$LIMMAX"), w.Point(10, Point2{420, 297});
    w.Raw(9, "$CLAYER"), w.Raw(8, "0");
    w.Raw(9, "$CELTYPE"), w.Raw(6, "ByLayer");
    w.Raw(9, "$TEXTSTYLE"), w.Raw(7, "Standard");
    w.Raw(9, "$DIMSTYLE"), w.Raw(2, "Standard");
    w.Raw(9, "$MEASUREMENT"), w.Int(70, 1);
    w.Raw(9, "$INSUNITS"), w.Int(70, 6);
  }
  w.Raw(9, "$HANDSEED");
  w.HandleRef(5, db.HandleSeed());
  w.Raw(0, "ENDSEC");
}

void Writer::Classes() {
  struct Standard {
    const char* dxf;
    const char* cpp;
    const char* app;
    int flags;
    bool entity;
  };
  static constexpr Standard kStandard[] = {
      {"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", "Mondrabex Classes", 0, false},
      {"ACDBPLACEHOLDER", "AcDbPlaceHolder", "Mondrabex Classes", 0, false},
      {"LAYOUT", "AcDbLayout", "Mondrabex Classes", 0, false},
      {"IMAGE", "AcDbRasterImage", "ISM", 2175, true},
      {"IMAGEDEF", "AcDbRasterImageDef", "ISM", 0, false},
      {"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", "ISM", 1, false},
  };
  w.Raw(0, "SECTION");
  w.Raw(2, "CLASSES");
  auto write = [&](const ClassEntry& c) {
    w.Raw(0, "CLASS");
    w.Name(1, c.dxfName), w.Text(2, c.cppName), w.Text(3, c.application);
    w.Int(90, c.flags);
    if (AtLeast(Version::AC1018)) w.Int(91, c.instanceCount);
    w.Int(280, c.wasProxy), w.Int(281, c.isEntity);
  };
  for (const ClassEntry& c : db.classes) write(c);
  // Adds the classes that the database does not already list. Names are compared without regard to
  // case, and an entry of the database wins over the one here, so no class is declared twice.
  for (const Standard& s : kStandard) {
    bool present = false;
    for (const ClassEntry& c : db.classes) present = present || EqualsNoCase(c.dxfName, s.dxf);
    if (!present) write({s.dxf, s.cpp, s.app, s.flags, 0, false, s.entity});
  }
  w.Raw(0, "ENDSEC");
}

namespace {

// Writes one symbol table: its head with the record count, then each record. The fields callback
// writes what is particular to the record type, after the name and flags and before the kept tags
// of the same subclass, so it must not write a code that those tags also carry.
template <class R, class F>
void WriteTable(Writer& wr, const SymbolTable<R>& table, std::string_view name, std::string_view recordClass,
                F&& fields) {
  TagWriter& w = wr.w;
  UnknownRuns tableRuns(table.table);
  w.Raw(0, "TABLE");
  w.Raw(2, name);
  w.HandleRef(5, table.table.handle);
  w.HandleRef(330, Handle());
  w.Raw(100, "AcDbSymbolTable");
  w.Int(70, static_cast<std::int64_t>(table.Size()));
  tableRuns.Emit(w, "AcDbSymbolTable");
  // A dimension style table has a second subclass. It is made up here only when the table has no
  // kept tags; otherwise they are taken to carry it, and EmitRest writes it.
  if (name == "DIMSTYLE" && (!table.table.extras || table.table.extras->unknownTags.empty())) {
    w.Raw(100, "AcDbDimStyleTable");
    w.Int(71, static_cast<std::int64_t>(table.Size()));
  }
  tableRuns.EmitRest(w);
  for (const auto& record : table) {
    UnknownRuns runs(*record);
    // Records of DIMSTYLE carry their handle under 105, where the other tables use 5.
    wr.Head(name, *record, runs, name == "DIMSTYLE" ? 105 : 5);
    w.Raw(100, "AcDbSymbolTableRecord");
    runs.Emit(w, "AcDbSymbolTableRecord");
    w.Raw(100, recordClass);
    w.Name(2, record->name);
    w.Int(70, record->flags);
    fields(*record, runs);
    runs.Emit(w, recordClass);
    runs.EmitRest(w);
    wr.XData(*record);
  }
  w.Raw(0, "ENDTAB");
}

}  // namespace

void Writer::Tables() {
  w.Raw(0, "SECTION");
  w.Raw(2, "TABLES");
  WriteTable(*this, db.viewports, "VPORT", "AcDbViewportTableRecord", [&](const ViewportRecord& v, UnknownRuns&) {
    w.Point(10, v.lowerLeft), w.Point(11, v.upperRight), w.Point(12, v.center);
    w.Point(16, v.viewDirection), w.Point(17, v.target);
    w.Real(40, v.height), w.Real(41, v.aspectRatio);
    // A viewport read from a file has these settings among its kept tags, which follow this
    // callback; writing the defaults too would give the codes twice. They are meant for a viewport
    // made without any kept tags.
    if (!v.extras || v.extras->unknownTags.empty()) {
      w.Point(13, Point2{0, 0}), w.Point(14, Point2{0.5, 0.5}), w.Point(15, Point2{0.5, 0.5});
      w.Real(42, 50), w.Real(43, 0), w.Real(44, 0), w.Real(50, 0), w.Real(51, 0);
      w.Int(71, 0), w.Int(72, 1000), w.Int(73, 1), w.Int(74, 3), w.Int(75, 0), w.Int(76, 0), w.Int(77, 0);
      w.Int(78, 0);
    }
  });
  WriteTable(*this, db.linetypes, "LTYPE", "AcDbLinetypeTableRecord", [&](const Linetype& lt, UnknownRuns&) {
    w.Text(3, lt.description);
    w.Int(72, 65);
    w.Int(73, static_cast<std::int64_t>(lt.elements.size()));
    w.Real(40, lt.patternLength);
    for (const Linetype::Element& e : lt.elements) {
      w.Real(49, e.length);
      w.Int(74, e.complexType);
      // Only complex elements have a style, scale and offsets. Bit 2 of the type marks an element
      // that shows text, and so only such an element gets the code 9.
      if (e.complexType != 0) {
        w.Int(75, e.shapeNumber);
        w.HandleRef(340, e.style);
        w.Real(46, e.scale), w.Real(50, e.rotation * kToDegrees), w.Real(44, e.offsetX), w.Real(45, e.offsetY);
        if (e.complexType & 2) w.Text(9, e.text);
      }
    }
  });
  WriteTable(*this, db.layers, "LAYER", "AcDbLayerTableRecord", [&](const Layer& l, UnknownRuns&) {
    // A layer needs a colour of its own, from 1 to 255; 0, 256 and anything else outside that
    // range become 7. The sign is left for the on or off state: colour 3 on a layer that is off is
    // written as -3.
    const std::int16_t index = l.color.index > 0 && l.color.index < 256 ? l.color.index : std::int16_t{7};
    w.Int(62, l.off ? -std::int64_t{index} : index);  // a layer that is off shows its colour negative
    if (l.color.rgb && AtLeast(Version::AC1018)) w.Int(420, *l.color.rgb);
    w.Name(6, l.linetype.empty() ? "Continuous" : l.linetype);
    if (AtLeast(Version::AC1015)) {
      w.Int(290, l.plottable);
      w.Int(370, l.lineWeight);
      if (l.plotStyle) w.HandleRef(390, l.plotStyle);
      if (l.material && AtLeast(Version::AC1021)) w.HandleRef(347, l.material);
    }
  });
  WriteTable(*this, db.textStyles, "STYLE", "AcDbTextStyleTableRecord", [&](const TextStyle& s, UnknownRuns&) {
    w.Real(40, s.fixedHeight), w.Real(41, s.widthFactor), w.Real(50, s.oblique * kToDegrees);
    w.Int(71, s.generation), w.Real(42, s.lastHeight), w.Text(3, s.fontFile), w.Text(4, s.bigFontFile);
  });
  // For record types with no typed fields beyond name and flags: WriteTable writes the rest of
  // such a record from its kept tags.
  auto plain = [](const OtherRecord&, UnknownRuns&) {};
  WriteTable(*this, db.views, "VIEW", "AcDbViewTableRecord", plain);
  WriteTable(*this, db.ucss, "UCS", "AcDbUCSTableRecord", plain);
  WriteTable(*this, db.appIds, "APPID", "AcDbRegAppTableRecord", [](const AppId&, UnknownRuns&) {});
  WriteTable(*this, db.dimStyles, "DIMSTYLE", "AcDbDimStyleTableRecord", plain);
  WriteTable(*this, db.blocks, "BLOCK_RECORD", "AcDbBlockTableRecord", [&](const BlockRecord& b, UnknownRuns&) {
    if (AtLeast(Version::AC1015)) {
      w.HandleRef(340, b.layout);
      w.Int(70, b.insertUnits), w.Int(280, b.explodable), w.Int(281, b.scalable);
      if (!b.preview.empty()) {
        w.Bytes(310, std::string_view(reinterpret_cast<const char*>(b.preview.data()), b.preview.size()));
      }
    }
  });
  w.Raw(0, "ENDSEC");
}

// Shared by BLOCK and ENDBLK. Both markers name the block record as their owner and take its
// layer, with 0 for an empty one. The caller keeps the runs, since the subclasses that follow
// still draw on them.
void Writer::BlockMarker(std::string_view type, const ObjectBase& marker, const BlockRecord& block, UnknownRuns& runs) {
  w.Raw(0, type);
  w.HandleRef(5, marker.handle);
  w.HandleRef(330, block.handle);
  runs.Emit(w, "");
  w.Raw(100, "AcDbEntity");
  if (block.IsPaperSpace()) w.Int(67, 1);
  w.Name(8, block.blockLayer.empty() ? "0" : block.blockLayer);
  runs.Emit(w, "AcDbEntity");
}

void Writer::Blocks() {
  w.Raw(0, "SECTION");
  w.Raw(2, "BLOCKS");
  for (const auto& block : db.blocks) {
    UnknownRuns beginRuns(block->begin);
    BlockMarker("BLOCK", block->begin, *block, beginRuns);
    w.Raw(100, "AcDbBlockBegin");
    w.Name(2, block->name);
    w.Int(70, block->blockFlags);
    w.Point(10, block->basePoint);
    w.Name(3, block->name);
    w.Text(1, block->xrefPath);
    if (!block->description.empty()) w.Text(4, block->description);
    beginRuns.Emit(w, "AcDbBlockBegin");
    beginRuns.EmitRest(w);
    XData(block->begin);
    // The model space and the current paper space appear here without contents, since Entities
    // writes theirs. Further paper spaces, such as *Paper_Space0, do get their entities here.
    if (!block->IsModelSpace() && !EqualsNoCase(block->name, "*Paper_Space")) {
      // Set only while the entities of this block are written and cleared afterwards, so that an
      // entity of another block never meets this list. Null stands for a block without dependents.
      dependents = block->dependents.empty() ? nullptr : &block->dependents;
      for (const auto& e : block->entities) {
        if (!e->erased) Entity(*e);
      }
      dependents = nullptr;
    }
    UnknownRuns endRuns(block->end);
    BlockMarker("ENDBLK", block->end, *block, endRuns);
    w.Raw(100, "AcDbBlockEnd");
    endRuns.EmitRest(w);
    XData(block->end);
  }
  w.Raw(0, "ENDSEC");
}

void Writer::Entities() {
  w.Raw(0, "SECTION");
  w.Raw(2, "ENTITIES");
  // Model space goes first, then the current paper space; a space that the database lacks is
  // passed over. The blocks before this section have already declared both.
  for (const char* name : {"*Model_Space", "*Paper_Space"}) {
    if (const BlockRecord* block = db.blocks.Find(name)) {
      dependents = block->dependents.empty() ? nullptr : &block->dependents;
      for (const auto& e : block->entities) {
        if (!e->erased) Entity(*e);
      }
      dependents = nullptr;
    }
  }
  w.Raw(0, "ENDSEC");
}

// Writes the objects that are not erased. Each case writes its typed subclasses and claims their
// runs; EmitRest then adds the subclasses left over, and the extended data closes the object.
void Writer::Objects() {
  w.Raw(0, "SECTION");
  w.Raw(2, "OBJECTS");
  for (const auto& object : db.objects) {
    if (object->erased) continue;
    UnknownRuns runs(*object);
    const std::string_view type = object->dxfName.empty() ? std::string_view("XRECORD") : object->dxfName;
    Head(type, *object, runs);
    switch (object->kind) {
      case ObjectKind::Dictionary: {
        const auto& d = static_cast<const Dictionary&>(*object);
        w.Raw(100, "AcDbDictionary");
        if (d.hardOwner) w.Int(280, 1);
        w.Int(281, d.cloning);
        for (const Dictionary::Entry& e : d.entries) {
          w.Text(3, e.name);
          // The code tells the kind of link: 360 for entries that the dictionary owns hard, 350
          // for soft ownership.
          w.HandleRef(d.hardOwner ? 360 : 350, e.object);
        }
        runs.Emit(w, "AcDbDictionary");
        break;
      }
      case ObjectKind::Layout: {
        const auto& l = static_cast<const Layout&>(*object);
        w.Raw(100, "AcDbPlotSettings");
        // The model has no typed plot settings, so this subclass consists of the kept tags alone.
        runs.Emit(w, "AcDbPlotSettings");
        w.Raw(100, "AcDbLayout");
        w.Text(1, l.name);
        w.Int(70, l.flags), w.Int(71, l.tabOrder);
        w.Point(10, l.limitsMin), w.Point(11, l.limitsMax);
        w.Point(14, l.extentsMin), w.Point(15, l.extentsMax);
        runs.Emit(w, "AcDbLayout");
        // Comes after the subclass marker, so a reader takes it as the layout's link to its block
        // and not as its owner, which Head has written under the same code.
        w.HandleRef(330, l.blockRecord);
        if (l.lastViewport) w.HandleRef(331, l.lastViewport);
        break;
      }
      case ObjectKind::MLineStyle: {
        const auto& s = static_cast<const MLineStyle&>(*object);
        w.Raw(100, "AcDbMlineStyle");
        w.Name(2, s.name), w.Int(70, s.flags), w.Text(3, s.description), w.Int(62, s.fillColor);
        // The model holds these angles in radians, and the file wants degrees.
        w.Real(51, s.startAngle * kToDegrees), w.Real(52, s.endAngle * kToDegrees);
        w.Int(71, static_cast<std::int64_t>(s.elements.size()));
        for (const auto& e : s.elements) w.Real(49, e.offset), w.Int(62, e.color), w.Name(6, e.linetype);
        runs.Emit(w, "AcDbMlineStyle");
        break;
      }
      case ObjectKind::ImageDef: {
        const auto& def = static_cast<const ImageDef&>(*object);
        w.Raw(100, "AcDbRasterImageDef");
        w.Int(90, def.classVersion), w.Text(1, def.fileName), w.Point(10, def.sizePixels);
        w.Point(11, def.pixelSize), w.Int(280, def.loaded), w.Int(281, def.resolutionUnits);
        runs.Emit(w, "AcDbRasterImageDef");
        break;
      }
      // Nothing is typed for these: Head writes the tags before the first marker, and EmitRest the
      // others.
      case ObjectKind::Unknown:
        break;
    }
    runs.EmitRest(w);
    XData(*object);
  }
  w.Raw(0, "ENDSEC");
}

// Puts back the sections that were read as raw tags. The two named below are left out for targets
// older than AC1015; the others go into every version.
void Writer::OtherSections() {
  for (const OtherSection& s : db.otherSections) {
    if (s.name == "THUMBNAILIMAGE" || s.name == "ACDSDATA") {
      if (!AtLeast(Version::AC1015)) continue;
    }
    w.Raw(0, "SECTION");
    w.Name(2, s.name);
    for (const Tag& t : s.tags) w.Write(t);
    w.Raw(0, "ENDSEC");
  }
}

// Only these four versions are accepted as targets, a narrower set than the reader takes. A newer
// drawing has to be written as one of them.
bool CanWrite(Version version) {
  return version == Version::AC1014 || version == Version::AC1015 || version == Version::AC1018 ||
         version == Version::AC1021;
}

// The version is checked before anything reaches the sink, so a refused call leaves no partial
// output.
void WriteDxf(const Database& db, const WriteOptions& options, const std::function<void(std::string_view)>& sink) {
  if (!CanWrite(options.version)) {
    throw KitError(ResultCode::InvalidInput, "DXF is written as AC1014, AC1015, AC1018 or AC1021, not " +
                                                 std::string(VersionText(options.version)));
  }
  // The encoding follows the target, not the source: a drawing read as UTF-8 and written as AC1015
  // goes into its code page, with escapes for what does not fit.
  TextCodec codec{db.codePage, options.version >= Version::AC1021};
  if (options.binary) {
    const auto sentinel = BinarySentinel();
    // The sentinel is not a tag, so it goes straight to the sink, before the TagWriter produces
    // anything.
    sink(std::string_view(reinterpret_cast<const char*>(sentinel.data()), sentinel.size()));
  }
  TagWriter w(options.binary, codec, sink);
  Writer(db, options, w).Run();
  w.Finish();
}

std::vector<std::uint8_t> WriteDxf(const Database& db, const WriteOptions& options) {
  std::vector<std::uint8_t> out;
  WriteDxf(db, options, [&](std::string_view part) { out.insert(out.end(), part.begin(), part.end()); });
  return out;
}

void WriteDxfFile(const Database& db, const std::filesystem::path& path, const WriteOptions& options) {
  try {
    ReplaceOnSuccessFile file(path);
    WriteDxf(db, options, [&](std::string_view part) { file.Write(part); });
    // Reached only when WriteDxf has returned, so an exception on the way leaves the function
    // without a commit.
    file.Commit();
  } catch (const FileError& e) {
    throw FileException(ResultCode::FileWriteError, path, e.what());
  }
}

}  // namespace mbx::kit::dxf
