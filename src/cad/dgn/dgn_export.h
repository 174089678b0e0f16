#pragma once
// Host geometry written as DGN elements of one model: points, lines, line strings, shapes and texts.
//
// Coordinates arrive in master units and are stored in units of resolution from the model's global origin. The
// element's dimension follows the model it goes to, never the document's flag: a 3D model may sit in a file whose
// first model is 2D.
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/geometry/geometry.h"

namespace mbx::dgn {
class DgnDocument;
class DgnElement;
}  // namespace mbx::dgn

namespace mbx::cad {

struct DgnTextPlacement {
  double height = 0;    // master units
  double rotation = 0;  // radians, counter-clockwise
};

/// The elements made for the geometry, in order. Curves are written as their chords. A part of a single vertex is
/// a point: a line whose two ends coincide, the form in which design files keep points.
std::vector<dgn::DgnElement*> WriteDgnGeometry(dgn::DgnDocument& document, std::uint32_t model,
                                               const host::geometry::Geometry& g);
/// A text at the point; null when the point is missing.
dgn::DgnElement* WriteDgnText(dgn::DgnDocument& document, std::uint32_t model, const host::geometry::Point& at,
                              std::string_view text, const DgnTextPlacement& placement);

/// An instance of the shared cell `name` at the point, turned by `angle` (radians) about Z. A name the drawing has
/// no definition of gets the placeholder symbol (a half circle and a diagonal of one master unit) as its definition,
/// and its first instance is placed like every later one. Null without a name or a point.
dgn::DgnElement* WriteDgnSharedCell(dgn::DgnDocument& document, std::uint32_t model, const host::geometry::Point& at,
                                    std::string_view name, double angle);

}  // namespace mbx::cad
