// The drawings of 2D dimensions: x and y only, with the dimension's axes from its 2x2 matrix.

#include <cmath>

#include "dgn/core/angle.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/core/text_layout.h"
#include "dgn/elements/dimension_drawing.h"

namespace mbx::dgn::elements {

namespace {

using namespace dimension_drawing;

Point2d Plus(const Point2d& a, const Point2d& b) { return {a.x + b.x, a.y + b.y}; }
Point2d Minus(const Point2d& a, const Point2d& b) { return {a.x - b.x, a.y - b.y}; }
Point2d Times(const Point2d& a, double s) { return {a.x * s, a.y * s}; }
Point2d Middle(const Point2d& a, const Point2d& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
Point2d Xy(const Point3d& p) { return {p.x, p.y}; }
/// The unit direction from a to b; along x where the two coincide.
Point2d Direction(const Point2d& a, const Point2d& b) {
  // The fallback gives Radius and DiameterLines a usable axis when the text point sits on the
  // centre, where a unit vector cannot be formed.
  return PointsNearEqual2d(a, b) ? Point2d{1, 0} : UnitDirection2d(a, b);
}

// The base's Draw checks the point count before it calls most of these methods, so Linear, Angular
// and the circle drawings index their points directly. Ordinate and Note are called with any count
// and have to cope with an empty list themselves.
class Painter2d final : public DimensionPainter<Painter2d, DgnDimension2d, Text2dParams> {
 public:
  Painter2d(const DgnDimension2d& e, DgnGeometrySink& sink) : DimensionPainter(e, sink) {
    // The four values are a 2x2 matrix in row order and the axes are its columns: x_ takes
    // elements 0 and 2, y_ takes 1 and 3. A matrix of 0, -1, 1, 0 therefore gives x_ = (0, 1) and
    // y_ = (-1, 0).
    m00_ = d_.rotation[0], m01_ = d_.rotation[1], m10_ = d_.rotation[2], m11_ = d_.rotation[3];
    x_ = {m00_, m10_};
    y_ = {m01_, m11_};
  }

 private:
  // Draw reaches the private drawing methods through a cast to this class, which needs the base to
  // be a friend.
  friend DimensionPainter;
  // Adds point 0 to a relative point, while Raw returns the coordinates as stored. For point 0 the
  // two agree.
  Point2d Resolved(std::size_t i) const { return Xy(e_.GetPoint(i)); }
  Point2d Raw(std::size_t i) const { return Xy(points_[i].point); }
  void Line(const Point2d& a, const Point2d& b) { sink_.Line2d({a, b}); }

  /// Wings on the side `d` of the tip; the stroked kind draws one stroke across it.
  void Terminator(const Point2d& tip, const Point2d& d) {
    const double h = d_.terminatorHeight;
    const double w = d_.terminatorWidth;
    // The perpendicular of d, a quarter turn counterclockwise. The wings end w along d and half of
    // h to either side, so d points from the tip back over the arrow, not the way the arrow
    // points.
    const Point2d m{-d.y, d.x};
    if (kind_ == 2) {
      Line(Plus(tip, Plus(Times(d, h), Times(m, h))), Minus(tip, Plus(Times(d, h), Times(m, h))));
    } else {
      Line(tip, Minus(Plus(tip, Times(d, w)), Times(m, h / 2)));
      Line(tip, Plus(Plus(tip, Times(d, w)), Times(m, h / 2)));
    }
  }

  // Keeps angles from minus a quarter turn to plus a quarter turn and adds half a turn to those
  // outside: 135 degrees becomes 315, which reads from left to right. The result tells the caller
  // that the text now runs the other way, so that Radius can swap its grid point.
  static bool OrientTextReadable(double& angle) {
    if (angle + kQuarterTurn < 0 || angle + kQuarterTurn > kHalfTurn) {
      angle += kHalfTurn;
      return true;
    }
    return false;
  }

  Text2dParams Placement(const std::string& text, const Point2d& origin, double angle, int grid) const {
    Text2dParams p;
    p.fontNumber = 0;
    p.byteCount = static_cast<std::uint16_t>(text.size());
    // With both multipliers at 1, length and height carry the dimension's character size unscaled.
    p.lengthMultiplier = p.heightMultiplier = 1.0;
    p.length = d_.textWidth;
    p.height = d_.textHeight;
    p.rotation = angle;
    p.origin = origin;
    p.originGridPoint = static_cast<std::uint16_t>(grid);
    return p;
  }

  void Linear() {
    // An axis that points left, or straight down, would put the text upside down, so the angle
    // below is then taken from the negated axis.
    const bool flip = m00_ < 0 || (m00_ == 0 && m10_ < 0);
    const bool locate = kind_ == 3 || kind_ == 4;
    const unsigned mode = (d_.word268 >> 12) & 3u;
    const bool alongAxis = std::fabs(m00_) > 0.5;
    double h = points_[0].offset;
    double step = kind_ == 4 ? Step() : 0;
    if (h < 0) step = -step;
    for (std::size_t i = 1; i < points_.size(); ++i) {
      const Point2d pi = Resolved(i);
      const Point2d pa = Resolved(locate ? 0 : i - 1);
      const Point2d pp = Resolved(i - 1);
      const Point2d p0 = Resolved(0);
      // Modes 0 and 1 measure only the x or y difference, whichever the dimension's axis is closer
      // to; modes 2 and 3 take the true distance. For points (0, 0) and (30, 40) with the axis
      // along x that is 30 against 50. Kinds 3 and 4 measure from point 0, the others from the
      // previous point.
      const double m = mode < 2 ? (alongAxis ? std::fabs(pi.x - pa.x) : std::fabs(pi.y - pa.y)) : Distance2d(pa, pi);
      const Point2d q1 = Plus(p0, Times(y_, h));
      Point2d q2 = Plus(pp, Times(y_, h));
      Point2d s = locate ? q1 : q2;
      Point2d t = Plus(s, Times(x_, m));
      if (mode < 2) {
        if (alongAxis) {
          // Points at different heights would give a slanted or stepped line, so all ends take the
          // level found from point 0.
          s.y = t.y = q2.y = q1.y;
        } else {
          s.x = t.x = q2.x = q1.x;
        }
      }
      Segment2d ext1{Plus(pa, Times(y_, d_.witnessOffset)), Plus(s, Times(y_, d_.witnessExtension))};
      Segment2d ext2{Plus(pi, Times(y_, d_.witnessOffset)), Plus(t, Times(y_, d_.witnessExtension))};
      // This has to follow the extension lines, which still need the old s. For kind 3 it moves
      // the start of the dimension line from point 0 to the previous point, while t stays at the
      // full measured distance.
      if (kind_ != 4) s = q2;
      const std::string text = Number(m / Uor());
      const double angle = flip ? std::atan2(-m10_, -m00_) : std::atan2(m10_, m00_);
      Text2dParams placement = Placement(text, Middle(s, t), angle, 13);
      const double width = Measure(placement, text);
      const double th = d_.terminatorHeight;
      const Point2d minusX{-x_.x, -x_.y};
      // The text fits when the line minus four terminator heights is at least as long as the text.
      // With a line of 100 and a height of 5, a text of 80 stays between the ends and one of 85
      // goes outside.
      if (!(Distance2d(s, t) - 4 * th < width)) {
        if (kind_ != 3) Terminator(s, x_);
        Terminator(t, minusX);
        Line(s, t);
      } else {
        const Point2d u = Direction(s, t);
        // The line runs on past its start by the text width plus two terminator heights, and the
        // text is placed at that outer end. The terminators change sides below, so they point
        // inwards from outside.
        const Point2d outer = Minus(s, Times(u, 2 * th + width));
        Line(s, outer);
        placement.origin = outer;
        placement.originGridPoint = 12;
        Line(t, Plus(t, Times(u, 4 * th)));
        const Point2d v = Direction(ext2.start, ext2.end);
        ext1.end = Plus(ext1.end, Times(v, d_.witnessExtension));
        ext2.end = Plus(ext2.end, Times(v, d_.witnessExtension));
        if (kind_ != 3) Terminator(s, minusX);
        Terminator(t, x_);
      }
      sink_.Line2d(ext1);
      sink_.Line2d(ext2);
      Text(placement, text);
      // Only kind 4 has a step other than zero. It carries the sign of the first offset, so the
      // stacked lines move away from the measured points on either side.
      h += step;
    }
  }

  void Ordinate() {
    Point2d first;
    for (std::size_t i = 0; i < points_.size(); ++i) {
      const Point2d p = Raw(i);
      const Point2d end = Plus(p, Times(x_, points_[i].offset));
      Line(p, end);
      // Later values are distances from the end of the first line, so the first label reads 0.
      if (i == 0) first = end;
      const std::string text = Number(Distance2d(first, end) / Uor());
      const bool vertical = m00_ == 0;
      Text(Placement(text, end, vertical ? kQuarterTurn : 0, vertical ? 10 : 0), text);
    }
  }

  void CentreMark() {
    const Point2d c = Raw(0);
    const double size = d_.centerSize;
    // The size is measured from the centre, so each stroke is twice as long as centerSize.
    Line(Plus(c, Times(y_, size)), Minus(c, Times(y_, size)));
    Line(Plus(c, Times(x_, size)), Minus(c, Times(x_, size)));
  }

  void LabelLine() {
    const Point2d a = Raw(0);
    const Point2d b = Raw(1);
    const double angle = LineAngle2d(a, b);
    double turned = angle;
    OrientTextReadable(turned);
    const std::string length = Number(Distance2d(a, b) / Uor());
    Text(Placement(length, Middle(a, b), turned, 13), length);
    // The label shows the measured angle, not the one turned for reading: a line at 135 degrees is
    // labelled 135 while its text is drawn at 315.
    const std::string degrees = Degrees(RadiansToDegrees(angle));
    Text(Placement(degrees, Middle(a, b), turned, 18), degrees);
  }

  void Note() {
    double angle = 0;
    for (std::size_t i = 1; i < points_.size(); ++i) {
      Line(Raw(i - 1), Raw(i));
      angle = NormalizeAngle(LineAngle2d(Raw(i - 1), Raw(i)));
      // Only the first point of the leader gets a terminator, with its wings laid back along the
      // first segment.
      if (i == 1) Terminator(Raw(0), {std::cos(angle), std::sin(angle)});
    }
    const auto text = NoteText(e_.TrailingData(), e_.GetDocument() == nullptr || e_.GetDocument()->IsV8());
    // The leader is already drawn here, so a note without text still shows its line. The empty
    // check also keeps size() - 1 below from wrapping round.
    if (!text || points_.empty()) return;
    int grid = 10;
    // Text that would run leftwards along the last segment is turned by half a turn and takes the
    // other grid point: 120 degrees becomes 300 with grid point 9.
    if (angle >= kQuarterTurn && angle < kThreeQuarterTurn) {
      angle = NormalizeAngle(angle + kHalfTurn);
      grid = 9;
    }
    Text(Placement(*text, Raw(points_.size() - 1), angle, grid), *text);
  }

  void Angular() {
    const Point2d v = Raw(0);
    const Point2d p1 = Raw(1);
    const Point2d p2 = Raw(2);
    double r = Distance3d(points_[0].point, points_[1].point) + points_[1].offset;
    const bool locate = kind_ == 7 || kind_ == 8;
    const double step = locate ? Step() : 0;
    Point2d s = p1;
    for (std::size_t i = 2; i < points_.size(); ++i) {
      const Point2d pi = Raw(i);
      const double a0 = LineAngle2d(v, s);
      double sweep = LineAngle2d(v, pi) - a0;
      // Sweeps run counterclockwise: from 350 to 20 degrees the difference of -330 becomes 30.
      if (sweep < 0) sweep += kFullTurn;
      Arc2dParams arc;
      arc.start = a0;
      arc.sweep = sweep;
      arc.primary = arc.secondary = r;
      arc.rotation = 0;
      arc.centre = v;
      sink_.Arc2d(arc);
      const double a1 = a0 + sweep;
      // The wings lie along the arc, a quarter turn ahead of the start angle here and a quarter
      // turn behind the end angle below, so both tips point outwards at the ends of the arc.
      Terminator(PolarPoint2d(v.x, v.y, a0, r), {std::cos(a0 + kQuarterTurn), std::sin(a0 + kQuarterTurn)});
      const bool arms = kind_ >= 5 && kind_ <= 8;
      if (arms) {
        Line(PolarPoint2d(v.x, v.y, a0, r + d_.witnessExtension),
             PolarPoint2d(v.x, v.y, a0, Distance2d(v, s) + d_.witnessOffset));
      } else if (kind_ == 50) {
        const Point2d arm = IsNearEqual(v.y, p1.y) ? p1 : p2;
        // The extension line runs horizontally between the arm's point and the arc's extreme x on
        // that side. With the vertex at 0, a radius of 100, an offset of 5 and an extension of 10,
        // an arm at 40 gives a line from 45 to 110; an arm at 160 gives one from 155 to 90.
        const double xArc = arm.x >= v.x ? v.x + r : v.x - r;
        const double side = arm.x >= xArc ? -1 : 1;
        Line({arm.x + side * d_.witnessOffset, arm.y}, {xArc + side * d_.witnessExtension, arm.y});
      } else if (kind_ == 51) {
        const Point2d arm = IsNearEqual(v.x, p1.x) ? p1 : p2;
        const double yArc = arm.y >= v.y ? v.y + r : v.y - r;
        const double side = arm.y >= yArc ? -1 : 1;
        Line({arm.x, arm.y + side * d_.witnessOffset}, {arm.x, yArc + side * d_.witnessExtension});
      }
      Terminator(PolarPoint2d(v.x, v.y, a1, r), {std::cos(a1 - kQuarterTurn), std::sin(a1 - kQuarterTurn)});
      if (arms) {
        Line(PolarPoint2d(v.x, v.y, a1, r + d_.witnessExtension),
             PolarPoint2d(v.x, v.y, a1, Distance2d(v, pi) + d_.witnessOffset));
      }
      const double middle = a0 + sweep * 0.5;
      double angle = middle - kQuarterTurn;
      OrientTextReadable(angle);
      const std::string text = Degrees(RadiansToDegrees(sweep));
      Text(Placement(text, PolarPoint2d(v.x, v.y, middle, r), angle, 13), text);
      // Kinds 7 and 8 keep measuring from point 1 on ever larger arcs; the others continue from
      // the point just reached at the same radius.
      if (!locate) s = pi;
      r += step;
    }
  }

  void Radius() {
    const Point2d c = Raw(0);
    Point2d p1 = Resolved(1);
    const Point2d p2 = Resolved(2);
    const double r = Distance2d(c, p1);
    const bool outside = Distance2d(c, p2) > r;
    // The stored circle point only supplies the radius. The arrow goes where the ray from the
    // centre to the text point meets the circle, so r has to be taken before p1 is replaced.
    p1 = PolarPoint2d(c.x, c.y, LineAngle2d(c, p2), r);
    Point2d s = p1;
    Point2d e = p2;
    if (kind_ == 17) {
      s = c;
      if (!outside) e = p1;
    }
    Line(s, e);
    const Point2d u = Direction(c, p1);
    Terminator(p1, outside ? u : Point2d{-u.x, -u.y});
    double angle = std::atan2(u.y, u.x);
    int grid = outside ? 15 : 11;
    // A half turn swaps the two ends of the text, so the grid point is swapped with it to keep the
    // text on the same side of its origin.
    if (OrientTextReadable(angle)) grid = grid == 15 ? 11 : 15;
    const std::string text = "R " + Number(r / Uor());
    Text(Placement(text, p2, angle, grid), text);
  }

  void DiameterLines() {
    const Point2d c = Raw(0);
    const Point2d p2 = Resolved(2);
    const double r = Distance2d(c, Resolved(1));
    const bool inside = Distance2d(c, p2) <= r;
    const Point2d u = Direction(c, p2);
    const Point2d p1 = PointAlongDirection2d(c.x, c.y, u.x, u.y, r);
    // The opposite end of the diameter, mirrored through the centre.
    const Point2d q = Minus(Times(c, 2), p1);
    Point2d s = p1;
    Point2d e = p2;
    if (inside) {
      e = q;
    } else if (kind_ == 18) {
      s = q;
    }
    Line(s, e);
    if (inside || kind_ == 18) {
      Terminator(p1, {-u.x, -u.y});
      Terminator(q, u);
    } else {
      Terminator(p1, u);
    }
    const double angle = std::atan2(u.y, u.x) + (u.x <= 0 ? kHalfTurn : 0);
    const std::string text = Diameter(2 * r / Uor());
    Text(Placement(text, inside ? c : p2, angle, inside ? 13 : (u.x <= 0 ? 11 : 15)), text);
  }

  void ParallelDiameter() {
    const Point2d c = Raw(0);
    Point2d p1 = Resolved(1);
    const Point2d p2 = Resolved(2);
    const double d = 2 * Distance2d(c, p1);
    Point2d q = Minus(Times(c, 2), p1);
    double e = d_.witnessExtension;
    Point2d l1, l2;
    double angle = 0;
    if (IsNearEqual(p1.y, c.y)) {
      l1 = {p1.x, p2.y}, l2 = {q.x, p2.y};
      // The end with the smaller coordinate becomes l1, because the terminator directions below
      // are fixed to point their wings from l1 towards l2 and back. Both pairs are swapped
      // together so that each extension line keeps its own end.
      if (p1.x > q.x) std::swap(p1, q), std::swap(l1, l2);
      // The extension has to run past the dimension line, away from the circle, so its sign
      // follows the side on which the text point lies.
      if (p1.y > l1.y) e = -e;
      Terminator(l1, {1, 0});
      Terminator(l2, {-1, 0});
      Line(p1, {l1.x, l1.y + e});
      Line(q, {l2.x, l2.y + e});
    } else {
      l1 = {p2.x, p1.y}, l2 = {p2.x, q.y};
      if (p1.y > q.y) std::swap(p1, q), std::swap(l1, l2);
      if (p1.x > l1.x) e = -e;
      Terminator(l1, {0, 1});
      Terminator(l2, {0, -1});
      Line(p1, {l1.x + e, l1.y});
      Line(q, {l2.x + e, l2.y});
      angle = kQuarterTurn;
    }
    Line(l1, l2);
    const std::string text = Diameter(d / Uor());
    Text(Placement(text, Middle(l1, l2), angle, 13), text);
  }

  double m00_, m01_, m10_, m11_;
  Point2d x_, y_;
};

}  // namespace

void DrawDimension(const DgnDimension2d& dimension, DgnGeometrySink& sink) { Painter2d(dimension, sink).Draw(); }

}  // namespace mbx::dgn::elements
