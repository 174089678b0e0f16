#pragma once

// The command line: listing the tools, a tool's help, and a run from options to exit code.
//
//     mondrabex                       the tools, one line each; also --help, --version
//     mondrabex TOOL --help           its options, keywords and defaults
//     mondrabex TOOL --option VALUE…  run it

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "host/framework/gp_function.h"

namespace mbx::cli {

enum class ExitCode { Success = 0, Failed = 1, Usage = 2, Cancelled = 130 };

/// The tools the command can run, by registered name.
class ToolProvider {
 public:
  virtual ~ToolProvider() = default;
  virtual std::vector<std::string> RegisteredNames() const = 0;
  /// Empty when the tool cannot be made; `problem` then says why.
  virtual host::Ref<host::framework::IGPFunction> Create(const std::string& registered, std::string& problem) const = 0;
};

struct CommandIo {
  std::ostream& out;         ///< messages
  std::ostream& err;         ///< warnings, errors, progress
  bool progressBar = false;  ///< standard error is a terminal
};

/// Runs the command with the words after the program name. Cancelling `trackCancel` (Ctrl-C) ends a run with 130.
ExitCode RunCommand(std::span<const std::string> args, const ToolProvider& tools, CommandIo io,
                    host::framework::TrackCancel& trackCancel);

/// The words given to each option, in the order given: "--name value value", "--name=value". A word such as "-q"
/// is an option too, so that it is refused as one rather than taken as a value of the option before it.
struct GivenOption {
  std::string name;  ///< without the dashes
  std::vector<std::string> words;
  std::string spelled;  ///< as typed: "--name", "-q"
};
/// nullopt-like failure is reported through `problem` (a word before any option).
std::vector<GivenOption> SplitOptions(std::span<const std::string> args, std::string& problem);

}  // namespace mbx::cli
