#pragma once

// Control kinds: the file header, table headers and entries, views, application and group data.
//
// Most of them carry data the library does not interpret; they keep it as read and write it back, and differ only
// in their type, the level that names their table and the look-ups they feed.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dgn/core/document.h"
#include "dgn/elements/element_kind.h"
#include "dgn/elements/line_style_entries.h"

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

/// The name of a table kind, as dumps print it.
const char* TableKindName(std::uint32_t kind);
/// The name of the kind of application data that a level holds, as dumps print it; "?" for a level of no kind.
const char* ApplicationDataKindName(std::uint32_t level);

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
    // A V7 element's data begins with four words that a V8 record does not carry: its colour table stands at byte
    // 38 of the element in both forms.
    if constexpr (Tag::kType == 5) TakeColourTable(10);
    // Its sizes are those of the record that holds this data, not of the V7 element's words.
    this->SetSizes(DgnCarriedControl::RecordKind::FixedSize() - 4 + this->extra_.size());
  }
  /// A table header counts its components in the first word of its body; the group data of level 1 is the
  /// drawing's colour table (256 entries of three bytes, two bytes into the data).
  void AfterRead() {
    if ((this->GetFlags() & element_flag::kComplexHeader) != 0 && this->extra_.size() >= 4) {
      ByteCursor count(this->extra_);
      this->SetComponentCount(count.U32());
    }
    if constexpr (Tag::kType == 5) TakeColourTable(2);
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
  /// Application data and group data are carried, not copied: a clone of either is none.
  DgnElement* Clone(DgnDocument* document, bool move) const override {
    if constexpr (Tag::kType == 5 || Tag::kType == 66) return nullptr;
    return DgnCarriedControl::RecordKind::Clone(document, move);
  }
  void Dump(const LineCallback& line) const override {
    char text[256];
    if constexpr (Tag::kType == 5) {  // one line, without the common ones
      std::snprintf(text, sizeof text, "Group Data Block - level: %u", this->GetLevel());
      line(text);
      line(nullptr);
      return;
    } else if constexpr (Tag::kType == 66) {
      std::snprintf(text, sizeof text, "Application Data - level %u %s", this->GetLevel(),
                    ApplicationDataKindName(this->GetLevel()));
    } else {
      std::snprintf(text, sizeof text, "%s - level %u %s", Tag::kType == 95 ? "Table Entry" : "Table Header",
                    this->GetLevel(), TableKindName(this->GetLevel()));
    }
    line(text);
    DgnElement::Dump(line);
    line(nullptr);
  }

 private:
  /// The group data of level 1 gives its document the colour table (768 bytes) standing `at` bytes into its data.
  void TakeColourTable(std::size_t at) requires(Tag::kType == 5) {
    if (this->GetLevel() != 1 || this->extra_.size() < at + 768) return;
    if (DgnDocument* document = this->GetDocument()) {
      document->SetColourTable(std::span<const std::uint8_t>(this->extra_).subspan(at, 768));
    }
  }
};

struct TableHeaderTag {
  static constexpr std::uint16_t kType = 96;
  static constexpr std::uint32_t kLevel = 0;
  static constexpr bool kNonModel = true;
};
struct TableEntryTag {
  static constexpr std::uint16_t kType = 95;
  static constexpr std::uint32_t kLevel = 0;
  static constexpr bool kNonModel = true;
};
struct ApplicationDataTag {
  static constexpr std::uint16_t kType = 66;
  static constexpr std::uint32_t kLevel = 0;
  static constexpr bool kNonModel = false;
};
struct GroupDataTag {
  static constexpr std::uint16_t kType = 5;
  static constexpr std::uint32_t kLevel = 0;
  static constexpr bool kNonModel = true;
};

using DgnTableHeader = DgnCarriedControl<TableHeaderTag>;
using DgnTableEntry = DgnCarriedControl<TableEntryTag>;
using DgnApplicationData = DgnCarriedControl<ApplicationDataTag>;

/// Type 57 application data: twelve kept bytes, a subtype, two more fields for subtype 2, then the data. The library
/// does not interpret it; it keeps every byte and writes them back.
///
/// Subtypes 1, 2 and 3 have fixed records of 138, 230 and 66 bytes: a save writes their data block at that size
/// (a shorter block padded with zeros), and leaves out, counted, an element whose data no longer fits. Every other
/// subtype, and an element read from a V7 file, is written with the data it holds.
class DgnType57AppData;
class DgnType57AppDataInterface : public ControlInterface {
 public:
  /// The data after the fixed fields; writing it changes what is saved.
  virtual std::vector<std::uint8_t>& GetData() = 0;
  virtual std::int16_t GetSubtype() const = 0;
  virtual void SetSubtype(std::int16_t subtype) = 0;
};
class DgnType57AppDataCompanion final : public ElementCompanion<DgnType57AppData, DgnType57AppDataInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  std::vector<std::uint8_t>& GetData() override;
  std::int16_t GetSubtype() const override;
  void SetSubtype(std::int16_t subtype) override;
};

