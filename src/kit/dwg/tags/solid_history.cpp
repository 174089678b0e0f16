/*
 * Turns the tags kept for a solid's history into the field structs that write it in DWG. Most
 * readers build an ordered list of `Field` entries whose callbacks hold references into the
 * result, and `Walk` then feeds the tags through that list once, going forward only. Counts, bit
 * sizes and layouts are checked after the walk, when both sides of a comparison are known, and
 * `StepTags::Finish` settles a step's colour last. The evaluation graph and the subentity manager
 * are read by loops of their own, since a list of fields met once in order does not suit them.
 */
#include "kit/dwg/tags/solid_history.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstddef>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/tags/kept_tags.h"

namespace mbx::kit::dwg {
namespace {

using Take = std::function<void(const kit::Tag&)>;

// One place in the expected order of tags. `take` stores the value through a reference it
// captured, so the variable it fills must stay alive and unmoved until the walk is over.
struct Field {
  int code;
  Take take;
  int repeat = 1;  ///< how many tags in a row the field takes
};

// Walks the tags in the order of `fields`: the codes of a step repeat in another meaning in each subclass, so each tag
// goes to the first field of its code at or after the last one filled, and a code that no field further on has fails
// the walk.
void Walk(const kit::DbObject& o, const std::vector<Field>& fields) {
  // The position only grows, so the order of `fields` is part of the format: moving an entry
  // changes which tags are accepted and what a repeated code means. A field whose tag is missing
  // is passed over without an error and keeps the value it had.
  std::size_t at = 0;
  int taken = 0;  // tags the field at `at` took
  for (const kit::Tag& t : TagsOf(o)) {
    if (t.code == 100) continue;  // the subclass markers
    std::size_t next = at;
    // The current field keeps the tag only while the code matches and it has repeats left;
    // otherwise the search starts one further on. In a cone, the first 90 fills `nodeId`, the 90
    // after the 98 and 99 fills the step's `major`, and a third one, after the matrix and colour,
    // fills the cone's own `major`.
    if (taken > 0 && (fields[at].code != t.code || taken >= fields[at].repeat)) ++next, taken = 0;
    while (next < fields.size() && fields[next].code != t.code) ++next, taken = 0;
    // This is reached by an unknown code, and also by a known one that comes too late or once too
    // often.
    if (next == fields.size()) {
      throw std::runtime_error(
          fmt::format("the {} {:X} holds the group code {} where its DWG fields have no place for it", o.dxfName,
                      o.handle.value, t.code));
    }
    at = next;
    // `taken` was set back to 0 whenever the search moved on, so it counts the tags of this field
    // alone.
    fields[at].take(t), ++taken;
  }
}

// The cast goes to the type of the field itself, so one template serves the fields of different
// integer types. The field is captured by reference and is written only when its tag comes.
template <class T>
Take Whole(T& v) {
  return [&v](const kit::Tag& t) { v = static_cast<T>(t.Integer()); };
}
Take Real(double& v) {
  return [&v](const kit::Tag& t) { v = t.Real(); };
}
Take Flag(bool& v) {
  return [&v](const kit::Tag& t) { v = t.Integer() != 0; };
}
// Text that does not parse as a handle does not stop the walk: the field then gets the value of a
// default `Handle`.
Take Ref(std::uint64_t& v) {
  return [&v](const kit::Tag& t) { v = kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value; };
}

// The list is taken by value so that callers can pass it in braces, and its callbacks are then
// moved out of that copy.
void Append(std::vector<Field>& to, std::vector<Field> more) {
  for (Field& f : more) to.push_back(std::move(f));
}

// The sixteen values of a matrix, row by row: each its own code from `first` on, or all one code.
void Matrix(std::vector<Field>& to, std::array<double, 16>& m, int first, bool oneCode) {
  if (oneCode) {
    // The callback is not told which repeat it is serving, so it counts for itself. The counter is
    // shared because a `std::function` may be copied on its way into the list, and the copies must
    // go on from the same count. The repeat of 16 keeps the index within 0 to 15.
    auto i = std::make_shared<std::size_t>(0);
    to.push_back({first, [&m, i](const kit::Tag& t) { m[(*i)++] = t.Real(); }, 16});
    return;
  }
  for (std::size_t i = 0; i < 16; ++i) {
    // With `first` at 40 the codes run from 40 to 55, so elements 10 to 15 fall under 50 to 55 and
    // are turned from degrees into radians. An element 10 of 1 is thus given as about 57.29578
    // under code 50, and multiplying by pi / 180 brings back the 1.
    const int code = first + static_cast<int>(i);
    // The exchange format holds the values of codes 50 to 58 in degrees, as it holds every angle, whatever they are.
    if (code >= 50 && code <= 58) {
      to.push_back({code, [&m, i](const kit::Tag& t) { m[i] = t.Real() * std::numbers::pi / 180; }});
    } else {
      to.push_back({code, Real(m[i])});
    }
  }
}

void Points(std::vector<Field>& to, Point3& p, int x) {
  // The coordinates lie ten codes apart: an `x` of 10 reads 10, 20 and 30, and one of 11 reads 11,
  // 21 and 31.
  Append(to, {{x, Real(p.x)}, {x + 10, Real(p.y)}, {x + 20, Real(p.z)}});
}

// The bits of an entity swept: its type, its size in bits and its data, in as many binary tags as it takes.
void Source(std::vector<Field>& to, SourceEntity& e, int typeCode, const kit::DbObject& o) {
  // The data callback appends, so whatever the vector held before must go first.
  e.bits.clear();
  const auto data = [&e, &o](const kit::Tag& t) {
    // A binary tag carries the bytes themselves in its text, while any other kind spells them as
    // pairs of hex digits.
    if (t.kind == kit::Tag::Kind::Binary) {
      e.bits.insert(e.bits.end(), t.text.begin(), t.text.end());
      return;
    }
    for (std::size_t i = 0; i + 1 < t.text.size(); i += 2) {
      std::uint8_t b = 0;
      const auto [end, error] = std::from_chars(t.text.data() + i, t.text.data() + i + 2, b, 16);
      // The end pointer is tested as well as the error, because `from_chars` stops quietly at the
      // first character that is not a digit: "1G" would otherwise pass as 1.
      if (error != std::errc() || end != t.text.data() + i + 2) {
        throw std::runtime_error(fmt::format("the {} {:X} holds \"{}\" where the data of an entity swept is in hex",
                                             o.dxfName, o.handle.value, t.text.substr(i, 2)));
      }
      e.bits.push_back(b);
    }
  };
  // With no practical limit on the repeats, a run of 310 tags is joined into one sequence of
  // bytes. A different code ends the run, which is how a sweep's profile and path keep their data
  // apart.
  Append(to, {{typeCode, Whole(e.type)}, {90, Whole(e.bitCount)}, {310, data, INT_MAX}});
}

// What every step gives first: its place among the graph's expressions, then its own placement, colour and material.
struct StepTags {
  // Refers to the step inside the caller's result. `Add` must come before the walk and `Finish`
  // after it, and the object must not move in between, since the callback for code 420 captures
  // `this`.
  HistoryStep& step;
  // Empty when no 420 tag came, which keeps a true colour of 0 distinct from having none.
  std::optional<std::uint32_t> rgb;

