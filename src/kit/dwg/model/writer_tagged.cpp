// The model writer's part for what a DXF seed's tags give: the entities and objects that the model keeps only as
// tags are built into their field lists by the readers of tags/, and are planned, declared and written here as the
// model's own are.

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/model/left_out.h"
#include "kit/dwg/model/writer.h"
#include "kit/dwg/tags/annotations.h"
#include "kit/dwg/tags/solid_history.h"
#include "kit/dwg/tags/solids.h"
#include "kit/dwg/tags/tables.h"

namespace mbx::kit::dwg {

namespace {

struct AnnotationClass {
  std::string_view dxfName, cppName, application;
  int flags;
};

// The classes of the kinds that a DXF drawing may hold without declaring them.
constexpr std::array kAnnotationClasses = {
    AnnotationClass{"WIPEOUT", "AcDbWipeout", "WipeOut", 127},
    AnnotationClass{"MULTILEADER", "AcDbMLeader", "ACDB_MLEADER_CLASS", 3071},
    AnnotationClass{"ARC_DIMENSION", "AcDbArcDimension", "ObjectDBX Classes", 1025},
    AnnotationClass{"LARGE_RADIAL_DIMENSION", "AcDbRadialDimensionLarge", "ObjectDBX Classes", 1025},
    AnnotationClass{"LIGHT", "AcDbLight", "SCENEOE", 1025},
    AnnotationClass{"HELIX", "AcDbHelix", "ObjectDBX Classes", 1025},
};

bool IsTaggedAnnotation(std::string_view name) {
  return name == "TOLERANCE" || std::any_of(kAnnotationClasses.begin(), kAnnotationClasses.end(),
                                            [&](const AnnotationClass& c) { return c.dxfName == name; });
}

}  // namespace

std::vector<std::uint8_t> ModelWriter::TaggedAnnotationBody(const kit::UnknownEntity& e, ObjectFrame f) {
  const TaggedEntityPart part = TaggedEntityPartOf(e);
  f.graphics = part.graphics;
  if (part.transparency && AtLeast(v_, Version::R2004)) f.colour.transparency = *part.transparency;
  // What the entity names is written where the model writes it: a record of a table, or an object not left out.
  std::set<std::uint64_t> records;
  for (const auto* names : {&names_.linetypes, &names_.layers, &names_.styles, &names_.blocks, &names_.appIds}) {
    for (const auto& [name, handle] : *names) records.insert(handle);
  }
  for (const auto& d : db_.dimStyles) records.insert(d->handle.value);
  const auto written = [&](std::uint64_t h) {
    return records.contains(h) || (objectHandles_.contains(h) && Written(h) && !omittedObjects_.contains(h));
  };
  // The tags give colours as 2004 and later hold them.
  KindTranslation t{Version::R2007, v_, codePage_, 30, written, e.handle.value, {}};
  const auto build = [&](auto fields) {
    if constexpr (requires { fields.Translate(t); }) fields.Translate(t);
    return BuildObject(v_, codePage_, f, fields);
  };
  if (e.dxfName == "TOLERANCE") {
    f.type = T(ObjectType::Tolerance);
    return build(ToleranceOfTags(e, *this));
  }
  for (const AnnotationClass& c : kAnnotationClasses) {
    if (c.dxfName == e.dxfName) {
      AddClass(std::string(c.dxfName), std::string(c.cppName), std::string(c.application), true, c.flags);
    }
  }
  f.type = classNumbers_.at(e.dxfName);
  if (e.dxfName == "WIPEOUT") {
    WipeoutFields w = WipeoutOfTags(e);
    KeepWrittenLink(w.imageDef, t), KeepWrittenLink(w.reactor, t);
    return build(w);
  }
  if (e.dxfName == "MULTILEADER") return build(MultiLeaderOfTags(e));
  if (e.dxfName == "ARC_DIMENSION") return build(ArcDimensionOfTags(e, *this));
  if (e.dxfName == "LARGE_RADIAL_DIMENSION") return build(LargeRadialDimensionOfTags(e, *this));
  if (e.dxfName == "LIGHT") return build(LightOfTags(e));
  return build(HelixOfTags(e));
}

void ModelWriter::PlanTaggedAnnotation() {
  ByKind leftOut;
  for (const auto& b : db_.blocks) {
    for (const auto& entity : b->entities) {
      const auto* e = kit::As<kit::UnknownEntity>(entity.get());
      if (e == nullptr || !IsTaggedAnnotation(e->dxfName)) continue;
      const ObjectKind* kind = FindObjectKind(e->dxfName);
      if (kind == nullptr || !kind->HeldBy(v_)) {
        leftOut_.insert(e->handle.value);
        Count(leftOut, e->dxfName,
              fmt::format("the kind is written only from DWG {} on, the first version known to hold it",
                          VersionName(kind != nullptr && kind->since ? *kind->since : Version::R2007)));
        continue;
      }
      // What the version cannot hold leaves the entity out whatever is written beside it, so the objects need not
      // be planned yet.
      // The trial counts nothing: the entity is counted when it is written.
      const auto counts = std::tuple{transparenciesDropped_, trueColoursDropped_, bookNamesDropped_, materialsDropped_};
      try {
        (void)TaggedAnnotationBody(*e, EntityFrame(*e, 0, 0));
        std::tie(transparenciesDropped_, trueColoursDropped_, bookNamesDropped_, materialsDropped_) = counts;
      } catch (const NotHeld& x) {
        std::tie(transparenciesDropped_, trueColoursDropped_, bookNamesDropped_, materialsDropped_) = counts;
        leftOut_.insert(e->handle.value);
        Count(leftOut, e->dxfName, x.what());
      } catch (const std::exception&) {
        std::tie(transparenciesDropped_, trueColoursDropped_, bookNamesDropped_, materialsDropped_) = counts;
        // refuses the save when the entity is written, naming why
      }
    }
  }
  for (const auto& [name, why] : leftOut) {
    const bool ofTheKind = why.second.starts_with("the kind");
    warnings_.push_back(fmt::format("{} {} {} left out of the DWG {} drawing: {}{}", why.first, name,
                                    why.first == 1 ? "entity" : "entities", VersionName(v_), why.second,
                                    why.first == 1 || ofTheKind ? "" : " (the first)"));
  }
}

bool ModelWriter::WriteTaggedAnnotation(const kit::UnknownEntity& e, ObjectFrame f) {
  if (!IsTaggedAnnotation(e.dxfName)) return false;
  if (!leftOut_.empty()) KeepWrittenLinks(f);
  RefuseTakenHandle(f);
  visited_.insert(f.handle);
  try {
    Put(f.handle, TaggedAnnotationBody(e, f));
  } catch (const std::exception& x) {
    throw DwgWriteError(
        fmt::format("writing the drawing as DWG {} would lose an entity that cannot be carried into it ({} {:X}: {}); "
                    "nothing was written",
                    VersionName(v_), e.dxfName, e.handle.value, x.what()));
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> ModelWriter::BuildTaggedHistory(const kit::DbObject& o) {
  const auto build = [&](auto fields) { return BuildObject(v_, codePage_, ObjectOf(ClassType(o.dxfName), o), fields); };
  // A step names a material only where the drawing written holds it.
  const auto material = [&](HistoryStep& step) {
    if (!AtLeast(v_, Version::R2004) || omittedObjects_.contains(step.material) ||
        !objectHandles_.contains(step.material)) {
      step.material = 0;
    }
  };
  if (o.dxfName == "ACSH_HISTORY_CLASS") return build(SolidHistoryOfTags(o));
  if (o.dxfName == "ACAD_EVALUATION_GRAPH") return build(EvaluationGraphOfTags(o));
  if (o.dxfName == "ACSH_CONE_CLASS") {
    HistoryConeFields f = HistoryConeOfTags(o, v_);
    material(f.step);
    return build(f);
  }
  std::optional<Version> savedIn;
  if (const kit::HeaderVariable* h = db_.FindHeader("$ACADVER"); h && !h->values.empty()) {
    savedIn = VersionFromCode(h->values.front().text);
  }
  // An extrusion is laid out as a sweep is.
  if (o.dxfName == "ACSH_SWEEP_CLASS" || o.dxfName == "ACSH_EXTRUSION_CLASS") {
    HistorySweepFields f = HistorySweepOfTags(o, v_, savedIn);
    material(f.step);
    return build(f);
  }
  const auto step = [&](auto f) {
    material(f.step);
    return build(f);
  };
  if (o.dxfName == "ACSH_BOX_CLASS" || o.dxfName == "ACSH_WEDGE_CLASS") return step(HistoryBoxOfTags(o, v_));
  if (o.dxfName == "ACSH_SPHERE_CLASS") return step(HistorySphereOfTags(o, v_));
  if (o.dxfName == "ACSH_CYLINDER_CLASS") return step(HistoryCylinderOfTags(o, v_));
  if (o.dxfName == "ACSH_TORUS_CLASS") return step(HistoryTorusOfTags(o, v_));
  if (o.dxfName == "ACSH_PYRAMID_CLASS") return step(HistoryPyramidOfTags(o, v_));
  if (o.dxfName == "ACSH_BOOLEAN_CLASS") return step(HistoryBooleanOfTags(o, v_));
  if (o.dxfName == "ACSH_CHAMFER_CLASS") return step(HistoryChamferOfTags(o, v_));
  if (o.dxfName == "ACSH_FILLET_CLASS") return step(HistoryFilletOfTags(o, v_));
  if (o.dxfName == "ACSH_REVOLVE_CLASS") return step(HistoryRevolveOfTags(o, v_, savedIn));
  return std::nullopt;
}

std::uint16_t ModelWriter::DeclaredClass(const std::string& dxfName, std::uint64_t handle, std::int64_t id) {
  const std::int64_t index = id - 500;
  if (index < 0 || index >= static_cast<std::int64_t>(db_.classes.size())) {
    throw std::runtime_error(
        fmt::format("the {} {:X} is of the class {}, which the drawing does not declare", dxfName, handle, id));
  }
  const kit::ClassEntry& c = db_.classes[static_cast<std::size_t>(index)];
  AddClass(c.dxfName, c.cppName, c.application, c.isEntity, c.flags);
  return classNumbers_.at(c.dxfName);
}

std::vector<std::uint8_t> ModelWriter::BuildTaggedProxy(const kit::DbObject& proxy) {
  // The class of the exchange format's id, declared in the drawing written.
  const auto classOf = [this, &proxy](std::int64_t id) { return DeclaredClass(proxy.dxfName, proxy.handle.value, id); };
  std::uint16_t type = T(ObjectType::ProxyObject);
  ProxyFields f = ProxyObjectOfTags(proxy, [&](std::int64_t id) -> std::uint32_t {
    // Before 2000 the object is stored as one of its class, its data as the proxy's, without the proxy's fields.
    if (!AtLeast(v_, Version::R2000)) type = classOf(id);
    return classOf(id);
  });
  if (!AtLeast(v_, Version::R2000) && type == T(ObjectType::ProxyObject)) {
    throw std::runtime_error(fmt::format("the {} {:X} names no class, which a DWG R14 drawing stores it as",
                                         proxy.dxfName, proxy.handle.value));
  }
  std::vector<std::uint8_t> body = BuildObject(v_, codePage_, ObjectOf(type, proxy), f);
  if (type != T(ObjectType::ProxyObject)) {
    // left out by its reason where nothing names it, as what cannot be built of a DXF's objects is
    if (std::string why = ProxyNotOfItsClass(proxy.dxfName, proxy.handle.value, type, body); !why.empty()) {
      throw std::runtime_error(why);
    }
  }
  return body;
}

void ModelWriter::PlanTaggedShapes(std::set<std::uint64_t>& omitted) {
  std::set<std::uint64_t> objects;
  for (const auto& o : db_.objects) objects.insert(o->handle.value);
  ByKind leftOut;
  std::set<std::uint64_t> gone;
  for (const auto& b : db_.blocks) {
    for (const auto& e : b->entities) {
      const auto* shape = kit::As<kit::UnknownEntity>(e.get());
      if (shape == nullptr || !TaggedShapeType(shape->dxfName)) continue;
      try {
        Solid3dFields f = ShapeOfTags(*shape, db_, v_);
        if (!objects.contains(f.history)) f.history = 0;  // a history the drawing does not hold
        taggedShapes_.emplace(shape->handle.value, std::move(f));
      } catch (const NotHeld& x) {
        Count(leftOut, shape->dxfName, x.what());
        gone.insert(shape->handle.value);
      } catch (const std::exception& x) {
        throw DwgWriteError(fmt::format("the {} {:X} cannot be written as DWG {}: {}; nothing was written",
                                        shape->dxfName, shape->handle.value, VersionName(v_), x.what()));
      }
    }
  }
  // What they own, their history first, goes with them.
  const std::size_t owned =
      LeaveOutWhatTheyOwn(db_.objects, gone, [&](const kit::DbObject& o) { omitted.insert(o.handle.value); });
  leftOut_.insert(gone.begin(), gone.end());
  for (const auto& [name, why] : leftOut) {
    warnings_.push_back(fmt::format("{} {} {} left out of the DWG {} drawing: {}{}", why.first, name,
                                    why.first == 1 ? "object" : "objects", VersionName(v_), why.second,
                                    why.first == 1 ? "" : " (the first)"));
  }
  if (owned > 0) warnings_.push_back(OwnedLeftOutSentence(owned, "shapes"));
}

bool ModelWriter::WriteTaggedShape(const kit::UnknownEntity& e, ObjectFrame f) {
  const auto found = taggedShapes_.find(e.handle.value);
  if (found == taggedShapes_.end()) return false;
  f.type = T(*TaggedShapeType(e.dxfName));
  if (e.dxfName == "3DSOLID") {
    PutObject(f, found->second);
  } else {
    PutObject(f, static_cast<ModelerEntityFields&>(found->second));
  }
  return true;
}

bool ModelWriter::WriteTaggedTable(const kit::UnknownEntity& e, ObjectFrame f) {
  if (source_ != nullptr || !IsTaggedTable(e.dxfName)) return false;  // a DWG's own table goes as it came
  TaggedTable table;
  try {
    table = TableOfTags(e, db_);
    // The cells take the form of the version written, as a change of version gives them.
    KindTranslation t{table.form,     v_, codePage_, 30, [this](std::uint64_t h) { return !leftOut_.contains(h); },
                      e.handle.value, {}};
    table.fields.Translate(t);
  } catch (const std::exception& x) {
    throw DwgWriteError(fmt::format("the {} {:X} cannot be written as DWG {}: {}; nothing was written", e.dxfName,
                                    e.handle.value, VersionName(v_), x.what()));
  }
  // Before 2000 a drawing declares only the classes it writes: the table's as the DXF declares it.
  const auto declared = std::find_if(db_.classes.begin(), db_.classes.end(),
                                     [&](const kit::ClassEntry& c) { return c.dxfName == e.dxfName; });
  if (declared == db_.classes.end() && !classNumbers_.contains(e.dxfName)) {
    throw DwgWriteError(
        fmt::format("the {} {:X} cannot be written as DWG {}: the drawing declares no class {} for "
                    "it; nothing was written",
                    e.dxfName, e.handle.value, VersionName(v_), e.dxfName));
  }
  if (declared != db_.classes.end()) {
    AddClass(declared->dxfName, declared->cppName, declared->application, declared->isEntity, declared->flags);
  }
  f.type = classNumbers_.at(e.dxfName);
  f.graphics = std::move(table.graphics);
  PutObject(f, table.fields);
  return true;
}

}  // namespace mbx::kit::dwg
