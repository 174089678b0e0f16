/*
 * Reads, draws, edits and saves attribute tags, whose value exists twice: as bytes in the body's
 * valueArea and decoded in a typed member. AfterRead decodes the bytes, the setters change the
 * typed member and the type, and BeforeSizing encodes the value again before the record is
 * written. V7 records fill the typed members directly. The set and target are held as ids, which
 * ResolveReferences refreshes from the dependency linkages before looking them up in the document.
 * A V7 tag read before its target stays hidden until a later lookup finds it.
 */
#include "dgn/elements/tag_element.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "base/code_page.h"
#include "dgn/core/document.h"
#include "dgn/core/placement_transform.h"
#include "dgn/core/text_layout.h"

namespace mbx::dgn::elements {

namespace {

// Turns a stored size multiplier into the text size in drawing units: the default multiplier of
// 10000 gives 10000 * 0.006 = 60. Draw and Transform have to use the same factor.
constexpr double kMultiplierToUnits = 0.006;
// These two numbers select the tag's dependency linkages. SetReferences writes with them and
// ResolveReferences searches with them, so a change on one side only would lose the references.
constexpr std::uint16_t kSetApplication = 10007;
constexpr std::uint16_t kTargetApplication = 10000;
constexpr std::uint8_t kFarElementRoot = 7;

// Low byte first: the bytes 34 12 followed by six zeros give 0x1234. The index is not checked, so
// the caller makes sure that at + 8 bytes exist.
std::uint64_t U64At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

template <class D>
using Placement = std::conditional_t<D::k3d, Text3dParams, Text2dParams>;

}  // namespace

template <class D>
DgnTagSetDefinitionCompanion* DgnAttributeTagCompanion<D>::GetTagSetDefinition() {
  DgnTagSetDefinition* set = Element().ResolveReferences();
  return set != nullptr ? &set->TypedCompanion() : nullptr;
}

template <class D>
GraphicElementInterfaceBase* DgnAttributeTagCompanion<D>::GetTargetElement() {
  // Called for its side effect: it brings targetId_ up to date from the linkages, and
  // TargetElement then looks that id up.
  Element().ResolveReferences();
  DgnGraphicElement* target = Element().TargetElement();
  return target != nullptr ? dynamic_cast<GraphicElementInterfaceBase*>(target->GetCompanion()) : nullptr;
}

template <class D>
std::string DgnAttributeTagCompanion<D>::GetValueTextUtf8() const {
  const std::string text = Element().GetValueText();
  return DecodeToUtf8(text, CodePage::Windows1252());
}

template <class D>
DgnAttributeTag<D>::DgnAttributeTag() : DgnAttributeTag::RecordKind(kType) {
  this->MarkNewKind();
  if constexpr (D::k3d) {
    this->Set3d();
    // The identity quaternion, w first. The array's default of four zeros would be no rotation at
    // all in 3D, while in 2D a zero angle already means unrotated.
    this->body_.data.rotation = {1, 0, 0, 0};
  }
}

template <class D>
void DgnAttributeTag<D>::DecodeValue() {
  const auto& area = this->body_.valueArea;
  const std::uint16_t n = this->body_.data.valueLength;
  // The switch fills just the member that matches the type, so text and numbers are reset first;
  // otherwise a getter could return what an earlier decode left.
  string_.clear();
  short_ = 0;
  integer_ = 0;
  real_ = 0;
  ByteCursor value(area);
  switch (this->body_.data.valueType) {
    case tag_value::kString: {
      // The text ends at its first zero byte, or with the value; an empty value has no bytes to look at.
      const auto bytes = value.Take(n);
      const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
      string_.assign(bytes.begin(), end);
      break;
    }
    case tag_value::kShort:
      short_ = value.I16();
      break;
    case tag_value::kInteger:
      integer_ = value.I32();
      break;
    case tag_value::kDouble:
      real_ = value.F64();
      break;
    case tag_value::kBinary: {
      const auto bytes = value.Take(n);
      binary_.emplace(bytes.begin(), bytes.end());
      break;
    }
    // A value of another type is not decoded. Its bytes stay in valueArea, and since
    // ValueLengthFor keeps the stored length for it, a save writes them back as they were read.
    default:
      break;
  }
}

template <class D>
void DgnAttributeTag<D>::AfterRead() {
  DecodeValue();
  // The linkages may name elements that are not in the document yet. The ids are kept all the
  // same, and later calls repeat the lookup.
  ResolveReferences();
}

template <class D>
std::uint16_t DgnAttributeTag<D>::ValueLengthFor() const {
  std::size_t n = this->body_.data.valueLength;
  switch (this->body_.data.valueType) {
    case tag_value::kString:
      // The closing zero counts: "AB" has length 3. The longest text that fits the field is
      // therefore 65534 characters.
      n = string_.size() + 1;
      break;
    case tag_value::kShort:
      n = 2;
      break;
    case tag_value::kInteger:
      n = 4;
      break;
    case tag_value::kDouble:
      n = 8;
      break;
    case tag_value::kBinary:
      n = binary_ ? binary_->size() : 0;
      break;
    default:
      break;
  }
  // The length is a 16-bit field: a longer value cannot be stored and fails the save.
  if (n > 0xFFFF) throw std::length_error("the tag's value is longer than a record can hold");
  // The check above makes this narrowing lossless; without it a length of 65537 would be stored as
  // 1.
  return static_cast<std::uint16_t>(n);
}

template <class D>
void DgnAttributeTag<D>::BeforeSizing() {
  auto& body = this->body_;
  const std::uint16_t n = ValueLengthFor();
  // Bytes kept past the value area belonged to the value's old length.
  const std::uint16_t type = body.data.valueType;
  // The new size has to be compared with the old one before the resize below. Going from "AB"
  // (length 3, area 4) to "ABC" (length 4, area 4) keeps extra_, while "ABCD" (length 5, area 6)
  // clears it.
  if (TagBody::AreaSize(type, n) != body.valueArea.size()) this->extra_.clear();
  body.data.valueLength = n;
  // The value first; bytes of the area past it stay as they were.
  body.valueArea.resize(TagBody::AreaSize(type, n), 0);
  // The typed member is the source here, not the area: bytes edited in valueArea alone are
  // overwritten for the types listed below.
  ByteWriter value;
  switch (body.data.valueType) {
    case tag_value::kString:
      value.Append(string_);
      value.U8(0);
      break;
    case tag_value::kShort:  // sign-extended over its area of four bytes, of which a reader takes the first two
      value.I32(short_);
      break;
    case tag_value::kInteger:
      value.I32(integer_);
      break;
    case tag_value::kDouble:
      value.F64(real_);
      break;
    case tag_value::kBinary:
      if (binary_) value.Append(*binary_);
      break;
    default:
      break;
  }
  std::copy(value.Bytes().begin(), value.Bytes().end(), body.valueArea.begin());
}

// The ids and the decoded value are members of this class, outside the body. A new member of that
// kind has to be copied here too, or the copy starts with its default and BeforeSizing writes that
// default into the record.
template <class D>
void DgnAttributeTag<D>::CopyOwnFields(const DgnAttributeTag& source) {
  DgnAttributeTag::RecordKind::CopyOwnFields(source);
  tagSetId_ = source.tagSetId_;
  targetId_ = source.targetId_;
  originPending_ = source.originPending_;
  displayed_ = true;
  short_ = source.short_;
  integer_ = source.integer_;
  real_ = source.real_;
  string_ = source.string_;
  binary_ = source.binary_;
}

template <class D>
DgnGraphicElement* DgnAttributeTag<D>::TargetElement() const {
  const DgnDocument* document = this->GetDocument();
  // Id 0 stands for no target, and a tag outside a document has nowhere to look one up.
  if (document == nullptr || targetId_ == 0) return nullptr;
  return ElementCast<DgnGraphicElement>(document->FindElementById(targetId_));
}

template <class D>
bool DgnAttributeTag<D>::TakeOriginFromTarget() {
  const DgnGraphicElement* target = TargetElement();
  // A tag that names itself as target counts as having none, since it would take its origin from
  // itself.
  if (target == nullptr || target == this) return false;
  // The key point goes into a local copy, so the stored origin changes only on success. The result
  // is true once the target is found, even when it yields no key point and the old origin stays.
  Point3d origin = this->body_.data.origin;
  if (target->GetKeyPoint(0, 0, origin)) {
    if constexpr (!D::k3d) origin.z = 0;
    this->body_.data.origin = origin;
  }
  return true;
}

template <class D>
DgnTagSetDefinition* DgnAttributeTag<D>::ResolveReferences() {
  // A linkage that is present overrides the id held so far, and one of an unexpected form sets it
  // to 0. Without a linkage the id is left alone, which is how ids read from a V7 record survive.
  const DgnLinkageList& linkages = this->GetLinkages();
  if (const auto* set = linkages.FindDependency(kSetApplication, 0)) {
    tagSetId_ = 0;
    // The size test guards U64At, which reads eight bytes unchecked.
    if (set->GetRootType() == 0 && set->GetHead().rootCount > 0 && set->GetRoots().size() >= 8) {
      tagSetId_ = U64At(set->GetRoots(), 0);
    }
  }
  if (const auto* target = linkages.FindDependency(kTargetApplication, 1)) {
    targetId_ = 0;
    const auto& roots = target->GetRoots();
    // This root form keeps the id in its second eight bytes, so 16 bytes are needed. The size is
    // tested before roots[0] is read, which keeps an empty root list from being indexed.
    if (target->GetRootType() == 2 && roots.size() >= 16 && roots[0] == kFarElementRoot) targetId_ = U64At(roots, 8);
  }
  // A V7 tag stored before its target takes its origin once the target is there.
  if (originPending_ && TakeOriginFromTarget()) {
    originPending_ = false;
    displayed_ = true;
  }
  // Only the set decides the result: null does not mean that the target is missing too.
  const DgnDocument* document = this->GetDocument();
  if (document == nullptr || tagSetId_ == 0) return nullptr;
  return ElementCast<DgnTagSetDefinition>(document->FindElementById(tagSetId_));
}

template <class D>
void DgnAttributeTag<D>::SetReferences(std::uint64_t tagSetId, std::uint64_t targetId) {
  this->DropReadRecord();
  DgnLinkageList& linkages = this->MutableLinkages();
  // The id is passed as two halves, low one first: 0x100000002 goes in as 2 and 1.
  linkages.AddElementIdDependency(kSetApplication, 0, static_cast<std::uint32_t>(tagSetId),
                                  static_cast<std::uint32_t>(tagSetId >> 32));
  tagSetId_ = tagSetId;
  // A target id of 0 changes the set alone; an earlier target, its linkage and the flags stay as
  // they are.
  if (targetId == 0) return;
  auto& flags = this->body_.data.tagFlags;
  // The offset's values are kept but no longer added when drawing, until SetOffset sets the flag
  // again.
  flags = static_cast<std::uint16_t>((flags & ~tag_flag::kOffsetApplies) | tag_flag::kAssociated);
  linkages.AddTaggedDependency(kTargetApplication, 1, static_cast<std::uint32_t>(targetId),
                               static_cast<std::uint32_t>(targetId >> 32));
  targetId_ = targetId;
}

template <class D>
bool DgnAttributeTag<D>::SetOffset(const Point3d& offset) {
  auto& data = this->MutableBody().data;
  // Stored before the target is looked up, so the offset is kept even when the method returns
  // false; the flags change only on success.
  data.offset = offset;
  if constexpr (!D::k3d) data.offset.z = 0;
  ResolveReferences();
  const DgnGraphicElement* target = TargetElement();
  if (target == nullptr || target == this || !target->GetKeyPoint(0, 0, data.origin)) return false;
  data.tagFlags |= tag_flag::kAssociated | tag_flag::kOffsetApplies;
  // The target's key point may carry a z, which a 2D tag does not keep.
  if constexpr (!D::k3d) data.origin.z = 0;
  return true;
}

template <class D>
std::string DgnAttributeTag<D>::GetValueText() const {
  char text[64];
  switch (this->body_.data.valueType) {
    case tag_value::kString:
      return string_;
    case tag_value::kShort:
      std::snprintf(text, sizeof text, "%i", short_);
      return text;
    case tag_value::kInteger:
      std::snprintf(text, sizeof text, "%i", integer_);
      return text;
    case tag_value::kDouble:
      std::snprintf(text, sizeof text, "%g", real_);
      return text;
    case tag_value::kBinary:
      std::snprintf(text, sizeof text, "%i bytes of binary data", this->body_.data.valueLength);
      return text;
    default:
      return {};
  }
}

template <class D>
void DgnAttributeTag<D>::SetStringValue(std::string_view text) {
  this->DropReadRecord();
  // Length and area still describe the old value after any of these setters; BeforeSizing brings
  // both in line with the new one.
  string_ = text;
  this->body_.data.valueType = tag_value::kString;
}

template <class D>
void DgnAttributeTag<D>::SetShortValue(std::int16_t value) {
  this->DropReadRecord();
  short_ = value;
  this->body_.data.valueType = tag_value::kShort;
}

template <class D>
void DgnAttributeTag<D>::SetIntValue(std::int32_t value) {
  this->DropReadRecord();
  integer_ = value;
  this->body_.data.valueType = tag_value::kInteger;
}

template <class D>
void DgnAttributeTag<D>::SetDoubleValue(double value) {
  this->DropReadRecord();
  real_ = value;
  this->body_.data.valueType = tag_value::kDouble;
}

template <class D>
void DgnAttributeTag<D>::SetBinaryValue(std::span<const std::uint8_t> bytes) {
  this->DropReadRecord();
  binary_.emplace(bytes.begin(), bytes.end());
  this->body_.data.valueType = tag_value::kBinary;
}

template <class D>
void DgnAttributeTag<D>::ReadV7Header(ByteCursor& element) {
  // The fields are read strictly in record order, so each Skip and each 2D or 3D branch has to
  // leave the cursor at the start of the next field; a wrong width shifts everything after it.
  this->ReadV7Attributes(element);
  DgnGraphicElement::ReadV7Header(element);
  // The tag's 32-bit values are stored low word first, as the entity ids they refer to are; a 2D tag keeps no z,
  // so everything after its offset stands one double word earlier than in a 3D tag.
  auto& data = this->body_.data;
  const std::uint32_t ownId = element.U32();
  data.keptLong = ReadWord(element);
  data.tagFlags = ReadWord(element);
  // Sign-extended to 64 bits, unlike the set id below, which is zero-extended.
  targetId_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(element.I32()));
  if constexpr (D::k3d) {
    for (double* v : {&data.origin.x, &data.origin.y, &data.origin.z, &data.offset.x, &data.offset.y, &data.offset.z})
      *v = element.I32();
  } else {
    // Four values instead of six; the z members keep their default.
    for (double* v : {&data.origin.x, &data.origin.y, &data.offset.x, &data.offset.y}) *v = element.I32();
    element.Skip(4);
  }
  tagSetId_ = element.U32();
  data.tagId = ReadWord(element);
  data.valueType = ReadWord(element);
  element.Skip(32);
  data.lengthMultiplier = element.I32();
  data.heightMultiplier = element.I32();
  if constexpr (D::k3d) {
    const Quaternion q = ReadFixedQuaternion(element);
    // The body's order is w, x, y, z, and Draw and Transform read it back in that order.
    data.rotation = {q.w, q.x, q.y, q.z};
    element.Skip(12);
  } else {
    data.rotation[0] = ReadV7Angle(element);
    element.Skip(24);
  }
  data.font = element.U8();
  data.justification = element.U8();
  element.Skip(4);
  data.valueLength = ReadWord(element);
  element.Skip(2);
  string_.clear();
  short_ = 0;
  integer_ = 0;
  real_ = 0;
  switch (data.valueType) {
    case tag_value::kString: {
      // A stored length that runs past the record is cut to the bytes left, and the text then ends
      // at its first zero byte, if there is one.
      const auto bytes = element.Take(std::min<std::size_t>(data.valueLength, element.Remaining()));
      string_.assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), std::uint8_t{0}));
      break;
    }
    case tag_value::kShort:
      short_ = static_cast<std::int16_t>(ReadWord(element));
      break;
    case tag_value::kInteger:
      integer_ = element.I32();
      break;
    case tag_value::kDouble:
      real_ = ReadVaxDouble(element);
      break;
    case tag_value::kBinary: {
      const auto bytes = element.Take(data.valueLength);
      binary_.emplace(bytes.begin(), bytes.end());
      break;
    }
    default:
      break;
  }
  if (ownId != 0) this->SetElementId(ownId);
  // The target is looked up only for an associated tag; any other keeps the origin just read and
  // is shown at once.
  if ((data.tagFlags & tag_flag::kAssociated) != 0 && !TakeOriginFromTarget()) {
    // The target may follow later in the file: the tag stays hidden until it is found.
    displayed_ = false;
    originPending_ = true;
  }
}