  void Add(std::vector<Field>& to) {
    Append(to, {{90, Whole(step.nodeId)}, {98, Whole(step.exprMajor)}, {99, Whole(step.exprMinor)}});
    // The same code 90 as above in its second meaning; the two groups are told apart by their
    // order alone.
    Append(to, {{90, Whole(step.major)}, {91, Whole(step.minor)}});
    Matrix(to, step.transform, 40, false);
    // The true colour is only set aside here, because whether it is used depends on the version,
    // which `Finish` is given.
    Append(to, {{62, Whole(step.colour.index)},
                {420, [this](const kit::Tag& t) { rgb = static_cast<std::uint32_t>(t.Integer()) & 0xFFFFFF; }},
                {92, Whole(step.stepId)},
                {347, Ref(step.material)}});
  }
  // From 2004 on the colour is a word: the true colour where the tags give one, else the index's.
  void Finish(Version v) {
    if (AtLeast(v, Version::R2004)) {
      // A true colour of 0x0000FF becomes the word 0xC20000FF. The index is cleared in the second
      // half of the statement, after `IndexColourWord` has read it.
      step.colour.word = rgb ? 0xC2000000u | *rgb : IndexColourWord(step.colour.index), step.colour.index = 0;
    } else {
      // Before 2004 the index stands alone, and a true colour from the tags is dropped.
      step.colour.word = 0;
    }
  }
};

// The bits counted, in the bytes that hold them: a writer may pad the data with a byte the count does not reach.
void CheckSource(const kit::DbObject& o, SourceEntity& e) {
  // Must run after the walk, since the size comes before the data it describes. The count is
  // widened to `std::size_t` before the sums are done with it.
  if (std::size_t{e.bitCount} > e.bits.size() * 8) {
    throw std::runtime_error(fmt::format("the {} {:X} gives {} bits of an entity swept in {} bytes", o.dxfName,
                                         o.handle.value, e.bitCount, e.bits.size()));
  }
  // Rounds up to whole bytes: 13 bits need (13 + 7) / 8 = 2 bytes, so a third one is cut off. A
  // count of 0 leaves no bytes.
  e.bits.resize((std::size_t{e.bitCount} + 7) / 8);
}

}  // namespace

SolidHistoryFields SolidHistoryOfTags(const kit::DbObject& history) {
  SolidHistoryFields f;
  // No code occurs twice here, yet the order still counts: a 90 that follows the 91 fails the
  // walk.
  Walk(history, {{90, Whole(f.major)},
                 {91, Whole(f.minor)},
                 {360, Ref(f.graph)},
                 {92, Whole(f.nodeId)},
                 {280, Flag(f.show)},
                 {281, Flag(f.record)}});
  return f;
}

// The nodes repeat a whole group of codes any number of times, so tags are sorted by code, and
// those of a node go to the one begun last. Within a node their order is free, apart from the
// edges, which fill their places in the order they come.
EvaluationGraphFields EvaluationGraphOfTags(const kit::DbObject& graph) {
  EvaluationGraphFields f;
  const auto node = [&f, &graph](const kit::Tag& t) -> EvaluationGraphFields::Node& {
    // Guards `back()`, which must not be called on an empty vector, when a node's tag comes before
    // the first 91.
    if (f.nodes.empty()) {
      throw std::runtime_error(fmt::format("the {} {:X} gives the group code {} before its first node", graph.dxfName,
                                           graph.handle.value, t.code));
    }
    return f.nodes.back();
  };
  std::size_t edge = 0;
  for (const kit::Tag& t : TagsOf(graph)) {
    switch (t.code) {
      case 100:
        break;
      case 96:
        f.firstNode = static_cast<std::int32_t>(t.Integer());
        break;
      case 97:
        f.lastNode = static_cast<std::int32_t>(t.Integer());
        break;
      case 91:  // a node begins
        // The edge position starts over with the new node; otherwise its first edge would follow
        // on from those of the node before.
        f.nodes.emplace_back().index = static_cast<std::int32_t>(t.Integer()), edge = 0;
        break;
      case 93:
        node(t).flags = static_cast<std::int32_t>(t.Integer());
        break;
      case 95:
        node(t).next = static_cast<std::int32_t>(t.Integer());
        break;
      case 360:
        node(t).step = kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value;
        break;
      case 92:
        // Tested before the write, so `edge` stays within 0 to 3 as an index. A node with fewer 92
        // tags keeps the initial values in its remaining places.
        if (edge == 4) {
          throw std::runtime_error(
              fmt::format("the {} {:X} gives a node more than four edges", graph.dxfName, graph.handle.value));
        }
        node(t).edges[edge++] = static_cast<std::int32_t>(t.Integer());
        break;
      default:
        throw std::runtime_error(
            fmt::format("the {} {:X} holds the group code {}, which its DWG fields have no "
                        "place for",
                        graph.dxfName, graph.handle.value, t.code));
    }
  }
  return f;
}

HistoryConeFields HistoryConeOfTags(const kit::DbObject& cone, Version v) {
  HistoryConeFields f;
  StepTags step{f.step, {}};
  std::vector<Field> fields;
  step.Add(fields);
  // Codes 40 to 43 have already served the step's matrix. As the walk is past those fields by now,
  // a second 40 can only be the height.
  Append(fields, {{90, Whole(f.major)},
                  {91, Whole(f.minor)},
                  {40, Real(f.height)},
                  {41, Real(f.majorRadius)},
                  {42, Real(f.minorRadius)},
                  {43, Real(f.topMajorRadius)}});
  Walk(cone, fields);
  step.Finish(v);
  return f;
}

HistorySweepFields HistorySweepOfTags(const kit::DbObject& sweep, Version v, std::optional<Version> savedIn) {
  HistorySweepFields f;
  SweepOptions& o = f.options;
  StepTags step{f.step, {}};
  std::vector<Field> fields;
  step.Add(fields);
  Append(fields, {{90, Whole(f.major)}, {91, Whole(f.minor)}});
  Points(fields, f.direction, 10);
  // Both entities use 90 for the size and 310 for the data; the leading 92 or 93 moves the walk to
  // the right one. The step's own 92, its `stepId`, lies earlier in the list.
  Source(fields, f.profile, 92, sweep);
  Source(fields, f.path, 93, sweep);
  Append(fields, {{42, Real(o.draftAngle)},
                  {43, Real(o.draftStartDistance)},
                  {44, Real(o.draftEndDistance)},
                  {45, Real(o.twistAngle)},
                  {48, Real(o.scaleFactor)},
                  {49, Real(o.alignAngle)}});
  // Here the sixteen values share one code, 46 for the first matrix and 47 for the second, and are
  // stored as given, with no conversion from degrees.
  Matrix(fields, o.sweepTransform, 46, true);
  Matrix(fields, o.pathTransform, 47, true);
  Append(fields, {{290, Flag(o.solid)},
                  {70, Whole(o.alignment)},
                  {71, Whole(o.alignmentMode)},
                  {292, Flag(o.alignStart)},
                  {293, Flag(o.bank)},
                  {294, Flag(o.basePointSet)},
                  {295, Flag(o.sweepTransformComputed)},
                  {296, Flag(o.pathTransformComputed)}});
  Points(fields, o.twistReference, 11);
  Walk(sweep, fields);
  CheckSource(sweep, f.profile), CheckSource(sweep, f.path);
  // An empty `savedIn` compares unequal to any version, so an unknown source layout is held to the
  // same test as a different one. An entity of no bits passes, as it has nothing to lay out.
  if (savedIn != v) {
    for (const SourceEntity* e : {&f.profile, &f.path}) {
      if (e->bitCount != 0 && e->type != static_cast<std::uint32_t>(ObjectType::LwPolyline)) {
        throw std::runtime_error(
            fmt::format("the {} {:X} sweeps an entity of type {}, whose fields may differ in a DWG {} drawing",
                        sweep.dxfName, sweep.handle.value, e->type, VersionName(v)));
      }
    }
  }
  step.Finish(v);
  return f;
}

namespace {

// A primitive or operation: the step's common part, the version of the kind's layout, then the kind's own tags.
template <class Shape>
HistoryPrimitiveFields<Shape> PrimitiveOfTags(const kit::DbObject& o, Version v, std::vector<Field> own,
                                              HistoryPrimitiveFields<Shape>& f) {
  // The callbacks in `own` already point into `f`, which therefore has to be the caller's object
  // and not a copy made here. It is filled in place and also returned, so a caller with checks
  // left to do ignores the return value and goes on with its own `f`.
  StepTags step{f.step, {}};
  std::vector<Field> fields;
  step.Add(fields);
  Append(fields, {{90, Whole(f.major)}, {91, Whole(f.minor)}});
  Append(fields, std::move(own));
  Walk(o, fields);
  step.Finish(v);
  return f;
}

template <class T>
Take Each(std::vector<T>& items) {
  // Appends rather than assigns, so it belongs in a field with a large repeat; under the default
  // of 1, a second item would be sent on to a later field.
  return [&items](const kit::Tag& t) {
    if constexpr (std::is_floating_point_v<T>) {
      items.push_back(t.Real());
    } else {
      items.push_back(static_cast<T>(t.Integer()));
    }
  };
}

// A count the tags give before the items it counts, which must agree with them.
void CheckCount(const kit::DbObject& o, std::uint32_t count, std::size_t items, const char* what) {
  if (count != items) {
    throw std::runtime_error(
        fmt::format("the {} {:X} counts {} {} and gives {}", o.dxfName, o.handle.value, count, what, items));
  }
}

}  // namespace

HistoryBoxFields HistoryBoxOfTags(const kit::DbObject& box, Version v) {
  HistoryBoxFields f;
  BoxShape& s = f.shape;
  return PrimitiveOfTags(box, v, {{40, Real(s.length)}, {41, Real(s.width)}, {42, Real(s.height)}}, f);
}

HistorySphereFields HistorySphereOfTags(const kit::DbObject& sphere, Version v) {
  HistorySphereFields f;
  return PrimitiveOfTags(sphere, v, {{40, Real(f.shape.radius)}}, f);
}

HistoryCylinderFields HistoryCylinderOfTags(const kit::DbObject& cylinder, Version v) {
  HistoryCylinderFields f;
  CylinderShape& s = f.shape;
  return PrimitiveOfTags(
      cylinder, v,
      {{40, Real(s.height)}, {41, Real(s.majorRadius)}, {42, Real(s.minorRadius)}, {43, Real(s.topMajorRadius)}}, f);
}

HistoryTorusFields HistoryTorusOfTags(const kit::DbObject& torus, Version v) {
  HistoryTorusFields f;
  return PrimitiveOfTags(torus, v, {{40, Real(f.shape.majorRadius)}, {41, Real(f.shape.minorRadius)}}, f);
}

HistoryPyramidFields HistoryPyramidOfTags(const kit::DbObject& pyramid, Version v) {
  HistoryPyramidFields f;
  PyramidShape& s = f.shape;
  // The sides stand between the height and the radius because the walk cannot go back: a 92 after
  // the 41 would find no field and fail.
  return PrimitiveOfTags(
      pyramid, v, {{40, Real(s.height)}, {92, Whole(s.sides)}, {41, Real(s.radius)}, {42, Real(s.topRadius)}}, f);
}

HistoryBooleanFields HistoryBooleanOfTags(const kit::DbObject& boolean, Version v) {
  HistoryBooleanFields f;
  BooleanShape& s = f.shape;
  // The 92 here is the second in the list, after the step's `stepId`. The operands are read as
  // whole numbers, not as handles.
  return PrimitiveOfTags(boolean, v, {{280, Whole(s.operation)}, {92, Whole(s.operand1)}, {93, Whole(s.operand2)}}, f);
}

HistoryChamferFields HistoryChamferOfTags(const kit::DbObject& chamfer, Version v) {
  HistoryChamferFields f;
  ChamferShape& s = f.shape;
  // Starts at 0 so that edges given without a 93 before them are caught by the check below.
  std::uint32_t count = 0;
  PrimitiveOfTags(chamfer, v,
                  {{92, Whole(s.mode)},
                   {41, Real(s.baseDistance)},
                   {42, Real(s.otherDistance)},
                   {93, Whole(count)},
                   {94, Each(s.edges), INT_MAX},
                   {95, Whole(s.baseFace)}},
                  f);
  CheckCount(chamfer, count, s.edges.size(), "edges");
  return f;
}

HistoryFilletFields HistoryFilletOfTags(const kit::DbObject& fillet, Version v) {
  HistoryFilletFields f;
  FilletShape& s = f.shape;
  std::uint32_t edges = 0, radii = 0, starts = 0, ends = 0;
  // The counts come as starts (96) and then ends (97), but the items come the other way round, 43
  // for the ends before 42 for the starts. With those two fields swapped, a 42 after the 43 tags
  // would fail the walk.
  PrimitiveOfTags(fillet, v,
                  {{92, Whole(s.mode)},
                   {93, Whole(edges)},
                   {94, Each(s.edges), INT_MAX},
                   {95, Whole(radii)},
                   {41, Each(s.radii), INT_MAX},
                   {96, Whole(starts)},
                   {97, Whole(ends)},
                   {43, Each(s.endSetbacks), INT_MAX},
                   {42, Each(s.startSetbacks), INT_MAX}},
                  f);
  // A 93 of 3 followed by only two 94 tags stops here, with a message that it counts 3 edges and
  // gives 2.
  CheckCount(fillet, edges, s.edges.size(), "edges");
  CheckCount(fillet, radii, s.radii.size(), "radii");
  CheckCount(fillet, starts, s.startSetbacks.size(), "start setbacks");
  CheckCount(fillet, ends, s.endSetbacks.size(), "end setbacks");
  return f;
}

HistoryRevolveFields HistoryRevolveOfTags(const kit::DbObject& revolve, Version v, std::optional<Version> savedIn) {
  HistoryRevolveFields f;
  RevolveShape& s = f.shape;
  // Read in three coordinates although the result keeps two, so that a z that would be lost can be
  // seen and refused.
  Point3 direction;
  std::vector<Field> own;
  Points(own, s.axisPoint, 10);
  Points(own, direction, 11);
  Append(own, {{40, Real(s.revolveAngle)},
               {41, Real(s.startAngle)},
               {43, Real(s.draftAngle)},
               {44, Real(s.draftStartDistance)},
               {45, Real(s.draftEndDistance)},
               {46, Real(s.twistAngle)},
               {290, Flag(s.solid)},
               {291, Flag(s.closeToAxis)}});
  // The type and the size both have the code 90 here, so five fields in a row of meanings share
  // it: `nodeId`, the step's `major`, the revolve's `major`, the profile's type and its bit count.
  // Each takes one tag, which makes the next 90 move on.
  Source(own, s.profile, 90, revolve);
  PrimitiveOfTags(revolve, v, std::move(own), f);
  CheckSource(revolve, s.profile);
  // The DWG holds the axis's direction in its plane alone.
  if (direction.z != 0) {
    throw std::runtime_error(
        fmt::format("the {} {:X} revolves about an axis out of its plane ({} in z), which its "
                    "DWG fields cannot hold",
                    revolve.dxfName, revolve.handle.value, direction.z));
  }
  s.direction = {direction.x, direction.y};
  if (savedIn != v) RequireSameLayout(s.profile, {savedIn.value_or(v), v}, "revolves");
  return f;
}

PersistentSubentityManagerFields PersistentSubentityManagerOfTags(const kit::DbObject& manager) {
  PersistentSubentityManagerFields f;
  // The numbers all have the code 90, so only their position tells them apart; they are gathered
  // first and shared out once their count is known.
  std::vector<std::uint32_t> numbers;
  for (const kit::Tag& t : TagsOf(manager)) {
    if (t.code == 100) continue;
    if (t.code != 90) {
      throw std::runtime_error(
          fmt::format("the {} {:X} holds the group code {}, which its DWG fields have no place for", manager.dxfName,
                      manager.handle.value, t.code));
    }
    numbers.push_back(static_cast<std::uint32_t>(t.Integer()));
  }
  // The count must match exactly, which also makes `front()` valid and keeps the copy within
  // `values`. With six values, seven numbers are needed: the first is the version and the other
  // six fill the array in order.
  if (numbers.size() != f.values.size() + 1) {
    throw std::runtime_error(fmt::format("the {} {:X} gives {} numbers, where its DWG fields hold {}", manager.dxfName,
                                         manager.handle.value, numbers.size(), f.values.size() + 1));
  }
  f.version = numbers.front();
  std::copy(numbers.begin() + 1, numbers.end(), f.values.begin());
  return f;
}

}  // namespace mbx::kit::dwg
