/*
 * Reads, prints, draws and moves a cone kept as two circles with a common rotation. Drawing sends
 * both circles and two straight edges between them; the direction of the edges is worked out from
 * the centres as the sink adjusts them, then applied to the centres as stored.
 */
#include "dgn/elements/cone_element.h"

#include <cmath>
#include <cstdio>

#include "dgn/core/angle.h"
#include "dgn/core/arc_stroke_params.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/elements/dimension.h"

namespace mbx::dgn::elements {

DgnConeData& DgnConeCompanion::GetConeData() { return Element().MutableBody(); }

DgnCone::DgnCone() : RecordKind(kType) {
  SetFlagBits(element_flag::kGraphics);
  Set3d();
}

void DgnCone::ReadV7Header(ByteCursor& element) {
  ReadV7Attributes(element);
  DgnGraphicElement::ReadV7Header(element);
  DgnConeData& c = body_;
  // V7 supplies just one of the four header words; the others are zeroed.
  c.headerWords = {ReadWord(element), 0, 0, 0};
  c.rotation = ReadV7Quaternion(element);
  // Each centre is followed directly by its radius in the record, so the two circles are read in
  // turn.
  for (Point3d* centre : {&c.center1, &c.center2}) {
    centre->x = ReadVaxDouble(element);
    centre->y = ReadVaxDouble(element);
    centre->z = ReadVaxDouble(element);
    (centre == &c.center1 ? c.radius1 : c.radius2) = ReadVaxDouble(element);
  }
}

void DgnCone::Dump(const LineCallback& line) const {
  line("3d Cone");
  DgnGraphicElement::Dump(line);
  char text[256];
  std::snprintf(text, sizeof text, "%s, %s", FormatDistance(body_.radius1, "radius 1: ").c_str(),
                FormatPoint3d(body_.center1, "center 1: ").c_str());
  line(text);
  std::snprintf(text, sizeof text, "%s, %s", FormatDistance(body_.radius2, "radius 2: ").c_str(),
                FormatPoint3d(body_.center2, "center 2: ").c_str());
  line(text);
  const Quaternion& q = body_.rotation;
  std::snprintf(text, sizeof text, "rotation: %g, %g, %g, %g", q.w, q.x, q.y, q.z);
  line(text);
  line(nullptr);
}

void DgnCone::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  SendSymbology(*this, sink);
  const DgnConeData& c = body_;
  sink.Ellipse3d({c.radius1, c.radius1, c.rotation, c.center1});
  sink.Ellipse3d({c.radius2, c.radius2, c.rotation, c.center2});
  Point3d a = c.center1;
  Point3d b = c.center2;
  sink.AdjustPoint3d(a);
  sink.AdjustPoint3d(b);
  // The edges start square to the axis: with adjusted centres (0, 0) and (10, 0) the line angle is
  // 0, and a quarter turn less gives d = (0, -1).
  const double angle = LineAngle2d({a.x, a.y}, {b.x, b.y}) - kQuarterTurn;
  Point3d d{std::cos(angle), std::sin(angle), 0.0};
  sink.AdjustVector3d(d);
  // A negative radius gives the opposite side: from centre (0, 0, 0) with d = (0, -1, 0), radius 2
  // gives (0, -2, 0) and -2 gives (0, 2, 0). A zero radius brings both edges together at that
  // centre.
  auto along = [&](const Point3d& p, double r) { return Point3d{p.x + r * d.x, p.y + r * d.y, p.z + r * d.z}; };
  sink.Line3d({along(c.center1, c.radius1), along(c.center2, c.radius2)});
  sink.Line3d({along(c.center1, -c.radius1), along(c.center2, -c.radius2)});
}

bool DgnCone::Transform(const Matrix4& matrix) {
  DgnConeData& c = MutableBody();
  MatrixTransformPoint3d(matrix, c.center1);
  MatrixTransformPoint3d(matrix, c.center2);
  return true;
}

}  // namespace mbx::dgn::elements
