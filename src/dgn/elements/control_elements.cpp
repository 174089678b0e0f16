/*
 * Implements the control elements that need more than carried bytes: font table entries, the file
 * header and type 57 application data. Font entries tell their document when its font look-up may
 * be out of date. The file header registers itself with the document and, when read from V7, also
 * passes on units, labels, origin and dimension and builds view elements. Type 57 data is split
 * into fixed fields and a data block on reading and joined again on writing, where the subtype may
 * dictate the record size.
 */
#include "dgn/elements/control_elements.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "base/utf8.h"
#include "dgn/core/complex_end.h"
#include "dgn/core/v7_codec.h"
#include "dgn/elements/view_elements.h"

namespace mbx::dgn::elements {

// Returns the low 16 bits of the stored 32-bit number, so an entry set to -2 reads back here as
// 65534.
std::uint16_t DgnFontTableEntryCompanion::GetFontNumber() const {
  return static_cast<std::uint16_t>(Element().GetBody().fontNumber);
}
std::string DgnFontTableEntryCompanion::GetName() const { return Element().Name(); }
// The inner cast to 32 bits does the sign extension. Going through MutableBody also tells the
// document that its font entries changed.
void DgnFontTableEntryCompanion::SetFontNumber(std::int16_t number) {
  Element().MutableBody().fontNumber = static_cast<std::uint32_t>(static_cast<std::int32_t>(number));
}

const char* TableKindName(std::uint32_t kind) {
  static constexpr const char* kNames[] = {"?",
                                           "Level",
                                           "Font",
                                           "Text Style",
                                           "Level Display Filter",
                                           "Dimension Style",
                                           "Multiline Style",
                                           "Line Style",
                                           "Line Style Definition",
                                           "Dictionary",
                                           "Registered Application"};
  // The kind is the index into the table, so the order of the names matters: 2 gives "Font", while
  // 0 and anything from 11 up give "?".
  return kind < std::size(kNames) ? kNames[kind] : "?";
}

const char* ApplicationDataKindName(std::uint32_t level) {
  switch (level) {
    case 10:
      return "Start Application";
    case 20:
      return "Application Information";
    case 21:
      return "Start MDL";
    case 24:
      return "Attribute Data";
    case 25:
      return "Extended TCB";
    case 26:
      return "Element Map";
    case 28:
      return "BREP Data";
    case 29:
      return "Project Bank";
    case 32:
      return "Model Header";
    case 33:
      return "Update Sequence";
    default:
      return "?";
  }
}

DgnFontTableEntry::DgnFontTableEntry() : RecordKind(kType) {
  // Level 2 is the one TableKindName calls "Font".
  SetLevel(2);
  SetFlagBits(element_flag::kNonModel);
}

std::string DgnFontTableEntry::Name() const {
  std::string name;
  for (std::uint16_t c : body_.name) AppendUtf8(name, c);
  return name;
}

DgnFontTableEntryCompanion* DgnFontTableEntry::Create(DgnDocument& document, std::uint32_t list, std::uint32_t model) {
  auto* entry = new DgnFontTableEntry();
  entry->SetList(list);
  entry->SetModel(model);
  entry->SetDocument(&document);
  entry->SetElementId(document.NextElementId());
  return &entry->TypedCompanion();
}

void DgnFontTableEntry::AfterRead() {
  if (GetDocument() != nullptr) GetDocument()->FontEntriesChanged();
}

// The document is told on this call, before the caller has written anything. A later write through
// a kept reference sends no new notice, so fetch the body again for each change.
FontEntryBody& DgnFontTableEntry::MutableBody() {
  if (GetDocument() != nullptr) GetDocument()->FontEntriesChanged();
  return RecordKind::MutableBody();
}

void DgnFontTableEntry::Dump(const LineCallback& line) const {
  line("Font table entry");
  DgnElement::Dump(line);
  // A null line closes the dump, so the callback has to accept a null pointer.
  line(nullptr);
}

bool DgnFileHeaderCompanion::NonGraphicQuery() const { return Element().Is3d(); }
std::vector<std::uint8_t>& DgnFileHeaderCompanion::GetTcbData() { return Element().TcbData(); }

DgnFileHeader::DgnFileHeader() : RecordKind(kType) { SetFlagBits(element_flag::kNonModel); }

void DgnFileHeader::AfterRead() {
  if (GetDocument() != nullptr) GetDocument()->SetFileHeader(this);
}

void DgnFileHeader::ReadV7Header(ByteCursor& element) {
  // Set before the level test, so a type 9 element of another level also counts as read from V7
  // and is not written.
  fromV7_ = true;
  // Works on a copy, so reading the level byte here leaves the element cursor where the base class
  // expects to start.
  ByteCursor bytes(element);
  const std::uint8_t levelByte = bytes.U8();
  DgnElement::ReadV7Header(element);
  // The low six bits hold the level: 0xC8 & 0x3F is 8, and so is 0x08.
  if ((levelByte & 0x3F) != 8) return;
  DgnDocument* document = GetDocument();
  ByteCursor units(bytes);
  units.Seek(1112);
  const auto subPerMaster = static_cast<std::uint32_t>(ReadV7Int32(units));
  const auto uorPerSub = static_cast<std::uint32_t>(ReadV7Int32(units));
  const auto labels = units.Take(4);
  units.Seek(1240);
  Point3d origin;
  origin.x = ReadVaxDouble(units);
  origin.y = ReadVaxDouble(units);
  origin.z = ReadVaxDouble(units);
  // With level 8 in the low bits, 0xC8 means that both top bits are set, which marks a 3D file.
  // This is kept even when there is no document to inform.
  is3d_ = levelByte == 0xC8;
  if (document == nullptr) return;
  ByteCursor views(bytes);
  // Nine records of 118 bytes take 1062 bytes, so the views run from 46 to 1108, ending before the
  // units at 1112.
  views.Seek(46);
  ConvertV7Views(views);
  document->SetV7Units(subPerMaster, uorPerSub);
  auto label = [](std::span<const std::uint8_t> two) {
    std::string text(two.begin(), two.end());
    // A label of two characters has no terminator; find then returns npos and substr keeps both. A
    // single character followed by a zero byte gives just that character.
    return text.substr(0, text.find('\0'));
  };
  document->SetV7UnitLabels(label(labels.first(2)), label(labels.subspan(2, 2)));
  document->SetV7GlobalOrigin(origin);
  document->Set3d(is3d_);
  document->SetFileHeader(this);
}

void DgnFileHeader::ConvertV7Views(ByteCursor& records) {
  // Nine view records of 118 bytes become a view group of nine view specifications, each with its level mask.
  DgnDocument* document = GetDocument();
  auto place = [document](DgnElement* e) {
    e->SetDocument(document);
    e->SetList(element_list::kNone);
    e->SetModel(0);
    e->SetFlagBits(element_flag::kComplexHeader);
    // Inserting before the end element keeps the order of creation: the group, then each
    // specification followed by its mask.
    e->InsertBefore(document->EndElement());
  };
  auto* group = new DgnViewGroup();
  place(group);
  for (std::uint16_t view = 0; view < 9; ++view) {
    // Each record gets a cursor of its own, so what is read from it cannot shift the start of the
    // next.
    ByteCursor record = records.Sub(118);
    auto* spec = new DgnViewSpec();
    place(spec);
    group->AppendComponent(spec);
    ViewSpecBody& body = spec->MutableBody();
    body.viewFlags = record.U16();
    body.viewFlags2 = body.viewFlags3 = 0;
    // The mask bytes stand between the flags and the extents, so they are taken here although the
    // mask is built later.
    const auto maskBytes = record.Take(8);
    for (double& v : body.viewMinimum) v = ReadV7Int32(record);
    for (double& v : body.viewDelta) v = ReadV7Int32(record);
    for (double& v : body.rotation) v = ReadVaxDouble(record);
    body.viewParameter = ReadVaxDouble(record);
    body.viewDepth = ReadV7Int32(record);
    body.viewNumber = view;
    body.valid = 1;
    body.viewTag = 0;
    auto* mask = new DgnLevelMask(view, 64, maskBytes);
    place(mask);
    // The mask holds no components, so it loses the header flag that place gave it.
    mask->ClearFlagBits(element_flag::kComplexHeader);
    spec->AppendComponent(mask);
    // Counted after the mask is appended; the group is counted last, once it has all nine
    // specifications.
    spec->CountComponents();
    mask->CountComponents();
  }
  group->CountComponents();
}

std::optional<DgnUnwritten> DgnFileHeader::WhyUnwritten() const {
  if (!fromV7_) return std::nullopt;
  return DgnUnwritten{kType, -1,
                      "a V7 control block has no V8 form: its units, origin and views are kept in the model header and "
                      "the view elements"};
}

void DgnFileHeader::WriteHeader(ByteWriter& out) {
  // Must agree with WhyUnwritten, which reports the same elements as left out.
  if (fromV7_) return;
  RecordKind::WriteHeader(out);
}

std::uint32_t DgnFileHeader::HeaderWord() const {
  if (extra_.size() < 564) return 0;
  // Joins four bytes, lowest first: 01 02 00 00 gives 513. The top byte is widened to unsigned
  // before its shift, since a value of 0x80 or more would otherwise reach the sign bit of an int.
  return extra_[560] | (extra_[561] << 8) | (extra_[562] << 16) | (static_cast<std::uint32_t>(extra_[563]) << 24);
}

void DgnFileHeader::Dump(const LineCallback& line) const {
  line("DGN File Header (TCB)");
  DgnElement::Dump(line);
  line(nullptr);
}

std::vector<std::uint8_t>& DgnType57AppDataCompanion::GetData() { return Element().GetData(); }
std::int16_t DgnType57AppDataCompanion::GetSubtype() const { return Element().GetSubtype(); }
void DgnType57AppDataCompanion::SetSubtype(std::int16_t subtype) { Element().SetSubtype(subtype); }

DgnType57AppData::DgnType57AppData() : ElementKind(kType) { SetLevel(5); }

std::optional<std::uint32_t> DgnType57AppData::FixedWords(std::int16_t subtype) {
  switch (subtype) {
    case 1:
      return 67;
    case 2:
      return 113;
    case 3:
      return 31;
    default:
      return std::nullopt;
  }
}

// Counts from the start of the record, element header included; subtype 2 adds a 4-byte and a
// 2-byte field.
std::size_t DgnType57AppData::FieldsSize() const { return kSubtypeAt + 2 + (subtype_ == 2 ? 6 : 0); }

std::size_t DgnType57AppData::DataBlockSize() const {
  // The word count leaves out the first four bytes of the record: subtype 1 has 4 + 2 * 67 = 138
  // bytes, and what the fixed fields do not use is the data block.
  if (const auto words = FixedWords(subtype_)) return 4 + 2 * std::size_t{*words} - FieldsSize();
  return data_.size();
}

void DgnType57AppData::ReadFixedFields(ByteCursor& cursor) {
  const auto prefix = cursor.Take(kPrefixSize);
  std::copy(prefix.begin(), prefix.end(), prefix_.begin());
  subtype_ = cursor.I16();
  // Cleared first, so an element that is read again as another subtype keeps no old values.
  extraLong_ = 0;
  extraWord_ = 0;
  if (subtype_ == 2) {
    extraLong_ = cursor.U32();
    extraWord_ = cursor.U16();
  }
}

void DgnType57AppData::ReadHeader(ByteCursor& record) {
  // Noted before the header is read, because the end of the body is measured from the record's
  // first byte.
  const std::size_t start = record.Position();
  DgnElement::ReadHeader(record);
  ReadFixedFields(record);
  const std::size_t bodyEnd = start + 4 + 2 * static_cast<std::size_t>(GetWordsToAttributes());
  // Has to come before the subtraction below, which is unsigned and would wrap to a huge length.
  if (record.Position() > bodyEnd) record.Fail("the type 57 data's fixed fields run into its attributes");
  const auto rest = record.Take(bodyEnd - record.Position());
  data_.assign(rest.begin(), rest.end());
}

void DgnType57AppData::ReadV7Header(ByteCursor& element) {
  // The words between the element header and the subtype, and the two fields of subtype 2, are kept as they stand:
  // they are written back where a V8 record holds the same fields.
  DgnElement::ReadV7Header(element);
  ReadFixedFields(element);
  const auto rest = element.Take(element.Remaining());
  data_.assign(rest.begin(), rest.end());
}

std::optional<DgnUnwritten> DgnType57AppData::WhyUnwritten() const {
  // An element that still holds its read record is not measured; the setters drop that record, so
  // a changed element is.
  if (HasReadRecord()) return std::nullopt;
  const auto words = FixedWords(subtype_);
  if (!words || FieldsSize() + data_.size() <= 4 + 2 * std::size_t{*words}) return std::nullopt;
  return DgnUnwritten{
      kType, subtype_,
      "its data is longer than the " + std::to_string(DataBlockSize()) + " bytes that a record of its subtype holds"};
}

void DgnType57AppData::CountComponents() {
  DgnElement::CountComponents();
  DropReadRecord();
  // The size passed on omits the first four bytes: for subtype 3 it is 66 - 4 = 62 bytes, matching
  // its 31 words.
  SetSizes(FieldsSize() + DataBlockSize() - 4);
}

void DgnType57AppData::WriteHeader(ByteWriter& out) {
  if (WhyUnwritten()) return;  // the save counts it
  // The sizes must be set before the element header is written. The fields then follow in the
  // order ReadFixedFields takes them.
  SetSizes(FieldsSize() + DataBlockSize() - 4);
  WriteElementHeader(out);
  out.Append(prefix_);
  out.I16(subtype_);
  if (subtype_ == 2) {
    out.U32(extraLong_);
    out.U16(extraWord_);
  }
  out.Append(data_);
  // Pads a fixed record: data ten bytes short of its block gets ten zeros. Without a fixed size
  // the block equals the data and nothing is added.
  out.Zeros(DataBlockSize() - data_.size());
  WriteLinkages(out);
}

void DgnType57AppData::CopyOwnFields(const DgnType57AppData& source) {
  data_ = source.data_;
  subtype_ = source.subtype_;
  prefix_ = source.prefix_;
  extraLong_ = source.extraLong_;
  extraWord_ = source.extraWord_;
}

void DgnType57AppData::Dump(const LineCallback& line) const {
  line("Type 57 Application Data");
  DgnElement::Dump(line);
  line(nullptr);
}

}  // namespace mbx::dgn::elements
