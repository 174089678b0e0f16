#pragma once

// GPAssignCADAlias (assign-cad-alias): gives fields of a table aliases from the CAD property vocabulary, so that the
// export finds a field aliased to "Layer" as the layer field whatever its own name.

#include <string_view>

#include "host/core/class_id.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/gp_utilities.h"

namespace mbx::tools::cad {

enum AssignCadAliasParameter : std::size_t {
  kAliasInput = 0,
  kAliasFieldInfo = 1,
  kAliasOutput = 2,
};

/// The field information is one FIELD=ALIAS row per field; a row whose alias is the field's own name leaves the
/// field as it is. Every alias the store refuses is reported and the run fails.
class GPAssignCADAlias : public host::framework::GPFunctionBase {
 public:
  static constexpr host::ClassId kClassId = host::ParseGuid("{D22C3C87-C23D-4B6D-81A9-06ED9D329021}");
  static constexpr std::string_view kClassName = "GPAssignCADAlias";
  static constexpr bool kAnswersClassId = true;
  GPAssignCADAlias();

  host::Status ParameterInfo(host::framework::ParameterArray* out) override;
  host::Status Validate(host::framework::ParameterArray& values, bool updateValues,
                        host::framework::EnvironmentManager& environment) override;
  host::Status Execute(host::framework::ParameterArray& values, host::framework::TrackCancel& trackCancel,
                       host::framework::EnvironmentManager& environment,
                       host::framework::GPMessages& messages) override;

 private:
  void FillFieldInfoFromTable(host::framework::ParameterArray& values) const;
  void CheckFieldInfo(host::framework::ParameterArray& values) const;

  host::framework::GPUtilities utilities_;
};

}  // namespace mbx::tools::cad
