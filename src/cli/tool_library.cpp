/*
 * Loads the shared library that holds the tools, has it register them, and reads their names and
 * class ids back from the process's registry. Create then makes a tool through the library's class
 * factory. The one object that holds the handle unregisters the tools when it is destroyed, so it
 * must outlive their use.
 */
#include "cli/tool_library.h"

#include <dlfcn.h>

#include "host/core/registry.h"

namespace mbx::cli {

namespace {

// Null when the library has no such entry point; Load tests for that before calling any.
template <class Function>
Function Symbol(void* handle, const char* name) {
  return reinterpret_cast<Function>(dlsym(handle, name));
}

constexpr std::string_view kProgIdPrefix = "kvorGeoprocessing.";

}  // namespace

// RTLD_NOW makes unresolved functions fail here, where dlerror can explain them, and not during a
// run.
std::variant<ToolLibrary, std::string> ToolLibrary::Load(const std::filesystem::path& libraryPath) {
  ToolLibrary library;
  library.handle_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library.handle_) return "cannot load the tool library " + libraryPath.string() + ": " + dlerror();
  library.getClassObject_ = Symbol<DllGetClassObjectFunction>(library.handle_, "DllGetClassObject");
  const auto registerServer = Symbol<DllRegisterServerFunction>(library.handle_, "DllRegisterServer");
  library.unregister_ = Symbol<DllUnregisterServerFunction>(library.handle_, "DllUnregisterServer");
  if (!library.getClassObject_ || !registerServer || !library.unregister_) {
    return libraryPath.string() + " is not a tool library: its entry points are missing";
  }
  if (const auto status = registerServer(); host::Failed(status)) {
    return "the tool library " + libraryPath.string() + " could not register its tools (" +
           std::string(host::StatusName(status)) + ")";
  }

  // The tools are what the registry now holds under the library's prefix.
  const auto& registry = host::ProcessRegistry();
  for (const auto& classText : registry.SubkeyNames("CLSID")) {
    const auto progId = registry.GetValue(host::RegistryPath({"CLSID", classText}));
    const auto classId = host::TryParseGuid(classText);
    if (!progId || !classId || !progId->starts_with(kProgIdPrefix)) continue;
    // Only the part after the prefix becomes the tool's registered name.
    library.tools_.emplace(progId->substr(kProgIdPrefix.size()), *classId);
  }
  return library;
}

// Clearing the source's handle is what keeps its destructor from unregistering the tools: Load
// moves its local object into the result, and that local is destroyed right after.
ToolLibrary::ToolLibrary(ToolLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      getClassObject_(other.getClassObject_),
      unregister_(other.unregister_),
      tools_(std::move(other.tools_)) {}

ToolLibrary::~ToolLibrary() {
  if (!handle_ || !unregister_) return;
  unregister_();
  // The library stays mapped: a tool's texts or objects may still be referred to while the process ends.
}

host::Ref<host::framework::IGPFunction> ToolLibrary::Create(const host::ClassId& classId, host::Status* status) const {
  host::Ref<host::IClassFactory> factory;
  host::Status result = getClassObject_(classId, host::IClassFactory::kId, factory.Out());
  host::Ref<host::framework::IGPFunction> tool;
  if (host::Succeeded(result)) result = factory->CreateInstance(nullptr, host::framework::IGPFunction::kId, tool.Out());
  // A failed call hands out an empty reference, which is how callers recognize failure when they
  // pass no `status`.
  if (host::Failed(result)) tool.Reset();
  if (status) *status = result;
  return tool;
}

std::filesystem::path DefaultLibraryPath() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  // Without /proc the current directory stands in for the program's own; the library is looked for
  // beside that directory, not in it.
  const auto bin = error ? std::filesystem::current_path() : self.parent_path();
  for (const auto* libdir : {MBX_RELATIVE_LIBDIR, "lib"}) {
    auto path = bin.parent_path() / libdir / "libmondrabex.so";
    if (std::filesystem::exists(path, error)) return path;
  }
  // Nothing was found, but a path is returned all the same, so that the loading error can name it.
  return bin.parent_path() / "lib" / "libmondrabex.so";
}

}  // namespace mbx::cli
