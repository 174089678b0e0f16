#pragma once

// The steps of a solid's history beside the cone and the sweep: the other primitives a history starts from (box,
// wedge, sphere, cylinder, torus, pyramid, a shape of modeler data of its own) and the operations on them (extrusion,
// revolution, loft, fillet, chamfer, boolean). Each is a step's common part, the version of its own layout and its
// own values, as the format lays them out. Only the cone and the sweep are borne out by a drawing here: each of
// these lists is laid out as the format is known to lay it out, and the tests write each and read it back with
// another reader.

#include <cstdint>
#include <vector>

#include "kit/dwg/fields/solid_fields.h"
#include "kit/dwg/fields/solid_history_fields.h"

namespace mbx::kit::dwg {

/// A step's common part, the version of its own layout, then the values of its kind, which `Shape` lays out.
template <class Shape>
struct HistoryPrimitiveFields {
  HistoryStep step;
  std::uint32_t major = 33, minor = 29;
  Shape shape;

  template <class A>
  void Fields(A& a) {
    step.Fields(a);
    a.BL(major), a.BL(minor);
    shape.Fields(a);
  }
  template <class A>
  void Handles(A& a) {
    step.Handles(a);
  }
  void Translate(const KindTranslation& t) {
    step.Translate(t);
    if constexpr (requires { shape.Translate(t); }) shape.Translate(t);
  }
  friend bool operator==(const HistoryPrimitiveFields&, const HistoryPrimitiveFields&) = default;
};

/// A box, or a wedge, by its sides.
struct BoxShape {
  double length = 0, width = 0, height = 0;
  template <class A>
  void Fields(A& a) {
    a.BD(length), a.BD(width), a.BD(height);
  }
  friend bool operator==(const BoxShape&, const BoxShape&) = default;
};

struct SphereShape {
  double radius = 0;
  template <class A>
  void Fields(A& a) {
    a.BD(radius);
  }
  friend bool operator==(const SphereShape&, const SphereShape&) = default;
};

/// A cylinder, laid out as a cone is: its height, its radii and the radius of its top.
struct CylinderShape {
  double height = 0, majorRadius = 0, minorRadius = 0, topMajorRadius = 0;
  template <class A>
  void Fields(A& a) {
    a.BD(height), a.BD(majorRadius), a.BD(minorRadius), a.BD(topMajorRadius);
  }
  friend bool operator==(const CylinderShape&, const CylinderShape&) = default;
};

/// A torus: the radius of the ring and of its tube.
struct TorusShape {
  double majorRadius = 0, minorRadius = 0;
  template <class A>
  void Fields(A& a) {
    a.BD(majorRadius), a.BD(minorRadius);
  }
  friend bool operator==(const TorusShape&, const TorusShape&) = default;
};

/// A pyramid: its height, the number of its sides, and the radius of its base and of its top.
struct PyramidShape {
  double height = 0;
  std::uint32_t sides = 0;
  double radius = 0, topRadius = 0;
  template <class A>
  void Fields(A& a) {
    a.BD(height), a.BL(sides), a.BD(radius), a.BD(topRadius);
  }
  friend bool operator==(const PyramidShape&, const PyramidShape&) = default;
};

/// The union, difference or intersection of two steps, which it names by their place in the graph.
struct BooleanShape {
  std::uint8_t operation = 0;
  std::int32_t operand1 = 0, operand2 = 0;
  template <class A>
  void Fields(A& a) {
    a.RC(operation), a.BL(operand1), a.BL(operand2);
  }
  friend bool operator==(const BooleanShape&, const BooleanShape&) = default;
};

/// The edges rounded, by their numbers among the shape's, with a radius for each and the setbacks at their ends.
struct FilletShape {
  std::uint32_t mode = 0;
  std::vector<std::int32_t> edges;
  std::vector<double> radii, startSetbacks, endSetbacks;
  template <class A>
  void Fields(A& a) {
    a.BL(mode);
    Counted(
        a, edges, [&a](std::int32_t& e) { a.BL(e); }, 2);
    Counted(
        a, radii, [&a](double& r) { a.BD(r); }, 2);
    std::uint32_t starts = static_cast<std::uint32_t>(startSetbacks.size());
    std::uint32_t ends = static_cast<std::uint32_t>(endSetbacks.size());
    a.Count(starts, 2), a.Count(ends, 2);
    // The end setbacks come before the start setbacks, though their counts come the other way round.
    endSetbacks.resize(ends), startSetbacks.resize(starts);
    for (double& d : endSetbacks) a.BD(d);
    for (double& d : startSetbacks) a.BD(d);
  }
  friend bool operator==(const FilletShape&, const FilletShape&) = default;

