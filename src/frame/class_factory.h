#pragma once

// One class factory per tool class; the tool class is its only difference.

#include <atomic>
#include <exception>
#include <new>

#include "frame/tool_object.h"

namespace mbx::frame {

/// Creates tool objects of one class. Aggregation is accepted only when the outer object asks for IUnknown, since
/// any other interface would hand the outer object a pointer that does not reach its own identity.
template <ToolClass Tool>
class ToolClassFactory final : public host::IClassFactory {
 public:
  explicit ToolClassFactory(const host::ClassId& classId) : classId_(classId) {}

  host::Status QueryInterface(const host::InterfaceId& iid, void** out) override {
    if (!out) return host::Status::Pointer;
    if (iid == host::IUnknown::kId || iid == host::IClassFactory::kId) {
      *out = static_cast<host::IClassFactory*>(this);
      AddRef();
      return host::Status::Ok;
    }
    *out = nullptr;
    return host::Status::NoInterface;
  }
  std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++count_); }
  std::uint32_t Release() override {
    const std::int32_t left = --count_;
    if (left == 0) delete this;
    return static_cast<std::uint32_t>(left);
  }

  host::Status CreateInstance(host::IUnknown* outer, const host::InterfaceId& iid, void** out) override {
    if (!out) return host::Status::Pointer;
    if (outer && iid != host::IUnknown::kId) return host::Status::NoAggregation;
    try {
      auto* object = new GPToolObject<Tool>(outer, classId_);
      if (outer) {
        *out = object->OwnUnknown();  // the count of 1 that construction gave it
        return host::Status::Ok;
      }
      auto* function = static_cast<host::framework::IGPFunction*>(object);
      const host::Status status = function->QueryInterface(iid, out);
      if (host::Failed(status)) {
        delete static_cast<host::ComObjectBase*>(object);
        return status;
      }
      function->Release();  // the caller now holds the only reference
      return status;
    } catch (const std::bad_alloc&) {
      return host::Status::OutOfMemory;
    } catch (const std::exception&) {
      return host::Status::Fail;
    }
  }

  host::Status LockServer(bool lock) override {
    if (lock) {
      ++host::ModuleLockCount();
    } else {
      --host::ModuleLockCount();
    }
    return host::Status::Ok;
  }

 private:
  ~ToolClassFactory() = default;
  host::ClassId classId_;
  std::atomic<std::int32_t> count_{1};  // the table's reference
};

}  // namespace mbx::frame
