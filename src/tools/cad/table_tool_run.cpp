/*
 * Takes a table tool through its opening steps in a fixed order and leaves at the first that does
 * not succeed. The table is opened last, so a run that is refused or cancelled before that point
 * has not touched it. The outcome travels two ways, as the returned pointer and as status, and
 * each early exit sets both.
 */
#include "tools/cad/table_tool_run.h"

#include <exception>
#include <string>

#include "host/core/file_system_path.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/text_table.h"
#include "host/geodata/catalog_path.h"

namespace mbx::tools::cad {
namespace {

using host::Status;
using host::framework::GPFunctionBase;

constexpr host::framework::TextId kUnpackingFailed = 2022, kOpenFailed = 2148;

}  // namespace

std::shared_ptr<host::geodata::Table> OpenTableForRun(host::framework::IGPFunction& tool,
                                                      host::framework::ParameterArray& values, std::size_t tableIndex,
                                                      host::framework::TrackCancel& trackCancel,
                                                      host::framework::EnvironmentManager& environment,
                                                      host::framework::GPMessages& messages, Status& status) {
  status = GPFunctionBase::DialogStartup(trackCancel, tool, messages);
  if (host::Failed(status)) return nullptr;
  status = GPFunctionBase::ValidateValues(tool, values, environment, messages);
  // Stricter than the Failed tests before and after it: an answer other than Ok ends the run here,
  // and status hands that answer on unchanged.
  if (status != Status::Ok) return nullptr;
  const std::string tableName = GPFunctionBase::GetCatalogPath(values, tableIndex);
  if (tableName.empty()) {
    messages.AddError(1, host::framework::LoadText(kUnpackingFailed));
    // Validation left status at Ok, so without this line the caller would get a null table
    // together with a success.
    status = Status::Fail;
    return nullptr;
  }
  status = GPFunctionBase::CheckTrackCancel(trackCancel, messages);
  if (host::Failed(status)) return nullptr;
  // An exception does not leave this function: it becomes a message with the table's path and the
  // exception's text, and a null pointer.
  try {
    return host::geodata::OpenTableAt(host::FileSystemPath(tableName), host::geodata::OpenMode::Update);
  } catch (const std::exception& error) {
    status = GPFunctionBase::GPChainOtherError(
        Status::Fail, host::framework::FormatText(kOpenFailed, {tableName}) + ": " + error.what(), messages);
    return nullptr;
  }
}

}  // namespace mbx::tools::cad
