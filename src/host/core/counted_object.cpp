#include "host/core/counted_object.h"

#include <string>

#include "host/core/registry.h"

namespace mbx::host {

std::atomic<std::int32_t>& ModuleLockCount() {
  static std::atomic<std::int32_t> count{0};
  return count;
}

namespace {

/// Answers the class identifier of its owner; keeps the owner alive until its own last release.
class ClassInfoTearOff final : public IComponentClassInfo {
 public:
  explicit ClassInfoTearOff(ComObjectBase& owner) : owner_(owner) { owner_.InternalAddRef(); }

  Status QueryInterface(const InterfaceId& iid, void** out) override { return owner_.InternalQueryInterface(iid, out); }
  std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++count_); }
  std::uint32_t Release() override {
    const std::int32_t left = --count_;
    if (left == 0) {
      ComObjectBase& owner = owner_;
      delete this;
      owner.InternalRelease();
    }
    return static_cast<std::uint32_t>(left);
  }
  Status GetClassID(ClassId* out) override { return owner_.GetClassID(out); }
  Status GetProgID(std::string* out) override {
    if (!out) return Status::Pointer;
    ClassId id;
    if (Failed(GetClassID(&id))) return Status::Fail;  // never go on with an identifier that was not written
    const auto progId = ProcessRegistry().ProgIdFromClassId(id);
    if (!progId) return kClassNotRegistered;
    *out = *progId;
    return Status::Ok;
  }

 private:
  ~ClassInfoTearOff() = default;
  ComObjectBase& owner_;
  std::atomic<std::int32_t> count_{1};
};

}  // namespace

ComObjectBase::ComObjectBase(IUnknown* outer) : own_(*this), controlling_(outer ? outer : &own_) {
  ++ModuleLockCount();
}

ComObjectBase::~ComObjectBase() { --ModuleLockCount(); }

ComObjectBase::ComObjectBase(const ComObjectBase& other)
    : own_(*this),
      controlling_(other.controlling_ == &other.own_ ? &own_ : other.controlling_),
      count_(other.count_.load()) {
  ++ModuleLockCount();
}

ComObjectBase& ComObjectBase::operator=(const ComObjectBase& other) {
  if (this != &other) {
    controlling_ = other.controlling_ == &other.own_ ? &own_ : other.controlling_;
    count_.store(other.count_.load());
  }
  return *this;
}

Status ComObjectBase::InternalQueryInterface(const InterfaceId& iid, void** out) {
  if (!out) return Status::Pointer;
  if (iid == IUnknown::kId) {
    *out = static_cast<IUnknown*>(&own_);
    InternalAddRef();
    return Status::Ok;
  }
  if (iid == IComponentClassInfo::kId) {
    *out = static_cast<IComponentClassInfo*>(new ClassInfoTearOff(*this));
    return Status::Ok;
  }
  // Rich error information is never offered (SupportsErrorInfo answers false in every class).
  *out = nullptr;
  return Status::NoInterface;
}

std::uint32_t ComObjectBase::InternalAddRef() { return static_cast<std::uint32_t>(++count_); }

std::uint32_t ComObjectBase::InternalRelease() {
  const std::int32_t left = --count_;
  if (left == 0) {
    OnLastRelease();
    delete this;
  }
  return static_cast<std::uint32_t>(left);
}

Status ComObjectBase::GetClassID(ClassId* out) const {
  (void)out;
  return Status::NotImplemented;
}

}  // namespace mbx::host
