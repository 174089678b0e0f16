#include "host/core/counted_object.h"

#include <string>

#include "host/core/registry.h"

namespace mbx::host {

std::atomic<std::int32_t>& ModuleLockCount() {
  static std::atomic<std::int32_t> count{0};
  return count;
}

namespace {

/// The counting of a tear-off: one interface of its owner in a small object of its own, made for one request. It
/// keeps the owner alive until its own last release; queries go to the owner, so they reach the owner's identity.
template <class Interface>
class TearOff : public Interface {
 public:
  explicit TearOff(ComObjectBase& owner) : owner_(owner) { owner_.InternalAddRef(); }
  TearOff(const TearOff&) = delete;
  TearOff& operator=(const TearOff&) = delete;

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

 protected:
  virtual ~TearOff() = default;
  ComObjectBase& Owner() const { return owner_; }

 private:
  ComObjectBase& owner_;
  std::atomic<std::int32_t> count_{1};
};

/// Answers the class identifier of its owner and the program identifier registered for it.
class ClassInfoTearOff final : public TearOff<IComponentClassInfo> {
 public:
  using TearOff::TearOff;

  Status GetClassID(ClassId* out) override { return Owner().GetClassID(out); }
  Status GetProgID(std::string* out) override {
    if (!out) return Status::Pointer;
    ClassId id;
    if (Failed(GetClassID(&id))) return Status::Fail;  // never go on with an identifier that was not written
    const auto progId = ProcessRegistry().ProgIdFromClassId(id);
    if (!progId) return kClassNotRegistered;
    *out = *progId;
    return Status::Ok;
  }
};

/// Says that every interface of its owner may leave error information.
class ErrorInfoTearOff final : public TearOff<ISupportErrorInfo> {
 public:
  using TearOff::TearOff;

  Status InterfaceSupportsErrorInfo(const InterfaceId& /*iid*/) override { return Status::Ok; }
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
  if (iid == ISupportErrorInfo::kId && SupportsErrorInfo()) {
    *out = static_cast<ISupportErrorInfo*>(new ErrorInfoTearOff(*this));
    return Status::Ok;
  }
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
