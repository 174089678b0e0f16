#include "cad/dgn/dgn_export.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "base/code_page.h"
#include "dgn/core/document.h"
#include "dgn/core/font.h"
#include "dgn/elements/complex_chain.h"
#include "dgn/elements/conic_elements.h"
#include "dgn/elements/linear_elements.h"
#include "dgn/elements/shared_cell.h"
#include "dgn/elements/text_element.h"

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

dgn::DgnElement* Finished(dgn::DgnElement* element) {
  element->CountComponents();
  return element;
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
  if (shape) {
    auto* made = el::DgnVertexList<D, 6>::Create(document, 1, model);
    made->GetPoints() = std::move(points);
    return Finished(made->GetImplementation());
  }
  auto* made = el::DgnVertexList<D, 4>::Create(document, 1, model);
  made->GetPoints() = std::move(points);
  return Finished(made->GetImplementation());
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

template <class D>
dgn::DgnElement* WriteArc(dgn::DgnDocument& document, std::uint32_t model, const ArcShape& arc,
                          const UnitConversion& convert) {
  const dgn::Point3d centre = convert(geo::Point{arc.centre.x, arc.centre.y, arc.z});
  auto* made = el::DgnArcOrEllipse<D, true>::Create(document, 1, model);
  auto& p = *made->GetParams();
  p.start = arc.start;
  p.sweep = arc.sweep;
  p.primary = arc.primary * convert.perMaster;
  p.secondary = arc.secondary * convert.perMaster;
  if constexpr (D::k3d) {
    // The rotation about Z as a unit quaternion.
    p.orientation = {std::cos(arc.rotation / 2.0), 0.0, 0.0, std::sin(arc.rotation / 2.0)};
    p.centre = centre;
  } else {
    p.rotation = arc.rotation;
    p.centre = {centre.x, centre.y};
  }
  return Finished(made->GetImplementation());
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

/// One component of a chain: a straight run of vertices or an arc.
struct Piece {
  std::vector<geo::Point> run;
  std::optional<ArcShape> arc;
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
    } else {
      std::vector<geo::Point> chords;
      geo::DensifySegment(segment, tolerance, chords);
      extend(*segment.from, chords);
    }
  }
  flush();
  return pieces;
}

template <class D>
void WritePart(dgn::DgnDocument& document, std::uint32_t model, const geo::Path& part, bool ring, double tolerance,
               const UnitConversion& convert, std::vector<dgn::DgnElement*>& made) {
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
  if (pieces.size() == 1 && !pieces.front().arc) {
    made.push_back(WriteVertices<D>(document, model, ToDesign<D>(pieces.front().run, convert), ring));
    return;
  }
  if (pieces.size() == 1 && !ring) {  // one arc is an arc element of its own
    made.push_back(WriteArc<D>(document, model, *pieces.front().arc, convert));
    return;
  }
  // One chain for the part: its components keep it one path, and a ring one area.
  dgn::DgnElement* header = ring ? el::DgnComplexShape::Create(document, 1, model)->GetImplementation()
                                 : el::DgnComplexString::Create(document, 1, model)->GetImplementation();
  if constexpr (D::k3d) static_cast<dgn::DgnGraphicElement*>(header)->Set3d();
  made.push_back(header);
  for (const Piece& piece : pieces) {
    dgn::DgnElement* component = piece.arc ? WriteArc<D>(document, model, *piece.arc, convert)
                                           : WriteVertices<D>(document, model, ToDesign<D>(piece.run, convert), false);
    header->AppendComponent(component);
    made.push_back(component);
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
  const double tolerance = std::max(g.Envelope().Width(), g.Envelope().Height()) * 1e-4;
  auto write = [&](const geo::Path& part, bool ring) {
    if (is3d) {
      WritePart<el::Dim3>(document, model, part, ring, tolerance, convert, made);
    } else {
      WritePart<el::Dim2>(document, model, part, ring, tolerance, convert, made);
    }
  };
  switch (g.Type()) {
    case geo::GeometryType::Point:
    case geo::GeometryType::Multipoint:
      for (const geo::Point& p : g.Points()) write(geo::Path({p}), false);
      break;
    case geo::GeometryType::Polyline:
    case geo::GeometryType::Polygon:
      // One element per part: a part never runs across the gap to the next.
      for (const geo::Path& part : g.Parts()) write(part, g.Type() == geo::GeometryType::Polygon);
      break;
    default:
      break;
  }
  return made;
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
  const double height = placement.height > 0 ? placement.height * convert.perMaster : convert.perMaster;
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
    const double half = placement.rotation / 2.0;
    params.orientation = {std::cos(half), 0.0, 0.0, std::sin(half)};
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

dgn::DgnElement* WriteDgnText(dgn::DgnDocument& document, std::uint32_t model, const geo::Point& at,
                              std::string_view text, const DgnTextPlacement& placement) {
  if (std::isnan(at.x) || std::isnan(at.y) || text.empty()) return nullptr;
  return document.IsModel3d(model) ? WriteText<el::Dim3>(document, model, at, text, placement)
                                   : WriteText<el::Dim2>(document, model, at, text, placement);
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
