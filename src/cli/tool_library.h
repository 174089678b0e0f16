#pragma once

// The tool library as the command meets it: loaded from the command's own install layout, registered into the
// process registry, and asked for tools through its class factories.

#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include "frame/entry_points.h"
#include "host/framework/gp_function.h"

namespace mbx::cli {

class ToolLibrary {
 public:
  /// Loads the library and registers its classes; the reason in words when it cannot.
  static std::variant<ToolLibrary, std::string> Load(const std::filesystem::path& libraryPath);
  ToolLibrary(ToolLibrary&& other) noexcept;
  ToolLibrary& operator=(ToolLibrary&&) = delete;
  ~ToolLibrary();

  /// Registered names of the tools the registry holds for this library, with their class identifiers.
  const std::map<std::string, host::ClassId>& Tools() const { return tools_; }
  /// A new tool through its class factory; empty (with the status) when it cannot be made.
  host::Ref<host::framework::IGPFunction> Create(const host::ClassId& classId, host::Status* status = nullptr) const;

 private:
  ToolLibrary() = default;
  void* handle_ = nullptr;
  DllGetClassObjectFunction getClassObject_ = nullptr;
  DllUnregisterServerFunction unregister_ = nullptr;
  std::map<std::string, host::ClassId> tools_;
};

/// Where the library lies beside the command: ../lib from its bin folder, in the build tree and when installed.
std::filesystem::path DefaultLibraryPath();

}  // namespace mbx::cli
