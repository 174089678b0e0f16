// A program of your own that hosts the tool library, as the mondrabex command does: it loads libmondrabex.so,
// asks its class factory for a tool by its registered name, gives the tool its values, lets it validate them and runs
// it with a message listener of its own.
//
//   host_program <places.geojson> <out.gpkg>
//
// copies the places with more than 10 000 inhabitants into a new GeoPackage layer "towns".

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/tool_library.h"
#include "host/framework/environment.h"
#include "host/framework/gp_utilities.h"
#include "host/framework/messages.h"
#include "host/framework/track_cancel.h"
#include "host/framework/value_text.h"

namespace framework = mbx::host::framework;

namespace {

// Sets a parameter from its text, as a user would type it, and validates as a dialog does after each change.
bool SetValue(framework::IGPFunction& tool, framework::ParameterArray& parameters, framework::EnvironmentManager& env,
              const std::string& name, std::vector<std::string> words) {
  for (auto& parameter : parameters) {
    if (parameter.name != name) continue;
    auto parsed = framework::ParseValue(parameter, words);
    if (const auto* reason = std::get_if<std::string>(&parsed)) {
      std::cerr << name << ": " << *reason << "\n";
      return false;
    }
    parameter.SetByUser(std::get<framework::Value>(std::move(parsed)));
    tool.Validate(parameters, true, env);
    return true;
  }
  std::cerr << "the tool has no parameter " << name << "\n";
  return false;
}

// Copies the towns of `input` into the layer "towns" of `output`: 0 done, 1 failed, 2 refused values.
int CopyTowns(const std::string& input, const std::string& output) {
  auto loaded = mbx::cli::ToolLibrary::Load(mbx::cli::DefaultLibraryPath());
  if (const auto* problem = std::get_if<std::string>(&loaded)) {
    std::cerr << *problem << "\n";
    return 1;
  }
  const auto& library = std::get<mbx::cli::ToolLibrary>(loaded);
  const auto found = library.Tools().find("GPFC2FC");
  if (found == library.Tools().end()) {
    std::cerr << "the library has no copy-features tool (GPFC2FC)\n";
    return 1;
  }
  mbx::host::Status status = mbx::host::Status::Ok;
  const auto tool = library.Create(found->second, &status);
  if (!tool) {
    std::cerr << "cannot create the tool: " << mbx::host::StatusName(status) << "\n";
    return 1;
  }

  framework::ParameterArray parameters;
  tool->ParameterInfo(&parameters);
  framework::EnvironmentManager environment;
  tool->Validate(parameters, true, environment);
  const bool given = SetValue(*tool, parameters, environment, "in_features", {input}) &&
                     SetValue(*tool, parameters, environment, "out_path", {output}) &&
                     SetValue(*tool, parameters, environment, "out_name", {"towns"}) &&
                     SetValue(*tool, parameters, environment, "where_clause", {"POP > 10000"});
  if (!given) return 2;
  // The last validation also completes the values, as the command's does: the output that the copy derives from its
  // location and name is checked, for existence too, only then.
  tool->Validate(parameters, true, environment);
  for (const auto& parameter : parameters) {
    if (!parameter.message.text.empty()) std::cerr << parameter.name << ": " << parameter.message.text << "\n";
  }
  if (framework::GPUtilities::HasError(parameters, std::nullopt)) return 2;

  framework::TrackCancel cancel;
  framework::GPMessages messages([](const framework::GPMessage& message) {
    std::cout << (message.type == framework::MessageType::Informative ? "" : "! ") << message.text << "\n";
  });
  const auto result = tool->Execute(parameters, cancel, environment, messages);
  return mbx::host::Failed(result) || messages.HasError() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: host_program <places.geojson> <out.gpkg>\n";
    return 2;
  }
  try {
    return CopyTowns(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::cerr << "host_program: " << error.what() << "\n";
    return 1;
  }
}
