#include "cad/dgn/dgn_export.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "dgn/core/document.h"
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

template <class D>
dgn::DgnElement* WritePart(dgn::DgnDocument& document, std::uint32_t model, std::span<const geo::Point> vertices,
                           bool ring, const UnitConversion& convert) {
  using Point = typename D::Point;
  std::vector<Point> points;
  points.reserve(vertices.size() + 1);
  for (const geo::Point& v : vertices) {
    const dgn::Point3d p = convert(v);
    if constexpr (D::k3d) {
      points.push_back(p);
    } else {
      points.push_back({p.x, p.y});
    }
  }
  if (points.empty()) return nullptr;
  if (points.size() == 1) points.push_back(points.front());  // a point
  if (ring && points.size() >= 3) {
    const Point& first = points.front();
    const Point& last = points.back();
    if (first.x != last.x || first.y != last.y) points.push_back(first);
    auto* shape = el::DgnVertexList<D, 6>::Create(document, 1, model);
    shape->GetPoints() = std::move(points);
    dgn::DgnElement* element = shape->GetImplementation();
    element->CountComponents();
    return element;
  }
  if (points.size() == 2) {
    auto* line = el::DgnLine<D>::Create(document, 1, model);
    line->GetSegment() = {points[0], points[1]};
    dgn::DgnElement* element = line->GetImplementation();
    element->CountComponents();
    return element;
  }
  auto* string = el::DgnVertexList<D, 4>::Create(document, 1, model);
  string->GetPoints() = std::move(points);
  dgn::DgnElement* element = string->GetImplementation();
  element->CountComponents();
  return element;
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
  auto* made = el::DgnConic<D, true>::Create(document, 1, model);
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
  dgn::DgnElement* element = made->GetImplementation();
  element->CountComponents();
  return element;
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

}  // namespace

std::vector<dgn::DgnElement*> WriteDgnGeometry(dgn::DgnDocument& document, std::uint32_t model,
                                               const geo::Geometry& g) {
  std::vector<dgn::DgnElement*> made;
  const UnitConversion convert = ConversionOf(document, model);
  const bool is3d = document.IsModel3d(model);
  auto write = [&](std::span<const geo::Point> vertices, bool ring) {
    dgn::DgnElement* e = is3d ? WritePart<el::Dim3>(document, model, vertices, ring, convert)
                              : WritePart<el::Dim2>(document, model, vertices, ring, convert);
    if (e != nullptr) made.push_back(e);
  };
  switch (g.Type()) {
    case geo::GeometryType::Point:
    case geo::GeometryType::Multipoint:
      for (const geo::Point& p : g.Points()) write(std::span<const geo::Point>(&p, 1), false);
      break;
    case geo::GeometryType::Polyline:
      // Straight runs become lines and line strings, each arc an arc element, in path order.
      for (const geo::Path& part : g.Parts()) {
        if (!part.HasCurves()) {
          write(part.Vertices(), false);
          continue;
        }
        std::vector<geo::Point> run;
        auto flush = [&] {
          if (run.size() >= 2) write(run, false);
          run.clear();
        };
        for (std::size_t i = 0; i < part.SegmentCount(); ++i) {
          const geo::SegmentView segment = part.Segment(i);
          if (segment.kind == geo::SegmentKind::Line) {
            if (run.empty()) run.push_back(*segment.from);
            run.push_back(*segment.to);
            continue;
          }
          flush();
          if (const auto arc = ArcOf(segment)) {
            made.push_back(is3d ? WriteArc<el::Dim3>(document, model, *arc, convert)
                                : WriteArc<el::Dim2>(document, model, *arc, convert));
          } else {
            std::vector<geo::Point> chords{*segment.from};
            geo::DensifySegment(segment, std::max(g.Envelope().Width(), g.Envelope().Height()) * 1e-4, chords);
            write(chords, false);
          }
        }
        flush();
      }
      break;
    case geo::GeometryType::Polygon: {
      const geo::Geometry lines =
          g.HasCurves() ? g.Densified(std::max(g.Envelope().Width(), g.Envelope().Height()) * 1e-4) : g;
      // One element per part: a part never runs across the gap to the next.
      for (const geo::Path& part : lines.Parts()) write(part.Vertices(), g.Type() == geo::GeometryType::Polygon);
      break;
    }
    default:
      break;
  }
  return made;
}

dgn::DgnElement* WriteDgnText(dgn::DgnDocument& document, std::uint32_t model, const geo::Point& at,
                              std::string_view text, const DgnTextPlacement& placement) {
  if (std::isnan(at.x) || std::isnan(at.y)) return nullptr;
  const UnitConversion convert = ConversionOf(document, model);
  const dgn::Point3d origin = convert(at);
  const double height = placement.height > 0 ? placement.height * convert.perMaster : convert.perMaster;
  auto fill = [&](auto* companion, auto& params) {
    params.heightMultiplier = height / kMultiplierToUnits;
    params.lengthMultiplier = height / kMultiplierToUnits;
    params.height = height;
    params.justification = 2;  // left, on the baseline: the origin is the point given
    auto& element = companion->Element();
    element.MutableText() = std::string(text);
    params.length = height * static_cast<double>(text.size());
    return static_cast<dgn::DgnElement*>(&element);
  };
  dgn::DgnElement* element = nullptr;
  if (document.IsModel3d(model)) {
    auto* t = el::DgnText3d::Create(document, 1, model);
    auto& params = *t->GetParams();
    params.origin = origin;
    const double half = placement.rotation / 2.0;
    params.orientation = {std::cos(half), 0.0, 0.0, std::sin(half)};
    element = fill(t, params);
  } else {
    auto* t = el::DgnText2d::Create(document, 1, model);
    auto& params = *t->GetParams();
    params.origin = {origin.x, origin.y};
    params.rotation = placement.rotation;
    element = fill(t, params);
  }
  element->CountComponents();
  return element;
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
