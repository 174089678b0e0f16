#include "kit/dwg/container/preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <span>

#include "base/byte_cursor.h"
#include "base/segment_clip.h"
#include "base/utf8.h"
#include "kit/model/entity_geometry.h"

namespace mbx::kit::dwg {
namespace {

constexpr int kMargin = 4;
constexpr int kMaxInsertDepth = 8;
constexpr double kPi = 3.14159265358979323846;
// Background of the picture, a dark blue-grey as CAD programs draw their model space on.
constexpr std::array<std::uint8_t, 3> kBackground = {33, 40, 48};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// The colour indexes of drawings: seven named colours, two greys, 24 hues in five shades at full and half
// saturation, and six greys.
std::array<Rgb, 256> MakePalette() {
  std::array<Rgb, 256> p{};
  p[0] = {kBackground[0], kBackground[1], kBackground[2]};
  const Rgb named[] = {{255, 0, 0},   {255, 255, 0},   {0, 255, 0},     {0, 255, 255},  {0, 0, 255},
                       {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}};
  std::copy(std::begin(named), std::end(named), p.begin() + 1);
  constexpr double kShade[5] = {255, 165, 127, 76, 38};
  for (int i = 10; i < 250; ++i) {
    const int hueGroup = (i - 10) / 10;  // each run of ten indexes shares a hue
    const double hue = hueGroup * 15.0;
    const double value = kShade[(i % 10) / 2];
    const double saturation = i % 2 == 0 ? 1.0 : 0.5;
    auto channel = [&](double offset) {
      // The fully saturated colour of the hue on a circle of six sectors, then mixed towards white.
      const double h = std::fmod(hue + offset, 360.0);
      const double full = h < 60 ? 1 : h < 120 ? (120 - h) / 60 : h < 240 ? 0 : h < 300 ? (h - 240) / 60 : 1;
      return static_cast<std::uint8_t>(std::lround(value * (1 - saturation * (1 - full))));
    };
    p[static_cast<std::size_t>(i)] = {channel(0), channel(240), channel(120)};
  }
  constexpr std::uint8_t kGreys[6] = {51, 91, 132, 173, 214, 255};
  for (std::size_t i = 0; i < 6; ++i) p[250 + i] = {kGreys[i], kGreys[i], kGreys[i]};
  return p;
}

const std::array<Rgb, 256>& Palette() {
  static const std::array<Rgb, 256> palette = MakePalette();
  return palette;
}

// The counter-clockwise sweep from one angle to another, more than 0 and at most a full turn; 0 for angles that are
// not numbers.
double Sweep(double start, double end) {
  if (!std::isfinite(start) || !std::isfinite(end)) return 0;
  const double sweep = std::fmod(end - start, 2 * kPi);
  return sweep <= 0 ? sweep + 2 * kPi : sweep;
}

// Object coordinates in the world; nearly every entity of a flat drawing has the world's own, and the general
// rule is not cheap.
Point3 World(const Point3& p, const Vector3& normal) { return normal == kZAxis ? p : OcsToWorld(p, normal); }

// Walks the model space and hands every piece of line work, in world x and y, to a segment sink. Curves are cut
// into chords fine enough for a picture of this size.
class Tracer {
 public:
  using Sink = std::function<void(const Point3&, const Point3&, std::uint8_t)>;
  Tracer(const Database& db, Sink sink) : db_(db), sink_(std::move(sink)) {}

  void ModelSpace() {
    const BlockRecord* model = db_.ModelSpace();
    if (model == nullptr) return;
    for (const auto& e : model->entities) {
      if (!e->paperSpace && !e->erased) Draw(*e, 7, 0);
    }
  }

