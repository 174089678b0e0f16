#pragma once

// Texts (type 17) in a 2D and a 3D twin. The characters are kept as stored, marker words apart; callers get them
// decoded: after FF FE 01 00 and without a marker as 8-bit characters, after FF FE alone as UTF-16.

#include <string>
#include <vector>

#include "dgn/core/text_layout.h"
#include "dgn/elements/dimension.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

template <class D>
class DgnText;

template <class D>
using TextParams = std::conditional_t<D::k3d, Text3dParams, Text2dParams>;

template <class D>
struct TextBody {
  TextParams<D> p;
  std::vector<std::uint8_t> block;        // marker words and characters
  std::vector<std::uint8_t> descriptors;  // 3 bytes per data field, carried
  template <class A>
  void Fields(A& a) {
    if constexpr (D::k3d) {
      a(p.fontNumber, p.justification, p.byteCount, p.lengthMultiplier, p.heightMultiplier, p.length, p.height,
        p.orientation, p.origin, p.dataFieldCount);
    } else {
      a(p.fontNumber, p.justification, p.byteCount, p.lengthMultiplier, p.heightMultiplier, p.length, p.height,
        p.rotation, p.origin, p.dataFieldCount);
    }
    a(Sized<std::uint8_t>{block, p.byteCount});
    a(Sized<std::uint8_t>{descriptors, std::size_t{3} * p.dataFieldCount});
  }
};

template <class D>
class DgnTextInterface : public GraphicElementInterfaceBase {
 public:
  virtual TextParams<D>* GetParams() = 0;
  /// The characters as stored (no marker words); changing them changes what is saved after the recompute.
  virtual std::string& GetText() = 0;
  virtual std::string GetTextUtf8() const = 0;
};

template <class D>
class DgnTextCompanion final : public GraphicCompanion<DgnText<D>, DgnTextInterface<D>> {
 public:
  using GraphicCompanion<DgnText<D>, DgnTextInterface<D>>::GraphicCompanion;
  TextParams<D>* GetParams() override { return &this->Element().MutableBody().p; }
  std::string& GetText() override { return this->Element().MutableText(); }
  std::string GetTextUtf8() const override { return this->Element().Utf8(); }
};

template <class D>
class DgnText final : public RecordKind<DgnText<D>, DgnGraphicElement, DgnTextCompanion<D>, TextBody<D>> {
 public:
  static constexpr std::uint16_t kType = 17;
  DgnText();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  /// Moves origin, height and orientation; multipliers, length and characters stay.
  bool Transform(const Matrix4& matrix) override;
  void AfterRead();
  void BeforeSizing();
  void CopyOwnFields(const DgnText& source);

  const TextParams<D>& Params() const { return this->body_.p; }
  const std::string& Text() const { return text_; }
  std::string& MutableText() {
    this->DropReadRecord();
    return text_;
  }
  std::size_t MarkerLength() const { return markers_.size(); }
  /// Marks the characters as UTF-16 (FF FE) or, with no bytes, as 8-bit characters of the drawing's code page.
  void SetMarkers(std::vector<std::uint8_t> markers) {
    this->DropReadRecord();
    markers_ = std::move(markers);
  }
  std::string Utf8() const;
  /// No characters, only blanks, or a height multiplier of (nearly) zero: such a text draws nothing.
  bool IsBlank() const;
  /// Marker words and characters, as the record stores them and fonts expect them.
  std::string StoredText() const;

 private:
  void SizeFromMultipliers();

  std::string text_;
  std::vector<std::uint8_t> markers_;  // 0, 2 or 4 bytes that precede the characters
};

using DgnText2d = DgnText<Dim2>;
using DgnText3d = DgnText<Dim3>;

}  // namespace mbx::dgn::elements
