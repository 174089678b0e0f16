/*
 * Reads, measures, draws and transforms cell headers, with one template serving 2D and 3D. The
 * component count moves from the stored body to the element after a read, or comes from counting
 * the run in a V7 file, and goes back into the body before sizing. Sizing also draws the cell into
 * a range collector, so the stored box follows from the same path as a real drawing. The name
 * lives outside the body, in string linkage 1, and has to be fetched and put back separately.
 */
#include "dgn/elements/cell_header.h"

#include <cstdio>

#include "dgn/core/document.h"
#include "dgn/core/fill_settings.h"
#include "dgn/core/range_collector.h"
#include "dgn/elements/dimension.h"

namespace mbx::dgn::elements {

namespace {
// V7 matrix terms are integers: a stored 214748 becomes 1.0 and 107374 becomes 0.5.
constexpr double kV7MatrixScale = 1.0 / 214748;
}

template <class D>
DgnCellHeader<D>::DgnCellHeader() : DgnCellHeader::RecordKind(kType) {
  this->MarkNewKind(D::k3d);
}

template <class D>
void DgnCellHeader<D>::AfterRead() {
  this->SetComponentCount(this->body_.count);
  this->GetStringLinkage(1, name_);
}

template <class D>
void DgnCellHeader<D>::BeforeSizing() {
  this->body_.count = this->GetComponentCount();
  // The cell's own box follows its components (it stays as read when they draw nothing).
  DgnRangeCollector collector;
  if (DgnDocument* document = this->GetDocument()) collector.SetDocument(&document->Fonts());
  // No filter is passed, so the stored box does not depend on what some caller chose to draw.
  this->Draw(nullptr, collector);
  if (const DgnRange& box = collector.GetRange(); box.hasPoints) {
    auto& range = this->body_.range;
    const Point3d low = box.low, high = box.high;
    if constexpr (D::k3d) {
      // A box from (0, 0, 0) to (4, 2, 1) is stored as 0, 0, 0, 4, 2, 1; the 2D twin drops z and
      // stores 0, 0, 4, 2.
      range = {low.x, low.y, low.z, high.x, high.y, high.z};
    } else {
      range = {low.x, low.y, high.x, high.y};
    }
  }
  // An empty name is still written when the linkage exists, or a cleared name would leave the old
  // one in the record. A cell that never had a name gains no linkage.
  if (!name_.empty() || this->GetLinkages().FindString(1) != nullptr) this->SetStringLinkage(1, name_);
}

template <class D>
void DgnCellHeader<D>::CopyOwnFields(const DgnCellHeader& source) {
  DgnCellHeader::RecordKind::CopyOwnFields(source);
  name_ = source.name_;
}

template <class D>
void DgnCellHeader<D>::ReadV7Header(ByteCursor& element) {
  this->ReadV7Attributes(element);
  // The copy is taken before the graphic header is read, because that read moves element on while
  // the run is counted from the earlier position.
  ByteCursor header(element);
  DgnGraphicElement::ReadV7Header(element);
  this->SetComponentCount(CountV7Run(*this, header, kV7GraphicHeaderSize));
  auto& body = this->body_;
  body.count = this->GetComponentCount();
  element.Skip(6);  // total length and the V7 name
  body.cellClass = element.U16();
  element.Skip(8);  // level mask
  // The array sizes set how much is read: 4 range and 4 matrix values in 2D, 6 and 9 in 3D.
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
  if (DgnDocument* document = this->GetDocument()) sink.SetDocument(&document->Fonts());
  SendSymbology(*this, sink);
  // A cell with a hole among its components is filled with the fill of the last component that has one, unless
  // the header has a fill of its own.
  bool hole = false;
  const FillSettings* fill = nullptr;
  // The scan ignores the caller's filter, so a filtered drawing picks the same fill as a full one.
  if (auto components = this->CreateComponentIterator(nullptr)) {
    while (DgnElement* e = components->Next()) {
      const auto* graphic = e->IsGraphic() ? ElementCast<DgnGraphicElement>(e) : nullptr;
      if (graphic == nullptr) continue;
      hole = hole || (graphic->GetProperties() & property_bit::kHole) != 0;
      // Later components overwrite earlier ones: fill A, no fill, fill B leaves B.
      if (const FillSettings* own = graphic->PeekFillSettings()) fill = own;
    }
  }
  if (this->PeekFillSettings() != nullptr || !hole) fill = nullptr;
  if (fill != nullptr) sink.BeginFill(*fill);
  this->DrawComponents(filter, sink);
  if (fill != nullptr) sink.EndFill(*fill);
}

template <class D>
bool DgnCellHeader<D>::GetKeyPoint(std::uint32_t index, std::uint32_t, Point3d& point) const {
  // For another index the point is left untouched.
  if (index != 0) return false;
  const auto& origin = this->body_.origin;
  point = {origin.x, origin.y, 0.0};
  if constexpr (D::k3d) point.z = origin.z;
  return true;
}

template <class D>
bool DgnCellHeader<D>::Transform(const Matrix4& matrix) {
  this->TransformComponents(matrix);
  return true;
}

template class DgnCellHeader<Dim2>;
template class DgnCellHeader<Dim3>;

}  // namespace mbx::dgn::elements
