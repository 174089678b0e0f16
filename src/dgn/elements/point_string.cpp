#include "dgn/elements/point_string.h"

#include <cstdio>

#include "dgn/core/geometry_sink.h"

namespace mbx::dgn::elements {

template <class D>
DgnPointString<D>::DgnPointString() : DgnPointString::RecordKind(kType) {
  this->MarkNewKind(D::k3d);
}

template <class D>
void DgnPointString<D>::ReadV7Header(ByteCursor& element) {
  this->ReadV7Attributes(element);
  DgnGraphicElement::ReadV7Header(element);
  const std::uint16_t count = ReadWord(element);
  element.RequireItems(count, (D::k3d ? 12 : 8) + 16);
  auto& body = this->body_;
  body.word = 0;
  body.points.clear();
  body.orientations.clear();
  for (std::uint16_t i = 0; i < count; ++i) body.points.push_back(D::ReadV7(element));
  for (std::uint16_t i = 0; i < count; ++i) {
    const Quaternion q = ReadV7Quaternion(element);
    body.orientations.insert(body.orientations.end(), {q.w, q.x, q.y, q.z});
  }
}

template <class D>
double* DgnPointString<D>::GetOrientation(std::uint32_t vertex) {
  const std::size_t at = 4 * static_cast<std::size_t>(vertex);
  if (vertex >= this->body_.points.size() || at + 4 > this->body_.orientations.size()) return nullptr;
  return this->body_.orientations.data() + at;
}

template <class D>
void DgnPointString<D>::Dump(const LineCallback& line) const {
  char text[256];
  std::snprintf(text, sizeof text, "%s PointString - %zu nodes", D::kName, this->body_.points.size());
  line(text);
  DgnGraphicElement::Dump(line);
  for (std::size_t i = 0; i < this->body_.points.size(); ++i) {
    std::snprintf(text, sizeof text, "node: %zu, at: %s", i + 1, D::Format(*this, this->body_.points[i], "").c_str());
    line(text);
  }
  line(nullptr);
}

template <class D>
void DgnPointString<D>::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  SendSymbology(*this, sink);
  const auto& points = this->body_.points;
  if (points.empty()) return;
  if (!IsDiscrete()) {
    D::Polyline(sink, points);
    return;
  }
  for (const auto& p : points) {
    if constexpr (D::k3d) {
      sink.SinglePoint3d(p);
    } else {
      sink.SinglePoint2d(p);
    }
  }
}

template <class D>
bool DgnPointString<D>::Transform(const Matrix4& matrix) {
  for (auto& p : this->MutableBody().points) {
    if constexpr (D::k3d) {
      MatrixTransformPoint3d(matrix, p);
    } else {
      MatrixTransformPoint2d(&matrix, p);
    }
  }
  return true;
}

template class DgnPointString<Dim2>;
template class DgnPointString<Dim3>;

}  // namespace mbx::dgn::elements