 private:
  void Draw(const Entity& e, std::uint8_t byBlock, int depth) {
    const std::optional<std::uint8_t> colour = ColourOf(e, byBlock);
    if (!colour) return;
    const std::uint8_t c = *colour;
    switch (e.kind) {
      case EntityKind::Line: {
        const auto& line = static_cast<const Line&>(e);
        return sink_(line.start, line.end, c);
      }
      case EntityKind::Point: {
        const auto& point = static_cast<const PointEntity&>(e);
        return sink_(point.position, point.position, c);
      }
      case EntityKind::Circle: {
        const auto& circle = static_cast<const Circle&>(e);
        return Arc(circle.center, circle.radius, 0, 2 * kPi, circle.normal, c);
      }
      case EntityKind::Arc: {
        const auto& arc = static_cast<const kit::Arc&>(e);
        return Arc(arc.center, arc.radius, arc.startAngle, arc.startAngle + Sweep(arc.startAngle, arc.endAngle),
                   arc.normal, c);
      }
      case EntityKind::Ellipse:
        return Ellipse(static_cast<const kit::Ellipse&>(e), c);
      case EntityKind::LwPolyline:
        return LwPolyline(static_cast<const kit::LwPolyline&>(e), c);
      case EntityKind::Polyline:
        return Polyline(static_cast<const kit::Polyline&>(e), c);
      case EntityKind::Spline:
        return Spline(static_cast<const kit::Spline&>(e), c);
      case EntityKind::Text:
        return TextBox(static_cast<const Text&>(e).text, c);
      case EntityKind::Attrib:
        return TextBox(static_cast<const Attrib&>(e).text, c);
      case EntityKind::MText:
        return MTextBox(static_cast<const MText&>(e), c);
      case EntityKind::Solid:
      case EntityKind::Trace: {
        // The third and fourth corners are stored crosswise.
        const auto& k = e.kind == EntityKind::Solid ? static_cast<const kit::Solid&>(e).corners
                                                    : static_cast<const kit::Trace&>(e).corners;
        const Vector3 normal = e.kind == EntityKind::Solid ? static_cast<const kit::Solid&>(e).normal
                                                           : static_cast<const kit::Trace&>(e).normal;
        const Point3 ring[] = {k[0], k[1], k[3], k[2]};
        for (int i = 0; i < 4; ++i) sink_(World(ring[i], normal), World(ring[(i + 1) % 4], normal), c);
        return;
      }
      case EntityKind::Face3d: {
        const auto& k = static_cast<const Face3d&>(e).corners;
        for (int i = 0; i < 4; ++i) sink_(k[static_cast<std::size_t>(i)], k[static_cast<std::size_t>((i + 1) % 4)], c);
        return;
      }
      case EntityKind::Insert:
      case EntityKind::Dimension: {
        // A dimension is drawn by the block that holds its picture, as an insert by its block.
        if (depth >= kMaxInsertDepth || insertBudget_ == 0) return;
        for (const auto& part : Explode(e, db_, ExplodeLimits{kMaxInsertDepth, 1 << 16})) {
          if (insertBudget_ == 0) break;
          --insertBudget_;
          Draw(*part, c, depth + 1);
        }
        if (const auto* insert = As<Insert>(&e)) {
          for (const Attrib& attribute : insert->attributes) Draw(attribute, c, depth + 1);
        }
        return;
      }
      default:
        return;
    }
  }

  // The entity's colour index; none for an entity that is not shown. By-block colours take the insert's.
  std::optional<std::uint8_t> ColourOf(const Entity& e, std::uint8_t byBlock) {
    if (e.invisible) return std::nullopt;
    // Entities come in runs on one layer: the last one found serves again.
    if (e.layer != lastLayerName_) lastLayerName_ = e.layer, lastLayer_ = db_.layers.Find(e.layer);
    const Layer* layer = lastLayer_;
    if (layer != nullptr && (layer->off || (layer->flags & Layer::Frozen) != 0)) return std::nullopt;
    auto fromColour = [](const Color& colour) -> std::optional<std::uint8_t> {
      if (colour.rgb) return NearestIndex(*colour.rgb);
      if (colour.index >= 1 && colour.index <= 255) return static_cast<std::uint8_t>(colour.index);
      return std::nullopt;
    };
    if (e.color.index == 0 && !e.color.rgb) return byBlock;
    if (auto own = fromColour(e.color)) return own;
    if (layer != nullptr) {
      if (auto ofLayer = fromColour(layer->color)) return ofLayer;
    }
    return 7;
  }

