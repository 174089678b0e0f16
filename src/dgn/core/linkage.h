#pragma once

// Attribute linkages: the self-describing blocks of 16-bit words behind an element's own data.
//
// A linkage that was read and not changed since is written back as the very bytes it was read from. Re-encoding it
// from its decoded fields would be simpler, but real files carry linkages longer than their kind's known fields and
// header words whose size rule differs from the one a writer computes; re-encoding would cut or pad those and so
// alter every record it touched. Only a linkage that a caller created or changed is encoded, and its header then
// states the size of the bytes actually written, with the padding zeroed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_cursor.h"
#include "base/code_page.h"

namespace mbx::dgn {

/// Receives one text line per call (the same shape as the element dumps' callback).
using DumpLineFn = std::function<void(const char* line)>;

/// User-data ids that choose a linkage's kind.
namespace linkage_id {
inline constexpr std::uint16_t kString = 22226;
inline constexpr std::uint16_t kEntityId = 32047;
inline constexpr std::uint16_t kSolidFill = 65;
inline constexpr std::uint16_t kPatternFill = 32040;
inline constexpr std::uint16_t kDependency = 22224;
inline constexpr std::uint16_t kTextStyle = 32980;
/// The database systems of DB links; new links use the first word 3969.
inline constexpr std::array<std::uint16_t, 10> kDbLinks = {32,    3969,  6513,  14664, 14967,
                                                           20312, 22528, 24162, 24721, 29179};
}  // namespace linkage_id

class DgnLinkage;
/// Builds the linkage kind for one whole linkage (header word included) as read. What its kind cannot hold becomes
/// a generic linkage; throws FormatError only for fewer than 8 bytes.
std::unique_ptr<DgnLinkage> ReadLinkage(std::span<const std::uint8_t> bytes);

enum class LinkageKind { Dmrs, String, EntityId, DbLink, SolidFill, PatternFill, Dependency, TextStyle, Generic };

/// Flags byte bits.
inline constexpr std::uint8_t kLinkageUserData = 0x10;
inline constexpr std::uint8_t kLinkageExponentUsed = 0x40;

/// Size in bytes of a linkage whose header word holds `lengthByte` and `flags` (at least 8).
std::size_t LinkageSizeFromHeader(std::uint8_t lengthByte, std::uint8_t flags);

/// Length byte, flags byte and total size in bytes for a user-data linkage with `bodySize` bytes behind its id.
struct LinkageHeader {
  std::uint8_t lengthByte = 0;
  std::uint8_t flags = 0;
  std::size_t size = 0;
};
LinkageHeader ComputeLinkageHeader(std::size_t bodySize, std::uint8_t flags);

/// One linkage. The kinds below add their fields; every setter marks the linkage changed.
class DgnLinkage {
 public:
  virtual ~DgnLinkage() = default;
  DgnLinkage(const DgnLinkage&) = delete;
  DgnLinkage& operator=(const DgnLinkage&) = delete;

  LinkageKind Kind() const { return kind_; }
  std::uint16_t GetUserDataId() const { return userDataId_; }
  /// The flags byte F as it will be written.
  std::uint8_t GetFlags() const;
  /// The length byte L as it will be written.
  std::uint8_t GetLengthByte() const;
  void SetUserDataId(std::uint16_t id);
  void SetFlags(std::uint8_t flags);

  /// Bytes of body behind the user-data id when the linkage is encoded from its fields.
  virtual std::size_t GetBodySize() const = 0;
  /// Bytes this linkage occupies when written.
  std::size_t Size() const;
  /// Appends the whole linkage, header word included.
  void Write(ByteWriter& out) const;
  virtual void Dump(const DumpLineFn& print) const = 0;
  virtual std::unique_ptr<DgnLinkage> Clone() const = 0;
  bool IsDbLink() const { return kind_ == LinkageKind::DbLink; }

  /// The bytes the linkage was read from; empty for one that was created.
  std::span<const std::uint8_t> ReadBytes() const { return read_; }
  /// True when written from its fields: created, or changed since it was read.
  bool IsChanged() const { return changed_; }

