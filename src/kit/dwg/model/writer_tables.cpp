// The symbol tables with their control objects, and the header variables that point at everything written.

#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kit/dwg/container/header_variables.h"
#include "kit/dwg/model/header_tags.h"
#include "kit/dwg/model/writer.h"
#include "kit/dwg/objects/head.h"
#include "kit/dwg/tags/view_tags.h"

namespace mbx::kit::dwg {

void ModelWriter::Record(RecordFields& f, const kit::TableRecord& r) {
  f.name = r.name;
  f.flag64 = (r.flags & 64) != 0;
  f.xrefDependent = (r.flags & 16) != 0;
}

void ModelWriter::WriteTables() {
  const std::uint64_t byBlock = Find(names_.linetypes, "ByBlock");
  const std::uint64_t byLayer = Find(names_.linetypes, "ByLayer");
  Records<LinetypeFields>(ObjectType::LinetypeControl, ObjectType::Linetype, db_.linetypes,
                          [&](LinetypeFields& f, const kit::Linetype& r) {
                            f.description = r.description;
                            f.patternLength = r.patternLength;
                            for (const auto& e : r.elements) {
                              LinetypeFields::Dash d;
                              d.length = e.length, d.shapeNumber = static_cast<std::uint16_t>(e.shapeNumber);
                              d.shapeFlags =
                                  static_cast<std::uint16_t>(e.complexType & ~2);  // dash texts are not written
                              d.scale = e.scale, d.rotation = e.rotation, d.offsetX = e.offsetX, d.offsetY = e.offsetY;
                              d.style = e.style.value;
                              f.dashes.push_back(d);
                            }
                          },
                          {byBlock, byLayer});
  Records<LayerFields>(
      ObjectType::LayerControl, ObjectType::Layer, db_.layers, [&](LayerFields& f, const kit::Layer& r) {
        f.colour = ToColour(r.color);
        if (r.off && f.colour.index > 0) f.colour.index = static_cast<std::int16_t>(-f.colour.index);
        f.flags = static_cast<std::uint16_t>(((r.flags & kit::Layer::Frozen) ? 1 : 0) | (r.off ? 2 : 0) |
                                             ((r.flags & kit::Layer::FrozenInNewViewports) ? 4 : 0) |
                                             ((r.flags & kit::Layer::Locked) ? 8 : 0) | (r.plottable ? 16 : 0) |
                                             (LineWeightIndex(r.lineWeight) << 5));
        f.linetype = Find(names_.linetypes, r.linetype);
        if (f.linetype == 0) f.linetype = Find(names_.linetypes, "Continuous");
        // As real files have them: plotted in the default plot style, of the drawing's global material.
        f.plotStyle = r.plotStyle.value != 0 ? r.plotStyle.value : Entry("ACAD_PLOTSTYLENAME", "Normal");
        f.material = r.material.value != 0 ? r.material.value : Entry("ACAD_MATERIAL", "Global");
      });
  Records<StyleFields>(ObjectType::StyleControl, ObjectType::Style, db_.textStyles,
                       [&](StyleFields& f, const kit::TextStyle& r) {
                         f.shapeFile = (r.flags & 1) != 0;
                         f.vertical = (r.flags & 4) != 0;
                         f.fixedHeight = r.fixedHeight, f.widthFactor = r.widthFactor, f.oblique = r.oblique;
                         f.lastHeight = r.lastHeight, f.generation = static_cast<std::uint8_t>(r.generation);
                         f.font = r.fontFile, f.bigFont = r.bigFontFile;
                       });
  Records<AppIdFields>(ObjectType::AppIdControl, ObjectType::AppId, db_.appIds, [](AppIdFields&, const auto&) {});
  bool activeGiven = false;  // the first active view takes the file's own, and the sun kept under the table
  Records<VportFields>(ObjectType::VportControl, ObjectType::Vport, db_.viewports, [&](VportFields& f, const auto& r) {
    if (translating_) {
      const bool first = !activeGiven && Key(r.name) == "*ACTIVE";
      FileView(f, r.handle.value, first);
      activeGiven = activeGiven || first;
    }
    f.lowerLeft = D(r.lowerLeft), f.upperRight = D(r.upperRight), f.viewCenter = D(r.center);
    f.viewDirection = D(r.viewDirection), f.viewTarget = D(r.target);
    f.viewHeight = r.height, f.aspectRatio = r.aspectRatio;
  });
  Records<DimStyleFields>(ObjectType::DimStyleControl, ObjectType::DimStyle, db_.dimStyles,
                          [&](DimStyleFields& f, const kit::OtherRecord& r) {
                            DimStyleFields style = DimStyleOf(r);
                            // The record's own fields (name, xref flags) stay as the table set them.
                            static_cast<RecordFields&>(style) = static_cast<const RecordFields&>(f);
                            f = std::move(style);
                          });
  ControlFields none;
  if (source_ == nullptr) {
    // A DXF's named views, each from the tags of its record.
    Records<ViewFields>(ObjectType::ViewControl, ObjectType::View, db_.views,
                        [&](ViewFields& f, const kit::OtherRecord& r) { f = TaggedView(r, f); });
  } else {
    // The model holds a DWG's views as the file's objects: the table lists those that a save in another version
    // carries.
    ControlFields views;
    for (const std::uint64_t handle : fileViews_) {
      if (translated_.contains(handle)) views.entries.push_back(handle);
    }
    ObjectFrame viewFrame = ObjectOf(T(ObjectType::ViewControl), db_.views.table);
    viewFrame.owner = 0;
    PutObject(viewFrame, views);
  }
  // User coordinate systems are not written: a DXF's are counted.
  if (source_ == nullptr && db_.ucss.Size() > 0) {
    warnings_.push_back(
        fmt::format("{} of the DXF left out of the DWG {} drawing: user coordinate systems are not "
                    "written into a DWG here",
                    db_.ucss.Size() == 1 ? std::string("1 UCS record") : fmt::format("{} UCS records", db_.ucss.Size()),
                    VersionName(v_)));
  }
  ObjectFrame ucsFrame = ObjectOf(T(ObjectType::UcsControl), db_.ucss.table);
  ucsFrame.owner = 0;
  PutObject(ucsFrame, none);
  if (!AtLeast(v_, Version::R2004) && !carry_) {
    ObjectFrame frame;
    frame.type = T(ObjectType::VpEntHdrControl);
    frame.handle = vpEntHdrControl_;
    PutObject(frame, none);
  }
}

ViewFields ModelWriter::TaggedView(const kit::OtherRecord& r, const RecordFields& own) const {
  ViewFields v;
  try {
    v = ViewOfTags(r);
  } catch (const std::exception& x) {
    throw DwgWriteError(fmt::format("the view \"{}\" cannot be written as DWG {}: {}; nothing was written", r.name,
                                    VersionName(v_), x.what()));
  }
  v.namedUcs = v.baseUcs = 0;  // the coordinate systems are not written
  KindTranslation t = TaggedTranslation(r.handle.value, Version::R2007);
  t.without = [this](std::string what) { Count(writtenWithout_, "VIEW", std::move(what)); };
  v.TranslateDropping(t, t.without);
  static_cast<RecordFields&>(v) = own;
  return v;
}

std::uint64_t ModelWriter::Entry(std::string_view dictionary, std::string_view name) const {
  // A carried save writes the file's dictionaries, not the model's: their entries are not the model's to give.
  if (carry_) return 0;
  if (translating_) {
    if (const std::uint64_t found = FileEntry(dictionary, name); found != 0) return found;
  }
  if (db_.objects.empty()) return 0;
  const auto* root = kit::As<kit::Dictionary>(db_.objects.front().get());
  const kit::Handle list = root != nullptr ? root->Find(dictionary) : kit::Handle();
  if (list.IsNull()) return 0;
  for (const auto& o : db_.objects) {
    if (const auto* d = kit::As<kit::Dictionary>(o.get()); d != nullptr && d->handle == list) {
      const std::uint64_t found = d->Find(name).value;
      return !translating_ || Written(found) ? found : 0;  // the audit's, when the file's tree takes it in
    }
  }
  return 0;
}

// A view of the file, in a save in another version: its snap, grid, coordinate system, render mode and, where both
// versions hold them, its lighting and visual style cross with it, and a warning counts the views written without
// what an older version has no place for; the model gives what it shows. The model holds
// the file's views under their own handles, so each record takes the file's record of its handle, and the views of
// a model space split in several keep theirs too. The first active view's sun is the file's, which a file before
// 2007 keeps under the table. User coordinate systems are not written, so the view names none.
void ModelWriter::FileView(VportFields& f, std::uint64_t handle, bool firstActive) const {
  if (!InSource(handle)) return;  // a view the model made: its own fields stand
  try {
    OpenObject open(*source_, source_->objects.at(handle));
    if (open.Head().type != T(ObjectType::Vport)) return;
    VportFields file;
    open.Read(file);
    KindTranslation t = TranslationOf(handle);
    t.without = [this](std::string what) { Count(writtenWithout_, "VPORT", std::move(what)); };
    SayWrittenWithout(t, "view", file.Lacks(t));
    const RecordFields own = f;
    f = file;
    static_cast<RecordFields&>(f) = own;
    f.namedUcs = f.baseUcs = 0;
    for (std::uint64_t* h : {&f.background, &f.visualStyle}) {
      if (*h != 0 && !Written(*h)) *h = 0;
    }
    f.sun = AtLeast(v_, Version::R2007) ? SourceSun(handle, firstActive ? open.Head().owner : 0) : 0;
  } catch (const std::exception&) {
    // a record that does not read as a view leaves the model's alone
  }
}

DimStyleFields ModelWriter::DimStyleOf(const kit::OtherRecord& style) const {
  DimStyleFields f;
  f.textStyle = Find(names_.styles, "Standard");
  if (!InSource(style.handle.value)) return f;
  const ObjectRecord& record = source_->objects.at(style.handle.value);
  try {
    OpenObject open(*source_, record);
    if (open.Head().type != T(ObjectType::DimStyle)) return f;
    open.Read(f);
  } catch (const std::exception&) {
    DimStyleFields standard;
    standard.textStyle = Find(names_.styles, "Standard");
    return standard;  // unreadable as the model reads it: the standard variables stand
  }
  // 2000 gave some variables wider fields and named the arrow blocks by handle; move them across the change.
  const bool wasR14 = !AtLeast(source_->version, Version::R2000), isR14 = !AtLeast(v_, Version::R2000);
  if (wasR14 && !isR14) {
    f.textAboveS = f.textAbove, f.zerosS = f.zeros, f.justS = f.just, f.tolJustS = f.tolJust;
    f.tolZerosS = f.tolZeros, f.altZerosS = f.altZeros, f.altTolZerosS = f.altTolZeros;
    f.altDecimalsS = f.altDecimals, f.attachFit = f.fit, f.linearUnit = f.unit;
    f.arrowBlock = Block(f.block), f.arrowBlock1 = Block(f.block1), f.arrowBlock2 = Block(f.block2);
  } else if (!wasR14 && isR14) {
    f.textAbove = static_cast<std::uint8_t>(f.textAboveS), f.zeros = static_cast<std::uint8_t>(f.zerosS);
    f.just = static_cast<std::uint8_t>(f.justS), f.tolJust = static_cast<std::uint8_t>(f.tolJustS);
    f.tolZeros = static_cast<std::uint8_t>(f.tolZerosS), f.altZeros = static_cast<std::uint8_t>(f.altZerosS);
    f.altTolZeros = static_cast<std::uint8_t>(f.altTolZerosS);
    f.altDecimals = static_cast<std::uint8_t>(f.altDecimalsS), f.fit = static_cast<std::uint8_t>(f.attachFit);
    f.unit = f.linearUnit;
    f.block = BlockName(f.arrowBlock), f.block1 = BlockName(f.arrowBlock1), f.block2 = BlockName(f.arrowBlock2);
  }
  return f;
}

std::string ModelWriter::BlockName(std::uint64_t handle) const {
  for (const auto& b : db_.blocks) {
    if (b->handle.value == handle) return b->name;
  }
  return {};
}

// A DXF's variables name records by their names: each names the record written under that name. A variable that
// the version has no place for is counted in a warning by name.
void ModelWriter::TakeHeaderFromTags(HeaderVariables& h) {
  const auto handleOf = [&](std::string_view variable, std::string_view name) -> std::uint64_t {
    if (name.empty()) return 0;
    if (variable == "CLAYER") return Find(names_.layers, name);
    if (variable == "TEXTSTYLE" || variable == "DIMTXSTY") return Find(names_.styles, name);
    if (variable == "CELTYPE" || variable.starts_with("DIMLT")) return Find(names_.linetypes, name);
    if (variable == "DIMSTYLE") return DimStyle(name);
    if (variable == "CMLSTYLE") return MLineStyle(name);
    if (variable.starts_with("DIMBLK") || variable == "DIMLDRBLK") return Block(name);
    if (const auto* ucs = db_.ucss.Find(name)) return ucs->handle.value;
    return 0;
  };
  // A variable naming an object by handle names it under the same handle, where the drawing written holds it.
  const auto written = [&](std::uint64_t handle) {
    return objectHandles_.contains(handle) && Written(handle) && !omittedObjects_.contains(handle);
  };
  const auto [lacking, naming] = HeaderFromTags(db_.header, v_, h, handleOf, written);
  const auto counted = [](std::size_t n) {
    return n == 1 ? std::string("1 header variable") : fmt::format("{} header variables", n);
  };
  if (!lacking.empty()) {
    warnings_.push_back(fmt::format("{} of the DXF left out of the DWG {} drawing, which has no place for {}: {}",
                                    counted(lacking.size()), VersionName(v_), lacking.size() == 1 ? "it" : "them",
                                    fmt::join(lacking, ", ")));
  }
  if (!naming.empty()) {
    warnings_.push_back(fmt::format("{} of the DXF left out of the DWG {} drawing, naming {} that it does not hold: {}",
                                    counted(naming.size()), VersionName(v_),
                                    naming.size() == 1 ? "an object" : "objects", fmt::join(naming, ", ")));
  }
}

void ModelWriter::WriteHeader() {
  HeaderVariables& h = content_.header;
  if (carry_) {
    std::uint64_t seed = std::max(next_, h.HandleOf("HANDSEED"));
    if (!content_.objects.empty()) seed = std::max(seed, content_.objects.rbegin()->first + 1);
    h.SetHandle("HANDSEED", seed);
    content_.handleSeed = seed;
    ThrowIfUnwritable();
    return;
  }
  if (translating_) {
    // The file's variables cross the change of version, but for references to what is not written here.
    h.Read(source_->headerVariables, source_->version, WindowsCodePage(source_->codePage), 0);
    h.ReadTemplate(source_->opaque.templateData, source_->version);
    const HeaderVariables read = h;
    for (const auto& [name, value] : read.Values()) {
      const auto* handle = std::get_if<HandleValue>(&value);
      if (handle != nullptr && (!InSource(handle->value) || !Written(handle->value))) h.SetHandle(name, 0);
    }
    CarryHeaderAcrossVersions(h);
  } else {
    TakeHeaderFromTags(h);
  }
  h.SetHandle("HANDSEED", next_);
  // The current records stay the drawing's own where they are written; a new drawing, or one whose record is not,
  // takes the standard ones.
  const auto current = [&](const char* name, std::uint64_t standard) {
    if (h.HandleOf(name) == 0) h.SetHandle(name, standard);
  };
  current("CLAYER", LayerOf("0"));
  current("TEXTSTYLE", Find(names_.styles, "Standard"));
  current("DIMTXSTY", Find(names_.styles, "Standard"));
  current("CELTYPE", Find(names_.linetypes, "ByLayer"));
  h.SetHandle("BYLAYER", Find(names_.linetypes, "ByLayer"));
  h.SetHandle("BYBLOCK", Find(names_.linetypes, "ByBlock"));
  h.SetHandle("CONTINUOUS", Find(names_.linetypes, "Continuous"));
  if (const auto* ds = db_.dimStyles.Find("Standard"); ds != nullptr && h.HandleOf("DIMSTYLE") == 0) {
    h.SetHandle("DIMSTYLE", ds->handle.value);
  }
  h.SetHandle("BLOCK_CONTROL", db_.blocks.table.handle.value);
  h.SetHandle("LAYER_CONTROL", db_.layers.table.handle.value);
  h.SetHandle("STYLE_CONTROL", db_.textStyles.table.handle.value);
  h.SetHandle("LTYPE_CONTROL", db_.linetypes.table.handle.value);
  h.SetHandle("VIEW_CONTROL", db_.views.table.handle.value);
  h.SetHandle("UCS_CONTROL", db_.ucss.table.handle.value);
  h.SetHandle("VPORT_CONTROL", db_.viewports.table.handle.value);
  h.SetHandle("APPID_CONTROL", db_.appIds.table.handle.value);
  h.SetHandle("DIMSTYLE_CONTROL", db_.dimStyles.table.handle.value);
  if (!AtLeast(v_, Version::R2004)) h.SetHandle("VP_ENT_HDR_CONTROL", vpEntHdrControl_);
  h.SetHandle("MODEL_SPACE", modelSpace_);
  h.SetHandle("PAPER_SPACE", paperSpace_);
  if (!db_.objects.empty()) {
    const auto* root = kit::As<kit::Dictionary>(db_.objects.front().get());
    if (root != nullptr) {
      h.SetHandle("NAMED_OBJECTS", root->handle.value);
      for (const char* name : {"ACAD_GROUP", "ACAD_MLINESTYLE", "ACAD_LAYOUT", "ACAD_PLOTSETTINGS",
                               "ACAD_PLOTSTYLENAME", "ACAD_MATERIAL", "ACAD_COLOR", "ACAD_VISUALSTYLE"}) {
        h.SetHandle(name, root->Find(name).value);
      }
      if (const auto styles = root->Find("ACAD_MLINESTYLE"); styles) {
        for (const auto& o : db_.objects) {
          if (o->handle == styles) {
            if (const auto* d = kit::As<kit::Dictionary>(o.get());
                d && !d->entries.empty() && h.HandleOf("CMLSTYLE") == 0) {
              h.SetHandle("CMLSTYLE", d->entries.front().object.value);
            }
          }
        }
      }
    }
  }
  if (translating_) {
    // The file's dictionary tree is written, not the audit's: the variables name the file's own.
    HeaderVariables file;
    file.Read(source_->headerVariables, source_->version, WindowsCodePage(source_->codePage), 0);
    for (const char* name : {"NAMED_OBJECTS", "ACAD_GROUP", "ACAD_MLINESTYLE", "ACAD_LAYOUT", "ACAD_PLOTSETTINGS",
                             "ACAD_PLOTSTYLENAME", "ACAD_MATERIAL", "ACAD_COLOR", "ACAD_VISUALSTYLE", "CMLSTYLE"}) {
      std::uint64_t handle = file.HandleOf(name);
      if (!InSource(handle) || !Written(handle)) handle = 0;
      for (const auto& [entry, grafted] : grafted_) {
        if (handle == 0 && Key(entry) == Key(name)) handle = grafted;
      }
      h.SetHandle(name, handle);
    }
  }
  for (const char* name : {"EXTMIN", "EXTMAX", "INSBASE"}) {
    const std::string dxf = std::string("$") + name;
    if (db_.FindHeader(dxf)) h.Set(name, D(db_.HeaderPoint(dxf)));
  }
  h.Set("CEPSNTYPE", std::int64_t{0});
  content_.handleSeed = next_;
  ThrowIfUnwritable();
}

}  // namespace mbx::kit::dwg
