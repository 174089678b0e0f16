#pragma once

// Tag set definitions (type 39 signed "teSt"; V7 type 66 on level 24): the names, prompts, value types and defaults
// of the tags of one set. Attribute tags find their definition here by tag id.
//
// The definitions block and its checksum are derived data, rebuilt from the definitions at every recompute; a
// block kept from the read would go stale as soon as a definition is added or removed.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dgn/elements/control_elements.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

class DgnTagSetDefinition;

/// Value types of tags and of their definitions.
namespace tag_value {
inline constexpr std::uint16_t kString = 1;
inline constexpr std::uint16_t kShort = 2;
inline constexpr std::uint16_t kInteger = 3;
inline constexpr std::uint16_t kDouble = 4;
inline constexpr std::uint16_t kBinary = 5;
}  // namespace tag_value

/// One tag of a set. Texts are the drawing's 8-bit characters.
struct DgnTagDefinition {
  std::string name;
  std::string prompt;
  /// Type 1: the text and its terminating zero; 2, 3, 4: 2, 4 or 8 bytes; otherwise empty.
  std::vector<std::uint8_t> defaultValue;
  std::uint16_t tagId = 0;
  std::uint16_t valueType = 0;
  /// Type 1: the default text's length without its zero; 2, 4 or 8 for types 2-4; else 0.
  std::uint16_t defaultSize = 0;
  std::uint16_t flags = 0;
  std::uint8_t keptByte = 0;
};

/// Record bytes 40-63.
struct DgnTagSetData {
  std::uint32_t keptLong = 0;
  std::array<std::uint8_t, 4> signature{'t', 'e', 'S', 't'};
  std::uint32_t keptLong2 = 3969;
  std::uint32_t checksum = 0;
  std::uint32_t allocatedSize = 0;
  std::uint32_t usedSize = 0;
};

struct TagSetBody {
  std::uint32_t count = 0;
  DgnTagSetData data;
  std::vector<std::uint8_t> block;  // the definitions as stored
  template <class Archive>
  void Fields(Archive& a) {
    a(count, data.keptLong, data.signature, data.keptLong2, data.checksum, data.allocatedSize, data.usedSize);
    a(Sized<std::uint8_t>{block, data.usedSize});
  }
};

class DgnTagSetDefinitionInterface : public ControlInterface {
 public:
  virtual DgnTagSetData& GetTagSetData() = 0;
  /// The set's name (8-bit characters).
  virtual const std::string& GetSetName() const = 0;
  /// The definition at `cursor`, which then moves on; null past the last. Start with 0.
  virtual const DgnTagDefinition* GetNextTagDefinition(std::uint32_t& cursor) const = 0;
  virtual const DgnTagDefinition* FindTagDefinition(std::uint16_t tagId) const = 0;
  /// Tag id 0xffff numbers the new definition by its place (from 1). `defaultValue` is the text (type 1) or the
  /// value's bytes.
  virtual const DgnTagDefinition* AddTagDefinition(std::uint16_t valueType, std::uint16_t tagId, std::uint16_t flags,
                                                   std::string_view name, std::string_view prompt,
                                                   std::span<const std::uint8_t> defaultValue) = 0;
  virtual bool RemoveTagDefinition(const DgnTagDefinition* definition) = 0;
};

class DgnTagSetDefinitionCompanion final : public ElementCompanion<DgnTagSetDefinition, DgnTagSetDefinitionInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  DgnTagSetData& GetTagSetData() override;
  const std::string& GetSetName() const override;
  const DgnTagDefinition* GetNextTagDefinition(std::uint32_t& cursor) const override;
  const DgnTagDefinition* FindTagDefinition(std::uint16_t tagId) const override;
  const DgnTagDefinition* AddTagDefinition(std::uint16_t valueType, std::uint16_t tagId, std::uint16_t flags,
                                           std::string_view name, std::string_view prompt,
                                           std::span<const std::uint8_t> defaultValue) override;
  bool RemoveTagDefinition(const DgnTagDefinition* definition) override;
};

/// A complex header without components of its own kind. Tag sets are not copied: Clone answers null.
class DgnTagSetDefinition final
    : public RecordKind<DgnTagSetDefinition, DgnElement, DgnTagSetDefinitionCompanion, TagSetBody> {
 public:
  static constexpr std::uint16_t kType = 39;
  DgnTagSetDefinition();
  DgnElement* Clone(DgnDocument*, bool) const override { return nullptr; }
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void AfterRead();
  void BeforeSizing();

  const std::string& GetSetName() const { return setName_; }
  void SetSetName(std::string name);
  const std::vector<std::unique_ptr<DgnTagDefinition>>& Definitions() const { return definitions_; }
  const DgnTagDefinition* GetNextTagDefinition(std::uint32_t& cursor) const;
  const DgnTagDefinition* FindTagDefinition(std::uint16_t tagId) const;
  const DgnTagDefinition* AddTagDefinition(std::uint16_t valueType, std::uint16_t tagId, std::uint16_t flags,
                                           std::string_view name, std::string_view prompt,
                                           std::span<const std::uint8_t> defaultValue);
  bool RemoveTagDefinition(const DgnTagDefinition* definition);
  DgnTagSetData& MutableSetData() { return MutableBody().data; }
  /// The definitions block as the next write stores it.
  std::vector<std::uint8_t> BuildBlock() const;

 private:
  void ReadV7Attributes(std::span<const std::uint8_t> element);

  std::string setName_;
  std::vector<std::unique_ptr<DgnTagDefinition>> definitions_;  // held apart: callers keep pointers
};

/// XOR of the block as little-endian 32-bit words, the last completed with zeros.
std::uint32_t TagBlockChecksum(std::span<const std::uint8_t> block);

}  // namespace mbx::dgn::elements
