/*
 * Reads, draws, moves, dumps and snaps lines and vertex lists, with the dimension class D
 * supplying what differs between 2D and 3D. V7 elements enter through ReadV7Header, which fills
 * the body that the other methods work on. Drawing sends the symbology before the geometry. Key
 * points and snaps are worked out on points lifted to 3D, and a false answer means that there is
 * no such point.
 */
#include "dgn/elements/linear_elements.h"

#include <cstdio>
#include <optional>

#include "dgn/core/document.h"
#include "dgn/core/fill_settings.h"

namespace mbx::dgn::elements {

template <class D>
DgnLine<D>::DgnLine() : DgnLine::RecordKind(kType) {
  this->MarkNewKind(D::k3d);
}

template <class D>
void DgnLine<D>::ReadV7Header(ByteCursor& element) {
  const std::size_t start = element.Position();
  this->ReadV7Attributes(element);
  DgnGraphicElement::ReadV7Header(element);
  (void)start;
  // The points are read from where the calls above leave the cursor, start before end.
  this->body_.start = D::ReadV7(element);
  this->body_.end = D::ReadV7(element);
}

template <class D>
void DgnLine<D>::Dump(const LineCallback& line) const {
  line(D::k3d ? "3d Line" : "2d Line");
  DgnGraphicElement::Dump(line);
  line(D::Format(*this, this->body_.start, "from:").c_str());
  line(D::Format(*this, this->body_.end, "to:").c_str());
  line(nullptr);
}

template <class D>
void DgnLine<D>::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  SendSymbology(*this, sink);
  D::Line(sink, this->body_.start, this->body_.end);
}

template <class D>
bool DgnLine<D>::Transform(const Matrix4& matrix) {
  auto& body = this->MutableBody();
  D::Apply(matrix, body.start);
  D::Apply(matrix, body.end);
  return true;
}

namespace {
/// The segment of a line element of either dimension, or none for anything else.
std::optional<Segment3d> LineSegmentOf(const DgnElement* element) {
  // A 2D line is lifted to 3D so that the caller handles one segment type.
  if (const auto* flat = ElementCast<DgnLine2d>(element)) {
    return Segment3d{Dim2::To3d(flat->GetBody().start), Dim2::To3d(flat->GetBody().end)};
  }
  if (const auto* solid = ElementCast<DgnLine3d>(element))
    return Segment3d{solid->GetBody().start, solid->GetBody().end};
  return std::nullopt;
}
}  // namespace

template <class D>
bool DgnLine<D>::GetKeyPoint(std::uint32_t index, std::uint32_t parameter, Point3d& point) const {
  const Segment3d segment{D::To3d(this->body_.start), D::To3d(this->body_.end)};
  switch (index) {
    case 0:
      point = segment.start;
      return true;
    case 1:
      // parameter counts 65536ths of the line: 16384 gives t = 0.25 and 32768 gives t = 0.5.
      point = PointOnSegment3d(segment, parameter / 65536.0);
      return true;
    case 2:
      // point is both input and output here. A 2D line has no z, so the caller's is cleared first;
      // the parameter is then computed from the old point before the assignment overwrites it.
      if constexpr (!D::k3d) point.z = 0;
      point = {SegmentParameter3d(segment, point), 0, 0};
      return true;
    case 3:
      point = {Distance3d(segment.start, segment.end), 0, 0};
      return true;
    default:
      return false;
  }
}

template <class D>
bool DgnLine<D>::GetSnapPoint(const DgnSnapRequest& request, Point3d& point) const {
  const Segment3d segment{D::To3d(this->body_.start), D::To3d(this->body_.end)};
  if (request.kind == DgnSnapRequest::kFraction) {
    // A zero denominator gives no fraction. The cast below keeps the division in floating point: 1
    // over 2 is 0.5, where integers would give 0.
    if (request.denominator == 0) return false;
    point = PointOnSegment3d(segment, static_cast<double>(request.numerator) / request.denominator);
    return true;
  }
  // The second line is looked up by its id, so an element outside a document cannot answer.
  if (request.kind != DgnSnapRequest::kIntersection || this->GetDocument() == nullptr) return false;
  const auto other = LineSegmentOf(this->GetDocument()->FindElementById(request.secondElementId));
  if (!other) return false;
  if constexpr (D::k3d) {
    const auto crossing = IntersectLines3d(segment, *other);
    if (!crossing) return false;
    point = *crossing;
  } else {
    // The 2D twin crosses the lines by x and y alone, even when the other one is 3D, and answers
    // with z = 0.
    const auto crossing = IntersectLines2d({Point3dTo2d(segment.start), Point3dTo2d(segment.end)},
                                           {Point3dTo2d(other->start), Point3dTo2d(other->end)});
    if (!crossing) return false;
    point = {crossing->x, crossing->y, 0};
  }
  return true;
}

