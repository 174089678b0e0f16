/*
 * Splits a text's stored block into marker bytes and characters, and joins them again for writing.
 * AfterRead does the split, Utf8 picks the decoding by the number of marker bytes, and
 * BeforeSizing rebuilds the block and its byte count from the two parts. ReadV7Header fills the
 * same members from the older layout, where height and length have to be computed. Draw hands the
 * sink the joined bytes and skips blank texts.
 */
#include "dgn/elements/text_element.h"

#include <algorithm>
#include <cstdio>

#include "base/code_page.h"
#include "dgn/core/angle.h"
#include "dgn/core/linkage.h"
#include "dgn/core/placement_transform.h"

namespace mbx::dgn::elements {

namespace {
constexpr double kMultiplierToUnits = 0.006;
}

template <class D>
DgnText<D>::DgnText() : DgnText::RecordKind(kType) {
  this->MarkNewKind(D::k3d);
}

template <class D>
void DgnText<D>::SizeFromMultipliers() {
  // The byte count must be set before this runs. With both multipliers at 1000, a text of 5 bytes
  // gets height 6 and length 30.
  auto& p = this->body_.p;
  p.height = p.heightMultiplier * kMultiplierToUnits;
  p.length = p.byteCount * p.lengthMultiplier * kMultiplierToUnits;
}

template <class D>
void DgnText<D>::AfterRead() {
  auto& body = this->body_;
  markers_.clear();
  const auto& block = body.block;
  if (!block.empty() && block[0] == 0xFF && block.size() >= 2) {
    if (this->GetDocument() != nullptr) this->GetDocument()->SetWideText();
    // FF FE 01 00 41 gives four marker bytes and the text "A"; FF FE 41 00 gives two marker bytes
    // and leaves 41 00 as the characters.
    const bool second = block.size() >= 4 && block[2] == 1 && block[3] == 0;
    markers_.assign(block.begin(), block.begin() + (second ? 4 : 2));
  }
  text_.assign(block.begin() + static_cast<std::ptrdiff_t>(markers_.size()), block.end());
  const auto* style = this->GetLinkages().FindByUserDataId(linkage_id::kTextStyle);
  body.p.textStyle = style != nullptr ? style->template As<DgnTextStyleLinkage>() : nullptr;
  // Stored sizes are kept unless one is zero or negative, or the style makes the text vertical.
  if (body.p.height <= 0 || body.p.length <= 0 || IsVerticalText(body.p.textStyle)) SizeFromMultipliers();
}

template <class D>
void DgnText<D>::BeforeSizing() {
  auto& body = this->body_;
  body.block = markers_;
  body.block.insert(body.block.end(), text_.begin(), text_.end());
  // The count includes the marker bytes and is held to 16 bits: 4 marker bytes and 70000
  // characters store 65535 bytes. Only the block is cut, while text_ keeps its full length.
  body.p.byteCount = static_cast<std::uint16_t>(std::min<std::size_t>(body.block.size(), 0xFFFF));
  body.block.resize(body.p.byteCount);
  // Two data fields need 6 bytes; missing ones are filled with zeros and surplus ones dropped, so
  // the array fits the count.
  body.descriptors.resize(std::size_t{3} * body.p.dataFieldCount, 0);
}

template <class D>
void DgnText<D>::CopyOwnFields(const DgnText& source) {
  DgnText::RecordKind::CopyOwnFields(source);
  text_ = source.text_;
  markers_ = source.markers_;
  // Looked up again in this element's linkages, because the pointer must not refer to a linkage
  // the source owns.
  const auto* style = this->GetLinkages().FindByUserDataId(linkage_id::kTextStyle);
  this->body_.p.textStyle = style != nullptr ? style->template As<DgnTextStyleLinkage>() : nullptr;
}

template <class D>
std::string DgnText<D>::StoredText() const {
  std::string stored(markers_.begin(), markers_.end());
  return stored += text_;
}

template <class D>
std::string DgnText<D>::Utf8() const {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text_.data());
  // Clearing the lowest bit drops an odd last byte, so 5 bytes decode as two 16-bit units.
  if (markers_.size() == 2) return DecodeUtf16Le(std::span<const std::uint8_t>(bytes, text_.size() & ~std::size_t{1}));
  // Without a zero, find answers npos and min falls back to the full size.
  return DecodeToUtf8(std::string_view(text_.data(), std::min(text_.size(), text_.find('\0'))),
                      CodePage::Windows1252());
}

