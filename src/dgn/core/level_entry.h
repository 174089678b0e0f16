#pragma once

// A level (layer) of a drawing: its number, flags and symbology, with its name and description held as string
// linkages. The document indexes entries by level number; graphic elements consult theirs to be hidden or to resolve
// by-level colours.

#include <cstdint>
#include <string>

#include "dgn/core/companion.h"
#include "dgn/core/element.h"

namespace mbx::dgn {

namespace level_flag {
inline constexpr std::uint16_t kOn = 0x0020;
inline constexpr std::uint16_t kPlotted = 0x0040;
inline constexpr std::uint16_t kFrozen = 0x4000;
inline constexpr std::uint16_t kLocked = 0x1010;
inline constexpr std::uint16_t kFromV7 = 0x0060;
}  // namespace level_flag

/// Record bytes 36-107 of a level entry, in order.
struct DgnLevelData {
  std::uint32_t levelNumber = 0;
  std::uint32_t word40 = 0xFFFFFFFF;
  std::uint16_t word44 = 2;
  std::uint16_t levelFlags = 0x026F;
  std::uint32_t word48 = 0xFFFFFFFF;
  std::array<std::uint32_t, 4> words52{};
  std::uint32_t lineStyle = 0;
  std::uint32_t lineWeight = 0;
  std::uint32_t colour = 1;
  std::array<std::uint32_t, 4> words80{};
  std::uint32_t levelNumberCopy = 0;
  std::array<std::uint32_t, 2> words100{};

  template <class Archive>
  void Fields(Archive& a) {
    a(levelNumber, word40, word44, levelFlags, word48, words52, lineStyle, lineWeight, colour, words80, levelNumberCopy,
      words100);
  }
};

class DgnLevelEntry final : public DgnElement {
 public:
  static constexpr std::uint16_t kType = 95;
  DgnLevelEntry();

  static DgnLevelEntry* Create(DgnDocument& document, std::uint32_t list, std::uint32_t model);

  void ReadHeader(ByteCursor& record) override;
  /// Registers the entry, renews its string linkages and sizes, and attaches it to the level table header once.
  void CountComponents() override;
  void WriteHeader(ByteWriter& out) override;
  void Dump(const LineCallback& line) const override;

  std::uint16_t GetLevelFlags() const override { return data_.levelFlags; }
  void SetLevelFlags(std::uint16_t flags) {
    data_.levelFlags = flags;
    DropReadRecord();
  }
  const std::string& GetName() const { return name_; }
  void SetName(std::string name) {
    name_ = std::move(name);
    DropReadRecord();
  }
  const std::string& GetDescription() const { return description_; }
  void SetDescription(std::string description) {
    description_ = std::move(description);
    DropReadRecord();
  }
  /// The level data block; writing through it changes what is saved (callers then recompute).
  DgnLevelData& GetLevelData() {
    DropReadRecord();
    return data_;
  }
  const DgnLevelData& LevelData() const { return data_; }

 private:
  DgnLevelData data_;
  std::vector<std::uint8_t> extra_;  // bytes past the known fields, kept as read
  bool attached_ = false;
  std::string name_;
  std::string description_;
};

class DgnLevelEntryInterface : public ElementInterfaceBase {
 public:
  virtual bool NonGraphicQuery() const = 0;
  virtual std::uint16_t GetLevelFlagsWord() const = 0;
  virtual void SetLevelFlags(std::uint16_t flags) = 0;
  virtual const std::string& GetName() const = 0;
  virtual const std::string& GetDescription() const = 0;
  virtual DgnLevelData& GetLevelData() = 0;
};

class DgnLevelEntryCompanion final : public ElementCompanion<DgnLevelEntry, DgnLevelEntryInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  std::uint16_t GetLevelFlagsWord() const override { return Element().GetLevelFlags(); }
  void SetLevelFlags(std::uint16_t flags) override { Element().SetLevelFlags(flags); }
  const std::string& GetName() const override { return Element().GetName(); }
  const std::string& GetDescription() const override { return Element().GetDescription(); }
  DgnLevelData& GetLevelData() override { return Element().GetLevelData(); }
};

/// One entry per level 0-63 of a V7 level symbology element, placed before `before`.
void DgnCreateV7LevelEntries(DgnDocument& document, std::span<const std::uint8_t> element, DgnElement* before);
/// Names the entries from a V7 level name table.
void DgnReadV7LevelNames(DgnDocument& document, std::span<const std::uint8_t> element);

}  // namespace mbx::dgn