template <class D>
void DgnAttributeTag<D>::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  const auto& data = this->body_.data;
  if ((this->GetProperties() & property_bit::kInvisible) != 0) return;
  // Drawing is one of the places where a waiting tag gets its origin: if the target has arrived by
  // now, this call also makes the tag visible, so it has to precede the displayed_ test.
  if (originPending_) ResolveReferences();
  SendSymbology(*this, sink);
  if (!displayed_ || data.valueType == tag_value::kBinary || data.valueLength == 0) return;
  const std::string text = GetValueText();
  if (text.empty()) return;
  Placement<D> p;
  p.fontNumber = data.font;
  p.justification = data.justification;
  // The field has 16 bits, so a text of 70000 bytes is announced as 65535 rather than wrapping to
  // 4464.
  p.byteCount = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF));
  p.lengthMultiplier = data.lengthMultiplier;
  p.heightMultiplier = data.heightMultiplier;
  p.length = data.lengthMultiplier * kMultiplierToUnits;
  p.height = data.heightMultiplier * kMultiplierToUnits;
  Point3d origin = data.origin;
  if ((data.tagFlags & tag_flag::kOffsetApplies) != 0) {
    // The sum is made on a local copy. Adding it to data.origin would move the tag further with
    // each draw.
    origin = {origin.x + data.offset.x, origin.y + data.offset.y, origin.z + data.offset.z};
  }
  if constexpr (D::k3d) {
    p.orientation = {data.rotation[0], data.rotation[1], data.rotation[2], data.rotation[3]};
    p.origin = origin;
  } else {
    p.rotation = data.rotation[0];
    p.origin = {origin.x, origin.y};
  }
  p.dataFieldCount = 0;
  p.originGridPoint = static_cast<std::uint16_t>(JustificationToGridIndex(data.justification));
  p.textStyle = nullptr;
  const auto colour = static_cast<std::int32_t>(this->GetColor());
  sink.SetColor(colour);
  sink.SetTextColor(colour);
  if (this->GetDocument() != nullptr) sink.SetDocument(&this->GetDocument()->Fonts());
  sink.SetWeight(static_cast<std::int32_t>(this->GetWeight()));
  sink.SetLineStyle(0);
  if constexpr (D::k3d) {
    // A tag shown flat to the screen is drawn so only by a sink that draws for a screen.
    const bool screen = (this->GetProperties() & property_bit::kScreen) != 0 && sink.GetKind() == SinkKind::Drawing;
    if (screen) sink.SetScreenMode(true);
    sink.Text3d(p, text, 0);
    // Screen mode is switched off again for whatever the sink draws next; other kinds of sink are
    // never sent the call.
    if (sink.GetKind() == SinkKind::Drawing) sink.SetScreenMode(false);
  } else {
    sink.Text2d(p, text, 0);
  }
}