  /// Checked cast to a kind; null when the linkage is of another kind.
  template <class T>
  T* As() {
    return kind_ == T::kKind ? static_cast<T*>(this) : nullptr;
  }
  template <class T>
  const T* As() const {
    return kind_ == T::kKind ? static_cast<const T*>(this) : nullptr;
  }

 protected:
  DgnLinkage(LinkageKind kind, std::uint16_t userDataId, std::uint8_t flags);
  void Touch() { changed_ = true; }
  /// Writes the fields behind the user-data id (or, for DMRS, behind the header word).
  virtual void WriteBody(ByteWriter& out) const = 0;
  /// "..., size: 0x%02x, flags: 0x%02x" with the current header.
  std::string HeaderText() const;
  void CopyHeaderFrom(const DgnLinkage& source);
  /// Passes one dump line on, when there is a receiver.
  static void Print(const DumpLineFn& print, const std::string& line) {
    if (print) print(line.c_str());
  }

 private:
  friend std::unique_ptr<DgnLinkage> ReadLinkage(std::span<const std::uint8_t> bytes);
  void KeepReadBytes(std::span<const std::uint8_t> bytes);

  LinkageKind kind_;
  std::uint16_t userDataId_;
  std::uint8_t flags_;
  std::vector<std::uint8_t> read_;
  bool changed_ = true;
};

/// A database key without user data: always 8 bytes.
class DgnDmrsLinkage final : public DgnLinkage {
 public:
  static constexpr LinkageKind kKind = LinkageKind::Dmrs;
  DgnDmrsLinkage(std::uint16_t id, std::uint32_t mslink, std::uint8_t ltype);

  std::uint16_t GetId() const { return id_; }
  std::uint32_t GetMslink() const { return mslink_; }
  std::uint8_t GetLtype() const { return ltype_; }
  void SetId(std::uint16_t id);
  /// Only bits 0-23 are stored in the file.
  void SetMslink(std::uint32_t mslink);
  void SetLtype(std::uint8_t ltype);

  std::size_t GetBodySize() const override { return 8; }
  void Dump(const DumpLineFn& print) const override;
  std::unique_ptr<DgnLinkage> Clone() const override;

 private:
  void WriteBody(ByteWriter& out) const override;
  std::uint16_t id_;
  std::uint32_t mslink_;
  std::uint8_t ltype_;
};

/// A text attached under a string id. The bytes are kept as stored; Utf8 decodes them.
class DgnStringLinkage final : public DgnLinkage {
 public:
  static constexpr LinkageKind kKind = LinkageKind::String;
  DgnStringLinkage(std::uint32_t stringId, std::string bytes);

  std::uint32_t GetStringId() const { return stringId_; }
  void SetStringId(std::uint32_t id);
  /// The stored bytes, without terminator.
  const std::string& GetString() const { return text_; }
  void SetString(std::string bytes);
  /// The text for callers: FF FE 01 00 then 8-bit characters, FF FE then UTF-16, else 8-bit characters.
  std::string Utf8(CodePage page = CodePage::Windows1252()) const;

  std::size_t GetBodySize() const override { return text_.size() + 8; }
  void Dump(const DumpLineFn& print) const override;
  std::unique_ptr<DgnLinkage> Clone() const override;

 private:
  void WriteBody(ByteWriter& out) const override;
  std::uint32_t stringId_;
  std::string text_;
};

/// The element id of a V7 element.
class DgnEntityIdLinkage final : public DgnLinkage {
 public:
  static constexpr LinkageKind kKind = LinkageKind::EntityId;
  explicit DgnEntityIdLinkage(std::uint32_t value);

  std::uint32_t GetValue() const { return value_; }
  void SetValue(std::uint32_t value);

  std::size_t GetBodySize() const override { return 4; }
  void Dump(const DumpLineFn& print) const override;
  std::unique_ptr<DgnLinkage> Clone() const override;

 private:
  void WriteBody(ByteWriter& out) const override;
  std::uint32_t value_;
};

/// A database link; its user-data id names the database system.
class DgnDbLinkLinkage final : public DgnLinkage {
 public:
  static constexpr LinkageKind kKind = LinkageKind::DbLink;
  DgnDbLinkLinkage(std::uint16_t userDataId, std::uint16_t id, std::uint32_t mslink, std::uint8_t ltype);