  void Chain(std::span<const Point3> points, bool closed, std::uint8_t c) {
    if (points.size() == 1) sink_(points[0], points[0], c);
    for (std::size_t i = 1; i < points.size(); ++i) sink_(points[i - 1], points[i], c);
    if (closed && points.size() > 2) sink_(points.back(), points.front(), c);
  }

  // Chords of a circular arc about `centre` in the object coordinates of `normal`.
  void Arc(const Point3& centre, double radius, double start, double end, const Vector3& normal, std::uint8_t c) {
    const int pieces = std::clamp(static_cast<int>(std::ceil((end - start) / (2 * kPi) * 64)), 4, 64);
    Point3 previous;
    for (int i = 0; i <= pieces; ++i) {
      const double a = start + (end - start) * i / pieces;
      const Point3 p = World({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), centre.z}, normal);
      if (i > 0) sink_(previous, p, c);
      previous = p;
    }
  }

  void Ellipse(const kit::Ellipse& e, std::uint8_t c) {
    const Vector3 minor = e.normal.Normalised().Cross(e.majorAxis) * e.ratio;
    const double end = e.startParam + Sweep(e.startParam, e.endParam);
    const int pieces = std::clamp(static_cast<int>(std::ceil((end - e.startParam) / (2 * kPi) * 64)), 4, 64);
    Point3 previous;
    for (int i = 0; i <= pieces; ++i) {
      const double t = e.startParam + (end - e.startParam) * i / pieces;
      const Point3 p = e.center + e.majorAxis * std::cos(t) + minor * std::sin(t);
      if (i > 0) sink_(previous, p, c);
      previous = p;
    }
  }

  // A straight or bulged segment between two points in object coordinates: the bulge is the tangent of a quarter of
  // the arc's sweep, positive counter-clockwise.
  void Bulged(const Point3& a, const Point3& b, double bulge, const Vector3& normal, std::uint8_t c) {
    if (std::abs(bulge) < 1e-9) return sink_(World(a, normal), World(b, normal), c);
    const double chord = std::hypot(b.x - a.x, b.y - a.y);
    if (chord == 0) return sink_(World(a, normal), World(b, normal), c);
    const double sweep = 4 * std::atan(bulge);
    const double radius = chord / (2 * std::sin(std::abs(sweep) / 2));
    const double toCentre = std::atan2(b.y - a.y, b.x - a.x) + (kPi / 2 - sweep / 2);
    const Point3 centre{a.x + radius * std::cos(toCentre), a.y + radius * std::sin(toCentre), a.z};
    const double start = std::atan2(a.y - centre.y, a.x - centre.x);
    const int pieces = std::clamp(static_cast<int>(std::ceil(std::abs(sweep) / (2 * kPi) * 64)), 2, 64);
    Point3 previous = World(a, normal);
    for (int i = 1; i <= pieces; ++i) {
      const double t = start + sweep * i / pieces;
      const Point3 p = i == pieces
                           ? World(b, normal)
                           : World({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t), a.z}, normal);
      sink_(previous, p, c);
      previous = p;
    }
  }

  void LwPolyline(const kit::LwPolyline& p, std::uint8_t c) {
    const std::size_t n = p.points.size();
    if (n == 1) {
      const Point3 only = World({p.points[0].x, p.points[0].y, p.elevation}, p.normal);
      return sink_(only, only, c);
    }
    const std::size_t segments = p.IsClosed() ? n : n - 1;
    for (std::size_t i = 0; n > 1 && i < segments; ++i) {
      const Point2& a = p.points[i];
      const Point2& b = p.points[(i + 1) % n];
      Bulged({a.x, a.y, p.elevation}, {b.x, b.y, p.elevation}, p.Bulge(i), p.normal, c);
    }
  }

  void Polyline(const kit::Polyline& p, std::uint8_t c) {
    // Meshes and polyface meshes are drawn by their faces elsewhere; here only plain 2-D and 3-D polylines.
    if ((p.flags & (kit::Polyline::Is3dMesh | kit::Polyline::IsPolyface)) != 0) return;
    std::vector<const Vertex*> shown;
    for (const Vertex& v : p.vertices) {
      if ((v.flags & Vertex::SplineFrame) == 0) shown.push_back(&v);
    }
    const std::size_t n = shown.size();
    const std::size_t segments = p.IsClosed() ? n : (n == 0 ? 0 : n - 1);
    if (p.Is3dPolyline()) {
      for (std::size_t i = 0; n > 1 && i < segments; ++i) sink_(shown[i]->position, shown[(i + 1) % n]->position, c);
      return;
    }
    auto at = [&](const Vertex* v) { return Point3{v->position.x, v->position.y, p.elevation.z}; };
    for (std::size_t i = 0; n > 1 && i < segments; ++i) {
      Bulged(at(shown[i]), at(shown[(i + 1) % n]), shown[i]->bulge, p.normal, c);
    }
  }

