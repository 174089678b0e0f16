/*
 * Reads the V7 form of complex surface and solid headers and dumps them, one template serving both
 * types; the component count comes from CountV7Run rather than from the length the header stores.
 */
#include "dgn/elements/surface_headers.h"

#include <cstdio>

namespace mbx::dgn::elements {

template <std::uint16_t T>
DgnSurfaceSolidHeader<T>::DgnSurfaceSolidHeader() : DgnSurfaceSolidHeader::RecordKind(kType) {
  this->MarkNewKind(true);
}

template <std::uint16_t T>
void DgnSurfaceSolidHeader<T>::ReadV7Header(ByteCursor& element) {
  this->ReadV7Attributes(element);
  // This second cursor keeps the position before the graphic header, because ReadV7Header moves
  // element on while CountV7Run has to start from there.
  ByteCursor header(element);
  DgnGraphicElement::ReadV7Header(element);
  this->SetComponentCount(CountV7Run(*this, header, kV7GraphicHeaderSize));
  auto& body = this->body_;
  body.count = this->GetComponentCount();
  element.Skip(2);  // the complex length, counted above
  body.data.headerValue = element.U16();
  // The first kept value is one byte; the three after it start at odd bytes.
  body.data.headerWords[0] = element.U8();
  for (std::size_t i = 1; i < 4; ++i) body.data.headerWords[i] = element.U16();
}

template <std::uint16_t T>
void DgnSurfaceSolidHeader<T>::Dump(const LineCallback& line) const {
  char text[256];
  std::snprintf(text, sizeof text, "Complex %s Header - Nr elements: %u", T == 18 ? "Surface" : "Solid",
                this->GetComponentCount());
  line(text);
  line(nullptr);
}

template class DgnSurfaceSolidHeader<18>;
template class DgnSurfaceSolidHeader<19>;

}  // namespace mbx::dgn::elements
