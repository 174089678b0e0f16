#pragma once

// GPImportCAD (import-cad): reads drawings into a new staging geodatabase.

#include <array>
#include <span>
#include <string_view>

#include "host/core/class_id.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/gp_utilities.h"

namespace mbx::tools::cad {

enum ImportParameter : std::size_t {
  kImportInputFiles = 0,
  kImportOutput = 1,
  kImportSpatialReference = 2,
  kImportExplode = 3,
};

/// The output's store is checked before an existing output is removed, so a path that nothing here can write
/// (the single-file ".mdb") destroys nothing. A run in which rows could not be stored, or no drawing could be
/// opened, fails.
class GPImportCAD : public host::framework::GPFunctionBase {
 public:
  static constexpr host::ClassId kClassId = host::ParseGuid("{98105431-2B09-434B-BC12-D9A4C43B4B09}");
  static constexpr std::string_view kClassName = "GPImportCAD";
  static constexpr bool kAnswersClassId = false;

  GPImportCAD();
  host::Status ParameterInfo(host::framework::ParameterArray* out) override;
  host::Status Validate(host::framework::ParameterArray& values, bool updateValues,
                        host::framework::EnvironmentManager& environment) override;
  host::Status Execute(host::framework::ParameterArray& values, host::framework::TrackCancel& trackCancel,
                       host::framework::EnvironmentManager& environment,
                       host::framework::GPMessages& messages) override;
  /// Overwrite, the coordinate system of the staging classes, and the workspace of a proposed staging database.
  std::span<const std::string_view> EnvironmentSettings() const override {
    static constexpr std::array kSettings{host::framework::env::kOverwriteOutput,
                                          host::framework::env::kOutputCoordinateSystem,
                                          host::framework::env::kWorkspace};
    return kSettings;
  }

 private:
  host::framework::GPUtilities utilities_;
};

}  // namespace mbx::tools::cad
