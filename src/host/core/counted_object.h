#pragma once

// Counted objects and interface queries at the component boundary.
//
// Only what crosses the boundary between the library and its host is counted and queried: class factories, tool
// objects and the tool interface. Everything behind it is plain values. The operations keep the familiar contract:
// a query with a null out-argument answers Pointer, an unknown interface NoInterface with the out-argument cleared,
// and a successful query hands out one reference that the caller owns.

#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>

#include "host/core/class_id.h"
#include "host/core/status.h"

namespace mbx::host {

/// The root interface of every counted object.
class IUnknown {
 public:
  static constexpr InterfaceId kId = ParseGuid("{00000000-0000-0000-C000-000000000046}");

  virtual Status QueryInterface(const InterfaceId& iid, void** out) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;  // objects end by their last Release, never by delete through an interface
};

/// Creates the objects of one class.
class IClassFactory : public IUnknown {
 public:
  static constexpr InterfaceId kId = ParseGuid("{00000001-0000-0000-C000-000000000046}");

  /// With an outer object only IUnknown may be asked for (NoAggregation otherwise).
  virtual Status CreateInstance(IUnknown* outer, const InterfaceId& iid, void** out) = 0;
  virtual Status LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

/// Answers the class identifier and the registered program identifier of an object.
class IComponentClassInfo : public IUnknown {
 public:
  static constexpr InterfaceId kId = ParseGuid("{9F9650F1-5F49-4041-BA0F-D10BAFF1D7BC}");

  virtual Status GetClassID(ClassId* out) = 0;
  /// Needs the class to be registered in the process registry.
  virtual Status GetProgID(std::string* out) = 0;

 protected:
  ~IComponentClassInfo() = default;
};

/// Says which interfaces of an object may leave rich error information behind them. Only an object whose
/// SupportsErrorInfo answers true hands it out.
class ISupportErrorInfo : public IUnknown {
 public:
  static constexpr InterfaceId kId = ParseGuid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");

  /// Ok for every interface of an object that offers it.
  virtual Status InterfaceSupportsErrorInfo(const InterfaceId& iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

/// The answer for a class that the registry does not know (REGDB_E_CLASSNOTREG).
inline constexpr Status kClassNotRegistered = static_cast<Status>(0x80040154u);

/// Holds one reference to a counted interface and gives it back when it goes.
template <class T>
class Ref {
 public:
  Ref() = default;
  /// Takes over a reference that the caller already owns (the result of a query or a creation).
  static Ref Adopt(T* pointer) {
    Ref ref;
    ref.pointer_ = pointer;
    return ref;
  }
  /// Adds a reference of its own.
  static Ref Share(T* pointer) {
    if (pointer) pointer->AddRef();
    return Adopt(pointer);
  }
  Ref(const Ref& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  Ref(Ref&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~Ref() { Reset(); }

  void Reset() {
    if (auto* pointer = std::exchange(pointer_, nullptr)) pointer->Release();
  }
  T* Get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  T& operator*() const { return *pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  /// For an out-argument `void**` of a query or creation; releases what was held.
  void** Out() {
    Reset();
    return reinterpret_cast<void**>(&pointer_);
  }

 private:
  T* pointer_ = nullptr;
};

/// Asks `object` for the interface `T` (which names its identifier as T::kId); empty when it is not answered.
template <class T, class From>
Ref<T> Query(From* object) {
  Ref<T> result;
  if (object && Failed(object->QueryInterface(T::kId, result.Out()))) result.Reset();
  return result;
}

/// The module's count of live component objects and of class-factory locks; the library may be unloaded only while
/// it is 0. Each loaded image that carries this layer has its own, as each module has.
std::atomic<std::int32_t>& ModuleLockCount();

/// The reference-counted base of every component object: its own (non-delegating) unknown, its controlling unknown
/// for aggregation, its share of ModuleLockCount, and two tear-offs: class information, and error information for a
/// class that supports it.
///
/// The base is not itself an IUnknown: a derived object also carries interfaces whose QueryInterface, AddRef and
/// Release must reach the controlling unknown (the outer object when aggregated), while the object's own unknown must
/// not; one class cannot give the same three names two meanings, so the own unknown is a small member that forwards
/// to the Internal operations. The last release is decided on the value that the atomic decrement returns, so two
/// releases at once destroy the object once.
class ComObjectBase {
 public:
  explicit ComObjectBase(IUnknown* outer);
  virtual ~ComObjectBase();
  /// Copies carry the source's controlling unknown and count over, and count in ModuleLockCount like any live object.
  ComObjectBase(const ComObjectBase& other);
  ComObjectBase& operator=(const ComObjectBase& other);

  /// IUnknown (the own unknown), IComponentClassInfo (a new tear-off per request), ISupportErrorInfo (likewise, when
  /// SupportsErrorInfo answers true); NoInterface for the rest.
  virtual Status InternalQueryInterface(const InterfaceId& iid, void** out);
  std::uint32_t InternalAddRef();
  std::uint32_t InternalRelease();
  virtual std::string_view GetClassName() const { return "Unknown"; }
  /// A class that has no identifier of its own answers NotImplemented and writes nothing.
  virtual Status GetClassID(ClassId* out) const;
  /// Runs once, just before the last release destroys the object.
  virtual void OnLastRelease() {}
  /// Whether the object hands out ISupportErrorInfo. No tool of the library does.
  virtual bool SupportsErrorInfo() const { return false; }

  /// The object's own unknown, as handed out for IUnknown.
  IUnknown* OwnUnknown() { return &own_; }
  /// The outer object's unknown when aggregated, else the own unknown. Not counted.
  IUnknown* ControllingUnknown() const { return controlling_; }
  std::int32_t ReferenceCount() const { return count_.load(); }

 private:
  class OwnUnknownPart final : public IUnknown {
   public:
    explicit OwnUnknownPart(ComObjectBase& owner) : owner_(&owner) {}
    Status QueryInterface(const InterfaceId& iid, void** out) override {
      return owner_->InternalQueryInterface(iid, out);
    }
    std::uint32_t AddRef() override { return owner_->InternalAddRef(); }
    std::uint32_t Release() override { return owner_->InternalRelease(); }
    ComObjectBase* owner_;
  };
  OwnUnknownPart own_;
  IUnknown* controlling_;
  std::atomic<std::int32_t> count_{1};
};

}  // namespace mbx::host
