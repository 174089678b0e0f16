#pragma once

// GPAddCADFields (add-cad-fields): adds groups of CAD property fields to a table, so that the table can drive an
// export to a drawing.

#include <string_view>

#include "host/core/class_id.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/gp_utilities.h"

namespace mbx::tools::cad {

/// Positions of the values in the tool's parameter array.
enum AddCadFieldsParameter : std::size_t {
  kAddFieldsInput = 0,
  kAddEntities = 1,
  kAddLayerProps = 2,
  kAddTextProps = 3,
  kAddDocProps = 4,
  kAddXDataProps = 5,
  kAddFieldsOutput = 6,
};

/// Each chosen group's fields are added in table order; a field the table already has is left alone with a
/// warning. A field the store refuses is reported and the next one follows, but the run fails: a table missing
/// fields it was asked for is no success.
class GPAddCADFields : public host::framework::GPFunctionBase {
 public:
  static constexpr host::ClassId kClassId = host::ParseGuid("{792178F3-F4CE-45D1-BF97-58640B7DE59A}");
  static constexpr std::string_view kClassName = "GPKvorAddCADFields";
  static constexpr bool kAnswersClassId = false;
  GPAddCADFields();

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
