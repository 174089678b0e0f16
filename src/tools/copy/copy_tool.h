#pragma once

// The two copy tools: GPFC2FC (copy-features) copies a feature layer into a new feature class, GPTable2Table
// (copy-table) a table view into a new table. They are one implementation that differs in its kind.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "host/core/class_id.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/gp_utilities.h"
#include "tools/copy/copy_worker.h"

namespace mbx::tools::copy {

/// Positions of the values in both tools' parameter arrays.
enum CopyParameter : std::size_t {
  kInput = 0,
  kOutPath = 1,
  kOutName = 2,
  kWhereClause = 3,
  kFieldMapping = 4,
  kConfigKeyword = 5,
  kOutput = 6,
};

class CopyTool : public host::framework::GPFunctionBase {
 public:
  host::Status ParameterInfo(host::framework::ParameterArray* out) override;
  host::Status Validate(host::framework::ParameterArray& values, bool updateValues,
                        host::framework::EnvironmentManager& environment) override;
  host::Status Execute(host::framework::ParameterArray& values, host::framework::TrackCancel& trackCancel,
                       host::framework::EnvironmentManager& environment,
                       host::framework::GPMessages& messages) override;

  CopyKind Kind() const { return kind_; }
  /// The catalog path of the output that the values name: the location joined with the name, and for features in a
  /// folder the extension "shp". Empty when the location or name is missing.
  std::string OutputPath(const host::framework::ParameterArray& values) const;

 protected:
  CopyTool(std::string name, CopyKind kind);

 private:
  void AllowNewLocation(host::framework::ParameterArray& values) const;
  void RefuseTableInput(host::framework::ParameterArray& values) const;
  static void ValidateOutputName(host::framework::ParameterArray& values);
  void ValidateFieldMapping(host::framework::ParameterArray& values) const;
  void DeriveOutput(host::framework::ParameterArray& values, const host::framework::EnvironmentManager& env) const;

  CopyKind kind_;
  host::framework::GPUtilities utilities_;
};

class GPFC2FC : public CopyTool {
 public:
  static constexpr host::ClassId kClassId = host::ParseGuid("{F9B21DF9-775D-4865-B823-F9961957B6EC}");
  static constexpr std::string_view kClassName = "GPFC2FC";
  static constexpr bool kAnswersClassId = true;
  GPFC2FC() : CopyTool("GPFC2FC", CopyKind::Features) {}
  /// Overwrite, the extent the features are read within, the output's coordinate system, Z and M, and its keyword.
  std::span<const std::string_view> EnvironmentSettings() const override {
    static constexpr std::array kSettings{host::framework::env::kOverwriteOutput,
                                          host::framework::env::kExtent,
                                          host::framework::env::kOutputCoordinateSystem,
                                          host::framework::env::kOutputZFlag,
                                          host::framework::env::kOutputMFlag,
                                          host::framework::env::kConfigKeyword};
    return kSettings;
  }
};

class GPTable2Table : public CopyTool {
 public:
  static constexpr host::ClassId kClassId = host::ParseGuid("{A0C96F80-39DA-4AAF-95EA-59BE57ED4908}");
  static constexpr std::string_view kClassName = "GPTable2Table";
  static constexpr bool kAnswersClassId = true;
  GPTable2Table() : CopyTool("GPTable2Table", CopyKind::Rows) {}
  /// Overwrite, the extent the rows of a feature class are read within, and the output's keyword.
  std::span<const std::string_view> EnvironmentSettings() const override {
    static constexpr std::array kSettings{host::framework::env::kOverwriteOutput, host::framework::env::kExtent,
                                          host::framework::env::kConfigKeyword};
    return kSettings;
  }
};

/// Whether an output location is a folder (shapefiles), as opposed to a database, a feature dataset or "in_memory".
bool IsFolderLocation(const std::string& catalogPath);

}  // namespace mbx::tools::copy
