#pragma once

// Line-style tables: name entries (table kind 7) give a style number its name, definition entries (kind 8) hold a
// style's definition as a run of bytes and a run of 8-byte items.
//
// Both read, write and size their record through one field list, so the stored counts are the lengths of the arrays
// written after them; keeping the body as bytes with accessors over it would let a count and its array drift apart.
// An entry made in memory joins its table at the first recompute after the drawing has the table's header; entries
// read from a file stay where the file put them.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

/// A line-style name holds at most this many characters before its terminator.
inline constexpr std::size_t kLineStyleNameLimit = 63;
using LineStyleName = std::array<std::uint16_t, 64>;  // 16-bit characters, zero-terminated
/// The UTF-8 text of a zero-terminated 16-bit name, cut at the limit.
std::string LineStyleNameText(const LineStyleName& name);
/// `text` as a zero-terminated 16-bit name, cut at the limit; the units after the terminator are zero.
LineStyleName LineStyleNameUnits(std::string_view text);

/// A name entry's record bytes 36-227.
struct LineStyleNameBody {
  std::array<std::uint32_t, 2> words1{};
  std::array<std::uint16_t, 4> shorts1{};
  std::array<std::uint32_t, 8> words2{};
  std::array<std::uint32_t, 2> words3{};
  std::array<std::uint16_t, 2> shorts2{};
  std::int32_t styleNumber = 0;
  LineStyleName name{};
  template <class Archive>
  void Fields(Archive& a) {
    a(words1, shorts1, words2, words3, shorts2, styleNumber, name);
  }
};

/// A definition entry's record from byte 36: the fixed part, then `byteCount` bytes and `itemCount` 8-byte items.
/// A recompute sets `byteCount` and `itemBytes` from the arrays; `itemCount` is the caller's.
struct LineStyleDefinitionBody {
  std::array<std::uint32_t, 8> words{};
  std::array<std::uint16_t, 2> shorts{};
  LineStyleName name{};
  std::uint16_t itemCount = 0;
  std::uint16_t itemBytes = 0;
  std::uint16_t byteCount = 0;
  std::uint16_t spare = 0;
  std::vector<std::uint8_t> definitionBytes;
  std::vector<std::uint64_t> definitionItems;
  template <class Archive>
  void Fields(Archive& a) {
    a(words, shorts, name, itemCount, itemBytes, byteCount, spare);
    a(Sized<std::uint8_t>{definitionBytes, byteCount});
    a(Sized<std::uint64_t>{definitionItems, itemCount});
  }
};

class DgnLineStyleNameEntry;
class DgnLineStyleDefEntry;

class DgnLineStyleNameEntryCompanion final : public ElementCompanion<DgnLineStyleNameEntry, ControlInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  /// The entry's fields, to read and write in place.
  LineStyleNameBody& GetNameData();
  std::string GetName() const;
  void SetName(std::string_view text);
};

class DgnLineStyleDefEntryCompanion final : public ElementCompanion<DgnLineStyleDefEntry, ControlInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  /// The entry's fields and arrays, to read and write in place.
  LineStyleDefinitionBody& GetDefinitionData();
};

/// What both entries share: the table kind they join, where in it, and when.
template <class Kind, class Companion, class Body, std::uint32_t kTableKind>
class DgnLineStyleEntry : public RecordKind<Kind, DgnElement, Companion, Body> {
 public:
  static constexpr std::uint16_t kType = 95;
  void AfterRead() { attached_ = true; }
  void CountComponents() override {
    DgnLineStyleEntry::RecordKind::CountComponents();
    AttachToTable();
  }
  void WriteHeader(ByteWriter& out) override {
    CountComponents();
    DgnLineStyleEntry::RecordKind::WriteHeader(out);
  }
  bool IsAttached() const { return attached_; }
  /// Entries are not copied: a table holds each style once.
  DgnElement* Clone(DgnDocument*, bool) const override { return nullptr; }

 protected:
  DgnLineStyleEntry() : DgnLineStyleEntry::RecordKind(kType) {
    this->SetLevel(kTableKind);
    this->SetFlagBits(element_flag::kNonModel);
  }

 private:
  // A name becomes its table's first entry, a definition its last.
  void AttachToTable() {
    DgnDocument* document = this->GetDocument();
    if (attached_ || document == nullptr) return;
    DgnElement* header = document->FindTableHeader(kTableKind);
    if (header == nullptr || header == this) return;
    attached_ = true;
    header->AppendComponent(this);
    if constexpr (kTableKind == 7) this->InsertAfter(header);
  }

  bool attached_ = false;
};

class DgnLineStyleNameEntry final
    : public DgnLineStyleEntry<DgnLineStyleNameEntry, DgnLineStyleNameEntryCompanion, LineStyleNameBody, 7> {
 public:
  /// The style's name as UTF-8, at most 63 characters.
  std::string GetName() const { return LineStyleNameText(body_.name); }
  /// Stores `text` as the name, cut to 63 characters and terminated; the other fields stay.
  void SetName(std::string_view text) { MutableBody().name = LineStyleNameUnits(text); }
  void Dump(const LineCallback& line) const override;
};

class DgnLineStyleDefEntry final
    : public DgnLineStyleEntry<DgnLineStyleDefEntry, DgnLineStyleDefEntryCompanion, LineStyleDefinitionBody, 8> {
 public:
  void BeforeSizing();
  void Dump(const LineCallback& line) const override;
};

}  // namespace mbx::dgn::elements
