#include "cad/dgn/dgn_export.h"

#include <algorithm>
#include <cmath>

#include "dgn/core/document.h"
#include "dgn/elements/linear_elements.h"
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

}  // namespace mbx::cad
