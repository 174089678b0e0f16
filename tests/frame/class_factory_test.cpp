#include <gtest/gtest.h>

#include "frame/class_object_map.h"
#include "test_tool.h"

namespace mbx::frame {
namespace {

using host::IClassFactory;
using host::IUnknown;
using host::ModuleLockCount;
using host::Ref;
using host::Status;
using host::framework::IGPFunction;
using testing::kOtherClassId;
using testing::kTestClassId;
using testing::kUnknownInterface;
using testing::TestTool;

/// An outer object that counts what its aggregated tool forwards to it.
class OuterObject final : public IUnknown {
 public:
  Status QueryInterface(const host::InterfaceId&, void** out) override {
    *out = this;
    ++count;
    return Status::Ok;
  }
  std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++count); }
  std::uint32_t Release() override { return static_cast<std::uint32_t>(--count); }
  int count = 1;
};

std::vector<ClassObjectMapEntry> Table() {
  std::vector<ClassObjectMapEntry> table;
  table.push_back(ToolEntry<TestTool<true>>("GPTestTool", kTestClassId));
  table.push_back(ToolEntry<TestTool<false>>("GPTestToolWithoutId", kOtherClassId));
  return table;
}

TEST(ClassObjectMap, HandsOutTheFactoryOfTheMatchingEntry) {
  const auto table = Table();
  Ref<IClassFactory> factory;
  ASSERT_EQ(GetClassObject(table, kTestClassId, IClassFactory::kId, factory.Out()), Status::Ok);
  EXPECT_EQ(factory.Get(), table[0].factory.Get());
  EXPECT_EQ(factory->AddRef(), 3u);  // the table's, ours, this one
  factory->Release();

  void* untouched = &factory;
  EXPECT_EQ(GetClassObject(table, testing::kUnlistedClassId, IClassFactory::kId, &untouched),
            Status::ClassNotAvailable);
  EXPECT_EQ(untouched, &factory);
  EXPECT_EQ(GetClassObject(table, kTestClassId, kUnknownInterface, &untouched), Status::NoInterface);
  EXPECT_EQ(untouched, nullptr);
}

TEST(ClassFactory, CreatesToolsThatShareOneIdentity) {
  const auto table = Table();
  const auto before = ModuleLockCount().load();
  Ref<IGPFunction> tool;
  ASSERT_EQ(table[0].factory->CreateInstance(nullptr, IGPFunction::kId, tool.Out()), Status::Ok);
  EXPECT_EQ(ModuleLockCount().load(), before + 1);
  EXPECT_EQ(tool->Name(), "TestTool");
  EXPECT_EQ(tool->DialogCLSID(), host::framework::kGPToolDialogClassId);

  // IUnknown through the tool, and IGPFunction through that, count on one object.
  auto unknown = host::Query<IUnknown>(tool.Get());
  ASSERT_TRUE(unknown);
  auto again = host::Query<IGPFunction>(unknown.Get());
  EXPECT_EQ(again.Get(), tool.Get());
  EXPECT_EQ(tool->AddRef(), 4u);
  tool->Release();

  auto info = host::Query<host::IComponentClassInfo>(tool.Get());
  ASSERT_TRUE(info);
  host::ClassId id;
  EXPECT_EQ(info->GetClassID(&id), Status::Ok);
  EXPECT_EQ(id, kTestClassId);
  EXPECT_EQ(info->GetClassID(nullptr), Status::Pointer);

  void* out = &out;
  EXPECT_EQ(tool->QueryInterface(host::ISupportErrorInfo::kId, &out), Status::NoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(tool->QueryInterface(IGPFunction::kId, nullptr), Status::Pointer);

  // The tear-off keeps the tool alive after every other reference is gone.
  tool.Reset();
  unknown.Reset();
  again.Reset();
  EXPECT_EQ(testing::liveTools, 1);
  info.Reset();
  EXPECT_EQ(testing::liveTools, 0);
  EXPECT_EQ(ModuleLockCount().load(), before);
}

TEST(ClassFactory, AToolWithoutItsOwnClassIdSaysSo) {
  const auto table = Table();
  Ref<IGPFunction> tool;
  ASSERT_EQ(table[1].factory->CreateInstance(nullptr, IGPFunction::kId, tool.Out()), Status::Ok);
  const auto info = host::Query<host::IComponentClassInfo>(tool.Get());
  ASSERT_TRUE(info);
  host::ClassId id;
  EXPECT_EQ(info->GetClassID(&id), Status::NotImplemented);
  EXPECT_TRUE(id.IsNull());
  std::string progId;
  EXPECT_EQ(info->GetProgID(&progId), Status::Fail);
}

TEST(ClassFactory, RefusesAggregationUnlessIUnknownIsAsked) {
  const auto table = Table();
  OuterObject outer;
  void* out = &outer;
  EXPECT_EQ(table[0].factory->CreateInstance(&outer, IGPFunction::kId, &out), Status::NoAggregation);
  EXPECT_EQ(out, &outer);
  EXPECT_EQ(testing::liveTools, 0);

  ASSERT_EQ(table[0].factory->CreateInstance(&outer, IUnknown::kId, &out), Status::Ok);
  auto* inner = static_cast<IUnknown*>(out);
  // The inner unknown is the tool's own, with the count construction gave it; the tool interface reaches the outer.
  IGPFunction* function = nullptr;
  ASSERT_EQ(inner->QueryInterface(IGPFunction::kId, reinterpret_cast<void**>(&function)), Status::Ok);
  EXPECT_EQ(outer.count, 2);  // the query's AddRef went to the outer object
  function->Release();
  EXPECT_EQ(outer.count, 1);
  EXPECT_EQ(testing::liveTools, 1);
  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(testing::liveTools, 0);
}

TEST(ClassFactory, AFailedRequestDestroysTheNewObject) {
  const auto table = Table();
  const auto before = ModuleLockCount().load();
  void* out = &out;
  EXPECT_EQ(table[0].factory->CreateInstance(nullptr, kUnknownInterface, &out), Status::NoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(testing::liveTools, 0);
  EXPECT_EQ(ModuleLockCount().load(), before);
}

TEST(ClassFactory, LocksAndLiveObjectsKeepTheLibraryLoaded) {
  const auto table = Table();
  ASSERT_EQ(CanUnloadNow(), Status::Ok);
  table[0].factory->LockServer(true);
  EXPECT_EQ(CanUnloadNow(), Status::False);
  table[0].factory->LockServer(false);
  EXPECT_EQ(CanUnloadNow(), Status::Ok);

  Ref<IGPFunction> tool;
  ASSERT_EQ(table[0].factory->CreateInstance(nullptr, IGPFunction::kId, tool.Out()), Status::Ok);
  EXPECT_EQ(CanUnloadNow(), Status::False);
  tool.Reset();
  EXPECT_EQ(CanUnloadNow(), Status::Ok);

  void* out = nullptr;
  EXPECT_EQ(table[0].factory->QueryInterface(IGPFunction::kId, &out), Status::NoInterface);
  EXPECT_EQ(table[0].factory->QueryInterface(IClassFactory::kId, nullptr), Status::Pointer);
}

}  // namespace
}  // namespace mbx::frame

