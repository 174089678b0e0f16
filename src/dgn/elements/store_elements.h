#pragma once

// Store elements: application data kept as a header (type 39) over components (type 38). The library reads a few
// fixed words and keeps every other byte of the record as read.

#include <array>
#include <string>
#include <vector>

#include "dgn/elements/control_elements.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

class DgnStoreComponent;
class DgnStoreHeader;

/// The fixed words of a component; the last five are in the record only when the selector is 0.
struct DgnStoreComponentFields {
  std::uint32_t compLong1 = 0;
  std::uint32_t compSelector = 0;
  std::array<std::uint32_t, 5> compLongs{};
  template <class Archive>
  void Fields(Archive& a) {
    a(compLong1, compSelector);
    if (compSelector == 0) a(compLongs);
  }
};

struct StoreHeaderBody {
  std::uint32_t count = 0;
  std::uint32_t storeLong1 = 0;
  std::array<std::uint8_t, 4> signature{};
  std::array<std::uint32_t, 4> storeLongs{};
  template <class Archive>
  void Fields(Archive& a) {
    a(count, storeLong1, signature, storeLongs);
  }
};

class DgnStoreComponentInterface : public ControlInterface {
 public:
  /// The raw bytes after the fixed words; changing them makes the next save write the record anew.
  virtual std::vector<std::uint8_t>& GetData() = 0;
  virtual DgnStoreComponentFields& GetStoreComponentFields() = 0;
};

class DgnStoreHeaderInterface : public ControlInterface {
 public:
  virtual std::vector<std::uint8_t>& GetData() = 0;
};

class DgnStoreComponentCompanion final : public ElementCompanion<DgnStoreComponent, DgnStoreComponentInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  std::vector<std::uint8_t>& GetData() override;
  DgnStoreComponentFields& GetStoreComponentFields() override;
};

class DgnStoreHeaderCompanion final : public ElementCompanion<DgnStoreHeader, DgnStoreHeaderInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  std::vector<std::uint8_t>& GetData() override;
};

/// Types 38 and 39 have no clone: what their bytes mean is the application's, so a copy could not be kept valid.
class DgnStoreComponent final
    : public RecordKind<DgnStoreComponent, DgnElement, DgnStoreComponentCompanion, DgnStoreComponentFields> {
 public:
  static constexpr std::uint16_t kType = 38;
  DgnStoreComponent() : RecordKind(kType) { SetFlagBits(element_flag::kNonModel); }
  DgnElement* Clone(DgnDocument*, bool) const override { return nullptr; }
  void Dump(const LineCallback& line) const override;
  std::vector<std::uint8_t>& Data() {
    DropReadRecord();
    return extra_;
  }
};

class DgnStoreHeader final : public RecordKind<DgnStoreHeader, DgnElement, DgnStoreHeaderCompanion, StoreHeaderBody> {
 public:
  static constexpr std::uint16_t kType = 39;
  DgnStoreHeader() : RecordKind(kType) { SetFlagBits(element_flag::kNonModel); }
  DgnElement* Clone(DgnDocument*, bool) const override { return nullptr; }
  void Dump(const LineCallback& line) const override;
  /// The signature as text, ending at its first zero byte.
  std::string Signature() const;
  std::vector<std::uint8_t>& Data() {
    DropReadRecord();
    return extra_;
  }
  void AfterRead() { SetComponentCount(body_.count); }
  void BeforeSizing() { body_.count = GetComponentCount(); }
};

}  // namespace mbx::dgn::elements