  // The curve through de Boor's rule where its knots fit its control points; else the fit points or the control
  // polygon, which a picture of this size hardly tells apart.
  void Spline(const kit::Spline& s, std::uint8_t c) {
    const std::size_t n = s.controlPoints.size();
    const int degree = s.degree;
    const bool weighted = s.weights.size() == n;
    if (degree < 1 || degree > 10 || n <= static_cast<std::size_t>(degree) ||
        s.knots.size() != n + static_cast<std::size_t>(degree) + 1) {
      return Chain(s.fitPoints.empty() ? s.controlPoints : s.fitPoints, false, c);
    }
    const double first = s.knots[static_cast<std::size_t>(degree)], last = s.knots[n];
    if (!(last > first)) return Chain(s.controlPoints, false, c);
    const int pieces = static_cast<int>(std::min<std::size_t>(8 * n, 512));
    std::vector<Point3> points;
    std::vector<std::array<double, 4>> d(static_cast<std::size_t>(degree) + 1);
    for (int i = 0; i <= pieces; ++i) {
      const double t = first + (last - first) * i / pieces;
      std::size_t span = static_cast<std::size_t>(degree);
      while (span + 1 < n && s.knots[span + 1] <= t) ++span;
      for (int j = 0; j <= degree; ++j) {
        const std::size_t k = span - static_cast<std::size_t>(degree) + static_cast<std::size_t>(j);
        const double w = weighted ? s.weights[k] : 1.0;
        const Point3& q = s.controlPoints[k];
        d[static_cast<std::size_t>(j)] = {q.x * w, q.y * w, q.z * w, w};
      }
      for (int r = 1; r <= degree; ++r) {
        for (int j = degree; j >= r; --j) {
          const std::size_t k = span - static_cast<std::size_t>(degree) + static_cast<std::size_t>(j);
          const double denominator = s.knots[k + static_cast<std::size_t>(degree - r) + 1] - s.knots[k];
          const double alpha = denominator == 0 ? 0 : (t - s.knots[k]) / denominator;
          for (int m = 0; m < 4; ++m) {
            auto& here = d[static_cast<std::size_t>(j)][static_cast<std::size_t>(m)];
            here = (1 - alpha) * d[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(m)] + alpha * here;
          }
        }
      }
      const auto& h = d[static_cast<std::size_t>(degree)];
      if (h[3] != 0) points.push_back({h[0] / h[3], h[1] / h[3], h[2] / h[3]});
    }
    Chain(points, false, c);
  }

