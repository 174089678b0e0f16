/*
 * Reads, draws and transforms a header whose components form one path, open or closed according to
 * kShape. The count comes from the stored body or from counting a V7 run, and is then kept on the
 * element. Only the closed form deals with fill: both ways of reading ask for the settings, and
 * drawing peeks at them.
 */
#include "dgn/elements/complex_chain.h"

#include <cstdio>

#include "dgn/core/fill_settings.h"

namespace mbx::dgn::elements {

template <bool kShape>
DgnComplexChain<kShape>::DgnComplexChain() : DgnComplexChain::RecordKind(kType) {
  this->MarkNewKind();
}

template <bool kShape>
DgnComplexChainCompanion<kShape>* DgnComplexChain<kShape>::Create(DgnDocument& document, std::uint32_t list,
                                                                  std::uint32_t model) {
  auto* companion = DgnComplexChain::RecordKind::Create(document, list, model);
  // The constructor has no document to ask, so the 3D bit can only be set here.
  if (document.Is3d()) companion->Element().Set3d();
  return companion;
}

template <bool kShape>
void DgnComplexChain<kShape>::AfterRead() {
  this->SetComponentCount(this->body_.count);
  if constexpr (kShape) this->GetFillSettings();
}

template <bool kShape>
void DgnComplexChain<kShape>::ReadV7Header(ByteCursor& element) {
  this->ReadV7Attributes(element);
  // Copied before the graphic header is consumed, as the run is counted from this position.
  ByteCursor header(element);
  DgnGraphicElement::ReadV7Header(element);
  this->SetComponentCount(CountV7Run(*this, header, kV7GraphicHeaderSize));
  this->body_.count = this->GetComponentCount();
  if constexpr (kShape) this->GetFillSettings();
}

template <bool kShape>
void DgnComplexChain<kShape>::Dump(const LineCallback& line) const {
  line(kShape ? "Complex Polygon" : "Complex Path (String)");
  DgnGraphicElement::Dump(line);
  char text[256];
  std::snprintf(text, sizeof text, kShape ? "Nr. elements: %u" : "Number of elements: %u", this->GetComponentCount());
  line(text);
  line(nullptr);
}

template <bool kShape>
void DgnComplexChain<kShape>::Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) {
  if constexpr (kShape) {
    SendSymbology(*this, sink);
    const FillSettings* fill = this->PeekFillSettings();
    // One fill spans all the components, since the outline is made by them together and not by a
    // single one.
    if (fill != nullptr) sink.BeginFill(*fill);
    this->DrawComponents(filter, sink);
    if (fill != nullptr) sink.EndFill(*fill);
  } else {
    this->DrawComponents(filter, sink);
  }
}

template <bool kShape>
bool DgnComplexChain<kShape>::Transform(const Matrix4& matrix) {
  this->TransformComponents(matrix);
  return true;
}

template class DgnComplexChain<false>;
template class DgnComplexChain<true>;

}  // namespace mbx::dgn::elements