template <class D>
bool DgnAttributeTag<D>::Transform(const Matrix4& matrix) {
  auto& data = this->MutableBody().data;
  Placement<D> p;
  p.fontNumber = data.font;
  p.justification = data.justification;
  p.lengthMultiplier = data.lengthMultiplier;
  p.heightMultiplier = data.heightMultiplier;
  p.length = data.lengthMultiplier * kMultiplierToUnits;
  p.height = data.heightMultiplier * kMultiplierToUnits;
  // The matrix is applied to origin plus offset, and the unchanged offset is taken off again
  // afterwards. With origin x 10, offset x 2 and a scale of 2 about zero, 12 becomes 24 and the
  // new origin x is 22.
  const Point3d origin{data.origin.x + data.offset.x, data.origin.y + data.offset.y, data.origin.z + data.offset.z};
  // Kept now because the placement transform changes p.height in place.
  const double before = p.height;
  if constexpr (D::k3d) {
    p.orientation = {data.rotation[0], data.rotation[1], data.rotation[2], data.rotation[3]};
    p.origin = origin;
    TransformText3dPlacement(matrix, p);
    data.rotation = {p.orientation.w, p.orientation.x, p.orientation.y, p.orientation.z};
    data.origin = {p.origin.x - data.offset.x, p.origin.y - data.offset.y, p.origin.z - data.offset.z};
  } else {
    p.rotation = data.rotation[0];
    p.origin = {origin.x, origin.y};
    TransformText2dPlacement(matrix, p);
    data.rotation[0] = p.rotation;
    // The 2D placement has no z, so the stored one is carried over.
    data.origin = {p.origin.x - data.offset.x, p.origin.y - data.offset.y, data.origin.z};
  }
  // A tag without height has no scale to take from the matrix.
  if (before != 0) {
    // The ratio of heights scales both multipliers: a height going from 60 to 120 gives 2, and
    // 10000 becomes 20000. The changed p.length is not used, so the text keeps its proportions.
    const double factor = p.height / before;
    data.lengthMultiplier *= factor;
    data.heightMultiplier *= factor;
  }
  return true;
}

