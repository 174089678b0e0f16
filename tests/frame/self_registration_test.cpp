#include "frame/self_registration.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "test_tool.h"

namespace mbx::frame {
namespace {

using host::RegistryTree;
using host::Status;
using testing::kOtherClassId;
using testing::kTestClassId;

constexpr std::string_view kModule = "/opt/mondrabex/lib/libmondrabex.so";
constexpr std::string_view kClassKey = "CLSID\\{CDADEE1C-62B2-4A13-9E9B-D81F37D03187}";

std::string ClassSubkey(std::string_view subkey) { return std::string(kClassKey).append("\\").append(subkey); }

std::vector<ClassObjectMapEntry> Table() {
  std::vector<ClassObjectMapEntry> table;
  table.push_back(ToolEntry<testing::TestTool<true>>("GPExportCAD", kTestClassId));
  table.push_back(ToolEntry<testing::TestTool<false>>("GPImportCAD", kOtherClassId));
  return table;
}

Status Register(RegistryTree& registry, const std::vector<ClassObjectMapEntry>& table) {
  return RegisterObjectMap(registry, table, kGeoprocessingTypeLibId, kProgIdPrefix, kModule);
}

TEST(SelfRegistration, WritesClassKeysProgramIdentifiersAndCategories) {
  RegistryTree registry;
  ASSERT_EQ(Register(registry, Table()), Status::Ok);

  EXPECT_EQ(registry.GetValue(kClassKey), "kvorGeoprocessing.GPExportCAD");
  EXPECT_EQ(registry.GetValue(ClassSubkey("InprocServer32")), kModule);
  EXPECT_EQ(registry.GetValue(ClassSubkey("InprocServer32"), "ThreadingModel"), "Apartment");
  EXPECT_EQ(registry.GetValue(ClassSubkey("ProgID")), "kvorGeoprocessing.GPExportCAD.1");
  EXPECT_EQ(registry.GetValue(ClassSubkey("VersionIndependentProgID")), "kvorGeoprocessing.GPExportCAD");
  EXPECT_EQ(registry.GetValue(ClassSubkey("TypeLib")), "{C031A050-82C6-4F8F-8836-5692631CFFE6}");
  EXPECT_EQ(registry.GetValue("kvorGeoprocessing.GPExportCAD\\CurVer"), "kvorGeoprocessing.GPExportCAD.1");
  EXPECT_EQ(registry.GetValue("kvorGeoprocessing.GPExportCAD.1\\CLSID"), "{CDADEE1C-62B2-4A13-9E9B-D81F37D03187}");
  EXPECT_EQ(registry.ClassIdFromProgId("kvorGeoprocessing.GPImportCAD"), kOtherClassId);
  EXPECT_TRUE(registry.KeyExists(ClassSubkey("Implemented Categories\\{C0CE08F6-9CC1-11D0-B4AD-0000F8037368}")));
  EXPECT_TRUE(registry.KeyExists(ClassSubkey("Implemented Categories\\{40FC6ED5-2438-11CF-A3DB-080036F12502}")));
  EXPECT_EQ(registry.GetValue("Component Categories\\{C0CE08F6-9CC1-11D0-B4AD-0000F8037368}", "409"),
            "Quorvale Objects");
}

TEST(SelfRegistration, RegisteringTwiceGivesTheKeysOfOnce) {
  RegistryTree once;
  ASSERT_EQ(Register(once, Table()), Status::Ok);
  RegistryTree twice;
  ASSERT_EQ(Register(twice, Table()), Status::Ok);
  ASSERT_EQ(Register(twice, Table()), Status::Ok);
  EXPECT_EQ(once.SubkeyNames(""), twice.SubkeyNames(""));
  EXPECT_EQ(once.SubkeyNames(kClassKey), twice.SubkeyNames(kClassKey));
}

TEST(SelfRegistration, AnOldPrefixLosesItsKeys) {
  RegistryTree registry;
  ASSERT_TRUE(RegisterClassEntry(registry, "oldVendor", kGeoprocessingTypeLibId, "GPExportCAD", kTestClassId,
                                 ThreadingModel::Apartment, kModule));
  ASSERT_TRUE(registry.KeyExists("oldVendor.GPExportCAD.1"));
  ASSERT_EQ(Register(registry, Table()), Status::Ok);
  EXPECT_FALSE(registry.KeyExists("oldVendor.GPExportCAD"));
  EXPECT_FALSE(registry.KeyExists("oldVendor.GPExportCAD.1"));
  EXPECT_EQ(registry.GetValue(ClassSubkey("ProgID")), "kvorGeoprocessing.GPExportCAD.1");
}

TEST(SelfRegistration, UnregisteringRemovesClassesButKeepsTheCategory) {
  RegistryTree registry;
  const auto table = Table();
  ASSERT_EQ(Register(registry, table), Status::Ok);
  ASSERT_EQ(UnregisterObjectMap(registry, table), Status::Ok);
  EXPECT_FALSE(registry.KeyExists(kClassKey));
  EXPECT_FALSE(registry.KeyExists("kvorGeoprocessing.GPExportCAD"));
  EXPECT_FALSE(registry.KeyExists("kvorGeoprocessing.GPImportCAD.1"));
  EXPECT_TRUE(registry.KeyExists("Component Categories\\{C0CE08F6-9CC1-11D0-B4AD-0000F8037368}"));
  // A class that was never registered unregisters with success.
  EXPECT_EQ(UnregisterObjectMap(registry, table), Status::Ok);
}

TEST(SelfRegistration, AClassThatCannotBeWrittenStopsTheWalk) {
  RegistryTree registry;
  const auto table = Table();
  EXPECT_EQ(RegisterObjectMap(registry, table, kGeoprocessingTypeLibId, kProgIdPrefix, ""),
            Status::RegistryWriteFailed);  // no module path to write
  EXPECT_FALSE(registry.KeyExists("kvorGeoprocessing.GPImportCAD"));
}

TEST(SelfRegistration, CategoryDescriptionsAreCutTo127Characters) {
  RegistryTree registry;
  const auto category = host::ParseGuid("{12345678-1234-1234-1234-123456789ABC}");
  ASSERT_EQ(RegisterComponentCategory(registry, category, std::string(200, 'x')), Status::Ok);
  EXPECT_EQ(registry.GetValue("Component Categories\\{12345678-1234-1234-1234-123456789ABC}", "409"),
            std::string(127, 'x'));
}

TEST(SelfRegistration, ErrorLookupFallsBackToItsProgramIdentifierThenAFixedText) {
  RegistryTree registry;
  ASSERT_EQ(Register(registry, Table()), Status::Ok);
  ASSERT_TRUE(RegisterErrorLookup(registry, kTestClassId, kOtherClassId, std::nullopt));
  EXPECT_EQ(registry.GetValue(ClassSubkey("ExtendedErrors\\{98105431-2B09-434B-BC12-D9A4C43B4B09}")),
            "kvorGeoprocessing.GPImportCAD.1");
  ASSERT_TRUE(RegisterErrorLookup(registry, kTestClassId, testing::kUnlistedClassId, std::nullopt));
  EXPECT_EQ(registry.GetValue(ClassSubkey("ExtendedErrors\\{69D19000-EC86-4BAA-B625-A5D4FC437D94}")),
            "Error Lookup Service");
}

TEST(SelfRegistration, ClassInfoAnswersTheRegisteredProgramIdentifier) {
  auto& registry = host::ProcessRegistry();
  const auto table = Table();
  ASSERT_EQ(Register(registry, table), Status::Ok);
  host::Ref<host::framework::IGPFunction> tool;
  ASSERT_EQ(table[0].factory->CreateInstance(nullptr, host::framework::IGPFunction::kId, tool.Out()), Status::Ok);
  const auto info = host::Query<host::IComponentClassInfo>(tool.Get());
  std::string progId;
  EXPECT_EQ(info->GetProgID(&progId), Status::Ok);
  EXPECT_EQ(progId, "kvorGeoprocessing.GPExportCAD.1");
  EXPECT_EQ(UnregisterObjectMap(registry, table), Status::Ok);
  EXPECT_EQ(info->GetProgID(&progId), host::kClassNotRegistered);
}

}  // namespace
}  // namespace mbx::frame