  // A text as the box that its characters fill, taking a character as 0.6 of the height wide.
  void TextBox(const TextData& t, std::uint8_t c) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < t.value.size();) NextCodePoint(t.value, at), ++characters;
    if (characters == 0 || t.height <= 0) return;
    const double width = 0.6 * t.height * t.widthFactor * static_cast<double>(characters);
    const bool fitted = t.horizontal == 3 || t.horizontal == 5;
    const bool aligned = t.horizontal != 0 || t.vertical != 0;
    const Point3 anchor = aligned && !fitted ? t.alignment : t.insertion;
    double along = 0;
    if (t.horizontal == 1 || t.horizontal == 4) along = -width / 2;
    if (t.horizontal == 2) along = -width;
    double up = 0;
    if (t.vertical == 2 || t.horizontal == 4) up = -t.height / 2;
    if (t.vertical == 3) up = -t.height;
    double angle = t.rotation, length = width;
    if (fitted) {
      angle = std::atan2(t.alignment.y - t.insertion.y, t.alignment.x - t.insertion.x);
      length = std::hypot(t.alignment.x - t.insertion.x, t.alignment.y - t.insertion.y);
      along = 0;
    }
    Box(anchor, {std::cos(angle), std::sin(angle), 0}, along, up, length, t.height, t.normal, c);
  }

  void MTextBox(const MText& t, std::uint8_t c) {
    std::size_t lines = 1, longest = 0, current = 0;
    for (std::size_t at = 0; at < t.value.size();) {
      if (t.value.compare(at, 2, "\\P") == 0) {
        ++lines, current = 0, at += 2;
        continue;
      }
      NextCodePoint(t.value, at);
      longest = std::max(longest, ++current);
    }
    if (longest == 0 || t.height <= 0) return;
    const double width = t.referenceWidth > 0 ? t.referenceWidth : 0.6 * t.height * static_cast<double>(longest);
    const double height = t.height * (1 + 0.67 * static_cast<double>(lines - 1)) * t.lineSpacingFactor;
    Vector3 x = t.xDirection.Length() > 0 ? t.xDirection.Normalised() : Vector3{};
    if (x.Length() == 0) {
      // Without a direction the rotation turns the normal's own x axis.
      const Vector3 ox = OcsXAxis(t.normal), oy = t.normal.Normalised().Cross(ox);
      x = ox * std::cos(t.rotation) + oy * std::sin(t.rotation);
    }
    const int column = (t.attachment - 1) % 3, row = (t.attachment - 1) / 3;
    const double along = -width * column / 2.0;
    const double up = -height + height * row / 2.0;
    BoxWorld(t.insertion, x, t.normal.Normalised().Cross(x), along, up, width, height, c);
  }

  // A rectangle of `length` along `direction` and `height` across it, moved by `along` and `up` from `anchor`, in the
  // object coordinates of `normal`.
  void Box(const Point3& anchor, const Vector3& direction, double along, double up, double length, double height,
           const Vector3& normal, std::uint8_t c) {
    const Vector3 across{-direction.y, direction.x, 0};
    Point3 corners[4];
    const double u[4] = {along, along + length, along + length, along};
    const double v[4] = {up, up, up + height, up + height};
    for (int i = 0; i < 4; ++i) corners[i] = World(anchor + direction * u[i] + across * v[i], normal);
    for (int i = 0; i < 4; ++i) sink_(corners[i], corners[(i + 1) % 4], c);
  }

  void BoxWorld(const Point3& anchor, const Vector3& x, const Vector3& y, double along, double up, double length,
                double height, std::uint8_t c) {
    Point3 corners[4];
    const double u[4] = {along, along + length, along + length, along};
    const double v[4] = {up, up, up + height, up + height};
    for (int i = 0; i < 4; ++i) corners[i] = anchor + x * u[i] + y * v[i];
    for (int i = 0; i < 4; ++i) sink_(corners[i], corners[(i + 1) % 4], c);
  }

  const Database& db_;
  Sink sink_;
  std::string lastLayerName_;
  const Layer* lastLayer_ = nullptr;
  // Blocks inserted in themselves, or a few levels of many inserts, would multiply without end: a picture draws
  // at most this many entities out of blocks.
  std::size_t insertBudget_ = std::size_t{1} << 20;
};

// The picture's pixels, one colour index each, row 0 at the bottom as the bitmap stores them.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), pixels_(std::size_t(width) * height, 0) {}

  /// A segment between two pixel positions, clipped to the canvas.
  void Segment(double x0, double y0, double x1, double y1, std::uint8_t colour) {
    if (!Clip(x0, y0, x1, y1)) return;
    int ax = static_cast<int>(std::lround(x0)), ay = static_cast<int>(std::lround(y0));
    const int bx = static_cast<int>(std::lround(x1)), by = static_cast<int>(std::lround(y1));
    const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
    const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
    int error = dx + dy;
    while (true) {
      Set(ax, ay, colour);
      if (ax == bx && ay == by) break;
      const int twice = 2 * error;
      if (twice >= dy) error += dy, ax += sx;
      if (twice <= dx) error += dx, ay += sy;
    }
  }

  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

 private:
  void Set(int x, int y, std::uint8_t colour) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) {
      pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = colour;
    }
  }

  // Cuts the segment to the canvas; false when nothing of it lies inside, or when a number in it is none.
  bool Clip(double& x0, double& y0, double& x1, double& y1) const {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    const auto inside = ClipSegmentToBox(x0, y0, x1, y1, 0, 0, width_ - 1, height_ - 1);
    if (!inside || !std::isfinite(inside->enter) || !std::isfinite(inside->leave)) return false;
    const double dx = x1 - x0, dy = y1 - y0;
    x1 = x0 + inside->leave * dx, y1 = y0 + inside->leave * dy;
    x0 = x0 + inside->enter * dx, y0 = y0 + inside->enter * dy;
    return true;
  }

  int width_, height_;
  std::vector<std::uint8_t> pixels_;
};

