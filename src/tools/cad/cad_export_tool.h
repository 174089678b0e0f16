#pragma once

#include <array>
#include <filesystem>

// GPExportCAD (export-cad): writes feature classes to CAD drawings, each row to the drawing its "DocPath" names or
// all to the output file.

#include <span>
#include <string_view>

#include "host/core/class_id.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/gp_utilities.h"

namespace mbx::tools::cad {

/// Positions of the values in the tool's parameter array.
enum ExportParameter : std::size_t {
  kExportInputs = 0,
  kExportOutputType = 1,
  kExportOutputFile = 2,
  kExportIgnoreFileNames = 3,
  kExportAppend = 4,
  kExportSeed = 5,
};

/// The run checks everything it can before it deletes anything: the type and the output's extension, the seed, every
/// input, and every file it would replace (only regular drawing files, never the seed). Each output that cannot be
/// written is reported and the others are still tried; any such failure fails the run.
class GPExportCAD : public host::framework::GPFunctionBase {
 public:
  static constexpr host::ClassId kClassId = host::ParseGuid("{CDADEE1C-62B2-4A13-9E9B-D81F37D03187}");
  static constexpr std::string_view kClassName = "GPExportCAD";
  static constexpr bool kAnswersClassId = true;

  GPExportCAD();
  host::Status ParameterInfo(host::framework::ParameterArray* out) override;
  host::Status Validate(host::framework::ParameterArray& values, bool updateValues,
                        host::framework::EnvironmentManager& environment) override;
  host::Status Execute(host::framework::ParameterArray& values, host::framework::TrackCancel& trackCancel,
                       host::framework::EnvironmentManager& environment,
                       host::framework::GPMessages& messages) override;
  /// Overwrite, the extent the features are read within, and the workspace of a proposed drawing.
  std::span<const std::string_view> EnvironmentSettings() const override {
    static constexpr std::array kSettings{host::framework::env::kOverwriteOutput, host::framework::env::kExtent,
                                          host::framework::env::kWorkspace};
    return kSettings;
  }

 private:
  host::framework::GPUtilities utilities_;
};

/// The drawing kind and version code of an output type keyword (compared exactly); false for no keyword.
bool OutputTypeOf(std::string_view keyword, std::string& kind, std::string& version);

/// The folder of the file that holds this code: the tool library when it is loaded, a program linked with it else.
std::filesystem::path FindInstallDir();
/// The folder of the built-in seed drawings: share/mondrabex/templates beside an installed library, templates in the
/// build tree.
std::filesystem::path GetTemplatesDir();
/// Fills an empty seed parameter at `index` with the built-in seed drawing `seedName`; a value given is kept. Whether
/// the file exists is the run's to find out.
void ProposeSeedFile(host::framework::ParameterArray& values, std::size_t index, std::string_view seedName);

}  // namespace mbx::tools::cad
