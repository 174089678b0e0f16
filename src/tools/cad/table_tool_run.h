#pragma once

// The opening steps of the tools that change a table in place (add-cad-fields, assign-cad-alias): the dialog
// start-up, validation of the values, the table's path, a cancel check and the table opened for update.

#include <cstddef>
#include <memory>

#include "host/core/status.h"
#include "host/framework/environment.h"
#include "host/framework/gp_function.h"
#include "host/framework/messages.h"
#include "host/framework/parameter.h"
#include "host/framework/track_cancel.h"
#include "host/geodata/table.h"

namespace mbx::tools::cad {

/// The table that `values[tableIndex]` names, open for update. Empty when the run cannot go on; `status` then holds
/// what the run answers, and the reason has been sent to `messages`.
std::shared_ptr<host::geodata::Table> OpenTableForRun(host::framework::IGPFunction& tool,
                                                      host::framework::ParameterArray& values, std::size_t tableIndex,
                                                      host::framework::TrackCancel& trackCancel,
                                                      host::framework::EnvironmentManager& environment,
                                                      host::framework::GPMessages& messages, host::Status& status);

}  // namespace mbx::tools::cad
