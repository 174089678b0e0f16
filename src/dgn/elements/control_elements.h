#pragma once

// Control kinds: the file header, table headers and entries, views, application and group data.
//
// Most of them carry data the library does not interpret; they keep it as read and write it back, and differ only
// in their type, the level that names their table and the look-ups they feed.

#include <string>
#include <vector>

#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

struct NoFields {
  template <class Archive>
  void Fields(Archive&) {}
};

template <class Kind>
class ControlCompanion final : public ElementCompanion<Kind, ControlInterface> {
 public:
  using ElementCompanion<Kind, ControlInterface>::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
};

/// A control kind whose whole body is carried as bytes. `Tag` names the kind.
template <class Tag>
class DgnCarriedControl final
    : public RecordKind<DgnCarriedControl<Tag>, DgnElement, ControlCompanion<DgnCarriedControl<Tag>>, NoFields> {
 public:
  static constexpr std::uint16_t kType = Tag::kType;
  DgnCarriedControl() : DgnCarriedControl::RecordKind(Tag::kType) {
    this->SetLevel(Tag::kLevel);
    if (Tag::kNonModel) this->SetFlagBits(element_flag::kNonModel);
  }
  /// The bytes between the element header and the linkages; writing them changes what is saved.
  std::vector<std::uint8_t>& GetData() {
    this->DropReadRecord();
    return this->extra_;
  }
  const std::vector<std::uint8_t>& Data() const { return this->extra_; }
  void ReadV7Header(ByteCursor& element) override {
    DgnElement::ReadV7Header(element);
    const auto rest = element.Take(element.Remaining());
    this->extra_.assign(rest.begin(), rest.end());
    attached_ = true;
  }
  /// A line-style entry made in memory joins its table at the first recompute after the drawing has the table's
  /// header: a definition as the last entry, a name as the first. Entries read from a file stay where they stand.
  void CountComponents() override {
    DgnCarriedControl::RecordKind::CountComponents();
    if constexpr (kLineStyleEntry) AttachToTable();
  }
  bool IsAttached() const { return attached_; }
  /// A table header counts its components in the first word of its body; the group data of level 1 is the
  /// drawing's colour table (256 entries of three bytes, two bytes into the data).
  void AfterRead() {
    attached_ = true;
    if ((this->GetFlags() & element_flag::kComplexHeader) != 0 && this->extra_.size() >= 4) {
      ByteCursor count(this->extra_);
      this->SetComponentCount(count.U32());
    }
    if constexpr (Tag::kType == 5) {
      if (this->GetLevel() == 1 && this->extra_.size() >= 2 + 768) {
        SetColourTable(std::span<const std::uint8_t>(this->extra_).subspan(2, 768));
      }
    }
  }
  void BeforeSizing() {
    if ((this->GetFlags() & element_flag::kComplexHeader) != 0 && this->extra_.size() >= 4) {
      const std::uint32_t count = this->GetComponentCount();
      for (std::size_t i = 0; i < 4; ++i) this->extra_[i] = static_cast<std::uint8_t>(count >> (8 * i));
    }
  }
  void WriteHeader(ByteWriter& out) override {
    BeforeSizing();
    DgnCarriedControl::RecordKind::WriteHeader(out);
  }
  void Dump(const LineCallback& line) const override {
    line(Tag::kLabel);
    DgnElement::Dump(line);
    line(nullptr);
  }

 private:
  static constexpr bool kLineStyleEntry = Tag::kType == 95 && (Tag::kLevel == 7 || Tag::kLevel == 8);
  void AttachToTable() {
    DgnDocument* document = this->GetDocument();
    if (attached_ || document == nullptr) return;
    DgnElement* header = document->FindTableHeader(Tag::kLevel);
    if (header == nullptr || header == this) return;
    attached_ = true;
    header->AppendComponent(this);
    if constexpr (Tag::kLevel == 7) this->InsertAfter(header);
  }

  bool attached_ = false;
};

