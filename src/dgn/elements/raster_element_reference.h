#pragma once

// Raster references: an attached raster file as a header (type 90) of numbers over components (type 91) of typed
// byte blocks. Nothing here is interpreted beyond finding a component by its data type.

#include <vector>

#include "dgn/elements/control_elements.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

class DgnRasterRefComponent;
class DgnRasterRefHeader;

struct DgnRasterRefFields {
  std::uint16_t refWord1 = 0;
  std::uint16_t refWord2 = 0;
  std::uint32_t refLong1 = 1;
  std::uint32_t refLong2 = 0;
  std::uint32_t refLong3 = 0;
  std::uint32_t refLong4 = 0;
  std::uint32_t refLong5 = 0;
  std::uint32_t refLong6 = 0;
  double refDouble1 = 0;
  double refDouble2 = 0;
  double refDouble3 = 0;  // from V7 only; a V8 record has no place for it
  double refDouble4 = 0;
  double refDouble5 = 0;
  double refDouble6 = 1.0;
  double refDouble7 = 1.0;
  std::uint32_t refLong7 = 0xFFF00000;
  std::uint32_t refLong8 = 0;
};

struct RasterRefHeaderBody {
  std::uint32_t count = 0;
  DgnRasterRefFields fields;
  template <class Archive>
  void Fields(Archive& a) {
    auto& f = fields;
    a(count, f.refWord1, f.refWord2, f.refLong1, f.refLong2, f.refLong3, f.refLong4, f.refLong5, f.refLong6);
    a(f.refDouble1, f.refDouble2, f.refDouble4, f.refDouble5, f.refDouble6, f.refDouble7, f.refLong7, f.refLong8);
  }
};

class DgnRasterRefHeaderInterface : public ControlInterface {
 public:
  virtual DgnRasterRefFields& GetRasterRefFields() = 0;
  /// The data of the first component whose data type is 7 (8, 10), its first byte the type; null for none.
  virtual const std::uint8_t* FindComponentDataType7() const = 0;
  virtual const std::uint8_t* FindComponentDataType8() const = 0;
  virtual const std::uint8_t* FindComponentDataType10() const = 0;
};

class DgnRasterRefComponentInterface : public ControlInterface {
 public:
  virtual std::vector<std::uint8_t>& GetData() = 0;
};

class DgnRasterRefHeaderCompanion final : public ElementCompanion<DgnRasterRefHeader, DgnRasterRefHeaderInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  DgnRasterRefFields& GetRasterRefFields() override;
  const std::uint8_t* FindComponentDataType7() const override;
  const std::uint8_t* FindComponentDataType8() const override;
  const std::uint8_t* FindComponentDataType10() const override;
};

class DgnRasterRefComponentCompanion final
    : public ElementCompanion<DgnRasterRefComponent, DgnRasterRefComponentInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
  std::vector<std::uint8_t>& GetData() override;
};

class DgnRasterRefComponent final
    : public RecordKind<DgnRasterRefComponent, DgnElement, DgnRasterRefComponentCompanion, NoFields> {
 public:
  static constexpr std::uint16_t kType = 91;
  DgnRasterRefComponent() : RecordKind(kType) { SetList(2); }
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  const std::vector<std::uint8_t>& Data() const { return extra_; }
  std::vector<std::uint8_t>& MutableData() {
    DropReadRecord();
    return extra_;
  }
  /// The signed 16-bit type that opens the data; none when the data is shorter.
  std::optional<std::int16_t> DataType() const;
};

/// From V7 the header takes the attached file's name into string linkages 31 and 3. The V7 element after it is the
/// header's own and is never loaded, so it is not counted among the components either: counting it would make the
/// header take in the element that follows its run.
class DgnRasterRefHeader final
    : public RecordKind<DgnRasterRefHeader, DgnElement, DgnRasterRefHeaderCompanion, RasterRefHeaderBody> {
 public:
  static constexpr std::uint16_t kType = 90;
  DgnRasterRefHeader() : RecordKind(kType) { SetList(2); }
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  const std::uint8_t* FindComponentData(std::int16_t dataType) const;
  void AfterRead() {
    SetComponentCount(body_.count);
    body_.fields.refDouble3 = 0;
  }
  void BeforeSizing() { body_.count = GetComponentCount(); }
};

}  // namespace mbx::dgn::elements
