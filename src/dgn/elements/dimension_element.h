#pragma once

// Dimensions: a block of settings, the dimension points and uninterpreted trailing bytes; the drawing of lines,
// terminators and texts is recomputed from them on every Draw.

#include <algorithm>
#include <array>
#include <vector>

#include "dgn/core/graphic_element.h"
#include "dgn/elements/dimension.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

template <class D>
class DgnDimension;

struct DgnDimensionPoint {
  Point3d point;      // relative to point 0 when a relative flag is set
  double offset = 0;  // the dimension line's height, an arc's extra radius or a leader's length, by kind
  double spare = 0;
  std::uint16_t pointWord = 0;
  std::uint16_t flags = 0;  // bit 0 associative, bits 1-2 relative
  std::uint32_t tail = 0;
  bool IsRelative() const { return (flags & 6u) != 0; }
  template <class Archive>
  void Fields(Archive& a) {
    a(point, offset, spare, pointWord, flags, tail);
  }
};

/// The fixed settings, record bytes 108-307 in record order.
struct DgnDimensionData {
  std::array<std::uint32_t, 4> leadingWords{};
  double realValue = 0;
  std::uint32_t word132 = 0;
  std::uint8_t byte136 = 0;
  std::int8_t kind = 0;
  std::uint8_t byte138 = 0;
  std::int8_t pointCount = 0;
  std::uint8_t byte140 = 0;
  std::uint8_t byte141 = 0;
  std::uint16_t half142 = 0;
  std::uint32_t symbologyStyle = 0;
  std::uint32_t symbologyWeight = 0;
  std::uint32_t symbologyColour = 0;
  double textWidth = 0;
  double textHeight = 0;
  std::uint32_t word172 = 0;
  std::uint32_t textColour = 0;
  std::uint32_t word180 = 0;
  std::uint16_t half184 = 0;
  std::uint16_t half186 = 0;
  std::uint16_t half188 = 0;
  std::uint16_t half190 = 0;
  std::uint32_t word192 = 0;
  double witnessOffset = 0;
  double witnessExtension = 0;
  double real212 = 0;
  double real220 = 0;
  double real228 = 0;
  double terminatorWidth = 0;
  double terminatorHeight = 0;
  double stackOffset = 0;
  double centerSize = 0;
  std::uint32_t word268 = 0;
  std::uint32_t word272 = 0;
  std::array<double, 4> rotation{};  // 3D: quaternion w, x, y, z; 2D: a 2x2 matrix row by row
  template <class Archive>
  void Fields(Archive& a) {
    a(leadingWords, realValue, word132, byte136, kind, byte138, pointCount, byte140, byte141, half142);
    a(symbologyStyle, symbologyWeight, symbologyColour, textWidth, textHeight, word172, textColour, word180);
    a(half184, half186, half188, half190, word192, witnessOffset, witnessExtension, real212, real220, real228);
    a(terminatorWidth, terminatorHeight, stackOffset, centerSize, word268, word272, rotation);
  }
};

struct DimensionBody {
  DgnDimensionData data;
  std::vector<DgnDimensionPoint> points;
  template <class Archive>
  void Fields(Archive& a) {
    a(data);
    // A signed count: a negative one is refused after the read, never taken as a large one.
    a(Sized<DgnDimensionPoint>{points, static_cast<std::size_t>(std::max<int>(data.pointCount, 0))});
  }
};

/// The name the dump gives a dimension kind, or null for a kind without one.
const char* DimensionKindName(int kind);

template <class D>
class DgnDimensionInterface : public GraphicElementInterfaceBase {
 public:
  /// The settings, changed in place; the caller then recomputes.
  virtual DgnDimensionData& GetDimensionData() = 0;
  /// Point `index` as stored (a relative point unresolved), or null past the last.
  virtual const DgnDimensionPoint* GetPointAt(std::uint32_t index) const = 0;
  virtual std::vector<DgnDimensionPoint>& GetPoints() = 0;
  virtual std::vector<std::uint8_t>& GetTrailingData() = 0;
};

template <class D>
class DgnDimensionCompanion final : public GraphicCompanion<DgnDimension<D>, DgnDimensionInterface<D>> {
 public:
  using GraphicCompanion<DgnDimension<D>, DgnDimensionInterface<D>>::GraphicCompanion;
  DgnDimensionData& GetDimensionData() override { return this->Element().MutableBody().data; }
  const DgnDimensionPoint* GetPointAt(std::uint32_t index) const override {
    const auto& points = this->Element().GetBody().points;
    return index < points.size() ? &points[index] : nullptr;
  }
  std::vector<DgnDimensionPoint>& GetPoints() override { return this->Element().MutableBody().points; }
  std::vector<std::uint8_t>& GetTrailingData() override { return this->Element().MutableTrailingData(); }
};

/// Type 33 in its 2D and 3D twin. The point count is a signed byte: more than 127 points refuse to be saved rather
/// than wrap into a count that would misread the record.
template <class D>
class DgnDimension final
    : public RecordKind<DgnDimension<D>, DgnGraphicElement, DgnDimensionCompanion<D>, DimensionBody> {
 public:
  static constexpr std::uint16_t kType = 33;
  DgnDimension();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  bool Transform(const Matrix4& matrix) override;

  /// Point `index` with a relative point made absolute; `index` must be below the point count.
  Point3d GetPoint(std::size_t index) const;
  const std::vector<std::uint8_t>& TrailingData() const { return this->extra_; }
  std::vector<std::uint8_t>& MutableTrailingData() {
    this->DropReadRecord();
    return this->extra_;
  }
  void AfterRead();
  void BeforeSizing();

 private:
  DgnDimensionPoint ReadV7Point(ByteCursor& element, std::vector<std::uint8_t>& associations) const;
};

using DgnDimension2d = DgnDimension<Dim2>;
using DgnDimension3d = DgnDimension<Dim3>;

/// The drawing of each twin, one per kind group; the symbology is sent before.
void DrawDimension(const DgnDimension2d& dimension, DgnGeometrySink& sink);
void DrawDimension(const DgnDimension3d& dimension, DgnGeometrySink& sink);

}  // namespace mbx::dgn::elements