  std::uint16_t GetWord2() const { return word2_; }
  std::uint16_t GetId() const { return id_; }
  std::uint32_t GetMslink() const { return mslink_; }
  std::uint8_t GetLtype() const { return ltype_; }
  std::uint16_t GetWord6() const { return word6_; }
  std::uint16_t GetWord7() const { return word7_; }
  void SetId(std::uint16_t id);
  void SetMslink(std::uint32_t mslink);
  void SetLtype(std::uint8_t ltype);
  void SetWord6(std::uint16_t word);
  void SetWord7(std::uint16_t word);

  std::size_t GetBodySize() const override { return 12; }
  void Dump(const DumpLineFn& print) const override;
  std::unique_ptr<DgnLinkage> Clone() const override;

 private:
  friend std::unique_ptr<DgnLinkage> ReadLinkage(std::span<const std::uint8_t> bytes);
  friend std::unique_ptr<DgnLinkage> DecodeUserData(std::uint16_t, std::uint8_t, ByteCursor&);
  void WriteBody(ByteWriter& out) const override;
  std::uint16_t word2_ = 3969;
  std::uint16_t id_;
  std::uint32_t mslink_;
  std::uint8_t ltype_;
  std::uint16_t word6_ = 0;
  std::uint16_t word7_ = 0;
};

/// A solid fill; the colour is 0x00RRGGBB as its creator passed it.
class DgnSolidFillLinkage final : public DgnLinkage {
 public:
  static constexpr LinkageKind kKind = LinkageKind::SolidFill;
  explicit DgnSolidFillLinkage(std::uint32_t color);

  std::uint32_t GetColor() const { return color_; }
  void SetColor(std::uint32_t color);
  std::uint32_t GetFirstValue() const { return first_; }
  std::uint32_t GetThirdValue() const { return third_; }

  std::size_t GetBodySize() const override { return 6; }
  void Dump(const DumpLineFn& print) const override;
  std::unique_ptr<DgnLinkage> Clone() const override;

 private:
  friend std::unique_ptr<DgnLinkage> DecodeUserData(std::uint16_t, std::uint8_t, ByteCursor&);
  void WriteBody(ByteWriter& out) const override;
  std::uint32_t first_ = 8;
  std::uint32_t color_;
  std::uint32_t third_ = 0;
};

/// One hatch line of a pattern fill: five values, then its dashes.
struct PatternLine {
  std::array<double, 5> values{};
  std::vector<double> dashes;
  friend bool operator==(const PatternLine&, const PatternLine&) = default;
};

/// A pattern fill: flags, then the fields whose flag is set. Flags 0x0002 and 0x0008 share value slot A, 0x0001 and
/// 0x0004 slot B.
struct PatternFillRecord {
  std::uint32_t flags = 0;
  double slotA = 0;
  double slotB = 0;
  double value10 = 0;
  double value40 = 0;
  std::uint32_t value80 = 0;
  std::uint32_t value100 = 0;
  std::uint32_t value200 = 0;
  std::array<double, 4> values800{};
  std::array<double, 3> values1000{};
  std::array<std::uint32_t, 2> values8000{};
  std::uint16_t value2000 = 0;
  std::vector<PatternLine> lines;  // flag 0x4000
  double value20000 = 0;
  std::uint16_t value40000 = 0;
  friend bool operator==(const PatternFillRecord&, const PatternFillRecord&) = default;
};

inline constexpr std::uint32_t kPatternNoFill = 0x0020;

class DgnPatternFillLinkage final : public DgnLinkage {
 public:
  static constexpr LinkageKind kKind = LinkageKind::PatternFill;
  DgnPatternFillLinkage();
  explicit DgnPatternFillLinkage(PatternFillRecord record);

  const PatternFillRecord& GetRecord() const { return record_; }
  /// Marks the linkage changed.
  PatternFillRecord& MutableRecord();

  std::size_t GetBodySize() const override;
  void Dump(const DumpLineFn& print) const override;
  std::unique_ptr<DgnLinkage> Clone() const override;

  static PatternFillRecord ReadRecord(ByteCursor& body);

