#include "dgn/elements/unknown_element.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "dgn/core/v7_codec.h"

namespace mbx::dgn::elements {

const std::vector<std::uint8_t>& DgnUnknownElementCompanion::GetRawData() const { return Element().GetRawData(); }

DgnUnknownElement::DgnUnknownElement() {
  SetFlags(0x0080);  // the record's flags decide; nothing of the graphic defaults is kept
  SetCompanion(std::make_unique<DgnUnknownElementCompanion>(this));
}

void DgnUnknownElement::ReadHeader(ByteCursor& record) {
  const std::size_t start = record.Position();
  // The display header is read below only when the record is long enough to hold one.
  DgnElement::ReadHeader(record);  // NOLINT(bugprone-parent-virtual-call)
  const std::size_t end = start + GetSizeInBytes();
  // A graphic record too short for its display header keeps only the element header decoded.
  if ((GetFlags() & element_flag::kGraphics) != 0 && end >= start + kGraphicHeaderSize) ReadDisplayHeader(record);
  if ((GetFlags() & element_flag::kComplexHeader) != 0 && end >= record.Position() + 4) {
    SetComponentCount(record.U32());
  }
  const auto rest = record.Take(end - record.Position());
  raw_.assign(rest.begin(), rest.end());
  fromV7_ = false;
}

void DgnUnknownElement::ReadV7Header(ByteCursor& element) {
  ByteCursor whole(element);
  const auto all = whole.Take(whole.Remaining());
  raw_.assign(all.begin(), all.end());
  fromV7_ = true;
  const std::size_t start = element.FileOffset();
  if (element.Remaining() >= kV7GraphicHeaderSize) {
    DgnGraphicElement::ReadV7Header(element);
  } else {
    DgnElement::ReadV7Header(element);  // NOLINT(bugprone-parent-virtual-call): too short for a display header
  }
  // Complex headers without a kind of their own still own the elements their total length covers.
  constexpr std::array<std::uint16_t, 6> kComplexHeaders = {2, 7, 12, 14, 18, 19};
  const DgnDocument* document = GetDocument();
  if (document == nullptr || raw_.size() < kV7GraphicHeaderSize + 2 ||
      std::find(kComplexHeaders.begin(), kComplexHeaders.end(), GetType()) == kComplexHeaders.end()) {
    return;
  }
  const std::span<const std::uint8_t> data = document->V7Data();
  if (start >= data.size()) return;
  ByteCursor total{std::span<const std::uint8_t>(raw_)};
  total.Seek(kV7GraphicHeaderSize);
  SetComponentCount(CountV7Components(data.subspan(start), total, raw_.size()));
}

std::size_t DgnUnknownElement::FixedHeaderSize() const {
  return (GetFlags() & element_flag::kGraphics) != 0 && GetSizeInBytes() >= kGraphicHeaderSize ? kGraphicHeaderSize
                                                                                               : kElementHeaderSize;
}

void DgnUnknownElement::WriteFixedHeaders(ByteWriter& out) const {
  if (FixedHeaderSize() == kGraphicHeaderSize) {
    DgnGraphicElement::WriteFixedHeaders(out);
  } else {
    WriteElementHeader(out);
  }
}

std::optional<DgnUnwritten> DgnUnknownElement::WhyUnwritten() const {
  if (HasReadRecord() || (!fromV7_ && GetDocument() != nullptr && GetDocument()->IsV8())) return std::nullopt;
  return DgnUnwritten{GetType(), -1, "V7 data that the library cannot read has no V8 form"};
}

void DgnUnknownElement::WriteHeader(ByteWriter& out) {
  if (WhyUnwritten()) return;
  WriteFixedHeaders(out);
  if ((GetFlags() & element_flag::kComplexHeader) != 0) out.U32(GetComponentCount());
  out.Append(raw_);
}

void DgnUnknownElement::Dump(const LineCallback& line) const {
  char text[256];
  std::snprintf(text, sizeof text, "Unknown element type %u", GetType());
  line(text);
  if ((GetFlags() & element_flag::kGraphics) != 0) {
    DgnGraphicElement::Dump(line);
  } else {
    DgnElement::Dump(line);  // NOLINT(bugprone-parent-virtual-call): a non-graphic kind has no display header
  }
  line(nullptr);
}

}  // namespace mbx::dgn::elements
