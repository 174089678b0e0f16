#pragma once

// GPCreateCADXData (create-cad-xdata): writes chosen fields of each row into the row's "XDList" field as extended
// data of one registered application, which the export turns back into the entity's extended data.

#include <string_view>

#include "host/core/class_id.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/gp_utilities.h"

namespace mbx::tools::cad {

enum CreateCadXDataParameter : std::size_t {
  kXDataInput = 0,
  kXDataFields = 1,
  kXDataRegApp = 2,
  kXDataOutputType = 3,
  kXDataOutput = 4,
};

class GPCreateCADXData : public host::framework::GPFunctionBase {
 public:
  static constexpr host::ClassId kClassId = host::ParseGuid("{FB0811F7-1ADF-4DFA-AD22-E38E1612DADE}");
  static constexpr std::string_view kClassName = "GPCreateCADStaging";
  static constexpr bool kAnswersClassId = false;
  GPCreateCADXData();

  host::Status ParameterInfo(host::framework::ParameterArray* out) override;
  host::Status Validate(host::framework::ParameterArray& values, bool updateValues,
                        host::framework::EnvironmentManager& environment) override;
  host::Status Execute(host::framework::ParameterArray& values, host::framework::TrackCancel& trackCancel,
                       host::framework::EnvironmentManager& environment,
                       host::framework::GPMessages& messages) override;

 private:
  host::framework::GPUtilities utilities_;
};

}  // namespace mbx::tools::cad