 private:
  void WriteBody(ByteWriter& out) const override;
  PatternFillRecord record_;
};

/// appId, appValue, dlflags and the root count of a dependency.
struct DependencyHead {
  std::uint16_t appId = 0;
  std::uint16_t appValue = 0;
  std::uint16_t dlflags = 0;
  std::uint16_t rootCount = 0;
};

/// A dependency on other elements. Its roots are kept byte for byte in the order read.
class DgnDependencyLinkage final : public DgnLinkage {
 public:
  static constexpr LinkageKind kKind = LinkageKind::Dependency;
  DgnDependencyLinkage(DependencyHead head, std::vector<std::uint8_t> roots);

  const DependencyHead& GetHead() const { return head_; }
  const std::vector<std::uint8_t>& GetRoots() const { return roots_; }
  /// Bits 10-13 of dlflags.
  int GetRootType() const { return (head_.dlflags >> 10) & 0x0F; }
  void SetRoots(DependencyHead head, std::vector<std::uint8_t> roots);

  std::size_t GetBodySize() const override { return 8 + roots_.size(); }
  void Dump(const DumpLineFn& print) const override;
  std::unique_ptr<DgnLinkage> Clone() const override;

  /// Bytes of `count` roots of `type` at the cursor; advances past them.
  static std::vector<std::uint8_t> ReadRoots(ByteCursor& body, int type, std::uint16_t count);

 private:
  void WriteBody(ByteWriter& out) const override;
  DependencyHead head_;
  std::vector<std::uint8_t> roots_;
};

/// A text style: two flag words and the fields they select, each kept as its stored values.
struct TextStyleRecord {
  std::uint16_t flagsA = 0;
  std::uint16_t word2 = 0;
  std::uint32_t flagsB = 0;
  /// One entry per field group, in file order; a group that is absent holds nothing.
  std::array<std::vector<double>, 14> groups;
  friend bool operator==(const TextStyleRecord&, const TextStyleRecord&) = default;
};

inline constexpr std::uint16_t kTextStyleVertical = 0x0010;

class DgnTextStyleLinkage final : public DgnLinkage {
 public:
  static constexpr LinkageKind kKind = LinkageKind::TextStyle;
  explicit DgnTextStyleLinkage(TextStyleRecord record);

  bool IsVertical() const { return (record_.flagsA & kTextStyleVertical) != 0; }
  void SetVertical(bool vertical);
  const TextStyleRecord& GetRecord() const { return record_; }
  /// Marks the linkage changed. A group whose condition holds must hold its layout's number of values.
  TextStyleRecord& MutableRecord();

  std::size_t GetBodySize() const override;
  void Dump(const DumpLineFn& print) const override;
  std::unique_ptr<DgnLinkage> Clone() const override;

  static TextStyleRecord ReadRecord(ByteCursor& body);

 private:
  void WriteBody(ByteWriter& out) const override;
  TextStyleRecord record_;
};

/// Any other user data, and any linkage whose declared size does not hold its kind's fields: the body raw.
class DgnGenericLinkage final : public DgnLinkage {
 public:
  static constexpr LinkageKind kKind = LinkageKind::Generic;
  DgnGenericLinkage(std::uint16_t userDataId, std::uint8_t flags, std::vector<std::uint8_t> body);

  const std::vector<std::uint8_t>& GetRawData() const { return body_; }
  void SetRawData(std::vector<std::uint8_t> body);

  std::size_t GetBodySize() const override { return body_.size(); }
  void Dump(const DumpLineFn& print) const override;
  std::unique_ptr<DgnLinkage> Clone() const override;

 private:
  void WriteBody(ByteWriter& out) const override;
  std::vector<std::uint8_t> body_;
};

/// The linkages of one element, in file order.
///
/// Bytes of the area that do not form a whole linkage (a declared size running past the end) are kept as a tail and
/// written back behind the linkages, so that even a damaged area survives a save unchanged.
class DgnLinkageList {
 public:
  DgnLinkageList() = default;
  DgnLinkageList(const DgnLinkageList& source);
  DgnLinkageList& operator=(const DgnLinkageList& source);
  DgnLinkageList(DgnLinkageList&&) noexcept = default;
  DgnLinkageList& operator=(DgnLinkageList&&) noexcept = default;

