#pragma once

// The three feature-to-raster tools: GPPoint2Raster (point-to-raster), GPPolyline2Raster (polyline-to-raster) and
// GPPolygon2Raster (polygon-to-raster). One implementation; they differ in the geometry they take and their rules.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "host/core/class_id.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/gp_utilities.h"
#include "tools/raster/rasterize_features.h"

namespace mbx::tools::raster {

/// Positions of the values in the three tools' parameter arrays.
enum RasterParameter : std::size_t {
  kInFeatures = 0,
  kValueField = 1,
  kOutRaster = 2,
  kCellAssignment = 3,
  kPriorityField = 4,
  kCellSize = 5,
};

class FeatureToRasterTool : public host::framework::GPFunctionBase {
 public:
  host::Status ParameterInfo(host::framework::ParameterArray* out) override;
  host::Status Validate(host::framework::ParameterArray& values, bool updateValues,
                        host::framework::EnvironmentManager& environment) override;
  host::Status Execute(host::framework::ParameterArray& values, host::framework::TrackCancel& trackCancel,
                       host::framework::EnvironmentManager& environment,
                       host::framework::GPMessages& messages) override;
  /// Overwrite, the extent and coordinate system of the raster, and the workspace of a proposed one.
  std::span<const std::string_view> EnvironmentSettings() const override {
    static constexpr std::array kSettings{host::framework::env::kOverwriteOutput, host::framework::env::kExtent,
                                          host::framework::env::kOutputCoordinateSystem,
                                          host::framework::env::kWorkspace};
    return kSettings;
  }

  RasterTool Kind() const { return kind_; }

 protected:
  FeatureToRasterTool(std::string name, RasterTool kind);

 private:
  void ProposeDefaults(host::framework::ParameterArray& values,
                       const host::framework::EnvironmentManager& environment) const;
  void CheckOutput(host::framework::ParameterArray& values,
                   const host::framework::EnvironmentManager& environment) const;
  /// Refuses, with an output coordinate system, an input whose shapes have none.
  void CheckProjectable(host::framework::ParameterArray& values,
                        const host::framework::EnvironmentManager& environment) const;
  /// Refuses, on the cell size, a grid that no raster file can hold, before a run allocates anything for it.
  void CheckGrid(host::framework::ParameterArray& values, const host::framework::EnvironmentManager& environment) const;
  /// Describes the raster that Execute will write: its extent, cell size and kind of cells.
  void DescribeOutput(host::framework::ParameterArray& values,
                      const host::framework::EnvironmentManager& environment) const;

  RasterTool kind_;
  host::framework::GPUtilities utilities_;
};

class GPPoint2Raster : public FeatureToRasterTool {
 public:
  static constexpr host::ClassId kClassId = host::ParseGuid("{69D19000-EC86-4BAA-B625-A5D4FC437D94}");
  static constexpr std::string_view kClassName = "GPPoint2Raster";
  static constexpr bool kAnswersClassId = true;
  GPPoint2Raster() : FeatureToRasterTool("GPPoint2Raster", RasterTool::Point) {}
};

class GPPolyline2Raster : public FeatureToRasterTool {
 public:
  static constexpr host::ClassId kClassId = host::ParseGuid("{7013AA42-A929-415D-9C54-F783C39213D3}");
  static constexpr std::string_view kClassName = "GPPolyline2Raster";
  static constexpr bool kAnswersClassId = true;
  GPPolyline2Raster() : FeatureToRasterTool("GPPolyline2Raster", RasterTool::Polyline) {}
};

class GPPolygon2Raster : public FeatureToRasterTool {
 public:
  static constexpr host::ClassId kClassId = host::ParseGuid("{67EEF564-B361-4F05-A7A4-B9319963366F}");
  static constexpr std::string_view kClassName = "GPPolygon2Raster";
  static constexpr bool kAnswersClassId = true;
  GPPolygon2Raster() : FeatureToRasterTool("GPPolygon2Raster", RasterTool::Polygon) {}
};

}  // namespace mbx::tools::raster