struct TableHeaderTag {
  static constexpr std::uint16_t kType = 96;
  static constexpr std::uint32_t kLevel = 0;
  static constexpr bool kNonModel = true;
  static constexpr const char* kLabel = "Table header";
};
struct TableEntryTag {
  static constexpr std::uint16_t kType = 95;
  static constexpr std::uint32_t kLevel = 0;
  static constexpr bool kNonModel = true;
  static constexpr const char* kLabel = "Table entry";
};
struct LineStyleNameTag {
  static constexpr std::uint16_t kType = 95;
  static constexpr std::uint32_t kLevel = 7;
  static constexpr bool kNonModel = true;
  static constexpr const char* kLabel = "Line style name entry";
};
struct LineStyleDefTag {
  static constexpr std::uint16_t kType = 95;
  static constexpr std::uint32_t kLevel = 8;
  static constexpr bool kNonModel = true;
  static constexpr const char* kLabel = "Line style definition entry";
};
struct ApplicationDataTag {
  static constexpr std::uint16_t kType = 66;
  static constexpr std::uint32_t kLevel = 0;
  static constexpr bool kNonModel = false;
  static constexpr const char* kLabel = "Application data";
};
struct Type57Tag {
  static constexpr std::uint16_t kType = 57;
  static constexpr std::uint32_t kLevel = 5;
  static constexpr bool kNonModel = false;
  static constexpr const char* kLabel = "Type 57 application data";
};
struct GroupDataTag {
  static constexpr std::uint16_t kType = 5;
  static constexpr std::uint32_t kLevel = 0;
  static constexpr bool kNonModel = false;
  static constexpr const char* kLabel = "Group data";
};

using DgnTableHeader = DgnCarriedControl<TableHeaderTag>;
using DgnTableEntry = DgnCarriedControl<TableEntryTag>;
using DgnLineStyleNameEntry = DgnCarriedControl<LineStyleNameTag>;
using DgnLineStyleDefEntry = DgnCarriedControl<LineStyleDefTag>;
using DgnApplicationData = DgnCarriedControl<ApplicationDataTag>;
using DgnType57AppData = DgnCarriedControl<Type57Tag>;
using DgnGroupData = DgnCarriedControl<GroupDataTag>;

/// A font number and its name; the document finds font names through these entries.
struct FontEntryBody {
  std::uint32_t leadingWord1 = 0;
  std::uint32_t leadingWord2 = 0;
  std::uint32_t fontNumber = 0xFFFFFFFF;
  std::vector<std::uint16_t> name;  // 16-bit characters as stored
  template <class Archive>
  void Fields(Archive& a) {
    std::uint16_t bytes = static_cast<std::uint16_t>(2 * name.size());
    a(leadingWord1, leadingWord2, fontNumber, bytes);
    a(Sized<std::uint16_t>{name, static_cast<std::size_t>(bytes / 2)});
  }
};

class DgnFontTableEntry;
class DgnFontTableEntryInterface : public ControlInterface {
 public:
  virtual std::uint16_t GetFontNumber() const = 0;
  virtual std::string GetName() const = 0;
};
class DgnFontTableEntryCompanion final : public ElementCompanion<DgnFontTableEntry, DgnFontTableEntryInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  std::uint16_t GetFontNumber() const override;
  std::string GetName() const override;
};

class DgnFontTableEntry final
    : public RecordKind<DgnFontTableEntry, DgnElement, DgnFontTableEntryCompanion, FontEntryBody> {
 public:
  static constexpr std::uint16_t kType = 95;
  DgnFontTableEntry();
  void AfterRead();
  std::string Name() const;
  void Dump(const LineCallback& line) const override;
};

/// The design file's control block: kept as read in V8; in V7 it decides 2D or 3D, units, labels and origin.
class DgnFileHeader;
class DgnFileHeaderInterface : public ControlInterface {
 public:
  virtual std::vector<std::uint8_t>& GetTcbData() = 0;
};
class DgnFileHeaderCompanion final : public ElementCompanion<DgnFileHeader, DgnFileHeaderInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  bool NonGraphicQuery() const override;
  std::vector<std::uint8_t>& GetTcbData() override;
};

class DgnFileHeader final : public RecordKind<DgnFileHeader, DgnElement, DgnFileHeaderCompanion, NoFields>,
                            public FileHeaderQuery {
 public:
  static constexpr std::uint16_t kType = 9;
  DgnFileHeader();
  void AfterRead();
  void ReadV7Header(ByteCursor& element) override;
  void WriteHeader(ByteWriter& out) override;
  void Dump(const LineCallback& line) const override;
  bool Is3d() const { return is3d_; }
  std::vector<std::uint8_t>& TcbData() {
    DropReadRecord();
    return extra_;
  }
  /// The 32-bit word at byte 560 of the control data; 0 when it has none.
  std::uint32_t HeaderWord() const override;
  /// Builds the view group, nine view specifications and their level masks from a V7 control block.
  void ConvertV7Views(ByteCursor& records);

 private:
  bool is3d_ = false;
  bool fromV7_ = false;
};

}  // namespace mbx::dgn::elements