  /// Appends the linkages of an area. False when part of it was malformed (kept raw, see above).
  bool Parse(std::span<const std::uint8_t> area);
  /// Bytes that Write puts behind the element data, without the alignment byte.
  std::size_t GetSize() const;
  /// Appends every linkage; first one zero byte when the writer stands at an odd distance from `recordStart`.
  void Write(ByteWriter& out, std::size_t recordStart = 0) const;

  std::size_t Count() const { return linkages_.size(); }
  bool Empty() const { return linkages_.empty() && tail_.empty(); }
  DgnLinkage& At(std::size_t index) { return *linkages_.at(index); }
  const DgnLinkage& At(std::size_t index) const { return *linkages_.at(index); }
  std::span<const std::uint8_t> UnparsedTail() const { return tail_; }

  DgnLinkage& Append(std::unique_ptr<DgnLinkage> linkage);
  DgnLinkage& Prepend(std::unique_ptr<DgnLinkage> linkage);
  std::unique_ptr<DgnLinkage> RemoveFirst();
  std::unique_ptr<DgnLinkage> RemoveLast();
  /// Takes `linkage` out of the list; null when it is not in it.
  std::unique_ptr<DgnLinkage> Remove(const DgnLinkage* linkage);
  void Clear();

  /// The linkage after `cursor` (the first when null), or null.
  DgnLinkage* Next(const DgnLinkage* cursor) const;
  DgnLinkage* NextWithUserDataId(const DgnLinkage* cursor, std::uint16_t id) const;
  DgnLinkage* FindByUserDataId(std::uint16_t id) const;
  void DumpAll(const DumpLineFn& print) const;

  DgnDmrsLinkage& AddDmrs(std::uint16_t id, std::uint32_t mslink, std::uint8_t ltype);
  DgnDmrsLinkage* FindDmrs(std::uint16_t id) const;

  DgnStringLinkage& AddString(std::uint32_t stringId, std::string_view bytes);
  DgnStringLinkage* FindString(std::uint32_t stringId) const;
  /// The stored bytes of that string, or none.
  std::optional<std::string> GetString(std::uint32_t stringId) const;
  /// Copies at most buffer.size() - 1 bytes of that string and a terminator; an empty string and false when there
  /// is no such string.
  bool GetStringBuffer(std::uint32_t stringId, std::span<char> buffer) const;
  /// Replaces any string under that id (a string that already holds these bytes stays as it is).
  DgnStringLinkage& SetStringText(std::uint32_t stringId, std::string_view bytes);
  bool RemoveString(std::uint32_t stringId);

  DgnEntityIdLinkage& AddEntityId(std::uint32_t value);
  DgnEntityIdLinkage* FindEntityId() const;
  /// The V7 element id, or 0.
  std::uint32_t GetEntityId() const;

  DgnDbLinkLinkage& AddDbLink(std::uint16_t userDataId, std::uint16_t id, std::uint32_t mslink, std::uint8_t ltype);

  /// Each replaces an existing dependency with the same pair.
  DgnDependencyLinkage& AddElementIdDependency(std::uint16_t appId, std::uint16_t appValue, std::uint32_t low,
                                               std::uint32_t high);
  DgnDependencyLinkage& AddTaggedDependency(std::uint16_t appId, std::uint16_t appValue, std::uint32_t a,
                                            std::uint32_t b);
  DgnDependencyLinkage& AddTaggedDependencyRaw(std::uint16_t appId, std::uint16_t appValue,
                                               std::span<const std::uint8_t, 40> root);
  DgnDependencyLinkage* FindDependency(std::uint16_t appId, std::uint16_t appValue) const;
  bool RemoveDependency(std::uint16_t appId, std::uint16_t appValue);

  DgnSolidFillLinkage& AddSolidFill(std::uint32_t color);
  DgnPatternFillLinkage& AddPatternFill();

 private:
  template <class T>
  T* FindFirst(const std::function<bool(const T&)>& match) const;
  DgnDependencyLinkage& AddDependency(std::uint16_t appId, std::uint16_t appValue, int rootType,
                                      std::vector<std::uint8_t> roots);

  std::vector<std::unique_ptr<DgnLinkage>> linkages_;
  std::vector<std::uint8_t> tail_;
};

}  // namespace mbx::dgn