template <class D, std::uint16_t T>
bool DgnVertexList<D, T>::GetKeyPoint(std::uint32_t index, std::uint32_t, Point3d& point) const {
  if (kCurve || index != 0 || this->body_.points.empty()) return false;
  point = D::To3d(this->body_.points.front());
  return true;
}

template <class D, std::uint16_t T>
bool DgnVertexList<D, T>::GetSnapPoint(const DgnSnapRequest& request, Point3d& point) const {
  const auto& points = this->body_.points;
  if (kCurve || request.kind != DgnSnapRequest::kFraction || request.denominator == 0) return false;
  // A segment needs the vertex after its index: with 3 points, indexes 0 and 1 pass and 2 is
  // refused. Adding on this side also refuses an empty list, where size() - 1 would wrap.
  if (std::size_t{request.index} + 1 >= points.size()) return false;
  const Point3d a = D::To3d(points[request.index]);
  const Point3d b = D::To3d(points[request.index + 1u]);
  const double t = static_cast<double>(request.numerator) / request.denominator;
  point = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
  return true;
}

template <class D, std::uint16_t T>
bool DgnVertexList<D, T>::Transform(const Matrix4& matrix) {
  for (auto& point : this->MutableBody().points) D::Apply(matrix, point);
  return true;
}

template <class D, std::uint16_t T>
DgnVertexList<D, T>::DgnVertexList() : DgnVertexList::RecordKind(kType) {
  this->MarkNewKind(D::k3d);
}

template <class D, std::uint16_t T>
void DgnVertexList<D, T>::ReadV7Header(ByteCursor& element) {
  this->ReadV7Attributes(element);
  DgnGraphicElement::ReadV7Header(element);
  const std::uint16_t count = element.U16();
  // The count comes from the element, so the cursor is asked for that many vertices of 12 or 8
  // bytes before the loop reads them.
  element.RequireItems(count, D::k3d ? 12 : 8);
  this->body_.points.clear();
  for (std::uint16_t i = 0; i < count; ++i) this->body_.points.push_back(D::ReadV7(element));
  // Draw only peeks at the fill settings, so a shape fetches them while it is being read.
  if constexpr (kClosed) this->GetFillSettings();
}

template <class D, std::uint16_t T>
void DgnVertexList<D, T>::Dump(const LineCallback& line) const {
  if constexpr (kClosed) {
    line(D::k3d ? "3d Polygon (shape)" : "2d Polygon (shape)");
  } else if constexpr (kCurve) {
    line(D::k3d ? "3d Curve" : "2d Curve");
  } else {
    line(D::k3d ? "3d Path (line string)" : "2d Path (line string)");
  }
  DgnGraphicElement::Dump(line);
  char text[256];
  std::snprintf(text, sizeof text, "nodes: %zu", this->body_.points.size());
  line(text);
  for (std::size_t i = 0; i < this->body_.points.size(); ++i) {
    std::snprintf(text, sizeof text, "node: %zu, at: %s", i + 1, D::Format(*this, this->body_.points[i], "").c_str());
    line(text);
  }
  line(nullptr);
}

template <class D, std::uint16_t T>
void DgnVertexList<D, T>::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  SendSymbology(*this, sink);
  const auto& points = this->body_.points;
  if constexpr (kClosed) {
    const FillSettings* fill = this->PeekFillSettings();
    if (fill != nullptr) sink.BeginFill(*fill);
    D::Polygon(sink, points);
    if (fill != nullptr) sink.EndFill(*fill);
  } else if constexpr (kCurve) {
    // Drops two points at each end: 6 points leave those at indexes 2 and 3, and 4 points leave an
    // empty span. Below 4 the unsigned size() - 4 would wrap, hence the test.
    if (points.size() >= 4) D::Polyline(sink, std::span(points).subspan(2, points.size() - 4));
  } else {
    D::Polyline(sink, points);
  }
}

// The member definitions live in this source file, so a further type number needs its own line
// here or its users fail to link.
template class DgnLine<Dim2>;
template class DgnLine<Dim3>;
template class DgnVertexList<Dim2, 4>;
template class DgnVertexList<Dim3, 4>;
template class DgnVertexList<Dim2, 6>;
template class DgnVertexList<Dim3, 6>;
template class DgnVertexList<Dim2, 11>;
template class DgnVertexList<Dim3, 11>;

}  // namespace mbx::dgn::elements