 private:
  template <class A, class T, class Each>
  static void Counted(A& a, std::vector<T>& items, Each each, std::uint64_t minimumBits) {
    std::uint32_t n = static_cast<std::uint32_t>(items.size());
    a.Count(n, minimumBits);
    items.resize(n);
    for (T& item : items) each(item);
  }
};

/// The edges bevelled, by their numbers among the shape's, at a distance on the base face and on the other.
struct ChamferShape {
  std::uint32_t mode = 0;
  double baseDistance = 0, otherDistance = 0;
  std::vector<std::int32_t> edges;
  std::uint32_t baseFace = 0;
  template <class A>
  void Fields(A& a) {
    a.BL(mode), a.BD(baseDistance), a.BD(otherDistance);
    std::uint32_t n = static_cast<std::uint32_t>(edges.size());
    a.Count(n, 2);
    edges.resize(n);
    for (std::int32_t& e : edges) a.BL(e);
    a.BL(baseFace);
  }
  friend bool operator==(const ChamferShape&, const ChamferShape&) = default;
};

/// A shape that the history holds as modeler data of its own, as a solid holds its shape.
struct BrepShape {
  ModelerData data;
  template <class A>
  void Fields(A& a) {
    data.Fields(a);
  }
  /// The data goes only into a version that holds it.
  void Translate(const KindTranslation& t) const { data.Translate(t); }
};

/// The entities a step keeps as their own bits go into another version as they are only for the kinds that every
/// version lays out alike, as the drawings here show for lightweight polylines; any other refuses by name.
inline void RequireSameLayout(const SourceEntity& e, const KindTranslation& t, const char* what) {
  if (t.from == t.to || e.bitCount == 0 || e.type == static_cast<std::uint32_t>(ObjectType::LwPolyline)) return;
  throw FormatError(fmt::format("{} of an entity of type {}, whose fields may differ in a DWG {} drawing", what, e.type,
                                VersionName(t.to)));
}

/// A profile revolved about an axis, from a start angle through an angle, with a draft and a twist.
struct RevolveShape {
  Point3 axisPoint;
  Point2 direction;
  double revolveAngle = 0, startAngle = 0, draftAngle = 0, draftStartDistance = 0, draftEndDistance = 0, twistAngle = 0;
  bool solid = false, closeToAxis = false;
  SourceEntity profile;
  template <class A>
  void Fields(A& a) {
    a.ThreeBD(axisPoint), a.TwoRD(direction);
    a.BD(revolveAngle), a.BD(startAngle), a.BD(draftAngle), a.BD(draftStartDistance), a.BD(draftEndDistance);
    a.BD(twistAngle), a.B(solid), a.B(closeToAxis);
    profile.Fields(a);
  }
  void Translate(const KindTranslation& t) const { RequireSameLayout(profile, t, "a revolution"); }
  friend bool operator==(const RevolveShape&, const RevolveShape&) = default;
};

/// A loft through cross sections, guided by curves: each an entity the step keeps as its bits.
struct LoftShape {
  std::vector<SourceEntity> sections, guides;
  template <class A>
  void Fields(A& a) {
    for (std::vector<SourceEntity>* list : {&sections, &guides}) {
      std::uint32_t n = static_cast<std::uint32_t>(list->size());
      a.Count(n, 66);
      list->resize(n);
      for (SourceEntity& e : *list) e.Fields(a);
    }
  }
  void Translate(const KindTranslation& t) const {
    for (const std::vector<SourceEntity>* list : {&sections, &guides}) {
      for (const SourceEntity& e : *list) RequireSameLayout(e, t, "a loft");
    }
  }
  friend bool operator==(const LoftShape&, const LoftShape&) = default;
};

using HistoryBoxFields = HistoryPrimitiveFields<BoxShape>;
using HistorySphereFields = HistoryPrimitiveFields<SphereShape>;
using HistoryCylinderFields = HistoryPrimitiveFields<CylinderShape>;
using HistoryTorusFields = HistoryPrimitiveFields<TorusShape>;
using HistoryPyramidFields = HistoryPrimitiveFields<PyramidShape>;
using HistoryBooleanFields = HistoryPrimitiveFields<BooleanShape>;
using HistoryFilletFields = HistoryPrimitiveFields<FilletShape>;
using HistoryChamferFields = HistoryPrimitiveFields<ChamferShape>;
using HistoryBrepFields = HistoryPrimitiveFields<BrepShape>;
using HistoryRevolveFields = HistoryPrimitiveFields<RevolveShape>;
using HistoryLoftFields = HistoryPrimitiveFields<LoftShape>;

}  // namespace mbx::kit::dwg
