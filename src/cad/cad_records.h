#pragma once
// Small value records that carry a layer, a text's properties, an attribute value or a database linkage between the
// drawings and the CAD tools. Texts are UTF-8 and cut by characters, never by bytes, so a cut never splits one.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/variant.h"

namespace mbx::cad {

/// The text with white space removed at both ends.
std::string Trimmed(std::string_view text);
/// The first `count` characters of the text.
std::string FirstChars(std::string_view text, std::size_t count);

/// A layer (DWG, DXF) or level (DGN). Plain data once filled: nothing set on it reaches the drawing except through
/// `CadDrawing::AddLayer`.
class CadLayerRecord {
 public:
  static constexpr std::size_t kTextLimit = 254;
  virtual ~CadLayerRecord() = 0;

  std::uint16_t SetColor(std::uint16_t color) { return color_ = color; }
  std::uint16_t GetColor() const { return color_; }
  std::int16_t SetLineWt(std::int16_t weight) { return lineWeight_ = weight; }
  std::int16_t GetLineWt() const { return lineWeight_; }
  /// Cut to 254 characters, then trimmed.
  void SetName(std::string_view name) { name_ = Trimmed(FirstChars(name, kTextLimit)); }
  const std::string& GetName() const { return name_; }
  /// Cut to 254 characters; not trimmed.
  void SetDescription(std::string_view text) { description_ = FirstChars(text, kTextLimit); }
  const std::string& GetDescription() const { return description_; }
  void SetNumber(std::int32_t number) { number_ = number; }
  std::int32_t GetNumber() const { return number_; }
  /// Cut to 254 characters, then trimmed.
  void SetLinetype(std::string_view name) { linetype_ = Trimmed(FirstChars(name, kTextLimit)); }
  const std::string& GetLinetype() const { return linetype_; }

  struct Flags {
    bool frozen = false, locked = false, on = true, frozenInNewViewports = false, plot = false;
    friend bool operator==(const Flags&, const Flags&) = default;
  };
  bool SetFlags(const Flags& flags) {
    flags_ = flags;
    return flags.plot;
  }
  const Flags& GetFlags() const { return flags_; }
  void SetHandle(std::string_view handle) { handle_ = handle; }
  const std::string& GetHandle() const { return handle_; }

 protected:
  CadLayerRecord() = default;
  /// For the DGN fill, which takes the level's texts whole.
  void AssignDirect(std::string name, std::string description, std::string linetype) {
    name_ = std::move(name);
    description_ = std::move(description);
    linetype_ = std::move(linetype);
  }

 private:
  std::string handle_;
  std::string name_;
  std::string description_;
  std::int32_t number_ = 0;
  std::uint16_t color_ = 0;
  std::int16_t lineWeight_ = 1;
  std::string linetype_;
  Flags flags_;
};
inline CadLayerRecord::~CadLayerRecord() = default;

/// The properties of one text entity, as the "TxtProp" row holds them. Entries start empty; a reader marks an entry
/// that does not apply as null, so the row gets null there.
struct CadTextProperties {
  enum Entry : std::size_t {
    Height = 0,
    Rotation = 1,
    Width = 2,
    Oblique = 3,
    GenerationType = 4,
    Justification = 5,
    VerticalAlignment = 6,
    MirroredX = 7,
    HostVerticalAlignment = 8,
    HostHorizontalAlignment = 9,
    Value = 10,
    Memo = 11,
    Style = 12,
    Font = 13,
    BoxHeight = 14,
    BoxWidth = 15,
    ReferenceWidth = 16,
    Attachment = 17,
    Direction = 18,
    LineSpacingStyle = 19,
    SpacingFactor = 20,
    EntityColor = 21,
    FaceFont = 22,
    Bold = 23,
    Italic = 24,
    Unused = 25,
  };
  static constexpr std::size_t kEntryCount = 26;
  /// The staging field of each entry; empty for entries with no field.
  static const std::array<std::string_view, kEntryCount>& FieldNames();

  std::array<host::Variant, kEntryCount> entries;
  std::uint32_t color = 0;
  bool hasAlignmentPoint = false;
  double alignmentX = 0, alignmentY = 0;
  double secondX = 0, secondY = 0;

  host::Variant& operator[](Entry e) { return entries[e]; }
  const host::Variant& operator[](Entry e) const { return entries[e]; }
  /// The entry as a number; null, empty or non-numeric entries give `fallback`.
  double Number(Entry e, double fallback = 0.0) const { return entries[e].AsDouble().value_or(fallback); }
  /// The entry as text; missing entries give "".
  std::string Text(Entry e) const { return entries[e].AsText().value_or(std::string()); }
};

/// One attribute value of an entity, as one "Attrib" row.
class CadAttributeInfo {
 public:
  enum ValueType : std::int16_t { Long = 1, Double = 3, Text = 4 };

  void SetSetName(std::string_view text) { setName_ = FirstChars(text, 254); }
  const std::string& GetSetName() const { return setName_; }
  void SetAttrTag(std::string_view text) { tag_ = FirstChars(text, 64); }
  const std::string& GetAttrTag() const { return tag_; }
  void SetAttrHndl(std::string_view text) { handle_ = FirstChars(text, 16); }
  const std::string& GetAttrHndl() const { return handle_; }
  void SetAttrStr(std::string_view text) { text_ = FirstChars(text, 254); }
  const std::string& GetAttrStr() const { return text_; }
  void SetAttrType(std::int16_t type) { type_ = type; }
  std::int16_t GetAttrType() const { return type_; }
  void SetAttrFlag(std::int32_t flags) { flags_ = flags; }
  std::int32_t GetAttrFlag() const { return flags_; }
  void SetAttrDbl(double value) { real_ = value; }
  double GetAttrDbl() const { return real_; }
  void SetAttrLong(std::int32_t value) { integer_ = value; }
  std::int32_t GetAttrLong() const { return integer_; }

 private:
  std::string setName_, tag_, handle_;
  std::int16_t type_ = 0;
  std::int32_t flags_ = 0;
  std::string text_;
  double real_ = 0.0;
  std::int32_t integer_ = 0;
};

/// One database linkage of a DGN element, as one "MSLink" row.
struct CadLinkageInfo {
  std::int32_t linkType = 0;
  std::string dbType;
  std::int32_t catalogId = 0;
  std::int32_t link = 0;
  std::int32_t link2 = 0;
  std::string value;
};

}  // namespace mbx::cad
