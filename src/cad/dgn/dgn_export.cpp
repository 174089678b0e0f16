#include "cad/dgn/dgn_export.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <variant>

#include "base/code_page.h"
#include "cad/dwg/export_walk.h"
#include "dgn/core/document.h"
#include "dgn/core/font.h"
#include "dgn/core/graphic_element.h"
#include "dgn/core/rotation.h"
#include "dgn/elements/cell_header.h"
#include "dgn/elements/complex_chain.h"
#include "dgn/elements/conic_elements.h"
#include "dgn/elements/linear_elements.h"
#include "dgn/elements/shared_cell.h"
#include "dgn/elements/text_element.h"
#include "dgn/elements/text_node.h"
#include "host/geometry/operations.h"

namespace mbx::cad {

namespace {

namespace el = dgn::elements;
namespace geo = host::geometry;

constexpr double kMultiplierToUnits = 0.006;  // a text multiplier of 1 is this many units of resolution

struct UnitConversion {
  double perMaster;
  dgn::Point3d origin;
  dgn::Point3d operator()(const geo::Point& p) const {
    const double z = p.HasZValue() ? p.z : 0.0;
    return {p.x * perMaster + origin.x, p.y * perMaster + origin.y, z * perMaster + origin.z};
  }
};

UnitConversion ConversionOf(const dgn::DgnDocument& document, std::uint32_t model) {
  const double perMaster = document.GetUorPerMaster(model);
  return {perMaster > 0 ? perMaster : 1.0, document.GetGlobalOrigin(model)};
}

double ToleranceOf(const geo::Geometry& g) { return std::max(g.Envelope().Width(), g.Envelope().Height()) * 1e-4; }

// A turn about Z as the unit quaternion that the elements store, in the convention their readers undo.
dgn::Quaternion TurnAboutZ(double angle) {
  dgn::Quaternion q = dgn::AnglesToQuaternion({angle, 0, 0});
  const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return n > 0 ? dgn::Quaternion{q.w / n, q.x / n, q.y / n, q.z / n} : dgn::Quaternion{1, 0, 0, 0};
}

dgn::DgnElement* Finished(dgn::DgnElement* element) {
  element->CountComponents();
  return element;
}

// A line string, or a shape when `shape` is set, of exactly the points given.
template <class D>
dgn::DgnElement* WriteVertexList(dgn::DgnDocument& document, std::uint32_t model, std::vector<typename D::Point> points,
                                 bool shape) {
  if (shape) {
    auto* made = el::DgnVertexList<D, 6>::Create(document, 1, model);
    made->GetPoints() = std::move(points);
    return Finished(made->GetImplementation());
  }
  auto* made = el::DgnVertexList<D, 4>::Create(document, 1, model);
  made->GetPoints() = std::move(points);
  return Finished(made->GetImplementation());
}

// A line for two points, else a line string; a shape when `shape` is set.
template <class D>
dgn::DgnElement* WriteVertices(dgn::DgnDocument& document, std::uint32_t model, std::vector<typename D::Point> points,
                               bool shape) {
  if (points.size() == 2 && !shape) {
    auto* line = el::DgnLine<D>::Create(document, 1, model);
    line->GetSegment() = {points[0], points[1]};
    return Finished(line->GetImplementation());
  }
  return WriteVertexList<D>(document, model, std::move(points), shape);
}

template <class D>
std::vector<typename D::Point> ToDesign(std::span<const geo::Point> vertices, const UnitConversion& convert) {
  std::vector<typename D::Point> points;
  points.reserve(vertices.size() + 1);
  for (const geo::Point& v : vertices) {
    const dgn::Point3d p = convert(v);
    if constexpr (D::k3d) {
      points.push_back(p);
    } else {
      points.push_back({p.x, p.y});
    }
  }
  return points;
}

// One arc of an ellipse (a circle when the axes are equal), angles in radians, a negative sweep clockwise.
struct ArcShape {
  host::WKSPoint centre;
  double primary, secondary, rotation, start, sweep;
  double z;
};

/// An arc or a whole ellipse of the arc's ellipse, in design units: its centre, axes and rotation.
template <class D, bool kArc>
auto* CreateOnEllipse(dgn::DgnDocument& document, std::uint32_t model, const ArcShape& arc,
                      const UnitConversion& convert) {
  const dgn::Point3d centre = convert(geo::Point{arc.centre.x, arc.centre.y, arc.z});
  auto* made = el::DgnArcOrEllipse<D, kArc>::Create(document, 1, model);
  auto& p = *made->GetParams();
  p.primary = arc.primary * convert.perMaster;
  p.secondary = arc.secondary * convert.perMaster;
  if constexpr (D::k3d) {
    p.orientation = TurnAboutZ(arc.rotation);
    p.centre = centre;
  } else {
    p.rotation = arc.rotation;
    p.centre = {centre.x, centre.y};
  }
  return made;
}

template <class D>
dgn::DgnElement* WriteArc(dgn::DgnDocument& document, std::uint32_t model, const ArcShape& arc,
                          const UnitConversion& convert) {
  auto* made = CreateOnEllipse<D, true>(document, model, arc, convert);
  made->GetParams()->start = arc.start;
  made->GetParams()->sweep = arc.sweep;
  return Finished(made->GetImplementation());
}

bool SameEllipse(const ArcShape& a, const ArcShape& b) {
  const double size = std::max({a.primary, b.primary, 1e-300});
  auto near = [size](double x, double y) { return std::fabs(x - y) <= size * 1e-9; };
  const bool circle = near(a.primary, a.secondary);
  return near(a.centre.x, b.centre.x) && near(a.centre.y, b.centre.y) && near(a.primary, b.primary) &&
         near(a.secondary, b.secondary) &&
         (circle || std::fabs(std::remainder(a.rotation - b.rotation, std::numbers::pi)) <= 1e-9);
}

// A whole ellipse (a circle when the axes are equal) of the arc's ellipse: its angles are not kept.
template <class D>
dgn::DgnElement* WriteEllipse(dgn::DgnDocument& document, std::uint32_t model, const ArcShape& arc,
                              const UnitConversion& convert) {
  return Finished(CreateOnEllipse<D, false>(document, model, arc, convert)->GetImplementation());
}

// A curve element through the points (at least two). Readers shape the curve's ends from its first two and last
// two points and never draw them, so the end tangents go there: each starts at an end of the curve and runs a
// ten-thousandth of the curve's larger extent along its direction, out of the curve at the far end.
template <class D>
dgn::DgnElement* WriteCurve(dgn::DgnDocument& document, std::uint32_t model, std::span<const geo::Point> points,
                            const UnitConversion& convert) {
  host::WKSEnvelope extent;
  for (const geo::Point& p : points) extent.Union(host::WKSEnvelope::Of(p.x, p.y, p.x, p.y));
  const double length = std::max(extent.Width(), extent.Height()) * 1e-4;
  auto along = [length](const geo::Point& at, const geo::Point& from, const geo::Point& to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double d = std::hypot(dx, dy);
    geo::Point end = at;
    if (d > 0) {
      end.x += dx / d * length;
      end.y += dy / d * length;
    }
    return end;
  };
  const std::size_t n = points.size();
  std::vector<geo::Point> all;
  all.reserve(n + 4);
  all.push_back(points[0]);
  all.push_back(along(points[0], points[0], points[1]));
  all.insert(all.end(), points.begin(), points.end());
  all.push_back(points[n - 1]);
  all.push_back(along(points[n - 1], points[n - 2], points[n - 1]));
  auto* made = el::DgnVertexList<D, 11>::Create(document, 1, model);
  made->GetPoints() = ToDesign<D>(all, convert);
  return Finished(made->GetImplementation());
}

// The vertices of a part with its curves stroked within `tolerance`.
std::vector<geo::Point> StrokedVertices(const geo::Path& part, double tolerance) {
  if (!part.HasCurves()) return {part.Vertices().begin(), part.Vertices().end()};
  std::vector<geo::Point> out{part.Start()};
  for (std::size_t i = 0; i < part.SegmentCount(); ++i) geo::DensifySegment(part.Segment(i), tolerance, out);
  return out;
}

// The stroked points of one curved segment, from its start to its end.
std::vector<geo::Point> StrokedSegment(const geo::SegmentView& segment, double tolerance) {
  std::vector<geo::Point> out{*segment.from};
  geo::DensifySegment(segment, tolerance, out);
  return out;
}

std::optional<ArcShape> ArcOf(const geo::SegmentView& segment) {
  const double z = segment.from->HasZValue() ? segment.from->z : 0.0;
  if (segment.kind == geo::SegmentKind::CircularArc) {
    const auto& arc = std::get<geo::CircularArc>(*segment.curve);
    const double radius = std::hypot(segment.from->x - arc.centre.x, segment.from->y - arc.centre.y);
    const double start = std::atan2(segment.from->y - arc.centre.y, segment.from->x - arc.centre.x);
    return ArcShape{arc.centre, radius, radius, 0.0, start, arc.centralAngle, z};
  }
  if (segment.kind == geo::SegmentKind::EllipticArc) {
    const auto& arc = std::get<geo::EllipticArc>(*segment.curve);
    return ArcShape{
        arc.centre, arc.semiMajor, arc.semiMajor * arc.minorRatio, arc.rotation, arc.fromParameter, arc.Sweep(), z};
  }
  return std::nullopt;
}

/// One component of a chain: a straight run of vertices, an arc, or the stroked points of a curve.
struct Piece {
  std::vector<geo::Point> run;
  std::optional<ArcShape> arc;
  bool curve = false;
};

// The pieces of one part in path order. Straight runs hold at most kDgnMaxVertices vertices and share their end
// vertex with the next piece; curves other than arcs become chords within `tolerance`.
std::vector<Piece> PiecesOf(const geo::Path& part, double tolerance) {
  std::vector<Piece> pieces;
  std::vector<geo::Point> run;
  auto flush = [&] {
    if (run.size() >= 2) pieces.push_back({std::move(run), std::nullopt});
    run.clear();
  };
  auto extend = [&](const geo::Point& from, std::span<const geo::Point> to) {
    if (run.empty()) run.push_back(from);
    for (const geo::Point& p : to) {
      if (run.size() == kDgnMaxVertices) {
        const geo::Point last = run.back();
        flush();
        run.push_back(last);
      }
      run.push_back(p);
    }
  };
  if (!part.HasCurves()) {
    const auto vertices = part.Vertices();
    run.reserve(std::min<std::size_t>(vertices.size(), kDgnMaxVertices));  // the common case: one run, one allocation
    if (vertices.size() >= 2) extend(vertices.front(), vertices.subspan(1));
    flush();
    return pieces;
  }
  for (std::size_t i = 0; i < part.SegmentCount(); ++i) {
    const geo::SegmentView segment = part.Segment(i);
    if (segment.kind == geo::SegmentKind::Line) {
      extend(*segment.from, std::span<const geo::Point>(segment.to, 1));
    } else if (auto arc = ArcOf(segment)) {
      flush();
      pieces.push_back({{}, arc});
    } else if (std::vector<geo::Point> stroked = StrokedSegment(segment, tolerance);
               stroked.size() + 4 <= kDgnMaxVertices) {
      flush();
      pieces.push_back({std::move(stroked), std::nullopt, true});
    } else {  // too long for one curve element: its chords
      extend(*segment.from, std::span<const geo::Point>(stroked).subspan(1));
    }
  }
  flush();
  return pieces;
}

/// Whether a part that makes one piece is a chain of that one component, or the piece's own element.
enum class LonePiece { Chained, OnItsOwn };

template <class D>
void WritePart(dgn::DgnDocument& document, std::uint32_t model, const geo::Path& part, bool ring, double tolerance,
               const UnitConversion& convert, LonePiece lone, std::vector<dgn::DgnElement*>& made) {
  if (part.IsEmpty()) return;
  if (part.VertexCount() == 1) {  // a point
    auto points = ToDesign<D>(part.Vertices(), convert);
    points.push_back(points.front());
    made.push_back(WriteVertices<D>(document, model, std::move(points), false));
    return;
  }
  std::vector<Piece> pieces = PiecesOf(part, tolerance);
  if (ring && !part.IsClosed()) pieces.push_back({{part.End(), part.Start()}, std::nullopt});
  if (pieces.empty()) return;
  const Piece& only = pieces.front();
  if (pieces.size() == 1 && lone == LonePiece::OnItsOwn) {
    if (!only.arc && !only.curve) {
      made.push_back(WriteVertices<D>(document, model, ToDesign<D>(only.run, convert), ring));
      return;
    }
    if (!ring) {  // one arc or curve is an element of its own
      made.push_back(only.arc ? WriteArc<D>(document, model, *only.arc, convert)
                              : WriteCurve<D>(document, model, only.run, convert));
      return;
    }
  }
  // One chain for the part: its components keep it one path, and a ring one area.
  dgn::DgnElement* header = ring ? el::DgnComplexShape::Create(document, 1, model)->GetImplementation()
                                 : el::DgnComplexString::Create(document, 1, model)->GetImplementation();
  if constexpr (D::k3d) static_cast<dgn::DgnGraphicElement*>(header)->Set3d();
  made.push_back(header);
  for (const Piece& piece : pieces) {
    dgn::DgnElement* component = piece.arc ? WriteArc<D>(document, model, *piece.arc, convert)
                                 : piece.curve
                                     ? WriteCurve<D>(document, model, piece.run, convert)
                                     : WriteVertices<D>(document, model, ToDesign<D>(piece.run, convert), false);
    header->AppendComponent(component);
    made.push_back(component);
  }
  header->CountComponents();
}

// A ring with the holes in it as a grouped hole: a cell of one shape per ring, the outer one solid and each inner
// one flagged as a hole, so that readers fill the area between them. A ring of straight segments is a shape, one
// with arcs or curves a complex shape.
template <class D>
void WriteGroupedHole(dgn::DgnDocument& document, std::uint32_t model, std::span<const geo::Path> rings,
                      std::span<const std::size_t> group, double tolerance, const UnitConversion& convert,
                      std::vector<dgn::DgnElement*>& made) {
  auto* cell = el::DgnCellHeader<D>::Create(document, 1, model);
  dgn::DgnElement* header = cell->GetImplementation();
  made.push_back(header);
  for (std::size_t k = 0; k < group.size(); ++k) {
    const std::size_t first = made.size();
    WritePart<D>(document, model, rings[group[k]], true, tolerance, convert, LonePiece::OnItsOwn, made);
    if (made.size() == first) continue;
    dgn::DgnElement* ring = made[first];
    if (k > 0) {
      auto& graphic = static_cast<dgn::DgnGraphicElement&>(*ring);
      graphic.SetProperties(static_cast<std::uint16_t>(graphic.GetProperties() | dgn::property_bit::kHole));
    }
    header->AppendComponent(ring);
  }
  const dgn::Point3d origin = convert(rings[group.front()].Start());
  if constexpr (D::k3d) {
    cell->GetCellData().origin = origin;
  } else {
    cell->GetCellData().origin = {origin.x, origin.y};
  }
  header->CountComponents();
}

}  // namespace

std::uint16_t DgnJustificationCode(std::string_view horizontal, std::string_view vertical) {
  // Columns left, centre, right; rows top, middle, bottom, baseline.
  static constexpr std::uint16_t kCodes[3][4] = {{0, 1, 2, 16}, {6, 7, 8, 20}, {12, 13, 14, 24}};
  const int column = horizontal == "Center" ? 1 : horizontal == "Right" ? 2 : 0;
  const int row = vertical == "Top" ? 0 : vertical == "Middle" ? 1 : vertical == "Baseline" ? 3 : 2;
  return kCodes[column][row];
}

std::vector<dgn::DgnElement*> WriteDgnGeometry(dgn::DgnDocument& document, std::uint32_t model,
                                               const geo::Geometry& g) {
  std::vector<dgn::DgnElement*> made;
  const UnitConversion convert = ConversionOf(document, model);
  const bool is3d = document.IsModel3d(model);
  const double tolerance = ToleranceOf(g);
  auto write = [&](const geo::Path& part, bool ring) {
    if (is3d) {
      WritePart<el::Dim3>(document, model, part, ring, tolerance, convert, LonePiece::Chained, made);
    } else {
      WritePart<el::Dim2>(document, model, part, ring, tolerance, convert, LonePiece::Chained, made);
    }
  };
  switch (g.Type()) {
    case geo::GeometryType::Point:
    case geo::GeometryType::Multipoint:
      for (const geo::Point& p : g.Points()) write(geo::Path({p}), false);
      break;
    case geo::GeometryType::Polyline:
      // One element per part: a part never runs across the gap to the next.
      for (const geo::Path& part : g.Parts()) write(part, false);
      break;
    case geo::GeometryType::Polygon:
      // A ring alone is one element; a ring with holes is a grouped hole of one element per ring.
      for (const std::vector<std::size_t>& group : geo::GroupRingsByNesting(g.Parts())) {
        if (group.size() == 1) {
          write(g.Parts()[group.front()], true);
        } else if (is3d) {
          WriteGroupedHole<el::Dim3>(document, model, g.Parts(), group, tolerance, convert, made);
        } else {
          WriteGroupedHole<el::Dim2>(document, model, g.Parts(), group, tolerance, convert, made);
        }
      }
      break;
    default:
      break;
  }
  return made;
}

namespace {

// One element per segment: a line, an arc, or a curve for a Bézier segment.
template <class D>
void WriteSegments(dgn::DgnDocument& document, std::uint32_t model, const geo::Path& part, double tolerance,
                   const UnitConversion& convert, std::vector<dgn::DgnElement*>& made) {
  for (std::size_t i = 0; i < part.SegmentCount(); ++i) {
    const geo::SegmentView segment = part.Segment(i);
    if (auto arc = ArcOf(segment)) {
      made.push_back(WriteArc<D>(document, model, *arc, convert));
    } else if (segment.kind == geo::SegmentKind::Bezier) {
      made.push_back(WriteCurve<D>(document, model, StrokedSegment(segment, tolerance), convert));
    } else {
      made.push_back(
          WriteVertices<D>(document, model, ToDesign<D>(std::array{*segment.from, *segment.to}, convert), false));
    }
  }
}

template <class D>
void WriteFormedPart(dgn::DgnDocument& document, std::uint32_t model, const geo::Path& part, DgnLineworkForm form,
                     bool ring, double tolerance, const UnitConversion& convert, std::vector<dgn::DgnElement*>& made) {
  using Form = DgnLineworkForm;
  switch (form) {
    case Form::Lines:
      for (std::size_t i = 0; i < part.SegmentCount(); ++i) {
        const geo::SegmentView segment = part.Segment(i);
        made.push_back(
            WriteVertices<D>(document, model, ToDesign<D>(std::array{*segment.from, *segment.to}, convert), false));
      }
      return;
    case Form::Arcs:
      WriteSegments<D>(document, model, part, tolerance, convert, made);
      return;
    case Form::Ellipses: {
      const std::size_t before = made.size();
      // Arcs of one ellipse in a row are one element: the whole ellipse where they go round it (a circle given as
      // two half arcs), else the elliptical arc of their start and sweep.
      std::optional<ArcShape> run;
      const auto flush = [&] {
        if (!run) return;
        made.push_back(std::fabs(run->sweep) >= 2 * std::numbers::pi - 1e-9
                           ? WriteEllipse<D>(document, model, *run, convert)
                           : WriteArc<D>(document, model, *run, convert));
        run.reset();
      };
      for (std::size_t i = 0; i < part.SegmentCount(); ++i) {
        const std::optional<ArcShape> arc = ArcOf(part.Segment(i));
        if (arc && run && SameEllipse(*arc, *run)) {
          run->sweep += arc->sweep;
          continue;
        }
        flush();
        run = arc;
      }
      flush();
      // A store that holds no elliptic arc gives an ellipse back as its points: it is that ellipse, or that part of
      // it, again. Points that no ellipse holds make none, as for a DWG or DXF drawing.
      if (made.size() == before) {
        if (const auto arc = EllipticArcOfPoints(part, tolerance)) {
          const double z = part.Start().HasZValue() ? part.Start().z : 0.0;
          constexpr double kTurn = 2 * std::numbers::pi;
          double sweep = arc->toParameter - arc->fromParameter;
          if (sweep != 0.0) {
            if (arc->counterClockwise && sweep < 0) sweep += kTurn;
            if (!arc->counterClockwise && sweep > 0) sweep -= kTurn;
          }
          const ArcShape shape{arc->centre,
                               arc->semiMajor,
                               arc->semiMajor * arc->minorRatio,
                               arc->rotation,
                               arc->fromParameter,
                               sweep,
                               z};
          made.push_back(sweep == 0.0 ? WriteEllipse<D>(document, model, shape, convert)
                                      : WriteArc<D>(document, model, shape, convert));
        }
      }
      return;
    }
    case Form::LineStrings:
    case Form::Shapes:
    case Form::Curves: {
      std::vector<geo::Point> vertices = StrokedVertices(part, tolerance);
      const std::size_t room = form == Form::Curves ? kDgnMaxVertices - 4 : kDgnMaxVertices;
      if (vertices.size() > room) {  // more than one element holds: a chain of them keeps the part whole
        WritePart<D>(document, model, part, form == Form::Shapes || (form == Form::Curves && ring), tolerance, convert,
                     LonePiece::OnItsOwn, made);
      } else if (form == Form::Curves) {
        made.push_back(WriteCurve<D>(document, model, vertices, convert));
      } else {
        made.push_back(WriteVertexList<D>(document, model, ToDesign<D>(vertices, convert), form == Form::Shapes));
      }
      return;
    }
    case Form::Chains:
      WritePart<D>(document, model, part, ring, tolerance, convert, LonePiece::Chained, made);
      return;
  }
}

template <class D>
std::vector<dgn::DgnElement*> WriteFormed(dgn::DgnDocument& document, std::uint32_t model, const geo::Geometry& g,
                                          DgnLineworkForm form) {
  std::vector<dgn::DgnElement*> made;
  const UnitConversion convert = ConversionOf(document, model);
  const double tolerance = ToleranceOf(g);
  switch (g.Type()) {
    case geo::GeometryType::Point:
    case geo::GeometryType::Multipoint:
      if (form != DgnLineworkForm::Lines) break;  // only lines stand for points
      for (const geo::Point& p : g.Points()) {
        WritePart<D>(document, model, geo::Path({p}), false, 0, convert, LonePiece::OnItsOwn, made);
      }
      break;
    case geo::GeometryType::Polygon:
      if (form == DgnLineworkForm::Shapes) {  // the holes of shapes are grouped with their outer shape
        for (const std::vector<std::size_t>& group : geo::GroupRingsByNesting(g.Parts())) {
          const geo::Path& part = g.Parts()[group.front()];
          if (group.size() == 1 && part.VertexCount() == 1) {  // a point
            WritePart<D>(document, model, part, false, tolerance, convert, LonePiece::OnItsOwn, made);
          } else if (group.size() == 1 && !part.IsEmpty()) {
            WriteFormedPart<D>(document, model, part, form, true, tolerance, convert, made);
          } else if (group.size() > 1) {
            WriteGroupedHole<D>(document, model, g.Parts(), group, tolerance, convert, made);
          }
        }
        break;
      }
      [[fallthrough]];
    case geo::GeometryType::Polyline:
      for (const geo::Path& part : g.Parts()) {
        if (part.IsEmpty()) continue;
        if (part.VertexCount() == 1) {  // a point
          WritePart<D>(document, model, part, false, tolerance, convert, LonePiece::OnItsOwn, made);
          continue;
        }
        WriteFormedPart<D>(document, model, part, form, g.Type() == geo::GeometryType::Polygon, tolerance, convert,
                           made);
      }
      break;
    default:
      break;
  }
  return made;
}

}  // namespace

std::vector<dgn::DgnElement*> WriteDgnLinework(dgn::DgnDocument& document, std::uint32_t model, const geo::Geometry& g,
                                               DgnLineworkForm form) {
  if (form == DgnLineworkForm::Chains) return WriteDgnGeometry(document, model, g);
  return document.IsModel3d(model) ? WriteFormed<el::Dim3>(document, model, g, form)
                                   : WriteFormed<el::Dim2>(document, model, g, form);
}

namespace {

// Characters the drawing's code page holds are stored in it; a text with any other is stored whole as UTF-16.
template <class D>
void SetCharacters(el::DgnText<D>& element, std::string_view utf8) {
  Encoded narrow = EncodeFromUtf8(utf8, CodePage::Windows1252());
  if (narrow.exact) {
    element.SetMarkers({});
    element.MutableText() = std::move(narrow.bytes);
    return;
  }
  std::string wide;
  for (const char16_t unit : Utf8ToUtf16(utf8)) {
    wide.push_back(static_cast<char>(unit & 0xFF));
    wide.push_back(static_cast<char>(unit >> 8));
  }
  element.SetMarkers({0xFF, 0xFE});
  element.MutableText() = std::move(wide);
}

template <class D>
dgn::DgnElement* WriteText(dgn::DgnDocument& document, std::uint32_t model, const geo::Point& at, std::string_view text,
                           const DgnTextPlacement& placement) {
  const UnitConversion convert = ConversionOf(document, model);
  const double height = (placement.height > 0 ? placement.height : kDgnDefaultTextHeight) * convert.perMaster;
  const double width = placement.widthFactor > 0 ? placement.widthFactor : 1.0;
  auto* made = el::DgnText<D>::Create(document, 1, model);
  auto& element = made->Element();
  auto& params = *made->GetParams();
  params.fontNumber = placement.font;
  params.heightMultiplier = height / kMultiplierToUnits;
  params.lengthMultiplier = height * width / kMultiplierToUnits;
  params.height = height;
  params.length = height * width * static_cast<double>(Utf8ToUtf16(text).size());
  params.justification = placement.justification;
  const dgn::Point3d origin = convert(at);
  const dgn::Point3d anchor = placement.justificationPoint ? convert(*placement.justificationPoint) : origin;
  if constexpr (D::k3d) {
    params.orientation = TurnAboutZ(placement.rotation);
    params.origin = origin;
  } else {
    params.rotation = placement.rotation;
    params.origin = {origin.x, origin.y};
  }
  SetCharacters(element, text);
  // The stored origin is the lower left of the text; the justification point is placed where it was given.
  if (params.justification != 2 || placement.justificationPoint) {
    if (dgn::DgnFontRef font = document.Fonts().GetFont(params.fontNumber)) {
      const std::string stored = element.StoredText();
      if constexpr (D::k3d) {
        font->SetOriginFromJustPoint3d(nullptr, params, stored, anchor);
      } else {
        font->SetOriginFromJustPoint2d(nullptr, params, stored, {anchor.x, anchor.y});
      }
    }
  }
  return Finished(&element);
}

}  // namespace

namespace {

// The lines of a text, split at its line breaks ("\r\n", "\n" or "\r").
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// A text node of one text per line: the first line at the point, each next one a line lower along the text's turn,
// the gap between two lines half the height. A blank line makes no text and keeps its place.
template <class D>
std::vector<dgn::DgnElement*> WriteTextNode(dgn::DgnDocument& document, std::uint32_t model, const geo::Point& at,
                                            std::span<const std::string_view> lines,
                                            const DgnTextPlacement& placement) {
  const UnitConversion convert = ConversionOf(document, model);
  const double height = (placement.height > 0 ? placement.height : kDgnDefaultTextHeight) * convert.perMaster;
  const double width = placement.widthFactor > 0 ? placement.widthFactor : 1.0;
  auto* node = el::DgnTextNode<D>::Create(document, 1, model);
  auto& body = node->GetParams();
  body.font = placement.font;
  body.justification = placement.justification;
  body.lineSpacing = height / 2;
  body.heightMultiplier = height / kMultiplierToUnits;
  body.lengthMultiplier = height * width / kMultiplierToUnits;
  const dgn::Point3d origin = convert(at);
  if constexpr (D::k3d) {
    body.rotation = TurnAboutZ(placement.rotation);
    body.origin = origin;
  } else {
    body.rotation = placement.rotation;
    body.origin = {origin.x, origin.y};
  }
  dgn::DgnElement* header = node->GetImplementation();
  std::vector<dgn::DgnElement*> made{header};
  // One line down, in master units: the height and the gap, turned with the text.
  const double step = 1.5 * (placement.height > 0 ? placement.height : kDgnDefaultTextHeight);
  const double downX = step * std::sin(placement.rotation), downY = -step * std::cos(placement.rotation);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    auto shifted = [&](geo::Point p) {
      p.x += downX * static_cast<double>(i);
      p.y += downY * static_cast<double>(i);
      return p;
    };
    DgnTextPlacement line = placement;
    if (line.justificationPoint) line.justificationPoint = shifted(*line.justificationPoint);
    dgn::DgnElement* text = WriteText<D>(document, model, shifted(at), lines[i], line);
    header->AppendComponent(text);
    made.push_back(text);
  }
  header->CountComponents();
  return made;
}

}  // namespace

