#pragma once

// GPBuildCover (build-coverage): builds a coverage from feature classes, each paired with the coverage feature type
// ("POINT", "LABEL", "NODE", "ARC", "ROUTE", "POLYGON", "REGION", "ANNO") that its features become.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "host/core/class_id.h"
#include "host/core/counted_object.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/gp_utilities.h"
#include "host/geodata/workspace.h"
#include "host/topology/engine_interface.h"
#include "tools/coverage/coverage_input.h"

namespace mbx::tools::coverage {

enum BuildCoverParameter : std::size_t { kInFeatures = 0, kOutCover = 1, kClusterTolerance = 2, kPrecision = 3 };

/// The class code of a keyword (case-blind); None for an empty or unknown one. "LABEL" is a label of polygons when
/// an input holds polygons and a point otherwise.
host::topology::CoverageClass ClassCodeOfKeyword(std::string_view keyword, bool anyPolygonInput);
/// The class code derived from a geometry type when the keyword gives none.
host::topology::CoverageClass ClassCodeOfGeometry(int geometryType, bool anyPolygonInput);

/// The tool's second interface: one 32-bit value that the host stores in the tool and reads back.
class IStoredValue : public host::IUnknown {
 public:
  static constexpr host::InterfaceId kId = host::ParseGuid("{32A03C19-D2BC-49B3-8714-F62D04D145D0}");
  virtual host::Status PutValue(std::int32_t value) = 0;
  /// Pointer for a null out-pointer.
  virtual host::Status GetValue(std::int32_t* value) = 0;

 protected:
  ~IStoredValue() = default;
};

class GPBuildCover : public host::framework::GPFunctionBase, public IStoredValue {
 public:
  static constexpr host::ClassId kClassId = host::ParseGuid("{E2D09476-AAF3-46BB-B9E4-167E6CF163C9}");
  static constexpr std::string_view kClassName = "GPBuildCover";
  static constexpr bool kAnswersClassId = true;

  GPBuildCover();

  host::Status ParameterInfo(host::framework::ParameterArray* out) override;
  host::Status Validate(host::framework::ParameterArray& values, bool updateValues,
                        host::framework::EnvironmentManager& environment) override;
  host::Status Execute(host::framework::ParameterArray& values, host::framework::TrackCancel& trackCancel,
                       host::framework::EnvironmentManager& environment,
                       host::framework::GPMessages& messages) override;
  /// Overwrite, the tolerance and coordinate system of the coverage, and the workspace of a proposed one.
  std::span<const std::string_view> EnvironmentSettings() const override {
    static constexpr std::array kSettings{host::framework::env::kOverwriteOutput, host::framework::env::kXYTolerance,
                                          host::framework::env::kOutputCoordinateSystem,
                                          host::framework::env::kWorkspace};
    return kSettings;
  }

  /// The stored value of the tool's second interface: kept and handed back, nothing else.
  host::Status PutValue(std::int32_t value) override {
    storedValue_ = value;
    return host::Status::Ok;
  }
  host::Status GetValue(std::int32_t* value) override {
    if (value == nullptr) return host::Status::Pointer;
    *value = storedValue_;
    return host::Status::Ok;
  }
  /// Answers IStoredValue for the component frame; the frame adds the reference.
  host::Status QueryToolInterface(const host::InterfaceId& iid, void** out) {
    if (iid != IStoredValue::kId) return host::Status::NoInterface;
    *out = static_cast<IStoredValue*>(this);
    return host::Status::Ok;
  }

 private:
  void CheckRows(host::framework::ParameterArray& values) const;
  void CheckOutput(host::framework::ParameterArray& values,
                   const host::framework::EnvironmentManager& environment) const;
  static host::Status RunCoverageBuild(const FeatureInputs& inputs, const std::string& coveragePath,
                                       host::framework::TrackCancel& trackCancel, double tolerance,
                                       bool doublePrecision, const host::geometry::SpatialReference& reference,
                                       const std::function<void(host::geodata::Workspace&)>& addClasses,
                                       host::framework::GPMessages& messages);
  static host::Status WriteAnnotationOnly(const std::string& coveragePath,
                                          const host::geometry::SpatialReference& reference,
                                          host::framework::TrackCancel& trackCancel,
                                          const std::function<void(host::geodata::Workspace&)>& addClasses,
                                          host::framework::GPMessages& messages);

  host::framework::GPUtilities utilities_;
  std::int32_t storedValue_ = 0;
};

}  // namespace mbx::tools::coverage
