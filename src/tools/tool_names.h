#pragma once

// The host names that the tools' sources speak in, declared once for every tool namespace under mbx::tools.

#include "host/core/status.h"
#include "host/framework/environment.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/messages.h"
#include "host/framework/parameter.h"
#include "host/framework/text_table.h"
#include "host/framework/value.h"

namespace mbx::tools {

using host::Status;
using host::framework::DataType;
using host::framework::DataTypeKind;
using host::framework::EnvironmentManager;
using host::framework::GPFunctionBase;
using host::framework::GPMessages;
using host::framework::LoadText;
using host::framework::ParameterArray;
using host::framework::Value;

}  // namespace mbx::tools
