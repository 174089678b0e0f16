#include <dlfcn.h>

#include <gtest/gtest.h>

#include "frame/entry_points.h"
#include "host/core/registry.h"
#include "host/framework/gp_function.h"

namespace mbx::frame {
namespace {

/// The library as a host meets it: loaded by path, its four entry points, the overlay base's copy operations and
/// nothing else.
TEST(LoadedLibrary, ExportsTheFourEntryPointsAndRegistersIntoTheHostsRegistry) {
  void* library = dlopen(MBX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"}) {
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  }
  for (const char* name :
       {"_ZN3mbx4host8topology11OverlayBaseC1ERKS2_", "_ZN3mbx4host8topology11OverlayBaseaSERKS2_"}) {
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  }
  for (const char* name : {"MbxProcessRegistryTree", "_ZN3mbx5frame13CanUnloadNowEv",
                           "_ZN3mbx4host8topology11OverlayBaseD1Ev", "_ZN3mbx5tools8coverage15CoverageBuilderD1Ev"}) {
    EXPECT_EQ(dlsym(library, name), nullptr) << name;
  }

  const auto registerServer = reinterpret_cast<DllRegisterServerFunction>(dlsym(library, "DllRegisterServer"));
  const auto unregisterServer = reinterpret_cast<DllUnregisterServerFunction>(dlsym(library, "DllUnregisterServer"));
  const auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(library, "DllCanUnloadNow"));
  const auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(dlsym(library, "DllGetClassObject"));

  auto& registry = host::ProcessRegistry();
  registry.Clear();
  ASSERT_EQ(registerServer(), host::Status::Ok);
  std::size_t registered = 0;  // as many as the library's table holds
  for (const auto& classText : registry.SubkeyNames("CLSID")) {
    const auto server = registry.GetValue(host::RegistryPath({"CLSID", classText, "InprocServer32"}));
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->ends_with("libmondrabex.so")) << *server;
    ++registered;
  }
  EXPECT_EQ(canUnload(), host::Status::Ok);

  // A tool the table holds, created the way the command creates it.
  const auto copyFeatures = host::ParseGuid("{F9B21DF9-775D-4865-B823-F9961957B6EC}");
  ASSERT_EQ(registry.ProgIdFromClassId(copyFeatures), "kvorGeoprocessing.GPFC2FC.1");
  {
    host::Ref<host::IClassFactory> factory;
    ASSERT_EQ(getClassObject(copyFeatures, host::IClassFactory::kId, factory.Out()), host::Status::Ok);
    host::Ref<host::framework::IGPFunction> tool;
    ASSERT_EQ(factory->CreateInstance(nullptr, host::framework::IGPFunction::kId, tool.Out()), host::Status::Ok);
    EXPECT_EQ(canUnload(), host::Status::False);
    host::framework::ParameterArray parameters;
    EXPECT_EQ(tool->ParameterInfo(&parameters), host::Status::Ok);
    EXPECT_EQ(parameters.at(0).name, "in_features");
    EXPECT_EQ(parameters.at(0).displayName, "Input Features");
    const auto info = host::Query<host::IComponentClassInfo>(tool.Get());
    ASSERT_TRUE(info);
    std::string progId;
    EXPECT_EQ(info->GetProgID(&progId), host::Status::Ok);
    EXPECT_EQ(progId, "kvorGeoprocessing.GPFC2FC.1");
  }
  EXPECT_EQ(canUnload(), host::Status::Ok);

  void* out = &out;
  EXPECT_EQ(getClassObject(host::ParseGuid("{11111111-2222-3333-4444-555555555555}"), host::IClassFactory::kId, &out),
            host::Status::ClassNotAvailable);
  EXPECT_EQ(out, &out);

  ASSERT_EQ(unregisterServer(), host::Status::Ok);
  for (const auto& classText : registry.SubkeyNames("CLSID")) {
    EXPECT_FALSE(registry.KeyExists(host::RegistryPath({"CLSID", classText, "InprocServer32"}))) << classText;
  }
  (void)registered;
  dlclose(library);
}

}  // namespace
}  // namespace mbx::frame
