/*
 * Builds a coverage by pulling each class of a graph through the host's callbacks, decoding the
 * shape records and handing the line work to BuildTopology. BuildCoverage sends point shapes to
 * the class's `points` and the other shapes of line work classes to the topology, and keeps the
 * attributes in `rows`, where Find looks them up. What the host hands out is held by GiveBack
 * guards, which run in reverse order of their creation: feature, iterator, class, class list,
 * graph. This holds whether the build finishes, returns early or is left by an exception.
 */
#include "host/topology/engine_interface.h"

#include <algorithm>
#include <cstring>

namespace mbx::host::topology {
namespace {

/// Runs a give-back on every way out of a scope, so that an exception from a callback still returns what the engine
/// holds.
template <class Release>
class GiveBack {
 public:
  explicit GiveBack(Release release) : release_(std::move(release)) {}
  ~GiveBack() { release_(); }
  GiveBack(const GiveBack&) = delete;
  GiveBack& operator=(const GiveBack&) = delete;

 private:
  Release release_;
};

constexpr EngineStatus kBadRecord{1, 23};

class RecordReader {
 public:
  explicit RecordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::int32_t I32(std::size_t at) const {
    std::int32_t v = 0;
    Read(at, &v, 4);
    return v;
  }
  double F64(std::size_t at) const {
    double v = 0;
    Read(at, &v, 8);
    return v;
  }

