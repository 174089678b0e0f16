#pragma once

// Solids, regions and bodies: the modeler's own data of the shape, as the drawing stores it, with the wires and
// silhouettes that draw it without the modeler. The same data opens every surface kind, which holds a ModelerData
// as its first member.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/fields/entity_fields.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

/// One wire of a shape's wireframe: a polyline of the modeler's edge `acisIndex`, with its own placement.
struct ModelerWire {
  std::uint8_t type = 0;
  std::uint32_t selectionMarker = 0;
  std::uint16_t colour = 0;
  std::uint32_t acisIndex = 0;
  std::vector<Point3> points;
  bool transformed = false;
  Point3 xAxis{1, 0, 0}, yAxis{0, 1, 0}, zAxis = kNormalZ, translation;
  double scale = 1;
  bool rotation = false, reflection = false, shear = false;

  template <class A>
  void Fields(A& a) {
    a.RC(type), a.BL(selectionMarker), a.BS(colour), a.BL(acisIndex);
    std::uint32_t n = static_cast<std::uint32_t>(points.size());
    a.Count(n, 6);
    points.resize(n);
    for (Point3& p : points) a.ThreeBD(p);
    a.B(transformed);
    if (transformed) {
      a.ThreeBD(xAxis), a.ThreeBD(yAxis), a.ThreeBD(zAxis), a.ThreeBD(translation), a.BD(scale);
      a.B(rotation), a.B(reflection), a.B(shear);
    }
  }
  friend bool operator==(const ModelerWire&, const ModelerWire&) = default;
};

template <class A>
void ModelerWires(A& a, std::vector<ModelerWire>& wires) {
  std::uint32_t n = static_cast<std::uint32_t>(wires.size());
  a.Count(n, 24);
  wires.resize(n);
  for (ModelerWire& w : wires) w.Fields(a);
}

/// The shape as seen from one viewport: its outline there.
struct ModelerSilhouette {
  std::uint32_t viewport = 0;
  Point3 target, direction = kNormalZ, up{0, 1, 0};
  bool perspective = false, hasWires = false;
  std::vector<ModelerWire> wires;

  template <class A>
  void Fields(A& a) {
    a.BL(viewport), a.ThreeBD(target), a.ThreeBD(direction), a.ThreeBD(up), a.B(perspective), a.B(hasWires);
    if (hasWires) ModelerWires(a, wires);
  }
  friend bool operator==(const ModelerSilhouette&, const ModelerSilhouette&) = default;
};

/// The modeler data of a shape. Its format 1 is the modeler's text, its bytes masked one by one and stored in
/// blocks that are kept as they were cut; format 2 is the modeler's binary form, stored whole and ended by its own
/// closing mark. The version of the modeler that wrote the data leads either form: a drawing holds data of the
/// modeler of its own version and older, so data too new for an older version is not held by it.
struct ModelerData {
  bool empty = true;
  bool unknown = false;  ///< set beside the text form in the files here, clear beside the binary one
  std::uint16_t format = 1;
  std::vector<std::vector<std::uint8_t>> blocks;  ///< format 1
  std::vector<std::uint8_t> binary;               ///< format 2
  bool wireframe = false;
  bool hasPoint = false;
  Point3 point;
  std::uint32_t isolines = 0;
  bool hasIsolines = false;
  std::vector<ModelerWire> wires;
  std::vector<ModelerSilhouette> silhouettes;
  bool emptyAfter = false;  ///< repeated after the wireframe, as files keep it
  std::uint32_t unknown2007 = 0;

  /// The closing mark of the binary form: its words "End", "of", "ACIS" and "data", each with its tag and length.
  static constexpr std::array<std::uint8_t, 21> kBinaryEnd = {
      0x0E, 0x03, 'E', 'n', 'd', 0x0E, 0x02, 'o', 'f', 0x0E, 0x04, 'A', 'C', 'I', 'S', 0x0D, 0x04, 'd', 'a', 't', 'a'};

  template <class A>
  void Fields(A& a) {
    a.B(empty);
    if (empty) return;
    Body(a);
    a.B(wireframe);
    if (wireframe) {
      a.B(hasPoint);
      if (hasPoint) a.ThreeBD(point);
      a.BL(isolines), a.B(hasIsolines);
      if (hasIsolines) ModelerWires(a, wires);
      std::uint32_t n = static_cast<std::uint32_t>(silhouettes.size());
      a.Count(n, 60);
      silhouettes.resize(n);
      for (ModelerSilhouette& s : silhouettes) s.Fields(a);
    }
    a.B(emptyAfter);
    if (AtLeast(a.V(), Version::R2007)) a.BL(unknown2007);
  }

  /// The data alone, without the wireframe that follows it in a shape: a surface may hold a second body so.
  template <class A>
  void Body(A& a) {
    a.B(unknown), a.BS(format);
    if (format == 1) {
      Blocks(a);
    } else if (format == 2) {
      Binary(a);
    } else {
      throw FormatError(fmt::format("modeler data of format {}, which no drawing holds", format));
    }
  }

  /// The modeler version that leads the data: the first number of the text, or the number after the binary form's
  /// title; 0 when the data holds none.
  std::uint32_t ModelerVersion() const;
  /// Throws NotHeld when the version saved cannot hold the data.
  void Translate(const KindTranslation& t) const;
  friend bool operator==(const ModelerData&, const ModelerData&) = default;

 private:
  template <class A>
  void Blocks(A& a) {
    if constexpr (A::Reading()) blocks.clear();
    for (std::size_t i = 0;; ++i) {
      std::uint32_t size = i < blocks.size() ? static_cast<std::uint32_t>(blocks[i].size()) : 0;
      a.Count(size, 8);
      if (size == 0) break;
      if constexpr (A::Reading()) blocks.emplace_back();
      a.Bytes(blocks[i], size);
    }
  }
  // The binary form gives no length: it runs to its closing mark.
  template <class A>
  void Binary(A& a) {
    constexpr std::size_t kMark = kBinaryEnd.size();
    if constexpr (A::Reading()) {
      binary.clear();
      while (binary.size() < kMark || !std::equal(binary.end() - kMark, binary.end(), kBinaryEnd.begin())) {
        a.Data().RequireBits(8);
        binary.push_back(a.Data().RC());
      }
    } else {
      a.Bytes(binary, static_cast<std::uint32_t>(binary.size()));
    }
  }
};

/// The modeler version a drawing of version `v` holds at most, as programs save the modeler data into each.
std::uint32_t ModelerVersionHeld(Version v);

/// REGION and BODY: the modeler data alone.
struct ModelerEntityFields {
  ModelerData shape;

  template <class A>
  void Fields(A& a) {
    shape.Fields(a);
  }
  void Translate(const KindTranslation& t) const { shape.Translate(t); }
  friend bool operator==(const ModelerEntityFields&, const ModelerEntityFields&) = default;
};

/// 3DSOLID: the modeler data and, from 2007 on, the history of how the solid was made, which it owns.
struct Solid3dFields : ModelerEntityFields {
  std::uint64_t history = 0;

  template <class A>
  void Handles(A& a) {
    if (AtLeast(a.V(), Version::R2007)) a.H(history, RefCode::HardOwner);
  }
  void Translate(const KindTranslation& t);
  friend bool operator==(const Solid3dFields&, const Solid3dFields&) = default;
};

}  // namespace mbx::kit::dwg
