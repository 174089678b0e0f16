#pragma once

// Conics (type 13): carried, never interpreted. The record's bytes after the element header, the display header's
// place included, are kept raw and written back as they came; the conic draws only its components.

#include <vector>

#include "dgn/core/graphic_element.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

class DgnConic;

class DgnConicInterface : public GraphicElementInterfaceBase {
 public:
  /// The raw bytes from record byte 36 to the linkages; changing them makes the next save write the record anew.
  virtual std::vector<std::uint8_t>& GetData() = 0;
};

class DgnConicCompanion final : public GraphicCompanion<DgnConic, DgnConicInterface> {
 public:
  using GraphicCompanion::GraphicCompanion;
  std::vector<std::uint8_t>& GetData() override;
};

/// The display fields in memory are not the record's: they keep their defaults, and a conic read from a 3D record
/// is not 3D.
class DgnConic final : public ElementKind<DgnConic, DgnGraphicElement, DgnConicCompanion> {
 public:
  static constexpr std::uint16_t kType = 13;
  DgnConic();
  /// Also 3D in a 3D document.
  static DgnConicCompanion* Create(DgnDocument& document, std::uint32_t list, std::uint32_t model);

  void ReadHeader(ByteCursor& record) override;
  void CountComponents() override;
  /// The sizes written are those of the bytes written.
  void WriteHeader(ByteWriter& out) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override { DrawComponents(filter, sink); }
  bool Transform(const Matrix4& matrix) override {
    TransformComponents(matrix);
    return true;
  }
  void CopyOwnFields(const DgnConic& source) { data_ = source.data_; }

  const std::vector<std::uint8_t>& Data() const { return data_; }
  std::vector<std::uint8_t>& MutableData() {
    DropReadRecord();
    return data_;
  }

 protected:
  std::size_t FixedHeaderSize() const override { return kElementHeaderSize; }
  void WriteFixedHeaders(ByteWriter& out) const override { WriteElementHeader(out); }

 private:
  std::vector<std::uint8_t> data_;
};

}  // namespace mbx::dgn::elements