 private:
  void Read(std::size_t at, void* to, std::size_t n) const {
    // The first test keeps the unsigned subtraction from wrapping when `at` lies behind the end.
    // In a record of 20 bytes, F64(16) finds 4 bytes left and throws.
    if (at > bytes_.size() || bytes_.size() - at < n) throw kBadRecord;
    std::memcpy(to, bytes_.data() + at, n);
  }
  std::span<const std::uint8_t> bytes_;
};

bool IsLineWork(CoverageClass type) {
  return type == CoverageClass::Arc || type == CoverageClass::Polygon || type == CoverageClass::Route ||
         type == CoverageClass::Region || type == CoverageClass::Section || type == CoverageClass::Link;
}

}  // namespace

DecodedShape DecodeShapeRecord(std::span<const std::uint8_t> record) {
  const RecordReader in(record);
  DecodedShape shape;
  const std::int32_t type = in.I32(0) & 0xff;
  // The last digit gives the base type and the tens digit the dimension: 3, 13 and 23 are all
  // polylines, 13 with Z and 23 with M. Type 0 is a valid null shape and has to return before the
  // check that refuses base type 0.
  shape.baseType = type % 10 == 1 ? 1 : type % 10 == 3 ? 3 : type % 10 == 5 ? 5 : type % 10 == 8 ? 8 : 0;
  if (type == 0) return shape;
  if (shape.baseType == 0) throw kBadRecord;
  if (shape.baseType == 1) {
    shape.parts.push_back({{in.F64(4), in.F64(12)}});
    return shape;
  }
  if (shape.baseType == 8) {
    const std::int32_t count = in.I32(36);
    if (count < 0 || static_cast<std::size_t>(count) > record.size() / 16) throw kBadRecord;
    // Each point becomes a part of its own, which lets BuildCoverage take `part.front()` for
    // points and multipoints alike.
    for (std::int32_t i = 0; i < count; ++i) shape.parts.push_back({{in.F64(40 + 16 * i), in.F64(48 + 16 * i)}});
    return shape;
  }
  const std::int32_t partCount = in.I32(36);
  const std::int32_t pointCount = in.I32(40);
  // A coarse limit that keeps corrupt counts from driving the loops and the reserve: 100 bytes
  // allow at most 25 parts and 6 points. The exact ends are checked by each read.
  if (partCount < 0 || pointCount < 0 || static_cast<std::size_t>(partCount) > record.size() / 4 ||
      static_cast<std::size_t>(pointCount) > record.size() / 16) {
    throw kBadRecord;
  }
  const std::size_t pointsAt = 44 + 4 * static_cast<std::size_t>(partCount);
  for (std::int32_t part = 0; part < partCount; ++part) {
    const std::int32_t first = in.I32(44 + 4 * static_cast<std::size_t>(part));
    // A part ends where the next one starts, and the last at the point count: starts 0 and 5 with
    // 9 points give 0 to 4 and 5 to 8.
    const std::int32_t end = part + 1 < partCount ? in.I32(48 + 4 * static_cast<std::size_t>(part)) : pointCount;
    if (first < 0 || end < first || end > pointCount) throw kBadRecord;
    std::vector<Coordinate> path;
    path.reserve(static_cast<std::size_t>(end - first));
    for (std::int32_t i = first; i < end; ++i) {
      const std::size_t at = pointsAt + 16 * static_cast<std::size_t>(i);
      path.push_back({in.F64(at), in.F64(at + 8)});
    }
    shape.parts.push_back(std::move(path));
  }
  // Measures follow the points (and the Z range and values of a Z type): their range, then one double per point.
  const bool hasZ = type / 10 == 1;
  const bool hasM = type / 10 == 2 || hasZ;
  std::size_t measuresAt = pointsAt + 16 * static_cast<std::size_t>(pointCount);
  if (hasZ) measuresAt += 16 + 8 * static_cast<std::size_t>(pointCount);
  // A Z type may lack measures and then leaves `measures` empty. Example for type 13 with one part
  // and two points: points at 48, Z block at 80, measures block at 112, its values at 128, so 144
  // bytes are needed.
  if (hasM && record.size() >= measuresAt + 16 + 8 * static_cast<std::size_t>(pointCount)) {
    std::size_t at = measuresAt + 16;
    for (const auto& path : shape.parts) {
      std::vector<double> measures;
      measures.reserve(path.size());
      for (std::size_t i = 0; i < path.size(); ++i, at += 8) measures.push_back(in.F64(at));
      shape.measures.push_back(std::move(measures));
    }
  } else if (hasM && !hasZ) {
    throw kBadRecord;  // an M type without its measures is cut
  }
  return shape;
}

const std::vector<EngineItem>* BuiltClass::Find(std::int64_t id) const {
  // The binary search needs `rows` in ascending id order, which BuildCoverage enforces as it fills
  // them.
  const auto at = std::lower_bound(rows.begin(), rows.end(), id,
                                   [](const auto& row, std::int64_t wanted) { return row.first < wanted; });
  return at != rows.end() && at->first == id ? &at->second : nullptr;
}

EngineStatus TopologyEngine::BuildCoverage(const EngineGraph& graph, EngineOption option, BuiltCoverage* out) {
  // Set before the first callback, because the host may call XAdapt and YAdapt while it prepares
  // records.
  option_ = option;
  const EngineHandle graphHandle = callbacks_.graphOpen(graph.name);
  const GiveBack closeGraph([&] { callbacks_.graphClose(graphHandle); });

  std::vector<EngineClassName> classes;
  const EngineStatus listed = callbacks_.graphGetClasses(graphHandle, &classes);
  if (!listed.Ok()) return listed;
  const GiveBack freeClasses([&] { callbacks_.graphFreeClasses(graphHandle, std::move(classes)); });

  BuiltCoverage built;
  std::vector<TopologyFeature> lineWork;
  std::size_t featureCount = 0;
  for (std::size_t index = 0; index < classes.size(); ++index) {
    const EngineClassName& name = classes[index];
    EngineHandle classHandle = 0;
    const EngineStatus opened = callbacks_.classOpen(name, &classHandle);
    if (!opened.Ok()) return opened;
    const GiveBack closeClass([&] { callbacks_.classClose(classHandle); });

    BuiltClass builtClass;
    builtClass.name = name;
    // The whole class, once: every feature is kept for the build, so no later step asks for ids or an area.
    const EngineHandle iterator = callbacks_.getFeatureIterator(classHandle, RetrievalRequest{});
    // The iterator is gone once it has answered null, so it is released only when the loop is left
    // before that.
    bool iteratorEnded = false;
    const GiveBack releaseIterator([&] {
      if (!iteratorEnded && callbacks_.releaseFeatureIterator) callbacks_.releaseFeatureIterator(iterator);
    });
    while (true) {
      std::unique_ptr<EngineFeature> feature = callbacks_.getNextFeature(iterator);
      if (!feature) {
        iteratorEnded = true;
        break;
      }
      EngineFeature* record = feature.get();
      const GiveBack freeFeature([&] { callbacks_.featureFree(std::move(feature)); });
      DecodedShape shape = DecodeShapeRecord(record->shape);
      if (shape.parts.empty()) continue;
      // Points, labels, routes and regions are computed with the same values as the arcs.
      for (auto& part : shape.parts) {
        for (Coordinate& c : part) {
          c.x = Adapt(c.x);
          c.y = Adapt(c.y);
        }
      }
      ++featureCount;
      // The layout is copied from the first feature that has a shape, and this must come before
      // the items are moved into `rows` below.
      if (builtClass.layout.empty()) builtClass.layout = record->items;
      // Ids must rise strictly, so a duplicate is refused as well as a wrong order.
      if (!builtClass.rows.empty() && builtClass.rows.back().first >= record->id) throw kBadRecord;
      builtClass.rows.emplace_back(record->id, std::move(record->items));
      if (shape.baseType == 1 || shape.baseType == 8) {
        for (const auto& part : shape.parts) builtClass.points.emplace_back(record->id, part.front());
      } else if (IsLineWork(name.type)) {
        TopologyFeature topologyFeature;
        topologyFeature.id = BuiltCoverage::SourceId(index, record->id);
        const bool area =
            shape.baseType == 5 && (name.type == CoverageClass::Polygon || name.type == CoverageClass::Region);
        topologyFeature.kind = area ? FeatureKind::Polygon : FeatureKind::Line;
        if (name.type == CoverageClass::Route || name.type == CoverageClass::Region) {
          // The parts are copied here because they are moved into the topology feature below.
          // `measures` gets an entry for each shape, even an empty one, so that both lists keep
          // the same index.
          builtClass.shapes.emplace_back(record->id, shape.parts);
          builtClass.measures.push_back(std::move(shape.measures));
        }
        topologyFeature.parts = std::move(shape.parts);
        lineWork.push_back(std::move(topologyFeature));
      }
    }
    // A class without features is added too, so that its position matches the `index` packed into
    // the source ids.
    built.classes.push_back(std::move(builtClass));
    if (callbacks_.processStepsCompleted) {
      callbacks_.processStepsCompleted(static_cast<std::int32_t>(index + 1), static_cast<std::int32_t>(classes.size()));
    }
  }
  if (featureCount == 0) return kNothingBuilt;

  TopologyOptions options;
  options.tolerance = graph.tolerance;
  options.singlePrecision = option == EngineOption::SinglePrecision;
  // The host hears from the build while it cracks, and may cancel it there.
  options.checkpoint = [&] {
    if (callbacks_.processStepsCompleted) {
      const auto total = static_cast<std::int32_t>(classes.size());
      callbacks_.processStepsCompleted(total, total);
    }
  };
  // `out` is assigned only after the topology is complete; an earlier return or exception leaves
  // it untouched.
  built.topology = BuildTopology(lineWork, options);
  *out = std::move(built);
  return kEngineOk;
}

}  // namespace mbx::host::topology
