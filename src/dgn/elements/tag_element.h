#pragma once

// Attribute tags (type 37): one value of one tag of a tag set, attached to a target element and shown as text.
//
// A tag names its set and its target by element id. Both may stand later in the file than the tag, so the ids are
// looked up again at every use rather than once while reading; and what the tag holds of them is their ids, never a
// pointer, so a set or target deleted since cannot leave it dangling.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dgn/core/graphic_element.h"
#include "dgn/elements/dimension.h"
#include "dgn/elements/element_kind.h"
#include "dgn/elements/tag_set_definition.h"

namespace mbx::dgn::elements {

template <class D>
class DgnAttributeTag;

namespace tag_flag {
/// The origin is the target's first key point.
inline constexpr std::uint16_t kAssociated = 0x0001;
/// The offset is added to the origin when drawing.
inline constexpr std::uint16_t kOffsetApplies = 0x0002;
}  // namespace tag_flag

/// The tag's fixed data: record bytes 108-323.
struct DgnTagData {
  std::array<double, 6> keptDoubles{};
  std::uint16_t keptWord = 3;
  std::uint16_t tagFlags = tag_flag::kAssociated;
  std::uint32_t keptLong = 0;
  Point3d origin;
  Point3d offset;
  std::uint16_t tagId = 0;
  std::uint16_t valueType = 0;
  std::array<std::uint16_t, 2> keptWords{};
  std::array<double, 3> keptDoubles2{};
  double lengthMultiplier = 10000;
  double heightMultiplier = 10000;
  /// 3D: the quaternion w, x, y, z; 2D: the angle in radians first, the other three kept.
  std::array<double, 4> rotation{};
  std::array<std::uint32_t, 3> keptLongs{};
  std::uint32_t font = 0;
  std::uint16_t justification = 2;
  std::array<std::uint8_t, 2> keptBytes{};
  std::uint32_t keptLong2 = 0;
  /// Bytes of the value: the text and its zero, 2, 4, 8, or the binary byte count.
  std::uint16_t valueLength = 0;
  std::uint16_t keptWord2 = 0;
  std::uint32_t keptLong3 = 0;
  template <class Archive>
  void Fields(Archive& a) {
    a(keptDoubles, keptWord, tagFlags, keptLong, origin, offset, tagId, valueType, keptWords, keptDoubles2);
    a(lengthMultiplier, heightMultiplier, rotation, keptLongs, font, justification, keptBytes, keptLong2);
    a(valueLength, keptWord2, keptLong3);
  }
};

struct TagBody {
  DgnTagData data;
  /// The value, padded to whole words; drawings store no more than that. A 16-bit value has four bytes, over which
  /// it is sign-extended.
  std::vector<std::uint8_t> valueArea;
  static std::size_t AreaSize(std::uint16_t valueType, std::uint16_t valueLength) {
    return valueType == 2 ? std::max<std::size_t>(valueLength, 4) : valueLength + valueLength % 2u;
  }
  template <class Archive>
  void Fields(Archive& a) {
    a(data);
    a(Sized<std::uint8_t>{valueArea, AreaSize(data.valueType, data.valueLength)});  // the length just read
  }
};

template <class D>
class DgnAttributeTagInterface : public GraphicElementInterfaceBase {
 public:
  /// The fixed data, changed in place; the caller then recomputes.
  virtual DgnTagData& GetTagData() = 0;
  virtual std::uint16_t GetValueType() const = 0;
  /// The value of type 1, in the drawing's 8-bit characters.
  virtual const std::string& GetStringValue() const = 0;
  virtual std::int16_t GetShortValue() const = 0;
  virtual std::int32_t GetIntValue() const = 0;
  virtual double GetDoubleValue() const = 0;
  /// Null unless the tag holds a binary value.
  virtual const std::vector<std::uint8_t>* GetBinaryValue() const = 0;
  /// The set that defines this tag, when the drawing holds it.
  virtual DgnTagSetDefinitionCompanion* GetTagSetDefinition() = 0;
  /// The element the tag is attached to, when the drawing holds it.
  virtual GraphicElementInterfaceBase* GetTargetElement() = 0;
  /// The target's element id as the tag stores it (0 for none), whether or not the drawing holds it.
  virtual std::uint64_t GetTargetId() = 0;
  virtual void SetReferences(std::uint64_t tagSetId, std::uint64_t targetId) = 0;
  /// False when the tag has no target to take its origin from; the offset is set either way.
  virtual bool SetOffset(const Point3d& offset) = 0;
  /// The value as text, in the drawing's 8-bit characters: the string, the number, or "N bytes of binary data".
  virtual std::string GetValueText() const = 0;
  /// The same text decoded to UTF-8.
  virtual std::string GetValueTextUtf8() const = 0;
  virtual void SetStringValue(std::string_view text) = 0;
  virtual void SetShortValue(std::int16_t value) = 0;
  virtual void SetIntValue(std::int32_t value) = 0;
  virtual void SetDoubleValue(double value) = 0;
  virtual void SetBinaryValue(std::span<const std::uint8_t> bytes) = 0;
};

template <class D>
class DgnAttributeTagCompanion final : public GraphicCompanion<DgnAttributeTag<D>, DgnAttributeTagInterface<D>> {
 public:
  using GraphicCompanion<DgnAttributeTag<D>, DgnAttributeTagInterface<D>>::GraphicCompanion;
  using GraphicCompanion<DgnAttributeTag<D>, DgnAttributeTagInterface<D>>::Element;
  DgnTagData& GetTagData() override { return Element().MutableBody().data; }
  std::uint16_t GetValueType() const override { return Element().GetBody().data.valueType; }
  const std::string& GetStringValue() const override { return Element().StringValue(); }
  std::int16_t GetShortValue() const override { return Element().ShortValue(); }
  std::int32_t GetIntValue() const override { return Element().IntValue(); }
  double GetDoubleValue() const override { return Element().DoubleValue(); }
  const std::vector<std::uint8_t>* GetBinaryValue() const override { return Element().BinaryValue(); }
  DgnTagSetDefinitionCompanion* GetTagSetDefinition() override;
  GraphicElementInterfaceBase* GetTargetElement() override;
  std::uint64_t GetTargetId() override {
    Element().ResolveReferences();
    return Element().TargetId();
  }
  void SetReferences(std::uint64_t tagSetId, std::uint64_t targetId) override {
    Element().SetReferences(tagSetId, targetId);
  }
  bool SetOffset(const Point3d& offset) override { return Element().SetOffset(offset); }
  std::string GetValueText() const override { return Element().GetValueText(); }
  std::string GetValueTextUtf8() const override;
  void SetStringValue(std::string_view text) override { Element().SetStringValue(text); }
  void SetShortValue(std::int16_t value) override { Element().SetShortValue(value); }
  void SetIntValue(std::int32_t value) override { Element().SetIntValue(value); }
  void SetDoubleValue(double value) override { Element().SetDoubleValue(value); }
  void SetBinaryValue(std::span<const std::uint8_t> bytes) override { Element().SetBinaryValue(bytes); }
};

template <class D>
class DgnAttributeTag final
    : public RecordKind<DgnAttributeTag<D>, DgnGraphicElement, DgnAttributeTagCompanion<D>, TagBody> {
 public:
  static constexpr std::uint16_t kType = 37;
  DgnAttributeTag();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  /// Moves the text's origin and scales its size; the offset stays as it is.
  bool Transform(const Matrix4& matrix) override;
  void AfterRead();
  void BeforeSizing();
  void CopyOwnFields(const DgnAttributeTag& source);

  /// Takes the set and target ids from the dependency linkages (or, without them, the ids the record stored) and
  /// looks both up; the set when the drawing holds it.
  DgnTagSetDefinition* ResolveReferences();
  DgnGraphicElement* TargetElement() const;
  std::uint64_t TagSetId() const { return tagSetId_; }
  std::uint64_t TargetId() const { return targetId_; }
  void SetReferences(std::uint64_t tagSetId, std::uint64_t targetId);
  bool SetOffset(const Point3d& offset);
  std::string GetValueText() const;

  const std::string& StringValue() const { return string_; }
  std::int16_t ShortValue() const { return short_; }
  std::int32_t IntValue() const { return integer_; }
  double DoubleValue() const { return real_; }
  const std::vector<std::uint8_t>* BinaryValue() const { return binary_ ? &*binary_ : nullptr; }
  void SetStringValue(std::string_view text);
  void SetShortValue(std::int16_t value);
  void SetIntValue(std::int32_t value);
  void SetDoubleValue(double value);
  void SetBinaryValue(std::span<const std::uint8_t> bytes);
  /// False while an associated V7 tag waits for its target: it is not drawn.
  bool IsDisplayed() const { return displayed_; }

 private:
  void DecodeValue();
  bool TakeOriginFromTarget();
  std::uint16_t ValueLengthFor() const;

  std::uint64_t tagSetId_ = 0;
  std::uint64_t targetId_ = 0;
  bool displayed_ = true;
  bool originPending_ = false;  // an associated V7 tag whose target was not read yet
  std::int16_t short_ = 0;
  std::int32_t integer_ = 0;
  double real_ = 0;
  std::string string_;
  std::optional<std::vector<std::uint8_t>> binary_;
};

using DgnAttributeTag2d = DgnAttributeTag<Dim2>;
using DgnAttributeTag3d = DgnAttributeTag<Dim3>;
using DgnAttributeTag2dCompanion = DgnAttributeTagCompanion<Dim2>;
using DgnAttributeTag3dCompanion = DgnAttributeTagCompanion<Dim3>;

}  // namespace mbx::dgn::elements