namespace mbx::frame {
namespace {

/// A counted object that is copied by value, as the coverage builder's base is.
class CopiedObject final : public host::ComObjectBase {
 public:
  CopiedObject() : ComObjectBase(nullptr) {}
};

TEST(ComObjectBase, CopiesCountAsLiveObjects) {
  const auto before = host::ModuleLockCount().load();
  auto* original = new CopiedObject();
  original->InternalAddRef();
  auto* copy = new CopiedObject(*original);
  EXPECT_EQ(host::ModuleLockCount().load(), before + 2);
  EXPECT_EQ(copy->ReferenceCount(), 2);
  EXPECT_EQ(copy->ControllingUnknown(), copy->OwnUnknown());  // its own identity, not the source's
  EXPECT_EQ(copy->InternalRelease(), 1u);
  EXPECT_EQ(copy->InternalRelease(), 0u);
  original->InternalRelease();
  original->InternalRelease();
  EXPECT_EQ(host::ModuleLockCount().load(), before);
}

/// A counted object that offers error information, and notes its last release.
class ErrorReportingObject final : public host::ComObjectBase {
 public:
  explicit ErrorReportingObject(int& lastReleases) : ComObjectBase(nullptr), lastReleases_(lastReleases) {}
  bool SupportsErrorInfo() const override { return true; }
  void OnLastRelease() override { ++lastReleases_; }

 private:
  int& lastReleases_;
};

TEST(ComObjectBase, ErrorInformationIsATearOffThatKeepsItsOwner) {
  int lastReleases = 0;
  auto* object = new ErrorReportingObject(lastReleases);
  auto info = host::Query<host::ISupportErrorInfo>(object->OwnUnknown());
  EXPECT_EQ(object->ReferenceCount(), 2);
  auto second = host::Query<host::ISupportErrorInfo>(object->OwnUnknown());
  // The creator's reference goes before anything can end the test early; the tear-offs hold the object.
  EXPECT_EQ(object->InternalRelease(), 2u);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IGPFunction::kId), Status::Ok);
  EXPECT_NE(second.Get(), info.Get());  // a new tear-off per request

  // A tear-off answers for its owner's identity.
  auto unknown = host::Query<IUnknown>(info.Get());
  EXPECT_EQ(unknown.Get(), object->OwnUnknown());
  unknown.Reset();

  second.Reset();
  EXPECT_EQ(lastReleases, 0);
  info.Reset();
  EXPECT_EQ(lastReleases, 1);
}

}  // namespace
}  // namespace mbx::frame
