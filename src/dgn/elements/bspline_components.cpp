/*
 * Reads, dumps, draws and transforms the pole, knot and weight elements from which curves and
 * surfaces are built. V7 records are parsed field by field in ReadV7Header, while V8 knots and
 * weights are recovered in AfterRead from the bytes their fields left over. The templates are
 * defined here and instantiated at the end for the kinds in use.
 */
#include "dgn/elements/bspline_components.h"

#include <cstdio>

#include "dgn/core/geometry_sink.h"

namespace mbx::dgn::elements {

namespace {
// Maps the largest 32-bit integer to exactly 1.0, so 0 to 2147483647 covers the range 0 to 1.
constexpr double kV7Fraction = 1.0 / 2147483647.0;
}

std::uint32_t CountV7RunLong(const DgnElement& header, ByteCursor element, std::size_t totalAt) {
  const DgnDocument* document = header.GetDocument();
  if (document == nullptr) return 0;
  // File offset less position is where the element starts, wherever the cursor stands. A start
  // outside the V7 data, or a length field that does not fit, counts as no components.
  const std::size_t start = element.FileOffset() - element.Position();
  const std::span<const std::uint8_t> data = document->V7Data();
  if (start >= data.size() || totalAt + 4 > element.Size()) return 0;
  element.Seek(totalAt);
  return CountV7ComponentsLong(data.subspan(start), element, element.Size());
}

template <class D>
DgnBSplinePoles<D>::DgnBSplinePoles() : DgnBSplinePoles::RecordKind(kType) {
  this->MarkNewKind(D::k3d);
}

template <class D>
void DgnBSplinePoles<D>::ReadV7Header(ByteCursor& element) {
  this->ReadV7Attributes(element);
  DgnGraphicElement::ReadV7Header(element);
  const std::uint16_t count = ReadWord(element);
  element.RequireItems(count, D::k3d ? 12 : 8);
  auto& body = this->body_;
  body.word = 0;
  body.poles.clear();
  for (std::uint16_t i = 0; i < count; ++i) body.poles.push_back(D::ReadV7(element));
}

template <class D>
void DgnBSplinePoles<D>::Dump(const LineCallback& line) const {
  char text[256];
  line(D::k3d ? "3d B-Spline poles" : "2d B-Spline poles");
  DgnGraphicElement::Dump(line);
  std::snprintf(text, sizeof text, " Number of poles: %zu", this->body_.poles.size());
  line(text);
  for (std::size_t i = 0; i < this->body_.poles.size(); ++i) {
    std::snprintf(text, sizeof text, "pole: %zu, at: %s", i + 1, D::Format(*this, this->body_.poles[i], "").c_str());
    line(text);
  }
  line(nullptr);
}

template <class D>
void DgnBSplinePoles<D>::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  SendSymbology(*this, sink);
  if (!this->body_.poles.empty()) D::Polyline(sink, this->body_.poles);
}

template <class D>
bool DgnBSplinePoles<D>::Transform(const Matrix4& matrix) {
  for (auto& p : this->MutableBody().poles) D::Apply(matrix, p);
  return true;
}

template <std::uint16_t T>
DgnBSplineValues<T>::DgnBSplineValues() : DgnBSplineValues::RecordKind(kType) {
  this->CountComponents();
}

template <std::uint16_t T>
void DgnBSplineValues<T>::AfterRead() {
  // The fields read nothing: the values are all the bytes before the linkages.
  auto& extra = this->extra_;
  // Only whole 8-byte values are taken: 45 bytes give 5 values from the first 40, and the last 5
  // bytes stay in extra_.
  const std::size_t whole = extra.size() / 8 * 8;
  ByteCursor values(std::span<const std::uint8_t>(extra.data(), whole));
  this->body_.values.clear();
  while (!values.AtEnd()) this->body_.values.push_back(values.F64());
  extra.erase(extra.begin(), extra.begin() + static_cast<std::ptrdiff_t>(whole));
}

template <std::uint16_t T>
void DgnBSplineValues<T>::ReadV7Header(ByteCursor& element) {
  DgnElement::ReadV7Header(element);
  element.Skip(8);  // words 14-17
  auto& values = this->body_.values;
  values.clear();
  while (element.Remaining() >= 4) values.push_back(ReadV7Int32(element) * kV7Fraction);
  this->extra_.clear();
}

template <std::uint16_t T>
void DgnBSplineValues<T>::Dump(const LineCallback& line) const {
  line(T == 26 ? "B-Spline Knots" : "B-Spline Weights");
  DgnElement::Dump(line);
  char text[256];
  for (std::size_t i = 0; i < this->body_.values.size(); ++i) {
    std::snprintf(text, sizeof text, T == 26 ? "index:%zu  knot:%g" : "index:%zu  weight:%g", i, this->body_.values[i]);
    line(text);
  }
  line(nullptr);
}

// Another dimension or value type needs its own line here, because other source files cannot see
// the definitions above.
template class DgnBSplinePoles<Dim2>;
template class DgnBSplinePoles<Dim3>;
template class DgnBSplineValues<26>;
template class DgnBSplineValues<28>;

}  // namespace mbx::dgn::elements
