#pragma once

// The topology engine as the coverage builder drives it: callbacks registered once, then one build that pulls every
// input feature back through them.
//
// The engine never sees a host table. It asks for the graph's classes, opens each, iterates its features and gives
// every record back through the matching callback, also when a callback throws: an EngineStatus thrown by a callback
// (a cancel is {1, 73}) leaves the build after everything handed out has been returned. A build that receives no
// feature answers {3, 14}, "nothing was built", and leaves no output.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/topology/topology_engine.h"

namespace mbx::host::topology {

/// Category and code; code 0 is success. Callbacks also throw it.
struct EngineStatus {
  std::int32_t category = 1;
  std::int32_t code = 0;
  bool Ok() const { return code == 0; }
  friend bool operator==(const EngineStatus&, const EngineStatus&) = default;
};

inline constexpr EngineStatus kEngineOk{1, 0};
inline constexpr EngineStatus kNothingBuilt{3, 14};
inline constexpr std::int32_t kEngineCancelled = 73;

enum class EngineOption : std::int32_t { SinglePrecision = 40, DoublePrecision = 41 };
enum class RetrievalType : std::int32_t { Table = 1, Id = 2, Area = 3, IdSet = 4, AreaShape = 5 };

/// One retrieval of a class's features: the whole table, one id, the features in an area's box, a list of ids, or
/// the features that meet an area.
struct RetrievalRequest {
  RetrievalType type = RetrievalType::Table;
  std::int64_t id = 0;            ///< Id
  std::vector<Coordinate> area;   ///< Area and AreaShape: a closed ring
  std::vector<std::int64_t> ids;  ///< IdSet
};

/// What an input becomes in the coverage.
enum class CoverageClass : std::int32_t {
  None = 0,
  Point = 1,
  Arc = 2,
  Polygon = 3,
  Node = 4,
  Tic = 5,
  Anno = 6,
  Section = 7,
  Route = 8,
  Link = 9,
  Region = 11,
  Label = 51,
};

enum class ItemKind : std::int32_t { Short = 1, Long = 2, Float = 3, Double = 4, Text = 5, Date = 7 };

/// One attribute of a feature, named as a coverage item (at most 16 bytes). A date is the C library's broken-down
/// time; nullopt is a null date.
struct EngineItem {
  std::string name;
  ItemKind kind = ItemKind::Long;
  std::int32_t size = 4;  ///< bytes of the value; a text's width
  std::variant<std::int16_t, std::int32_t, float, double, std::string, std::optional<std::tm>> value;
};

/// One input feature as the engine reads it: its id, its shape in the shapefile record layout, its items.
struct EngineFeature {
  std::int64_t id = 0;
  std::vector<std::uint8_t> shape;
  std::vector<EngineItem> items;
};

struct EngineClassName {
  std::string graphName;
  std::string className;
  CoverageClass type = CoverageClass::None;
};

using EngineHandle = std::uint64_t;  ///< 0 is no handle

/// What the host registers. Every callback may throw EngineStatus (or std::bad_alloc); the engine returns every
/// handle and record it was given before the exception leaves the build.
struct EngineCallbacks {
  std::function<EngineHandle(std::string_view graphName)> graphOpen;
  std::function<void(EngineHandle graph)> graphClose;
  /// Fills the list and answers {1, 0}; no class is {1, 49} (or {1, 44} when every input was refused).
  std::function<EngineStatus(EngineHandle graph, std::vector<EngineClassName>* classes)> graphGetClasses;
  std::function<void(EngineHandle graph, std::vector<EngineClassName> classes)> graphFreeClasses;
  /// {1, 6} and no handle for a class that was never listed.
  std::function<EngineStatus(const EngineClassName& name, EngineHandle* classHandle)> classOpen;
  std::function<void(EngineHandle classHandle)> classClose;
  /// A kind the host cannot serve throws {1, 37}; a query the store refuses throws {1, 23}.
  std::function<EngineHandle(EngineHandle classHandle, const RetrievalRequest& request)> getFeatureIterator;
  /// The next feature, or null at the end, when the iterator is gone.
  std::function<std::unique_ptr<EngineFeature>(EngineHandle iterator)> getNextFeature;
  /// Gives back an iterator that was left before its end (an exception ended the reading).
  std::function<void(EngineHandle iterator)> releaseFeatureIterator;
  std::function<void(std::unique_ptr<EngineFeature> feature)> featureFree;
  std::function<void(std::int32_t done, std::int32_t total)> processStepsCompleted;
};

/// The attributes of one input class: its item layout (from its first feature) and each feature's values by id.
struct BuiltClass {
  EngineClassName name;
  std::vector<EngineItem> layout;
  std::vector<std::pair<std::int64_t, std::vector<EngineItem>>> rows;  ///< ascending id
  std::vector<std::pair<std::int64_t, Coordinate>> points;             ///< POINT and LABEL features
  /// The paths or rings of ROUTE and REGION features, for their subclasses.
  std::vector<std::pair<std::int64_t, std::vector<std::vector<Coordinate>>>> shapes;
  /// The measures of each shape's vertices, part by part, beside `shapes`; empty for a shape that carries none.
  std::vector<std::vector<std::vector<double>>> measures;
  const std::vector<EngineItem>* Find(std::int64_t id) const;
};

/// A finished build: the planar graph, the labels of its faces and the attributes that its sources carry. Source ids
/// in the graph are `SourceId(class index, feature id)`.
struct BuiltCoverage {
  Topology topology;
  std::vector<BuiltClass> classes;
  static std::int64_t SourceId(std::size_t classIndex, std::int64_t featureId) {
    return static_cast<std::int64_t>(classIndex) << 40 | featureId;
  }
  static std::size_t ClassOf(std::int64_t sourceId) { return static_cast<std::size_t>(sourceId >> 40); }
  static std::int64_t FeatureOf(std::int64_t sourceId) { return sourceId & ((std::int64_t{1} << 40) - 1); }
};

struct EngineGraph {
  std::string name;
  double tolerance = 0.001;
};

class TopologyEngine {
 public:
  void RegisterCallbacks(EngineCallbacks callbacks) { callbacks_ = std::move(callbacks); }
  /// Builds the coverage of `graph` into `out`. Returns {3, 14} when no feature arrived; a callback's exception
  /// propagates after everything handed out has been given back.
  EngineStatus BuildCoverage(const EngineGraph& graph, EngineOption option, BuiltCoverage* out);

  /// The value the engine computes with for an x or a y during a build: rounded to float32 in a single-precision
  /// one. The host passes the chord points of replaced curves through them before it hands a record over.
  double XAdapt(double x) const { return Adapt(x); }
  double YAdapt(double y) const { return Adapt(y); }

 private:
  double Adapt(double v) const { return option_ == EngineOption::SinglePrecision ? RoundedToSingle(v) : v; }
  EngineCallbacks callbacks_;
  EngineOption option_ = EngineOption::DoublePrecision;
};

/// Reads a shape record (shapefile layout) into the engine's feature: points, paths or rings. Throws EngineStatus
/// {1, 23} when the record is cut or malformed.
struct DecodedShape {
  int baseType = 0;  ///< 0 null, 1 point, 3 polyline, 5 polygon, 8 multipoint
  std::vector<std::vector<Coordinate>> parts;
  /// The M of every vertex of `parts`, part by part, when the record carries measures; empty otherwise.
  std::vector<std::vector<double>> measures;
};
DecodedShape DecodeShapeRecord(std::span<const std::uint8_t> record);

}  // namespace mbx::host::topology
