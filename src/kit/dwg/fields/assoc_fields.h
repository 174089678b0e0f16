#pragma once

// The own fields of an associative dimension's link to the geometry it measures: which of the dimension's
// definition points follow an object, and for each such point the snap that ties it to its objects. Checked against
// every object of its kind in the real drawings, read and written again in its own version.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/fields/entity_fields.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

/// How a definition point of a dimension follows the geometry: the snap it was placed with, on which objects, and
/// where on them.
struct OsnapPointRef {
  StoredText className{"AcDbOsnapPointRef"};
  std::uint8_t snap = 0;  ///< 1 an end point, 2 a mid point, 3 a centre, 13 a point on the object and so on
  std::vector<std::uint64_t> objects;        ///< the object snapped to, then the inserts it lies in, if any
  std::uint16_t subentityType = 0;           ///< 1 a face, 2 an edge, 3 a vertex
  std::uint32_t subentityMarker = 0;         ///< the edge or vertex within the object
  std::vector<std::uint64_t> intersections;  ///< the second objects of an intersection snap
  double nearParameter = 0;                  ///< where along the object a near snap lies
  Point3 point;
  bool hasLastPoint = false;
  Point3 lastPoint;

  template <class A>
  void Fields(A& a) {
    a.T(className), a.RC(snap);
    std::uint32_t count = static_cast<std::uint32_t>(objects.size());
    a.Count(count, 0);
    a.HandleCount(count);
    if (a.Reading()) objects.assign(count, 0);
    a.BS(subentityType), a.BL(subentityMarker);
    count = static_cast<std::uint32_t>(intersections.size());
    a.Count(count, 0);
    a.HandleCount(count);
    if (a.Reading()) intersections.assign(count, 0);
    a.BD(nearParameter), a.ThreeBD(point), a.B(hasLastPoint);
    if (hasLastPoint) a.ThreeBD(lastPoint);
  }
  template <class A>
  void Handles(A& a) {
    for (std::uint64_t& h : objects) a.H(h, RefCode::SoftPointer);
    for (std::uint64_t& h : intersections) a.H(h, RefCode::SoftPointer);
  }
};

/// The link of a dimension to its geometry: one point reference for each of the four definition points whose bit
/// the associativity sets, in the order of the bits.
struct DimAssocFields {
  std::uint64_t dimension = 0;
  std::uint32_t associativity = 0;
  bool transSpace = false;       ///< the geometry lies in another space than the dimension
  std::uint8_t rotatedType = 0;  ///< 1 parallel, 2 perpendicular, for a rotated linear dimension
  std::vector<OsnapPointRef> points;

  static constexpr int kPoints = 4;
  static constexpr bool kNeedsWhatItNames = true;

  template <class A>
  void Fields(A& a) {
    a.BL(associativity), a.B(transSpace), a.RC(rotatedType);
    if (a.Reading()) points.clear();
    std::size_t at = 0;
    for (int bit = 0; bit < kPoints; ++bit) {
      if (!(associativity & (1u << bit))) continue;
      if (a.Reading()) points.emplace_back();
      points.at(at++).Fields(a);
    }
  }
  template <class A>
  void Handles(A& a) {
    a.H(dimension, RefCode::SoftPointer);
    for (OsnapPointRef& p : points) p.Handles(a);
  }

  /// A point reference that names an object not written no longer follows anything and is dropped, with its bit. A
  /// link whose dimension is not written, or that has no point left, is left out rather than written broken.
  void Translate(const KindTranslation& t) {
    if (dimension == 0 || !t.written(dimension)) {
      throw NotHeld(
          fmt::format("the dimension {:X} that the link {:X} belongs to is not written", dimension, t.handle));
    }
    std::vector<OsnapPointRef> kept;
    std::uint32_t bits = 0;
    std::size_t at = 0;
    for (int bit = 0; bit < kPoints; ++bit) {
      if (!(associativity & (1u << bit))) continue;
      OsnapPointRef& p = points.at(at++);
      const auto gone = [&](std::uint64_t h) { return h != 0 && !t.written(h); };
      if (std::any_of(p.objects.begin(), p.objects.end(), gone) ||
          std::any_of(p.intersections.begin(), p.intersections.end(), gone)) {
        continue;
      }
      bits |= 1u << bit;
      kept.push_back(std::move(p));
    }
    if (kept.empty()) {
      throw NotHeld(fmt::format("none of the objects that the dimension {:X} follows is written", dimension));
    }
    points = std::move(kept);
    associativity = (associativity & ~0xFu) | bits;
  }
};

}  // namespace mbx::kit::dwg
