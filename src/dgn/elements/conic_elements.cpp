/*
 * Handles arcs and ellipses in 2D and 3D through one template over the parameter block in the
 * body. The dimension's traits read and draw the block and put its rotation into words, while kArc
 * decides whether start and sweep are used or a fill is. Snap points are computed here from the
 * axes, without going through the drawing code.
 */
#include "dgn/elements/conic_elements.h"

#include <cmath>
#include <cstdio>

#include "dgn/core/angle.h"
#include "dgn/core/fill_settings.h"
#include "dgn/core/placement_transform.h"

namespace mbx::dgn::elements {

namespace {

// All four values are passed whatever the format holds, and snprintf ignores those it has no
// conversion for. Formats may therefore use up to four conversions, all for doubles.
std::string Text(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

}  // namespace

// Angles are kept in radians and printed in degrees, so half of pi shows as 90.
std::string ConicTraits<Dim2>::Rotation(const Arc2dParams& p) {
  return Text("rotation angle: %g", RadiansToDegrees(p.rotation));
}
std::string ConicTraits<Dim2>::Rotation(const Ellipse2dParams& p) {
  return Text("rotation angle: %g", RadiansToDegrees(p.rotation));
}
template <class P>
std::string ConicTraits<Dim3>::Rotation(const P& p) {
  return Text("rotation: %g, %g, %g, %g", p.orientation.w, p.orientation.x, p.orientation.y, p.orientation.z);
}

template <class D, bool kArc>
DgnArcOrEllipse<D, kArc>::DgnArcOrEllipse() : DgnArcOrEllipse::RecordKind(kType) {
  this->MarkNewKind(D::k3d);
}

template <class D, bool kArc>
void DgnArcOrEllipse<D, kArc>::ReadV7Header(ByteCursor& element) {
  this->ReadV7Attributes(element);
  DgnGraphicElement::ReadV7Header(element);
  ConicTraits<D>::ReadV7(element, this->body_.p);
  if constexpr (!kArc) this->GetFillSettings();
}

template <class D, bool kArc>
void DgnArcOrEllipse<D, kArc>::Dump(const LineCallback& line) const {
  const auto& p = this->body_.p;
  if constexpr (kArc) {
    line(D::k3d ? "3d Elliptical Arc" : "2d Elliptical Arc");
  } else {
    line(D::k3d ? "3d Ellipse" : "2d Ellipse");
  }
  DgnGraphicElement::Dump(line);
  line(D::Format(*this, p.centre, "center: ").c_str());
  line(this->FormatDistance(p.primary, "primary axis: ").c_str());
  line(this->FormatDistance(p.secondary, "secondary axis: ").c_str());
  // Decided at compile time, so an ellipse's parameters need no start or sweep.
  if constexpr (kArc) {
    line(Text("starting angle: %g, arc width: %g", RadiansToDegrees(p.start), RadiansToDegrees(p.sweep)).c_str());
  }
  line(ConicTraits<D>::Rotation(p).c_str());
  line(nullptr);
}

template <class D, bool kArc>
void DgnArcOrEllipse<D, kArc>::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  SendSymbology(*this, sink);
  // An arc gets a null fill without being asked for one, so neither fill call is made for it.
  const FillSettings* fill = kArc ? nullptr : this->PeekFillSettings();
  if (fill != nullptr) sink.BeginFill(*fill);
  ConicTraits<D>::Draw(sink, this->body_.p);
  if (fill != nullptr) sink.EndFill(*fill);
}

template <class D, bool kArc>
bool DgnArcOrEllipse<D, kArc>::Transform(const Matrix4& matrix) {
  auto& p = this->MutableBody().p;
  // The block has its own type in each instantiation, so the helper has to be picked at compile
  // time.
  if constexpr (kArc && D::k3d) {
    TransformArc3d(matrix, p);
  } else if constexpr (kArc) {
    TransformArc2d(matrix, p);
  } else if constexpr (D::k3d) {
    TransformEllipse3d(matrix, p);
  } else {
    TransformEllipse2d(matrix, p);
  }
  return true;
}

template <class D, bool kArc>
bool DgnArcOrEllipse<D, kArc>::GetSnapPoint(const DgnSnapRequest& request, Point3d& point) const {
  if (request.kind != DgnSnapRequest::kConicPoint) return false;
  const auto& p = this->body_.p;
  const Point3d centre = D::To3d(p.centre);
  // Index 1 is the centre, 2 the end of the primary axis, and 3 the point at the sweep of an arc,
  // or again the primary end of an ellipse. Other indexes use the angle in the request.
  if (request.index == 1) {
    point = centre;
    return true;
  }
  // This is the ellipse parameter and not the direction seen from the centre: with axes 4 and 2,
  // 45 degrees gives about (2.83, 1.41), which lies at some 27 degrees.
  double t = request.angle;
  if (request.index == 2) t = 0;
  if (request.index == 3) {
    t = 0;
    if constexpr (kArc) t = p.sweep;
  }
  // On the axes as they stand: a 2D conic's rotation and an arc's start do not enter.
  Point3d local{p.primary * std::cos(t), p.secondary * std::sin(t), 0};
  // The offset is turned before the centre is added; afterwards, the turn would swing the centre
  // about the origin too.
  if constexpr (D::k3d) RotatePointByQuaternion(p.orientation, local);
  point = {centre.x + local.x, centre.y + local.y, centre.z + local.z};
  return true;
}

// The members are defined in this file, so a combination used elsewhere needs its line here to
// link.
template class DgnArcOrEllipse<Dim2, true>;
template class DgnArcOrEllipse<Dim3, true>;
template class DgnArcOrEllipse<Dim2, false>;
template class DgnArcOrEllipse<Dim3, false>;

}  // namespace mbx::dgn::elements
