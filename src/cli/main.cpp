// The mondrabex command: loads the tool library beside it and runs one tool.

#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/tool_library.h"

namespace {

mbx::host::framework::TrackCancel* activeTracker = nullptr;

extern "C" void OnInterrupt(int /*signal*/) {
  if (activeTracker) activeTracker->Cancel();
  std::signal(SIGINT, SIG_DFL);  // a second Ctrl-C ends the process at once
}

class LibraryTools final : public mbx::cli::ToolProvider {
 public:
  explicit LibraryTools(const mbx::cli::ToolLibrary& library) : library_(library) {}
  std::vector<std::string> RegisteredNames() const override {
    std::vector<std::string> names;
    for (const auto& [name, classId] : library_.Tools()) names.push_back(name);
    return names;
  }
  mbx::host::Ref<mbx::host::framework::IGPFunction> Create(const std::string& registered,
                                                           std::string& problem) const override {
    mbx::host::Status status = mbx::host::Status::Ok;
    auto tool = library_.Create(library_.Tools().at(registered), &status);
    if (!tool) problem = std::string(mbx::host::StatusName(status));
    return tool;
  }

 private:
  const mbx::cli::ToolLibrary& library_;
};

int Run(const std::vector<std::string>& args) {
  auto loaded = mbx::cli::ToolLibrary::Load(mbx::cli::DefaultLibraryPath());
  if (const auto* problem = std::get_if<std::string>(&loaded)) {
    std::cerr << "mondrabex: " << *problem << "\n";
    return static_cast<int>(mbx::cli::ExitCode::Failed);
  }
  const auto& library = std::get<mbx::cli::ToolLibrary>(loaded);
  const LibraryTools tools(library);

  mbx::host::framework::TrackCancel tracker;
  activeTracker = &tracker;
  std::signal(SIGINT, OnInterrupt);
  // A file grown past the process's size limit ends the process by default, before a writer can remove its
  // temporary file; ignored, the write fails (EFBIG) and takes the writer's error path like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  const auto code = mbx::cli::RunCommand(args, tools, {std::cout, std::cerr, isatty(STDERR_FILENO) == 1}, tracker);
  activeTracker = nullptr;
  std::cout.flush();
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  // What the command itself does not catch ends the run with its cause, never with an abort.
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    activeTracker = nullptr;
    std::cerr << "mondrabex: " << error.what() << "\n";
  } catch (...) {
    activeTracker = nullptr;
    std::cerr << "mondrabex: an unexpected failure\n";
  }
  return static_cast<int>(mbx::cli::ExitCode::Failed);
}