std::vector<std::uint8_t> Bitmap(int width, int height, const std::vector<std::uint8_t>& pixels) {
  ByteWriter out;
  out.U32(40), out.I32(width), out.I32(height), out.U16(1), out.U16(8);
  out.U32(0), out.U32(static_cast<std::uint32_t>(pixels.size())), out.I32(0), out.I32(0), out.U32(256), out.U32(0);
  for (const Rgb& c : Palette()) out.U8(c.b), out.U8(c.g), out.U8(c.r), out.U8(0);
  out.Append(pixels);  // the width is a multiple of four, so rows need no padding
  return out.Release();
}

}  // namespace

std::uint8_t NearestIndex(std::uint32_t rgb) {
  const int r = static_cast<int>(rgb >> 16 & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  int best = 7, bestDistance = 1 << 30;
  for (int i = 1; i < 256; ++i) {
    const Rgb& c = Palette()[static_cast<std::size_t>(i)];
    const int d = (c.r - r) * (c.r - r) + (c.g - g) * (c.g - g) + (c.b - b) * (c.b - b);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return static_cast<std::uint8_t>(best);
}

std::vector<std::uint8_t> PreviewBitmap(const Database& db) {
  // First the extents of what will be drawn, then the drawing itself: two walks cost less than holding every
  // segment of a large drawing.
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  Tracer(db, [&](const Point3& a, const Point3& b, std::uint8_t) {
    for (const Point3* p : {&a, &b}) {
      if (!std::isfinite(p->x) || !std::isfinite(p->y)) continue;
      minX = std::min(minX, p->x), maxX = std::max(maxX, p->x), minY = std::min(minY, p->y),
      maxY = std::max(maxY, p->y);
    }
  }).ModelSpace();
  if (!(maxX >= minX && maxY >= minY)) {
    return Bitmap(kPreviewWidth, kPreviewMinHeight,
                  std::vector<std::uint8_t>(std::size_t{kPreviewWidth} * kPreviewMinHeight, 0));
  }

  const double spanX = maxX - minX, spanY = maxY - minY;
  const double roomX = kPreviewWidth - 2 * kMargin, roomY = kPreviewMaxHeight - 2 * kMargin;
  double scale = 1;
  if (spanX > 0 || spanY > 0) {
    scale = std::min(spanX > 0 ? roomX / spanX : HUGE_VAL, spanY > 0 ? roomY / spanY : HUGE_VAL);
  }
  // Extents too wide for a double leave no scale to speak of; the picture then keeps the least height.
  const double tall = spanY * scale;
  const int height = std::clamp(std::isfinite(tall) ? static_cast<int>(std::ceil(tall)) + 2 * kMargin : 0,
                                kPreviewMinHeight, kPreviewMaxHeight);
  const double centreX = minX / 2 + maxX / 2, centreY = minY / 2 + maxY / 2;
  const double middleX = (kPreviewWidth - 1) / 2.0, middleY = (height - 1) / 2.0;
  Canvas canvas(kPreviewWidth, height);
  Tracer(db, [&](const Point3& a, const Point3& b, std::uint8_t colour) {
    canvas.Segment(middleX + (a.x - centreX) * scale, middleY + (a.y - centreY) * scale,
                   middleX + (b.x - centreX) * scale, middleY + (b.y - centreY) * scale, colour);
  }).ModelSpace();
  return Bitmap(kPreviewWidth, height, canvas.Pixels());
}

}  // namespace mbx::kit::dwg