std::vector<dgn::DgnElement*> WriteDgnText(dgn::DgnDocument& document, std::uint32_t model, const geo::Point& at,
                                           std::string_view text, const DgnTextPlacement& placement) {
  if (std::isnan(at.x) || std::isnan(at.y) || text.empty()) return {};
  const bool is3d = document.IsModel3d(model);
  if (const std::vector<std::string_view> lines = LinesOf(text); lines.size() > 1) {
    return is3d ? WriteTextNode<el::Dim3>(document, model, at, lines, placement)
                : WriteTextNode<el::Dim2>(document, model, at, lines, placement);
  }
  return {is3d ? WriteText<el::Dim3>(document, model, at, text, placement)
               : WriteText<el::Dim2>(document, model, at, text, placement)};
}

namespace {

void MakePlaceholderDefinition(dgn::DgnDocument& document, std::string_view name, double perMaster) {
  auto* definition = el::DgnSharedCellDefinition::Create(document, 0, 0);
  dgn::DgnElement* header = definition->GetImplementation();
  auto& cell = static_cast<el::DgnSharedCellDefinition&>(*header);
  cell.SetColor(0);
  header->SetLevel(0);
  definition->GetName() = std::string(name);

  auto* arc = el::DgnArc3d::Create(document, 0, 0);
  auto& p = *arc->GetParams();
  p.start = 0.0;
  p.sweep = 3.14;  // the symbol's own half circle, a little short of π
  p.primary = p.secondary = perMaster;
  p.orientation = {1, 0, 0, 0};
  p.centre = {0, 0, 0};
  static_cast<dgn::DgnGraphicElement&>(*arc->GetImplementation()).SetColor(0);
  arc->GetImplementation()->CountComponents();
  header->AppendComponent(arc->GetImplementation());

  auto* line = el::DgnLine3d::Create(document, 0, 0);
  line->GetSegment() = {{-perMaster, -perMaster, 0}, {perMaster, perMaster, 0}};
  static_cast<dgn::DgnGraphicElement&>(*line->GetImplementation()).SetColor(0);
  line->GetImplementation()->CountComponents();
  header->AppendComponent(line->GetImplementation());
  header->CountComponents();
}

}  // namespace

dgn::DgnElement* WriteDgnSharedCell(dgn::DgnDocument& document, std::uint32_t model, const geo::Point& at,
                                    std::string_view name, double angle) {
  if (name.empty() || std::isnan(at.x) || std::isnan(at.y)) return nullptr;
  const UnitConversion convert = ConversionOf(document, model);
  if (document.FindSharedCellDefinition(name) == nullptr) MakePlaceholderDefinition(document, name, convert.perMaster);
  auto* instance = el::DgnSharedCellInstance::Create(document, 1, model);
  instance->GetName() = std::string(name);
  auto& body = instance->GetTransform();
  // The stored matrix turns column vectors: a counter-clockwise turn has -sin in its first row.
  const double c = std::cos(angle), s = std::sin(angle);
  body.transform = {c, -s, 0, s, c, 0, 0, 0, 1};
  body.origin = convert(at);
  dgn::DgnElement* element = instance->GetImplementation();
  element->CountComponents();
  return element;
}

}  // namespace mbx::cad
