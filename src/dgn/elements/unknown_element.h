#pragma once

// Any record without a kind of its own, kept raw so that reading and writing a drawing never loses an element.

#include <vector>

#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

class DgnUnknownElement;

class DgnUnknownElementInterface : public GraphicElementInterfaceBase {
 public:
  virtual const std::vector<std::uint8_t>& GetRawData() const = 0;
};

class DgnUnknownElementCompanion final : public GraphicCompanion<DgnUnknownElement, DgnUnknownElementInterface> {
 public:
  using GraphicCompanion::GraphicCompanion;
  const std::vector<std::uint8_t>& GetRawData() const override;
};

/// One class for every type, 2D and 3D: the record's flags decide which headers are decoded. Made only by the
/// factories; it has no create function and no clone.
class DgnUnknownElement final : public DgnGraphicElement {
 public:
  DgnUnknownElement();

  void ReadHeader(ByteCursor& record) override;
  void ReadV7Header(ByteCursor& element) override;
  void CountComponents() override {}
  void WriteHeader(ByteWriter& out) override;
  void Dump(const LineCallback& line) const override;
  bool IsGraphic() const override { return (GetFlags() & element_flag::kGraphics) != 0; }

  const std::vector<std::uint8_t>& GetRawData() const { return raw_; }
  bool IsFromV7() const { return fromV7_; }
  /// Raw V7 data has no V8 form: a save leaves it out and counts it.
  std::optional<DgnUnwritten> WhyUnwritten() const override;

 protected:
  std::size_t FixedHeaderSize() const override;
  bool KeepsMalformedRecords() const override { return true; }
  void WriteFixedHeaders(ByteWriter& out) const override;

 private:
  std::vector<std::uint8_t> raw_;
  bool fromV7_ = false;
};

}  // namespace mbx::dgn::elements
