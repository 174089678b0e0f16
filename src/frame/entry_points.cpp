#include "frame/entry_points.h"

#include <dlfcn.h>

#include "cad/source/drawing_annotation.h"
#include "frame/class_object_map.h"
#include "frame/library_entry.h"
#include "frame/self_registration.h"
#include "host/framework/geodata_catalog.h"

using mbx::host::Status;

namespace {

std::filesystem::path OwnPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DllCanUnloadNow), &info) == 0 || !info.dli_fname) return {};
  std::error_code error;
  auto path = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::filesystem::path(info.dli_fname) : path;
}

/// Unloads in the reverse order of loading. Made last at load, so the runtime destroys it first, while the class
/// table and the module state it tears down still stand.
struct Unloader {
  ~Unloader() {
    mbx::host::framework::SetDefaultCatalog(nullptr);
    mbx::frame::DetachLibrary();
    mbx::frame::ReleaseClassObjectMap();
  }
};

// Load: the class table with its factories first, then the module, the settings and the texts.
__attribute__((constructor)) void OnLoad() {
  mbx::frame::ClassObjectMap();
  mbx::frame::AttachLibrary(OwnPath(), mbx::frame::ProcessEnvironment());
  mbx::host::framework::SetDefaultCatalog(mbx::host::framework::MakeGeodataCatalog());
  mbx::cad::source::RegisterDrawingAnnotationOpener();
  static Unloader unloader;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) Status DllGetClassObject(const mbx::host::ClassId& classId,
                                                                const mbx::host::InterfaceId& iid, void** out) {
  return mbx::frame::GetClassObject(mbx::frame::ClassObjectMap(), classId, iid, out);
}

__attribute__((visibility("default"))) Status DllCanUnloadNow() { return mbx::frame::CanUnloadNow(); }

__attribute__((visibility("default"))) Status DllRegisterServer() {
  return mbx::frame::RegisterObjectMap(mbx::host::ProcessRegistry(), mbx::frame::ClassObjectMap(),
                                       mbx::frame::kGeoprocessingTypeLibId, mbx::frame::kProgIdPrefix,
                                       mbx::frame::Module().modulePath.string());
}

__attribute__((visibility("default"))) Status DllUnregisterServer() {
  return mbx::frame::UnregisterObjectMap(mbx::host::ProcessRegistry(), mbx::frame::ClassObjectMap());
}
}
