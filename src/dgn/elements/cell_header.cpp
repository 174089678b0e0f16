#include "dgn/elements/cell_header.h"

#include <cstdio>

namespace mbx::dgn::elements {

namespace {
constexpr double kV7MatrixScale = 1.0 / 214748;
}

template <class D>
DgnCellHeader<D>::DgnCellHeader() : DgnCellHeader::RecordKind(kType) {
  this->SetFlagBits(element_flag::kGraphics);
  this->SetProperties(static_cast<std::uint16_t>(this->GetProperties() | property_bit::kScreen));
  if (D::k3d) this->Set3d();
}

template <class D>
void DgnCellHeader<D>::AfterRead() {
  this->SetComponentCount(this->body_.count);
  this->GetStringLinkage(1, name_);
}

template <class D>
void DgnCellHeader<D>::BeforeSizing() {
  this->body_.count = this->GetComponentCount();
  if (!name_.empty() || this->GetLinkages().FindString(1) != nullptr) this->SetStringLinkage(1, name_);
}

template <class D>
void DgnCellHeader<D>::CopyOwnFields(const DgnCellHeader& source) {
  DgnCellHeader::RecordKind::CopyOwnFields(source);
  name_ = source.name_;
}

template <class D>
void DgnCellHeader<D>::ReadV7Header(ByteCursor& element) {
  ByteCursor whole(element);
  this->ReadAttributes(whole.Take(whole.Remaining()));
  ByteCursor header(element);
  DgnGraphicElement::ReadV7Header(element);
  this->SetComponentCount(CountV7Run(*this, header, kV7GraphicHeaderSize));
  auto& body = this->body_;
  body.count = this->GetComponentCount();
  element.Skip(6);  // total length and the V7 name
  body.cellClass = element.U16();
  element.Skip(8);  // level mask
  for (double& v : body.range) v = ReadV7Int32(element);
  for (double& v : body.matrix) v = ReadV7Int32(element) * kV7MatrixScale;
  body.origin = D::ReadV7(element);
}

template <class D>
void DgnCellHeader<D>::Dump(const LineCallback& line) const {
  line(D::k3d ? "3d Cell Header (non-shared)" : "2d Cell Header (non-shared)");
  DgnGraphicElement::Dump(line);
  char text[256];
  std::snprintf(text, sizeof text, "Nr. elements: %u, Class:%u", this->GetComponentCount(), this->body_.cellClass);
  line(text);
  std::snprintf(text, sizeof text, "Name: %s", name_.c_str());
  line(text);
  line(nullptr);
}

template <class D>
void DgnCellHeader<D>::Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) {
  this->DrawComponents(filter, sink);
}

template <class D>
bool DgnCellHeader<D>::Transform(const Matrix4& matrix) {
  this->TransformComponents(matrix);
  return true;
}

template class DgnCellHeader<Dim2>;
template class DgnCellHeader<Dim3>;

}  // namespace mbx::dgn::elements
