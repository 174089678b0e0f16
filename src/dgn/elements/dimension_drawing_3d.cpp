// The drawings of 3D dimensions: everything is worked out in the dimension's plane (x along the dimension, y across
// it) and sent in world coordinates.

#include <cmath>

#include "dgn/core/angle.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/core/text_layout.h"
#include "dgn/elements/dimension_drawing.h"

namespace mbx::dgn::elements {

namespace {

using namespace dimension_drawing;

// Works on plane and world coordinates alike, so callers must not mix the two in one call unless
// one operand is a pure offset in the same space.
Point3d Plus(const Point3d& a, const Point3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3d Minus(const Point3d& a, const Point3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3d Times(const Point3d& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Point2d Xy(const Point3d& p) { return {p.x, p.y}; }
// Expects plane coordinates and keeps the centre's depth; callers pass the result through World
// before drawing.
Point3d Polar(const Point3d& centre, double angle, double radius) {
  const Point2d p = PolarPoint2d(centre.x, centre.y, angle, radius);
  return {p.x, p.y, centre.z};
}

// Most of the geometry is built in plane coordinates, where the measured direction is x, and
// converted just before it reaches the sink. Point3d is used for both spaces, so the type does not
// show which one a value is in; Line and Terminator take world points.
class Painter3d final : public DimensionPainter<Painter3d, DgnDimension3d, Text3dParams> {
 public:
  Painter3d(const DgnDimension3d& e, DgnGeometrySink& sink) : DimensionPainter(e, sink) {
    q_ = {d_.rotation[0], d_.rotation[1], d_.rotation[2], d_.rotation[3]};
  }

 private:
  friend DimensionPainter;
  // Applies the inverse rotation only, with no translation, so World undoes it exactly up to
  // rounding and both work on offsets as well as on points.
  Point3d Plane(Point3d p) const {
    RotatePointByQuaternionInverse(q_, p);
    return p;
  }
  Point3d World(Point3d p) const {
    RotatePointByQuaternion(q_, p);
    return p;
  }
  Point3d Resolved(std::size_t i) const { return Plane(e_.GetPoint(i)); }
  Point3d Raw(std::size_t i) const { return Plane(points_[i].point); }
  void Line(const Point3d& a, const Point3d& b) { sink_.Line3d({a, b}); }

  /// An arrow (or a stroke for the stroked kind) at `tip` (world) pointing along `angle` in the plane.
  void Terminator(const Point3d& tip, double angle) {
    const double h = d_.terminatorHeight;
    const double w = d_.terminatorWidth;
    // The offset is turned within the plane, then rotated to world space and added to the world
    // tip. Here `angle` is the way the arrow points and the wings trail at -w, the reverse of the
    // 2D painter, whose direction runs along the wings. Angles copied from one painter to the
    // other are off by half a turn.
    auto at = [&](double x, double y) {
      RotateVector2d(angle, x, y);
      return Plus(tip, World({x, y, 0}));
    };
    if (kind_ == 2) {
      Line(at(-h, h / 2), at(h, -h / 2));
    } else {
      Line(tip, at(-w, h / 2));
      Line(tip, at(-w, -h / 2));
    }
  }

  // Combines a turn about the plane's normal with the dimension's own orientation; an angle of 0
  // leaves q_ as it is.
  Quaternion Turned(double angle) const { return QuaternionMultiply(AxisAngleToQuaternion(angle, {0, 0, 1}), q_); }

  /// Turns `q` so that its text reads left to right and upright in the sink's view.
  bool OrientTextReadable(Quaternion& q) {
    Point3d u{0, 1, 0};
    RotatePointByQuaternion(q, u);
    sink_.MapVectorToView(u);
    // The first test looks at the text's up direction in the view: pointing down, or level and to
    // the right, it is flipped about the text's x axis.
    if ((std::fabs(u.y) < 1e-11 && u.x > 0) || u.y < 0)
      q = QuaternionMultiply(AxisAngleToQuaternion(kHalfTurn, {1, 0, 0}), q);
    Point3d v{1, 0, 0};
    RotatePointByQuaternion(q, v);
    sink_.MapVectorToView(v);
    // The second test looks at the reading direction: pointing left, or straight down, it is
    // flipped about the text's y axis. Only this flip is reported, since it alone swaps the start
    // and end of the text and so affects the callers' grid point. Text that is upside down in the
    // view takes both flips, which together make half a turn in its plane.
    if ((std::fabs(v.x) < 1e-11 && v.y < 0) || v.x < 0) {
      q = QuaternionMultiply(AxisAngleToQuaternion(kHalfTurn, {0, 1, 0}), q);
      return true;
    }
    return false;
  }

  Text3dParams Placement(const std::string& text, const Point3d& origin, const Quaternion& q, int grid) const {
    Text3dParams p;
    p.fontNumber = 0;
    p.byteCount = static_cast<std::uint16_t>(text.size());
    p.lengthMultiplier = p.heightMultiplier = 1.0;
    p.length = d_.textWidth;
    p.height = d_.textHeight;
    p.orientation = q;
    p.origin = origin;
    p.originGridPoint = static_cast<std::uint16_t>(grid);
    return p;
  }

  void Linear() {
    const bool locate = kind_ == 3 || kind_ == 4;
    double h = points_[0].offset;
    double step = kind_ == 4 ? Step() : 0;
    // The step takes the sign of the offset so that stacked lines keep moving away from the
    // measured points.
    if (h < 0) step = -step;
    double y0 = 0;
    for (std::size_t i = 1; i < points_.size(); ++i) {
      Point3d a = Resolved(locate ? 0 : i - 1);
      Point3d b = Resolved(i);
      // In the first pass a is point 0, so every dimension line is placed relative to the level of
      // point 0, however far the later points lie from it.
      if (i == 1) y0 = a.y;
      a.y += d_.witnessOffset;
      b.y += d_.witnessOffset;
      const double top = y0 + d_.witnessExtension + h - d_.witnessOffset;
      Point3d j1{a.x, top, a.z};
      Point3d j2{b.x, top, b.z};
      // Kind 4 starts each line at point 0; the other kinds start at the previous point.
      const Point3d c = Resolved(kind_ == 4 ? 0 : i - 1);
      Point3d from{c.x, y0 + h, c.z};
      Point3d to{b.x, y0 + h, b.z};
      // Only the difference along the plane's x counts. Points at x 10 and 60 measure 50, whatever
      // their y and depth.
      const double value = std::fabs(b.x - c.x);
      Point3d origin{c.x + (b.x - c.x) / 2, y0 + h, c.z};
      // From here on these points are in world coordinates. The value and the text origin depend
      // on plane coordinates, so they have to be worked out before this line.
      a = World(a), b = World(b), j1 = World(j1), j2 = World(j2), from = World(from), to = World(to);
      origin = World(origin);
      const std::string text = Number(value / Uor());
      Quaternion q = q_;
      OrientTextReadable(q);
      Text3dParams placement = Placement(text, origin, q, 13);
      const double t = Measure(placement, text);
      const double l = Distance3d(from, to);
      const double th = d_.terminatorHeight;
      // Same limit as in 2D: the text stays between the ends if the length minus four terminator
      // heights is not less than its width. A length of 100 with a height of 5 leaves room for 80.
      const bool fits = !(l - 4 * th < t);
      if (fits) {
        Line(from, to);
      } else {
        Point3d u = Minus(to, from);
        NormalizeVector3d(u);
        // Without room, the line is carried back past its start by the text width plus two
        // terminator heights and the text begins at that outer end. The other side gets a tail of
        // four heights, which leaves space for the arrows outside.
        const Point3d outer = Minus(from, Times(u, 2 * th + t));
        Line(from, outer);
        placement.origin = outer;
        placement.originGridPoint = 12;
        Line(to, Plus(to, Times(u, 4 * th)));
        Point3d v = Minus(j2, b);
        NormalizeVector3d(v);
        // Both extension lines grow by a second witnessExtension in the direction of the second
        // one.
        j1 = Plus(j1, Times(v, d_.witnessExtension));
        j2 = Plus(j2, Times(v, d_.witnessExtension));
      }
      Line(a, j1);
      Line(b, j2);
      Text(placement, text);
      // With the text inside, the arrows point outwards from the middle of the line; with it
      // outside, they point inwards at the extension lines. Kind 3 has no terminator at the start.
      if (kind_ != 3) Terminator(from, fits ? kHalfTurn : 0);
      Terminator(to, fits ? 0 : kHalfTurn);
      h += step;
    }
  }

  void Ordinate() {
    double y0 = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
      const Point3d p = Raw(i);
      if (i == 0) y0 = p.y;
      const Point3d s = World({p.x + d_.witnessOffset, p.y, p.z});
      const Point3d end = World({p.x + points_[i].offset + d_.witnessExtension, p.y, p.z});
      Line(s, end);
      // Values are differences in the plane's y from point 0: points at y 100 and 350 give 0 and
      // 250, before the division into master units.
      const std::string text = Number(std::fabs(p.y - y0) / Uor());
      Quaternion q = q_;
      const int grid = OrientTextReadable(q) ? 10 : 9;
      Text(Placement(text, end, q, grid), text);
    }
  }

  void CentreMark() {
    const Point3d c = Raw(0);
    for (Point3d v : {Point3d{1, 0, 0}, Point3d{0, 1, 0}}) {
      // The axes start as world vectors that the sink may adjust. Taking them into the plane only
      // cancels the World call below, so the mark follows the sink's axes and not the rotation of
      // the dimension.
      sink_.AdjustVector3d(v);
      RotatePointByQuaternionInverse(q_, v);
      Line(World(Minus(c, Times(v, d_.centerSize))), World(Plus(c, Times(v, d_.centerSize))));
    }
  }

  void LabelLine() {
    const Point3d a = Raw(0);
    const Point3d b = Raw(1);
    // Averaged from the stored points, which are already in world coordinates, so it needs no
    // World call. The length and angle come from the plane coordinates and leave out any
    // difference in depth.
    const Point3d middle = Times(Plus(points_[0].point, points_[1].point), 0.5);
    const double angle = LineAngle2d(Xy(a), Xy(b));
    Quaternion q = Turned(angle);
    OrientTextReadable(q);
    const std::string length = Number(Distance2d(Xy(a), Xy(b)) / Uor());
    Text(Placement(length, middle, q, 13), length);
    const std::string degrees = Degrees(RadiansToDegrees(angle));
    Text(Placement(degrees, middle, q, 18), degrees);
  }

  void Note() {
    double angle = 0;
    for (std::size_t i = 1; i < points_.size(); ++i) {
      const Point3d& from = points_[i - 1].point;
      const Point3d& to = points_[i].point;
      Line(from, to);
      angle = NormalizeAngle(LineAngle2d(Xy(from), Xy(to)) + kHalfTurn);
      if (i == 1) Terminator(from, angle);
    }
    const auto text = NoteText(e_.TrailingData(), e_.GetDocument() == nullptr || e_.GetDocument()->IsV8());
    // The leader has been drawn by now, so missing text drops only the label. The empty check
    // protects the back() call below.
    if (!text || points_.empty()) return;
    int grid = 10;
    if (angle >= kQuarterTurn && angle < kThreeQuarterTurn) {
      angle = NormalizeAngle(angle + kHalfTurn);
      grid = 9;
    }
    Text(Placement(*text, points_.back().point, Turned(angle), grid), *text);
  }

  void Angular() {
    const Point3d v = Raw(0);
    double r = Distance3d(points_[0].point, points_[1].point) + points_[1].offset;
    const bool locate = kind_ == 7 || kind_ == 8;
    const double step = locate ? Step() : 0;
    Point3d s = Raw(1);
    const Point3d p1 = s;
    for (std::size_t i = 2; i < points_.size(); ++i) {
      const Point3d pi = Raw(i);
      const double a0 = LineAngle2d(Xy(v), Xy(s));
      double sweep = LineAngle2d(Xy(v), Xy(pi)) - a0;
      // A negative difference gains a full turn, so the arc always runs counterclockwise in the
      // plane: 20 minus 350 degrees gives 30.
      if (sweep < 0) sweep += kFullTurn;
      Arc3dParams arc;
      arc.start = a0;
      arc.sweep = sweep;
      arc.primary = arc.secondary = r;
      arc.orientation = q_;
      // The arc takes its centre in world coordinates, while its angles stay in the plane and are
      // placed by the orientation.
      arc.centre = points_[0].point;
      sink_.Arc3d(arc);
      // The arrow points backwards along the arc at its start and forwards at its end, so both
      // point away from the arc's middle.
      Terminator(World(Polar(v, a0, r)), a0 - kQuarterTurn);
      const bool arms = kind_ >= 5 && kind_ <= 8;
      if (arms) {
        Line(World(Polar(v, a0, r + d_.witnessExtension)), World(Polar(v, a0, Distance3d(v, s) + d_.witnessOffset)));
      } else if (kind_ == 50) {
        const Point3d arm = IsNearEqual(v.y, p1.y) ? p1 : pi;
        const double xArc = arm.x >= v.x ? v.x + r : v.x - r;
        const double side = arm.x >= xArc ? -1 : 1;
        Line(World({arm.x + side * d_.witnessOffset, arm.y, v.z}),
             World({xArc + side * d_.witnessExtension, arm.y, v.z}));
      }
      Terminator(World(Polar(v, a0 + sweep, r)), a0 + sweep + kQuarterTurn);
      if (arms) {
        Line(World(Polar(v, a0 + sweep, r + d_.witnessExtension)),
             World(Polar(v, a0 + sweep, Distance3d(v, pi) + d_.witnessOffset)));
      }
      const double middle = a0 + sweep * 0.5;
      Quaternion q = Turned(middle - kQuarterTurn);
      OrientTextReadable(q);
      const std::string text = Number(RadiansToDegrees(sweep));
      Text(Placement(text, World(Polar(v, middle, r)), q, 13), text);
      // Kinds 7 and 8 keep point 1 as the common start and enlarge the radius by the step; the
      // others chain from point to point with a step of 0.
      if (!locate) s = pi;
      r += step;
    }
  }

  /// Centre, circle point and text point in the plane; relative points resolved against the centre.
  void CirclePoints(Point3d& c, Point3d& p1, Point3d& p2) const {
    c = Raw(0);
    p1 = Resolved(1);
    p2 = Resolved(2);
  }

  void Radius() {
    Point3d c, p1, p2;
    CirclePoints(c, p1, p2);
    const double r = Distance3d(c, p1);
    const bool inside = Distance3d(c, p2) <= r;
    const double a = LineAngle2d(Xy(c), Xy(p2));
    // Moves the circle point onto the ray towards the text point; r had to be taken from the old
    // position first.
    p1 = Polar(c, a, r);
    Point3d s = p1;
    // The line stays at the centre's depth, while the text below keeps the depth of its own point.
    Point3d e{p2.x, p2.y, c.z};
    if (kind_ == 17) {
      s = c;
      if (inside) e = p1;
    }
    // Taken from the final ends, since the line may run against `a`. With the centre at 0, a
    // radius of 100 and the text at 40 along x, a kind other than 17 draws from 100 to 40: `a` is
    // 0 but b is half a turn.
    const double b = LineAngle2d(Xy(s), Xy(e));
    Line(World(s), World(e));
    if (kind_ == 17) {
      Terminator(World(e), b);
    } else {
      Terminator(World(s), b + kHalfTurn);
    }
    Quaternion q = Turned(b + kHalfTurn);
    const int grid = OrientTextReadable(q) ? 15 : 11;
    const std::string text = "R " + Number(r / Uor());
    Text(Placement(text, World(p2), q, grid), text);
  }

  void DiameterLines() {
    Point3d c, p1, p2;
    CirclePoints(c, p1, p2);
    const double r = Distance3d(c, p1);
    const bool inside = Distance3d(c, p2) <= r;
    const double a = LineAngle2d(Xy(c), Xy(p2));
    p1 = Polar(c, a, r);
    const Point3d q2{2 * c.x - p1.x, 2 * c.y - p1.y, c.z};
    Point3d s = p1;
    Point3d e{p2.x, p2.y, c.z};
    // Text within the circle gets the whole diameter. Outside it, kind 18 draws from the far side
    // through the centre to the text, and other kinds draw only from the near side of the circle
    // to the text.
    if (inside) {
      e = q2;
    } else if (kind_ == 18) {
      s = q2;
    }
    const double b = LineAngle2d(Xy(s), Xy(e));
    Line(World(s), World(e));
    if (inside) {
      Terminator(World(e), b);
      Terminator(World(s), b + kHalfTurn);
    } else if (kind_ == 18) {
      Terminator(World(p1), b);
      Terminator(World(s), b + kHalfTurn);
    } else {
      Terminator(World(s), b + kHalfTurn);
    }
    Quaternion q = Turned(b + kHalfTurn);
    const bool turned = OrientTextReadable(q);
    const std::string text = Diameter(2 * r / Uor());
    Text(Placement(text, World(inside ? c : p2), q, inside ? 13 : (turned ? 15 : 11)), text);
  }

  void ParallelDiameter() {
    Point3d c, p1, p2;
    CirclePoints(c, p1, p2);
    const double d = 2 * Distance3d(c, p1);
    const double b = LineAngle2d(Xy(p1), Xy(c));
    // A frame with its origin at p1, u along the diameter and v across it; z is passed separately,
    // since the measured points and the dimension line can differ in depth.
    auto local = [&](double u, double v, double z) {
      RotateVector2d(b, u, v);
      return World({p1.x + u, p1.y + v, z});
    };
    double kx = p2.x - p1.x;
    double k = p2.y - p1.y;
    // Turns the text point into that frame, where only its height k above the diameter is used.
    // With p1 at (0, 0), the centre at (50, 0) and the text point at (20, 30), d is 100 and k is
    // 30, so the line runs from (0, 30) to (100, 30).
    RotateVector2d(-b, kx, k);
    Terminator(local(0, k, p2.z), b + kHalfTurn);
    Terminator(local(d, k, p2.z), b);
    Line(World(p1), local(0, k + d_.witnessExtension, p2.z));
    Line(local(d, 0, c.z), local(d, k + d_.witnessExtension, p2.z));
    const Point3d from = local(0, k, p2.z);
    const Point3d to = local(d, k, p2.z);
    Line(from, to);
    Quaternion q = Turned(b);
    OrientTextReadable(q);
    const std::string text = Diameter(d / Uor());
    Text(Placement(text, Times(Plus(from, to), 0.5), q, 13), text);
  }

  Quaternion q_;
};

}  // namespace

void DrawDimension(const DgnDimension3d& dimension, DgnGeometrySink& sink) { Painter3d(dimension, sink).Draw(); }

}  // namespace mbx::dgn::elements
