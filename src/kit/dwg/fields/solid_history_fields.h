#pragma once

// The history of how a solid was made, which lets a CAD program rebuild it when a step changes: the solid owns its
// history, the history its evaluation graph, and each node of the graph one step (a primitive such as a cone, or a
// sweep). The drawing's manager of persistent subentities counts what the shapes of the drawing name. Every list is
// checked against every object of its kind in the real drawings, read and written again in its own version.

#include <array>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/fields/style_fields.h"
#include "kit/dwg/fields/surface_fields.h"
#include "kit/dwg/objects/field_archive.h"
#include "kit/dwg/objects/types.h"

namespace mbx::kit::dwg {

/// A solid's history: its evaluation graph, and whether the program shows and keeps recording it.
struct SolidHistoryFields {
  std::uint32_t major = 33, minor = 29;  ///< the version of the history's own layout
  std::uint32_t nodeId = 0;
  bool show = false, record = false;
  std::uint64_t graph = 0;

  template <class A>
  void Fields(A& a) {
    a.BL(major), a.BL(minor), a.BL(nodeId), a.B(show), a.B(record);
  }
  template <class A>
  void Handles(A& a) {
    a.H(graph, RefCode::HardOwner);
  }
  void Translate(const KindTranslation& t) {
    if (!t.written(graph)) graph = 0;
  }
  friend bool operator==(const SolidHistoryFields&, const SolidHistoryFields&) = default;
};

/// The graph of a history: its nodes, each of which owns the step it evaluates.
struct EvaluationGraphFields {
  struct Node {
    std::int32_t index = 0, flags = 0, next = 0;
    std::array<std::int32_t, 4> edges{-1, -1, -1, -1};  ///< the first and last edges in and out; -1 for none
    std::uint64_t step = 0;
    friend bool operator==(const Node&, const Node&) = default;
  };
  std::int32_t firstNode = 0, lastNode = 0;
  std::vector<Node> nodes;

  template <class A>
  void Fields(A& a) {
    a.BL(firstNode), a.BL(lastNode);
    std::uint32_t n = static_cast<std::uint32_t>(nodes.size());
    a.Count(n, 18);
    nodes.resize(n);
    for (Node& node : nodes) {
      a.BL(node.index), a.BL(node.flags), a.BL(node.next);
      for (std::int32_t& e : node.edges) a.BL(e);
    }
    // The files here hold graphs of one node, whose edges no file shows: a graph with edges refuses by name.
    std::uint32_t edges = 0;
    a.BL(edges);
    if (edges != 0) throw FormatError(fmt::format("an evaluation graph with {} edges, which are not read", edges));
  }
  template <class A>
  void Handles(A& a) {
    for (Node& node : nodes) a.H(node.step, RefCode::HardOwner);
  }
  void Translate(const KindTranslation& t) {
    for (Node& node : nodes) {
      if (!t.written(node.step)) node.step = 0;
    }
  }
  friend bool operator==(const EvaluationGraphFields&, const EvaluationGraphFields&) = default;
};

/// What every step of a history starts with: its place in the graph, its own placement, colour and material.
struct HistoryStep {
  std::int32_t parent = -1;
  std::uint32_t exprMajor = 33, exprMinor = 29;
  std::int16_t valueType = kNoValue;
  std::uint32_t nodeId = 0;
  std::uint32_t major = 33, minor = 29;
  std::array<double, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  ///< by rows
  StyleColour colour{256, 0};
  std::uint32_t stepId = 0;
  std::uint64_t material = 0;

  static constexpr std::int16_t kNoValue = -9999;

  template <class A>
  void Fields(A& a) {
    a.BL(parent), a.BL(exprMajor), a.BL(exprMinor), a.BS(valueType);
    // A step that holds a result value of its own is not in the files here: it refuses by name.
    if (valueType != kNoValue) throw FormatError(fmt::format("a history step with a value of type {}", valueType));
    a.BL(nodeId), a.BL(major), a.BL(minor);
    for (double& d : transform) a.BD(d);
    colour.Fields(a);
    a.BL(stepId);
  }
  template <class A>
  void Handles(A& a) {
    a.H(material, RefCode::HardPointer);
  }
  void Translate(const KindTranslation& t) {
    MoveColours({&colour}, t, "history step");
    if (!t.written(material)) material = 0;
  }
  friend bool operator==(const HistoryStep&, const HistoryStep&) = default;
};

/// A cone, or a cylinder or frustum, as the first step of a history.
struct HistoryConeFields {
  HistoryStep step;
  std::uint32_t major = 33, minor = 29;
  double height = 0, majorRadius = 0, minorRadius = 0, topMajorRadius = 0;

  template <class A>
  void Fields(A& a) {
    step.Fields(a);
    a.BL(major), a.BL(minor), a.BD(height), a.BD(majorRadius), a.BD(minorRadius), a.BD(topMajorRadius);
  }
  template <class A>
  void Handles(A& a) {
    step.Handles(a);
  }
  void Translate(const KindTranslation& t) { step.Translate(t); }
  friend bool operator==(const HistoryConeFields&, const HistoryConeFields&) = default;
};

/// A sweep of a profile along a path, as a step of a history: the entities swept, which the step keeps as their own
/// fields, and how they were swept.
struct HistorySweepFields {
  HistoryStep step;
  std::uint32_t major = 33, minor = 29;
  Point3 direction;  ///< none where the profile is swept along a path
  SweepOptions options;
  SourceEntity profile, path;

  template <class A>
  void Fields(A& a) {
    step.Fields(a);
    a.BL(major), a.BL(minor), a.ThreeBD(direction);
    options.Fields(a), profile.Fields(a), path.Fields(a);
  }
  template <class A>
  void Handles(A& a) {
    step.Handles(a);
  }
  /// The entities swept are kept as their bits, which go into another version as they are only for the kinds that
  /// every version lays out alike, as the drawings here show for lightweight polylines; any other refuses by name.
  /// An extrusion, laid out alike, sweeps along its direction and keeps no path: an entity of no bits is the same in
  /// every version.
  void Translate(const KindTranslation& t) {
    step.Translate(t);
    if (t.from == t.to) return;
    for (const SourceEntity* e : {&profile, &path}) {
      if (e->bitCount != 0 && e->type != static_cast<std::uint32_t>(ObjectType::LwPolyline)) {
        throw FormatError(fmt::format("a sweep of an entity of type {}, whose fields may differ in a DWG {} drawing",
                                      e->type, VersionName(t.to)));
      }
    }
  }
  friend bool operator==(const HistorySweepFields&, const HistorySweepFields&) = default;
};

/// The drawing's manager of persistent subentities: the version of its layout and its counters, which the files
/// here hold as seven numbers whatever their shapes.
struct PersistentSubentityManagerFields {
  std::uint32_t version = 2;
  std::array<std::uint32_t, 6> values{};

  template <class A>
  void Fields(A& a) {
    a.BL(version);
    for (std::uint32_t& v : values) a.BL(v);
  }
  friend bool operator==(const PersistentSubentityManagerFields&, const PersistentSubentityManagerFields&) = default;
};

}  // namespace mbx::kit::dwg
