#pragma once

// Views: a view group (type 97) holds the view specifications (type 98), each holding the level mask (type 99) of
// its view. The iterators' level filter asks a mask whether a level is on.

#include <array>
#include <vector>

#include "dgn/core/element_iterator.h"
#include "dgn/elements/control_elements.h"

namespace mbx::dgn::elements {

struct ViewGroupBody {
  std::uint32_t count = 0;
  std::array<std::uint32_t, 4> groupWords{65536, 64, 0, 0};
  std::uint32_t groupWord4 = 2;
  std::array<std::uint32_t, 28> groupTail{};
  template <class A>
  void Fields(A& a) {
    a(count, groupWords, groupWord4, groupTail);
  }
};

struct ViewSpecBody {
  std::uint32_t count = 0;
  std::uint32_t specWord0 = 0;
  std::array<double, 9> rotation{};
  std::array<double, 2> screenOrigin{};
  std::array<double, 2> screenSize{1, 1};
  std::array<double, 3> viewMinimum{};
  std::array<double, 3> viewDelta{100000, 100000, 0};
  std::array<double, 3> specDoubles1{};
  std::array<double, 3> specDoubles2{};
  std::array<std::uint16_t, 4> specShorts{};
  std::uint32_t viewFlags = 0x0381B8DC;
  std::uint32_t viewFlags2 = 600;
  std::uint32_t viewFlags3 = 0;
  std::uint16_t specShort4 = 0;
  std::uint16_t valid = 1;
  std::uint16_t viewNumber = 0;
  std::uint16_t specShort5 = 0;
  std::uint32_t viewTag = 0;
  std::uint32_t specWord6 = 0;
  std::int32_t viewDepth = 0;
  double viewParameter = 0;
  std::array<double, 2> specDoubles3{};
  template <class A>
  void Fields(A& a) {
    a(count, specWord0, rotation, screenOrigin, screenSize, viewMinimum, viewDelta, specDoubles1, specDoubles2);
    a(specShorts, viewFlags, viewFlags2, viewFlags3, specShort4, valid, viewNumber, specShort5, viewTag, specWord6,
      viewDepth, viewParameter, specDoubles3);
  }
};

struct LevelMaskBody {
  std::array<std::uint16_t, 3> maskWords{};
  std::uint16_t viewNumber = 0;
  std::uint64_t maskValue = 0;
  std::uint32_t levelCount = 0;
  std::vector<std::uint8_t> maskBits;
  template <class A>
  void Fields(A& a) {
    a(maskWords, viewNumber, maskValue, levelCount);
    a(Sized<std::uint8_t>{maskBits, (static_cast<std::size_t>(levelCount) + 7) / 8});
  }
};

/// What a view shows: the centre and extent of its volume (units of resolution) and its rotation, row by row.
struct DgnViewGeometry {
  Point3d center;
  Point3d extent;
  std::array<double, 2> unused{};  // always 0
  std::array<double, 9> rotation{};
};

class DgnLevelMask;

/// The field blocks below are handed out for reading and writing in place; handing one out drops the record as read,
/// so what the caller writes is saved.
template <class Kind>
class DgnViewGroupCompanion final : public ElementCompanion<Kind, ControlInterface> {
 public:
  using ElementCompanion<Kind, ControlInterface>::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  ViewGroupBody& GetGroupData() { return this->Element().MutableBody(); }
};

template <class Kind>
class DgnViewSpecCompanion final : public ElementCompanion<Kind, ControlInterface> {
 public:
  using ElementCompanion<Kind, ControlInterface>::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  bool IsValid() const { return this->Element().IsValid(); }
  std::uint16_t GetViewNumber() const { return this->Element().GetViewNumber(); }
  void GetViewGeometry(DgnViewGeometry& geometry) const { this->Element().GetViewGeometry(geometry); }
  ViewSpecBody& GetViewData() { return this->Element().MutableBody(); }
  /// The companion of the view's level mask, or null.
  CompanionRoot* GetLevelMaskCompanion() const { return this->Element().GetLevelMaskCompanion(); }
  std::uint32_t GetViewTag() const { return this->Element().GetViewTag(); }
};

template <class Kind>
class DgnLevelMaskCompanion final : public ElementCompanion<Kind, ControlInterface> {
 public:
  using ElementCompanion<Kind, ControlInterface>::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  LevelMaskBody& GetMaskData() { return this->Element().MutableBody(); }
  std::uint16_t GetViewNumber() const { return this->Element().GetViewNumber(); }
  bool IsLevelOn(std::uint32_t level) const { return this->Element().IsLevelOn(level); }
  void SetLevelOn(std::uint32_t level, bool on) { this->Element().SetLevelOn(level, on); }
};

class DgnViewGroup final
    : public RecordKind<DgnViewGroup, DgnElement, DgnViewGroupCompanion<DgnViewGroup>, ViewGroupBody> {
 public:
  static constexpr std::uint16_t kType = 97;
  DgnViewGroup() : RecordKind(kType) { SetFlagBits(element_flag::kNonModel); }
  void AfterRead() { SetComponentCount(body_.count); }
  void BeforeSizing() { body_.count = GetComponentCount(); }
  void Dump(const LineCallback& line) const override;
};

class DgnViewSpec final : public RecordKind<DgnViewSpec, DgnElement, DgnViewSpecCompanion<DgnViewSpec>, ViewSpecBody>,
                          public ViewSpecQuery {
 public:
  static constexpr std::uint16_t kType = 98;
  /// The bit of the view flags that shows the view.
  static constexpr std::uint32_t kVisible = 0x80;
  DgnViewSpec() : RecordKind(kType) { SetFlagBits(element_flag::kNonModel); }
  void AfterRead() { SetComponentCount(body_.count); }
  void BeforeSizing() { body_.count = GetComponentCount(); }
  bool IsInUse() const override { return body_.valid != 0; }
  std::uint16_t ViewNumber() const override { return body_.viewNumber; }
  bool IsValid() const { return body_.valid != 0; }
  std::uint16_t GetViewNumber() const { return body_.viewNumber; }
  std::uint32_t GetViewTag() const { return body_.viewTag; }
  /// The centre of the view volume is its low corner plus half its extent turned by the view's rotation.
  void GetViewGeometry(DgnViewGeometry& geometry) const;
  /// The first level mask among the view's components, or null.
  DgnLevelMask* GetLevelMask() const;
  CompanionRoot* GetLevelMaskCompanion() const;
  void Dump(const LineCallback& line) const override;
};

class DgnLevelMask final
    : public RecordKind<DgnLevelMask, DgnElement, DgnLevelMaskCompanion<DgnLevelMask>, LevelMaskBody>,
      public LevelTest {
 public:
  static constexpr std::uint16_t kType = 99;
  DgnLevelMask() : RecordKind(kType) { SetFlagBits(element_flag::kNonModel); }
  DgnLevelMask(std::uint16_t view, std::uint32_t levelCount, std::span<const std::uint8_t> bits);
  /// The create contract, with a mask of `levelCount` levels for `view` taken from `bits`.
  static DgnLevelMaskCompanion<DgnLevelMask>* CreateWithMask(DgnDocument& document, std::uint32_t list,
                                                             std::uint32_t model, std::uint16_t view,
                                                             std::uint32_t levelCount,
                                                             std::span<const std::uint8_t> bits);
  void ReadV7Header(ByteCursor& element) override;
  /// True for level 0, for a level above the mask's count and when the mask holds no bits; else the level's bit.
  bool IsLevelOn(std::uint32_t level) const override;
  void SetLevelOn(std::uint32_t level, bool on);
  std::uint16_t GetViewNumber() const { return body_.viewNumber; }
  void Dump(const LineCallback& line) const override;
};

}  // namespace mbx::dgn::elements
