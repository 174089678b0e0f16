#include "kit/dwg/tags/history_tags.h"

#include <algorithm>
#include <array>
#include <memory>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "kit/dwg/container/bit_reader.h"
#include "kit/model/object.h"

namespace mbx::kit::dwg {
namespace {

void Int(kit::TagList& tags, int code, std::int64_t v) { tags.emplace_back(code, v); }
void Flag(kit::TagList& tags, int code, bool v) { tags.emplace_back(code, v ? 1 : 0); }
void Point(kit::TagList& tags, int code, const Point3& p) {
  tags.emplace_back(code, p.x), tags.emplace_back(code + 10, p.y), tags.emplace_back(code + 20, p.z);
}
// A link to an object, which names none where the DXF lacks it; the tag stays so that the tags keep their order.
void Link(kit::TagList& tags, int code, std::uint64_t h, const HeldObject& held) {
  tags.emplace_back(code, h != 0 && held(h) ? kit::Handle(h).Hex() : std::string("0"));
}

// The sixteen values of a matrix by rows: each its own code from 40 on, those of 50 to 55 in degrees as the exchange
// format holds every value of an angle's code; or all under the one code.
void Matrix(kit::TagList& tags, const std::array<double, 16>& m, int first, bool oneCode) {
  for (std::size_t i = 0; i < m.size(); ++i) {
    const int code = oneCode ? first : first + static_cast<int>(i);
    tags.emplace_back(code, code >= 50 && code <= 58 ? m[i] * 180 / std::numbers::pi : m[i]);
  }
}

// A colour as its index, with its true colour after it; from 2004 on the step holds the colour as a word.
void Colour(kit::TagList& tags, const StyleColour& c, Version from) {
  if (!AtLeast(from, Version::R2004) || (c.word >> 24) == 0) {
    Int(tags, 62, c.index);
    return;
  }
  switch (c.word >> 24) {
    case 0xC0:
      Int(tags, 62, 256);
      break;
    case 0xC1:
      Int(tags, 62, 0);
      break;
    case 0xC3:
      Int(tags, 62, c.word & 0xFF);
      break;
    case 0xC2:
      Int(tags, 62, 7), Int(tags, 420, c.word & 0xFFFFFF);
      break;
    default:
      throw std::runtime_error(fmt::format("its colour {:08X} has no index that a DXF gives a step", c.word));
  }
}

// An entity a step keeps as its bits: its type, its size in bits and its data, which a DXF writer splits into tags.
void Source(kit::TagList& tags, const SourceEntity& e, int typeCode) {
  Int(tags, typeCode, e.type), Int(tags, 90, e.bitCount);
  if (!e.bits.empty()) tags.emplace_back(310, std::string(e.bits.begin(), e.bits.end()), kit::Tag::Kind::Binary);
}

// What every step gives first: its place among the graph's expressions, then its own placement, colour and material.
kit::TagList StepTags(const HistoryStep& s, Version from, const HeldObject& held) {
  // The expression's parent and value have no tags in the DXF: a step that holds either is not written.
  if (s.parent != -1) {
    throw std::runtime_error(fmt::format("its expression has the parent {}, which a DXF does not give", s.parent));
  }
  kit::TagList tags;
  tags.emplace_back(100, "AcDbEvalExpr");
  Int(tags, 90, s.nodeId), Int(tags, 98, s.exprMajor), Int(tags, 99, s.exprMinor);
  tags.emplace_back(100, "AcDbShHistoryNode");
  Int(tags, 90, s.major), Int(tags, 91, s.minor);
  Matrix(tags, s.transform, 40, false);
  Colour(tags, s.colour, from);
  Int(tags, 92, s.stepId);
  Link(tags, 347, s.material, held);
  return tags;
}

// A step, the subclasses of its kind, the version of the kind's layout and then its own values.
template <class Fields, class Own>
kit::TagList KindTags(const Fields& f, std::initializer_list<const char*> subclasses, Version from,
                      const HeldObject& held, Own own) {
  kit::TagList tags = StepTags(f.step, from, held);
  for (const char* s : subclasses) tags.emplace_back(100, s);
  Int(tags, 90, f.major), Int(tags, 91, f.minor);
  own(tags);
  return tags;
}

template <class T>
void Each(kit::TagList& tags, int code, const std::vector<T>& items) {
  for (const T& v : items) tags.emplace_back(code, v);
}

template <class F>
F Read(OpenObject& object) {
  F f{};
  const std::uint64_t left = object.Read(f);
  if (left != 0 || object.HandleBitsLeft() >= 8) {
    throw std::runtime_error(fmt::format("it holds more than its field list reads ({} data bits, {} handle bits)", left,
                                         object.HandleBitsLeft()));
  }
  return f;
}

// The entities a step keeps as their bits are in the layout of the DWG read, which the DXF of another version would
// claim as its own: only the kinds that every version lays out alike go there.
void SameLayout(const SourceEntity& e, Version from, Version to) {
  if (from == to || e.bitCount == 0 || e.type == static_cast<std::uint32_t>(ObjectType::LwPolyline)) return;
  throw NotHeld(fmt::format("it keeps an entity of type {}, whose fields may differ in a DXF {} drawing", e.type,
                            VersionName(to)));
}

constexpr std::array<std::string_view, 15> kKinds = {
    "ACSH_HISTORY_CLASS", "ACAD_EVALUATION_GRAPH", "ACSH_CONE_CLASS",    "ACSH_SWEEP_CLASS",    "ACSH_EXTRUSION_CLASS",
    "ACSH_BOX_CLASS",     "ACSH_WEDGE_CLASS",      "ACSH_SPHERE_CLASS",  "ACSH_CYLINDER_CLASS", "ACSH_TORUS_CLASS",
    "ACSH_PYRAMID_CLASS", "ACSH_BOOLEAN_CLASS",    "ACSH_CHAMFER_CLASS", "ACSH_FILLET_CLASS",   "ACSH_REVOLVE_CLASS",
};

// A loft or a shape of modeler data of its own as a step: no DXF read here holds one, and the format's description
// gives the codes of neither the entities a loft keeps nor where a shape's data lies among the step's tags.
bool UnknownLayout(std::string_view name) { return name == "ACSH_LOFT_CLASS" || name == "ACSH_BREP_CLASS"; }

}  // namespace

bool IsHistoryKind(std::string_view name) {
  return name == "ACDBPERSSUBENTMANAGER" || UnknownLayout(name) ||
         std::find(kKinds.begin(), kKinds.end(), name) != kKinds.end();
}

kit::TagList SolidHistoryTags(const SolidHistoryFields& f, const HeldObject& held) {
  kit::TagList tags;
  tags.emplace_back(100, "AcDbShHistory");
  Int(tags, 90, f.major), Int(tags, 91, f.minor);
  Link(tags, 360, f.graph, held);
  Int(tags, 92, f.nodeId), Flag(tags, 280, f.show), Flag(tags, 281, f.record);
  return tags;
}

kit::TagList EvaluationGraphTags(const EvaluationGraphFields& f, const HeldObject& held) {
  kit::TagList tags;
  tags.emplace_back(100, "AcDbEvalGraph");
  Int(tags, 96, f.firstNode), Int(tags, 97, f.lastNode);
  for (const EvaluationGraphFields::Node& n : f.nodes) {
    Int(tags, 91, n.index), Int(tags, 93, n.flags), Int(tags, 95, n.next);
    Link(tags, 360, n.step, held);
    for (std::int32_t e : n.edges) Int(tags, 92, e);
  }
  return tags;
}

kit::TagList HistoryConeTags(const HistoryConeFields& f, Version from, const HeldObject& held) {
  return KindTags(f, {"AcDbShPrimitive", "AcDbShCone"}, from, held, [&](kit::TagList& tags) {
    tags.emplace_back(40, f.height), tags.emplace_back(41, f.majorRadius), tags.emplace_back(42, f.minorRadius);
    tags.emplace_back(43, f.topMajorRadius);
  });
}

kit::TagList HistorySweepTags(const HistorySweepFields& f, bool extrusion, Version from, const HeldObject& held) {
  const SweepOptions& o = f.options;
  kit::TagList tags = KindTags(f, {"AcDbShPrimitive", "AcDbShSweepBase"}, from, held, [&](kit::TagList& t) {
    Point(t, 10, f.direction);
    Source(t, f.profile, 92), Source(t, f.path, 93);
    t.emplace_back(42, o.draftAngle), t.emplace_back(43, o.draftStartDistance), t.emplace_back(44, o.draftEndDistance);
    t.emplace_back(45, o.twistAngle), t.emplace_back(48, o.scaleFactor), t.emplace_back(49, o.alignAngle);
    Matrix(t, o.sweepTransform, 46, true), Matrix(t, o.pathTransform, 47, true);
    Flag(t, 290, o.solid), Int(t, 70, o.alignment), Int(t, 71, o.alignmentMode), Flag(t, 292, o.alignStart);
    Flag(t, 293, o.bank), Flag(t, 294, o.basePointSet), Flag(t, 295, o.sweepTransformComputed);
    Flag(t, 296, o.pathTransformComputed);
    Point(t, 11, o.twistReference);
  });
  tags.emplace_back(100, extrusion ? "AcDbShExtrusion" : "AcDbShSweep");
  return tags;
}

kit::TagList HistoryBoxTags(const HistoryBoxFields& f, std::string_view kind, Version from, const HeldObject& held) {
  const char* subclass = kind == "ACSH_WEDGE_CLASS" ? "AcDbShWedge" : "AcDbShBox";
  return KindTags(f, {"AcDbShPrimitive", subclass}, from, held, [&](kit::TagList& t) {
    t.emplace_back(40, f.shape.length), t.emplace_back(41, f.shape.width), t.emplace_back(42, f.shape.height);
  });
}

kit::TagList HistorySphereTags(const HistorySphereFields& f, Version from, const HeldObject& held) {
  return KindTags(f, {"AcDbShPrimitive", "AcDbShSphere"}, from, held,
                  [&](kit::TagList& t) { t.emplace_back(40, f.shape.radius); });
}

kit::TagList HistoryCylinderTags(const HistoryCylinderFields& f, Version from, const HeldObject& held) {
  const CylinderShape& s = f.shape;
  return KindTags(f, {"AcDbShPrimitive", "AcDbShCylinder"}, from, held, [&](kit::TagList& t) {
    t.emplace_back(40, s.height), t.emplace_back(41, s.majorRadius), t.emplace_back(42, s.minorRadius);
    t.emplace_back(43, s.topMajorRadius);
  });
}

kit::TagList HistoryTorusTags(const HistoryTorusFields& f, Version from, const HeldObject& held) {
  return KindTags(f, {"AcDbShPrimitive", "AcDbShTorus"}, from, held, [&](kit::TagList& t) {
    t.emplace_back(40, f.shape.majorRadius), t.emplace_back(41, f.shape.minorRadius);
  });
}

kit::TagList HistoryPyramidTags(const HistoryPyramidFields& f, Version from, const HeldObject& held) {
  const PyramidShape& s = f.shape;
  return KindTags(f, {"AcDbShPrimitive", "AcDbShPyramid"}, from, held, [&](kit::TagList& t) {
    t.emplace_back(40, s.height), Int(t, 92, s.sides), t.emplace_back(41, s.radius), t.emplace_back(42, s.topRadius);
  });
}

kit::TagList HistoryBooleanTags(const HistoryBooleanFields& f, Version from, const HeldObject& held) {
  const BooleanShape& s = f.shape;
  return KindTags(f, {"AcDbShBoolean"}, from, held,
                  [&](kit::TagList& t) { Int(t, 280, s.operation), Int(t, 92, s.operand1), Int(t, 93, s.operand2); });
}

kit::TagList HistoryChamferTags(const HistoryChamferFields& f, Version from, const HeldObject& held) {
  const ChamferShape& s = f.shape;
  return KindTags(f, {"AcDbShChamfer"}, from, held, [&](kit::TagList& t) {
    Int(t, 92, s.mode), t.emplace_back(41, s.baseDistance), t.emplace_back(42, s.otherDistance);
    Int(t, 93, static_cast<std::int64_t>(s.edges.size()));
    for (std::int32_t e : s.edges) Int(t, 94, e);
    Int(t, 95, s.baseFace);
  });
}

kit::TagList HistoryFilletTags(const HistoryFilletFields& f, Version from, const HeldObject& held) {
  const FilletShape& s = f.shape;
  return KindTags(f, {"AcDbShFillet"}, from, held, [&](kit::TagList& t) {
    Int(t, 92, s.mode), Int(t, 93, static_cast<std::int64_t>(s.edges.size()));
    for (std::int32_t e : s.edges) Int(t, 94, e);
    Int(t, 95, static_cast<std::int64_t>(s.radii.size()));
    Each(t, 41, s.radii);
    // The end setbacks come before the start setbacks, though their counts come the other way round.
    Int(t, 96, static_cast<std::int64_t>(s.startSetbacks.size()));
    Int(t, 97, static_cast<std::int64_t>(s.endSetbacks.size()));
    Each(t, 43, s.endSetbacks), Each(t, 42, s.startSetbacks);
  });
}

kit::TagList HistoryRevolveTags(const HistoryRevolveFields& f, Version from, const HeldObject& held) {
  const RevolveShape& s = f.shape;
  return KindTags(f, {"AcDbShPrimitive", "AcDbShRevolve"}, from, held, [&](kit::TagList& t) {
    Point(t, 10, s.axisPoint), Point(t, 11, {s.direction.x, s.direction.y, 0});
    t.emplace_back(40, s.revolveAngle), t.emplace_back(41, s.startAngle), t.emplace_back(43, s.draftAngle);
    t.emplace_back(44, s.draftStartDistance), t.emplace_back(45, s.draftEndDistance), t.emplace_back(46, s.twistAngle);
    Flag(t, 290, s.solid), Flag(t, 291, s.closeToAxis);
    Source(t, s.profile, 90);
  });
}

kit::TagList PersistentSubentityManagerTags(const PersistentSubentityManagerFields& f) {
  kit::TagList tags;
  tags.emplace_back(100, "AcDbPersSubentManager");
  Int(tags, 90, f.version);
  for (std::uint32_t v : f.values) Int(tags, 90, v);
  return tags;
}

std::optional<kit::TagList> HistoryTagsOf(std::string_view name, OpenObject& object, Version from, Version to,
                                          const HeldObject& held) {
  if (UnknownLayout(name)) {
    throw NotHeld("the DXF tags of the kind are not known here");
  }
  if (name == "ACSH_HISTORY_CLASS") return SolidHistoryTags(Read<SolidHistoryFields>(object), held);
  if (name == "ACAD_EVALUATION_GRAPH") return EvaluationGraphTags(Read<EvaluationGraphFields>(object), held);
  if (name == "ACDBPERSSUBENTMANAGER")
    return PersistentSubentityManagerTags(Read<PersistentSubentityManagerFields>(object));
  if (name == "ACSH_CONE_CLASS") return HistoryConeTags(Read<HistoryConeFields>(object), from, held);
  if (name == "ACSH_SWEEP_CLASS" || name == "ACSH_EXTRUSION_CLASS") {
    const auto f = Read<HistorySweepFields>(object);
    SameLayout(f.profile, from, to), SameLayout(f.path, from, to);
    return HistorySweepTags(f, name == "ACSH_EXTRUSION_CLASS", from, held);
  }
  if (name == "ACSH_BOX_CLASS" || name == "ACSH_WEDGE_CLASS") {
    return HistoryBoxTags(Read<HistoryBoxFields>(object), name, from, held);
  }
  if (name == "ACSH_SPHERE_CLASS") return HistorySphereTags(Read<HistorySphereFields>(object), from, held);
  if (name == "ACSH_CYLINDER_CLASS") return HistoryCylinderTags(Read<HistoryCylinderFields>(object), from, held);
  if (name == "ACSH_TORUS_CLASS") return HistoryTorusTags(Read<HistoryTorusFields>(object), from, held);
  if (name == "ACSH_PYRAMID_CLASS") return HistoryPyramidTags(Read<HistoryPyramidFields>(object), from, held);
  if (name == "ACSH_BOOLEAN_CLASS") return HistoryBooleanTags(Read<HistoryBooleanFields>(object), from, held);
  if (name == "ACSH_CHAMFER_CLASS") return HistoryChamferTags(Read<HistoryChamferFields>(object), from, held);
  if (name == "ACSH_FILLET_CLASS") return HistoryFilletTags(Read<HistoryFilletFields>(object), from, held);
  if (name == "ACSH_REVOLVE_CLASS") {
    const auto f = Read<HistoryRevolveFields>(object);
    SameLayout(f.shape.profile, from, to);
    return HistoryRevolveTags(f, from, held);
  }
  return std::nullopt;
}

std::vector<std::pair<std::uint64_t, std::string>> IncompleteHistories(
    const std::vector<std::unique_ptr<kit::DbObject>>& objects, const HeldObject& present) {
  std::vector<std::pair<std::uint64_t, std::string>> gone;
  std::set<std::uint64_t> goneHandles;
  // The graphs first, then the histories whose graphs went.
  for (const char* kind : {"ACAD_EVALUATION_GRAPH", "ACSH_HISTORY_CLASS"}) {
    for (const auto& o : objects) {
      if (o->dxfName != kind || !o->extras) continue;
      const bool whole =
          std::all_of(o->extras->unknownTags.begin(), o->extras->unknownTags.end(), [&](const kit::Tag& t) {
            if (t.code != 360) return true;
            const std::uint64_t h = kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value;
            return h == 0 || (present(h) && !goneHandles.contains(h));
          });
      if (!whole) gone.emplace_back(o->handle.value, o->dxfName), goneHandles.insert(o->handle.value);
    }
  }
  return gone;
}

}  // namespace mbx::kit::dwg
