#pragma once

// Builds a coverage from feature inputs through the topology engine.
//
// The builder registers the engine's callbacks on construction and serves them from its inputs: the class list,
// one class handle per input, a cursor per retrieval request and one record per feature. The engine gives every
// record and handle back, also when a cancel or a failed read ends the build, so nothing that the builder opened
// survives a failed run. Close() ends the engine explicitly and reports what a throwing destructor would have.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/core/status.h"
#include "host/framework/messages.h"
#include "host/framework/text_table.h"
#include "host/framework/track_cancel.h"
#include "host/geodata/workspace.h"
#include "host/geometry/spatial_reference.h"
#include "host/topology/engine_interface.h"
#include "host/topology/overlay_base.h"
#include "tools/coverage/coverage_input.h"

namespace mbx::tools::coverage {

/// The build produced an empty output.
inline constexpr host::Status kEmptyOutput = static_cast<host::Status>(0x80041964u);

/// The result of an engine status: Abort for a cancel, Fail otherwise.
host::Status StatusOfEngine(const host::topology::EngineStatus& status);

class CoverageBuilder : public host::topology::OverlayBase {
 public:
  CoverageBuilder(const FeatureInputs& inputs, host::framework::TrackCancel* trackCancel,
                  host::framework::GPMessages& messages, double tolerance, bool doublePrecision,
                  host::geometry::SpatialReference spatialReference);
  ~CoverageBuilder() override;
  CoverageBuilder(const CoverageBuilder&) = delete;
  CoverageBuilder& operator=(const CoverageBuilder&) = delete;

  /// Builds and writes the coverage at `coveragePath`. kEmptyOutput when the engine built nothing; every failure is
  /// a status with its cause on the messages.
  host::Status BuildCoverage(const std::string& coveragePath);
  /// Ends the engine; the status of a failed shutdown.
  host::Status Close();

  /// Called with the new coverage's database after its layers are written and before it replaces the target, so that
  /// what it adds (annotation subclasses) fails or succeeds with the build.
  void AddClassesOnWrite(std::function<void(host::geodata::Workspace&)> addClasses) {
    addClasses_ = std::move(addClasses);
  }

  const std::string& GraphName() const { return graphName_; }

 private:
  struct ClassState;
  struct IteratorState;

  host::topology::EngineCallbacks MakeCallbacks();
  host::topology::EngineStatus GetClasses(std::vector<host::topology::EngineClassName>* classes);
  std::unique_ptr<host::topology::EngineFeature> NextFeature(std::uint64_t iterator);
  /// Opens the cursor of the iterator's next query; false when its request is read through.
  bool OpenNextQuery(IteratorState& state);
  void CheckCancel() const;
  void ShowOnce(bool& shown, host::framework::TextId text);
  void Write(const std::string& coveragePath, host::topology::BuiltCoverage& built);

  const FeatureInputs& inputs_;
  host::framework::TrackCancel* trackCancel_;
  host::framework::GPMessages& messages_;
  double tolerance_;
  bool doublePrecision_;
  host::geometry::SpatialReference spatialReference_;
  std::string graphName_;
  host::topology::TopologyEngine engine_;
  bool open_ = false;

  std::map<std::string, std::size_t> classRegistry_;  ///< registered name -> input
  std::map<std::uint64_t, std::unique_ptr<ClassState>> classes_;
  std::map<std::uint64_t, std::unique_ptr<IteratorState>> iterators_;
  std::uint64_t nextHandle_ = 1;
  std::size_t liveFeatures_ = 0;
  /// Each progress message is shown once in a build, however often the engine comes back to its step.
  bool readingShown_ = false;
  bool crackingShown_ = false;
  bool assemblingShown_ = false;
  std::function<void(host::geodata::Workspace&)> addClasses_;
};

/// The name under which an input is registered: "a" before a leading digit or "_", the table's own name when none
/// is given; then a decimal suffix 0, 1, 2 ... until `taken` does not hold it.
std::string RegisteredClassName(const std::string& descriptorName, const std::string& datasetName,
                                const std::map<std::string, std::size_t>& taken);

}  // namespace mbx::tools::coverage
