#pragma once

// The command's names of the tools, beside the names under which the library registers them.

#include <optional>
#include <span>
#include <string_view>

namespace mbx::cli {

struct ToolName {
  std::string_view command;     ///< "copy-features"
  std::string_view registered;  ///< "GPFC2FC"
  std::string_view summary;     ///< what it does, in one line
};

std::span<const ToolName> ToolNames();
/// Finds a tool by its command name or its registered name (either case).
std::optional<ToolName> FindToolName(std::string_view name);
/// The command name of a registered name; the registered name itself for one the table does not know.
std::string_view CommandName(std::string_view registered);
/// The one-line summary of a registered name; empty for one the table does not know.
std::string_view ToolSummary(std::string_view registered);
/// What the help adds to one parameter of a tool that its declaration cannot say; empty for most.
std::string_view ParameterNote(std::string_view registered, std::string_view keyword);
/// True for an output that the tool proposes when it is left out, though its parameter is required.
bool ProposedWhenLeftOut(std::string_view registered, std::string_view keyword);

}  // namespace mbx::cli