template <class D>
void DgnText<D>::ReadV7Header(ByteCursor& element) {
  this->ReadV7Attributes(element);
  DgnGraphicElement::ReadV7Header(element);
  auto& p = this->body_.p;
  p.fontNumber = element.U8();
  p.justification = element.U8();
  p.lengthMultiplier = ReadV7Int32(element);
  p.heightMultiplier = ReadV7Int32(element);
  if constexpr (D::k3d) {
    p.orientation = ReadV7Quaternion(element);
  } else {
    p.rotation = ReadV7Angle(element);
  }
  p.origin = D::ReadV7(element);
  p.byteCount = element.U8();
  p.dataFieldCount = element.U8();
  const auto characters = element.Take(p.byteCount);
  text_.assign(characters.begin(), characters.end());
  // V7 characters carry no marker here, so Utf8 decodes them as 8-bit text.
  markers_.clear();
  this->body_.block.assign(characters.begin(), characters.end());
  // Has to follow the byte count and the multipliers, from which it derives height and length.
  SizeFromMultipliers();
}

template <class D>
void DgnText<D>::Dump(const LineCallback& line) const {
  const auto& p = this->body_.p;
  line(D::k3d ? "3d Text" : "2d Text");
  DgnGraphicElement::Dump(line);
  line(text_.c_str());
  line(D::Format(*this, p.origin, "at: ").c_str());
  line(this->FormatDistance(p.height, "height: ").c_str());
  line(this->FormatDistance(p.length, "length: ").c_str());
  char text[256];
  if constexpr (D::k3d) {
    std::snprintf(text, sizeof text, "rotation: %g, %g, %g, %g", p.orientation.w, p.orientation.x, p.orientation.y,
                  p.orientation.z);
  } else {
    std::snprintf(text, sizeof text, "angle: %g", RadiansToDegrees(p.rotation));
  }
  line(text);
  const auto font = this->GetDocument() != nullptr ? this->GetDocument()->FindFontName(p.fontNumber) : std::nullopt;
  std::snprintf(text, sizeof text, "font %u: %s, justification: %u", p.fontNumber, font ? font->c_str() : "*unknown*",
                p.justification);
  line(text);
  line(nullptr);
}

template <class D>
bool DgnText<D>::IsBlank() const {
  const double height = Params().heightMultiplier;
  // The test is on both sides of zero, so a clearly negative multiplier does not count as blank.
  if (height < 1e-11 && height > -1e-11) return true;
  const std::string text = Utf8();
  // Also true for an empty text, since all_of holds on an empty range.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

template <class D>
void DgnText<D>::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  if (IsBlank()) return;  // nothing to see, not even its symbology; its range stays as it was
  SendSymbology(*this, sink);
  sink.SetTextColor(static_cast<std::int32_t>(this->GetColor()));
  // Fonts need the marker words: they say whether the characters are 8-bit or UTF-16.
  const std::string stored = StoredText();
  if constexpr (D::k3d) {
    sink.Text3d(this->body_.p, stored, 0);
  } else {
    sink.Text2d(this->body_.p, stored, 0);
  }
}

template <class D>
bool DgnText<D>::Transform(const Matrix4& matrix) {
  if constexpr (D::k3d) {
    TransformText3dPlacement(matrix, this->MutableBody().p);
  } else {
    TransformText2dPlacement(matrix, this->MutableBody().p);
  }
  return true;
}

// The member templates are defined in this source file, so a further dimension needs its own line
// here or its users fail to link.
template class DgnText<Dim2>;
template class DgnText<Dim3>;

}  // namespace mbx::dgn::elements