template <class D>
void DgnAttributeTag<D>::Dump(const LineCallback& line) const {
  // Resolving may update the ids and settle a pending origin, which a const method cannot do
  // directly. It runs before any output, so the origin printed below is the settled one.
  auto& self = const_cast<DgnAttributeTag&>(*this);
  const DgnTagSetDefinition* set = self.ResolveReferences();
  std::string tagName;
  std::string setName;
  // Without the set in the document both names stay empty, and the line still shows the tag's
  // number.
  if (set != nullptr) {
    if (const DgnTagDefinition* d = set->FindTagDefinition(this->body_.data.tagId)) tagName = d->name;
    setName = set->GetSetName();
  }
  line(D::k3d ? "3d Attribute Tag" : "2d Attribute Tag");
  DgnGraphicElement::Dump(line);
  line(this->FormatPoint3d(this->body_.data.origin, "origin: ").c_str());
  line(this->FormatPoint3d(this->body_.data.offset, "offset: ").c_str());
  char text[256];
  std::snprintf(text, sizeof text, "set: %s, id: %i, %s", setName.c_str(), this->body_.data.tagId, tagName.c_str());
  line(text);
  line(GetValueText().c_str());
  line(nullptr);
}

// The member templates are defined in this source file, so they are instantiated here for both
// dimensions; other sources link against these.
template class DgnAttributeTagCompanion<Dim2>;
template class DgnAttributeTagCompanion<Dim3>;
template class DgnAttributeTag<Dim2>;
template class DgnAttributeTag<Dim3>;

}  // namespace mbx::dgn::elements
