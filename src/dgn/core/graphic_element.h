#pragma once

// The base of every element kind with geometry: the display header (graphic group, properties with the element
// class, symbology and range) and the fill settings built from the fill linkages.

#include <array>
#include <cstdint>
#include <memory>

#include "dgn/core/element.h"
#include "dgn/core/rotation.h"

namespace mbx::dgn {

class DgnElementIterator;
class DgnGeometrySink;
class FillSettings;
struct DgnRange;

namespace property_bit {
inline constexpr std::uint16_t kClassMask = 0x000F;
inline constexpr std::uint16_t kInvisible = 0x0080;
inline constexpr std::uint16_t kNew = 0x0200;
inline constexpr std::uint16_t kModified = 0x0400;
inline constexpr std::uint16_t k3d = 0x0800;
inline constexpr std::uint16_t kScreen = 0x1000;
inline constexpr std::uint16_t kPlanar = 0x2000;
inline constexpr std::uint16_t kNoSnap = 0x4000;
inline constexpr std::uint16_t kHole = 0x8000;
/// What the constructor of every graphic kind sets in a new element's properties: the bit that reads as SCREEN in a
/// dump, given here as the generic default of new elements, not as a request to draw flat to the screen.
inline constexpr std::uint16_t kNewKindDefault = 0x1000;
}  // namespace property_bit

inline constexpr std::uint32_t kByLevelColour = 0xFFFFFFFF;
inline constexpr std::uint32_t kByCellColour = 0xFFFFFFFE;
inline constexpr std::uint32_t kByLevelStyle = 0x7FFFFFFF;
inline constexpr std::uint32_t kByCellStyle = 0x7FFFFFFE;
inline constexpr std::size_t kGraphicHeaderSize = 108;
inline constexpr std::size_t kV7GraphicHeaderSize = 36;

/// What a caller asks of `GetSnapPoint`.
struct DgnSnapRequest {
  enum Kind : std::uint8_t { kFraction = 1, kConicPoint = 3, kIntersection = 8 };
  std::uint8_t kind = 0;
  /// The segment (kFraction), or the point of a conic: 1 the centre, 2 parameter 0, 3 the sweep, else `angle`.
  std::uint16_t index = 0;
  std::uint16_t numerator = 0;
  std::uint16_t denominator = 0;
  std::uint64_t elementId = 0;
  /// The element to intersect with (kIntersection).
  std::uint64_t secondElementId = 0;
  double angle = 0;
};

/// The V8 display header: record bytes 36-107.
struct DisplayHeader {
  std::uint32_t graphicGroup = 0;
  std::uint32_t displayWord = 0x8000;
  std::uint16_t properties = 0;
  std::uint16_t displayWord2 = 0;
  std::uint32_t lineStyle = 0;
  std::uint32_t weight = 0;
  std::uint32_t colour = kByLevelColour;
  std::array<std::int64_t, 6> range{};  // low x, y, z, then extent x, y, z

  template <class Archive>
  void Fields(Archive& archive) {
    archive(graphicGroup, displayWord, properties, displayWord2, lineStyle, weight, colour, range);
  }
};

/// A coordinate as a range word holds it: toward zero, and held at the words' limits when beyond their reach (0 for
/// what is not a number).
std::int64_t RangeWord(double value);

class DgnGraphicElement : public DgnElement {
 public:
  DgnGraphicElement();
  ~DgnGraphicElement() override;

  void ReadHeader(ByteCursor& record) override;
  void ReadV7Header(ByteCursor& element) override;
  void CountComponents() override;
  void WriteHeader(ByteWriter& out) override;
  void Dump(const LineCallback& line) const override;
  bool IsGraphic() const override { return true; }
  bool IsHidden() const override;