class DgnType57AppData final : public ElementKind<DgnType57AppData, DgnElement, DgnType57AppDataCompanion> {
 public:
  static constexpr std::uint16_t kType = 57;
  /// Twelve kept bytes stand before the subtype, at this byte of a V8 record.
  static constexpr std::size_t kPrefixSize = 12;
  static constexpr std::size_t kSubtypeAt = kElementHeaderSize + kPrefixSize;
  DgnType57AppData();

  void ReadHeader(ByteCursor& record) override;
  void ReadV7Header(ByteCursor& element) override;
  void CountComponents() override;
  void WriteHeader(ByteWriter& out) override;
  void Dump(const LineCallback& line) const override;
  std::optional<DgnUnwritten> WhyUnwritten() const override;
  /// Carried, not copied: a clone is none.
  DgnElement* Clone(DgnDocument*, bool) const override { return nullptr; }

  std::vector<std::uint8_t>& GetData() {
    DropReadRecord();
    return data_;
  }
  const std::vector<std::uint8_t>& Data() const { return data_; }
  /// -1 in a new element.
  std::int16_t GetSubtype() const { return subtype_; }
  void SetSubtype(std::int16_t subtype) {
    DropReadRecord();
    subtype_ = subtype;
  }
  /// The fields that only subtype 2 stores; kept as they are for every other subtype.
  std::uint32_t ExtraLong() const { return extraLong_; }
  std::uint16_t ExtraWord() const { return extraWord_; }
  void SetExtras(std::uint32_t extraLong, std::uint16_t extraWord) {
    DropReadRecord();
    extraLong_ = extraLong;
    extraWord_ = extraWord;
  }
  /// The size in words (esize and words to attributes) of a subtype's fixed V8 record; none for subtypes without one.
  static std::optional<std::uint32_t> FixedWords(std::int16_t subtype);
  void CopyOwnFields(const DgnType57AppData& source);

 private:
  /// The kept bytes, the subtype and the fields of subtype 2, which both file versions store in this order.
  void ReadFixedFields(ByteCursor& cursor);
  std::size_t FieldsSize() const;
  /// The bytes of the data block a save writes: the data padded to a fixed record, else the data.
  std::size_t DataBlockSize() const;

  std::vector<std::uint8_t> data_;
  std::int16_t subtype_ = -1;
  std::array<std::uint8_t, kPrefixSize> prefix_{};
  std::uint32_t extraLong_ = 0;
  std::uint16_t extraWord_ = 0;
};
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
  /// Stores the number sign-extended: -2 is kept as the 32-bit -2.
  virtual void SetFontNumber(std::int16_t number) = 0;
};
class DgnFontTableEntryCompanion final : public ElementCompanion<DgnFontTableEntry, DgnFontTableEntryInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  std::uint16_t GetFontNumber() const override;
  std::string GetName() const override;
  void SetFontNumber(std::int16_t number) override;
};

/// The drawing finds a font's name through the first entry of its number; an entry's number and name are read
/// where it stands whenever the look-up is rebuilt, so an entry is known to the look-up only once it is in the drawing.
class DgnFontTableEntry final
    : public RecordKind<DgnFontTableEntry, DgnElement, DgnFontTableEntryCompanion, FontEntryBody>,
      public FontEntryQuery {
 public:
  static constexpr std::uint16_t kType = 95;
  DgnFontTableEntry();
  /// A new entry of `document` with the next element id, in no run yet: the caller appends it to the drawing.
  static DgnFontTableEntryCompanion* Create(DgnDocument& document, std::uint32_t list, std::uint32_t model);
  void AfterRead();
  std::string Name() const;
  /// The fields for writing in place; the drawing's font look-up follows what is written.
  FontEntryBody& MutableBody();
  std::uint32_t FontNumber() const override { return body_.fontNumber; }
  std::string FontName() const override { return Name(); }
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
  /// A V7 control block has no V8 form: a save leaves it out and counts it.
  std::optional<DgnUnwritten> WhyUnwritten() const override;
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