  virtual void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink);
  virtual bool Transform(const Matrix4& matrix);
  virtual bool GetKeyPoint(std::uint32_t index, std::uint32_t parameter, Point3d& point) const;
  virtual bool GetPointAtFraction(double position, Point3d& point) const;
  /// A point the request names on the element; false for a request the kind does not answer.
  virtual bool GetSnapPoint(const DgnSnapRequest& request, Point3d& point) const;
  /// The data block of the element's level entry, or null.
  virtual const void* GetLevelData() const;
  virtual std::uint32_t GetClass() const { return display_.properties & property_bit::kClassMask; }
  virtual void SetClass(std::uint32_t elementClass);
  virtual void GetRange(DgnRange& box) const;
  virtual void Clear3d() { display_.properties &= static_cast<std::uint16_t>(~property_bit::k3d); }
  virtual void Set3d() { display_.properties |= property_bit::k3d; }
  virtual void RefreshFillSettings();
  /// Reads the linkages of a V7 element (before ReadV7Header) and takes the element id from them.
  virtual void ReadAttributes(std::span<const std::uint8_t> element);
  /// ReadAttributes on the V7 element that `element` stands at, as the first step of a kind's V7 read; the cursor is
  /// taken by value, so the caller's stays where it is.
  void ReadV7Attributes(ByteCursor element) { ReadAttributes(element.Take(element.Remaining())); }
  virtual const FillSettings* GetFillSettings();
  virtual void DrawComponents(const DgnElementIterator* filter, DgnGeometrySink& sink);
  virtual void TransformComponents(const Matrix4& matrix);
  virtual void ComputeRange();

  /// Copies the display fields, then the common part, then the fill settings.
  void CopyTo(DgnDocument* document, DgnGraphicElement& target, bool move) const;

  bool Is3d() const { return (display_.properties & property_bit::k3d) != 0; }
  const FillSettings* PeekFillSettings() const { return fill_.get(); }
  std::uint32_t GetColor() const { return display_.colour; }
  void SetColor(std::uint32_t colour) { display_.colour = colour; }
  std::uint32_t GetLineStyle() const { return display_.lineStyle; }
  void SetLineStyle(std::uint32_t style) { display_.lineStyle = style; }
  std::uint32_t GetWeight() const { return display_.weight; }
  void SetWeight(std::uint32_t weight) { display_.weight = weight; }
  std::uint32_t GetGraphicGroup() const { return display_.graphicGroup; }
  void SetGraphicGroup(std::uint32_t group) { display_.graphicGroup = group; }
  std::uint16_t GetProperties() const { return display_.properties; }
  void SetProperties(std::uint16_t properties) { display_.properties = properties; }
  /// What every graphic kind's constructor does first: the GRAPHICS flag, and the properties of a new element of
  /// its kind (the generic default, with 3D for kinds that are always 3D).
  void MarkNewKind(bool is3d = false) {
    SetFlagBits(element_flag::kGraphics);
    display_.properties |= property_bit::kNewKindDefault;
    if (is3d) display_.properties |= property_bit::k3d;
  }
  std::array<std::int64_t, 6>& RangeStorage() { return display_.range; }
  const DisplayHeader& Display() const { return display_; }

 protected:
  std::size_t FixedHeaderSize() const override { return kGraphicHeaderSize; }
  void WriteFixedHeaders(ByteWriter& out) const override;
  /// Reads only the display header (bytes 36-107), for kinds that read the element header themselves.
  void ReadDisplayHeader(ByteCursor& record);

 private:
  DisplayHeader display_;
  std::unique_ptr<FillSettings> fill_;
};

/// The graphic element behind `e`, or null: ElementCast's answer, by a flag its class sets, for the walks that ask
/// it of every component.
inline DgnGraphicElement* AsGraphic(DgnElement* e) {
  return e != nullptr && e->IsGraphicClass() ? static_cast<DgnGraphicElement*>(e) : nullptr;
}
inline const DgnGraphicElement* AsGraphic(const DgnElement* e) {
  return e != nullptr && e->IsGraphicClass() ? static_cast<const DgnGraphicElement*>(e) : nullptr;
}

/// The colour, weight and style of the level asked for last by IsHidden: by-level colours resolve through it.
struct LevelSymbology {
  std::uint32_t colour = 0;
  std::uint32_t weight = 0;
  std::uint32_t style = 0;
};
LevelSymbology& CurrentLevelSymbology();

}  // namespace mbx::dgn
